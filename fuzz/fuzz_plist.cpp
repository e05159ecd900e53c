// The property-list reader on any bytes; whatever it reads must write, read
// back equal, and write the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_same_value.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QZSetLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QZRef<QZObject> value = QZPlistReadBytes(bytes);
    if (!value) return 0;
    std::string written = QZPlistWriteBytes(value);
    if (written.empty()) std::abort();  // everything read can be written
    QZRef<QZObject> back = QZPlistReadBytes(written);
    if (!back || !QZFuzzSameValue(value, back)) std::abort();
    if (QZPlistWriteBytes(back) != written) std::abort();
    return 0;
}
