// The layer-string decoder. The first byte chooses the input: the rest as
// layer-string text, or the rest as the bytes inside the Base64 (so the
// fuzzer works on the layout, not only on Base64). A layer that decodes must
// dump to a string that decodes to the same layer, and dump alike again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vask/core/QZBase64.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QZSetLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text;
    if (data[0] & 1)
        text = QZBase64Encode(data + 1, size - 1);
    else
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    auto layer = QZBoardLayerDefinition::initWithBase64EncodedString(text);
    if (!layer) std::abort();
    if (layer->width() < 0 || layer->height() < 0 || layer->width() > QZBoardLayerMaxSide ||
        layer->height() > QZBoardLayerMaxSide)
        std::abort();
    std::string dump = layer->dumpAsBase64String();
    auto back = QZBoardLayerDefinition::initWithBase64EncodedString(dump);
    if (back->width() != layer->width() || back->height() != layer->height()) std::abort();
    for (int y = 0; y < layer->height(); ++y)
        for (int x = 0; x < layer->width(); ++x)
            if (back->numberAtXAndY(x, y) != layer->numberAtXAndY(x, y)) std::abort();
    if (back->dumpAsBase64String() != dump) std::abort();
    // Reads and writes outside the grid stay harmless.
    layer->setNumberAtXAndY(1, layer->width(), 0);
    if (layer->numberAtXAndY(-1, layer->height()) != 0) std::abort();
    return 0;
}
