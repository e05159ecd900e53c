// Board layers: integer grids and their layer strings.
#include <gtest/gtest.h>

#include <limits>

#include "vask/core/QZBase64.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

namespace {

// Size is compared first, then every cell. ASSERT stops at the first difference and reports its
// x,y.
void expectSameLayer(const QZBoardLayerDefinition& a, const QZBoardLayerDefinition& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) ASSERT_EQ(a.numberAtXAndY(x, y), b.numberAtXAndY(x, y)) << x << "," << y;
}

TEST(BoardLayer, RoundTripsSizeAndEveryValue) {
    // Sizes include layers with no cells (0x0 and 0x4), a single row or column, and a 1024-wide
    // row.
    const std::pair<int, int> sizes[] = {{0, 0}, {1, 1}, {17, 12}, {3, 5}, {7, 1}, {1, 9}, {0, 4}, {1024, 2}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        auto layer = QZBoardLayerDefinition::initWithWidthHeight(w, h);
        int i = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x, ++i) {
                const int special[] = {-1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0};
                // The first four cells hold -1, INT32_MIN, INT32_MAX and 0. Every later cell holds
                // (i × 7919) % 201 − 100, which lies in −100..100; for example i = 4 gives 31676 %
                // 201 = 119, so 19.
                layer->setNumberAtXAndY(i < 4 ? special[i] : (i * 7919) % 201 - 100, x, y);
            }
        // A good round trip logs nothing, and dumping the layer read back must give the very same
        // text.
        QZLogCapture log;
        std::string text = layer->dumpAsBase64String();
        auto back = QZBoardLayerDefinition::initWithBase64EncodedString(text);
        expectSameLayer(*layer, *back);
        EXPECT_EQ(back->dumpAsBase64String(), text);
        EXPECT_EQ(log.text(), "");
    }
}

TEST(BoardLayer, DocumentedBytes) {
    // "QZL", version 1, width 2, height 1, then 1 and -2 as little-endian
    // signed 32-bit values.
    auto layer = QZBoardLayerDefinition::initWithWidthHeight(2, 1);
    layer->setNumberAtXAndY(1, 0, 0);
    layer->setNumberAtXAndY(-2, 1, 0);
    // Width and height are each two bytes, low byte first (2,0 and 1,0), before the values.
    const std::vector<uint8_t> bytes = {'Q', 'Z', 'L', 1, 2, 0, 1, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(layer->dumpAsBase64String(), QZBase64Encode(bytes));
    EXPECT_EQ(layer->dumpAsBase64String(), "UVpMAQIAAQABAAAA/v///w==");
}

// Cells start at 0. Writes outside the grid are ignored, and reads outside it give 0, even at
// 1<<30.
TEST(BoardLayer, GridReadsZeroUntilSetAndIgnoresOutside) {
    QZBoardLayerDefinition layer(4, 3);
    EXPECT_FALSE(layer.isEmpty());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(layer.numberAtXAndY(x, y), 0);
    layer.setNumberAtXAndY(-5, 3, 2);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {1 << 30, 1 << 30}}) {
        layer.setNumberAtXAndY(9, x, y);
        EXPECT_EQ(layer.numberAtXAndY(x, y), 0);
    }
    EXPECT_EQ(layer.numberAtXAndY(3, 2), -5);
    layer.fillWithNumber(-7);
    EXPECT_EQ(layer.numberAtXAndY(0, 0), -7);
    EXPECT_EQ(layer.numberAtXAndY(3, 2), -7);

    // Resizing keeps the cells both sizes share; new cells read 0.
    layer.setNumberAtXAndY(3, 1, 1);
    // 4x3 becomes 6x3, then 6x2. Cell (1,1) lies in both sizes and keeps its 3. Cell (5,1) is new
    // and reads 0, and (3,2) is now outside and reads 0.
    layer.setWidth(6);
    layer.setHeight(2);
    EXPECT_EQ(layer.width(), 6);
    EXPECT_EQ(layer.height(), 2);
    EXPECT_EQ(layer.numberAtXAndY(1, 1), 3);
    EXPECT_EQ(layer.numberAtXAndY(5, 1), 0);
    EXPECT_EQ(layer.numberAtXAndY(3, 2), 0);

    QZLogCapture log;
    // A negative width clamps to 0 and is logged with its value. A height above the limit clamps
    // to QZBoardLayerMaxSide. A layer of zero width counts as empty.
    auto clamped = QZBoardLayerDefinition::initWithWidthHeight(-3, 5000);
    EXPECT_EQ(clamped->width(), 0);
    EXPECT_EQ(clamped->height(), QZBoardLayerMaxSide);
    EXPECT_TRUE(clamped->isEmpty());
    EXPECT_TRUE(log.contains("-3"));
}

// Builds a layer string from a header followed by the given number of zero value bytes.
std::string layerString(std::vector<uint8_t> header, std::size_t valueBytes) {
    header.resize(header.size() + valueBytes, 0);
    return QZBase64Encode(header);
}

// Every broken string yields a 0x0 layer and the "Broken layer string" log line. Cases include a
// 17x12 header carrying a 20x20 body or one extra byte, width bytes 0x01,0x04 (1025), and 0xFFFF
// sides with no body at all.
TEST(BoardLayer, BrokenLayerStringsReadAsEmptyLayers) {
    const std::string good = QZBoardLayerDefinition::initWithWidthHeight(17, 12)->dumpAsBase64String();
    std::vector<uint8_t> goodBytes;
    ASSERT_TRUE(QZBase64Decode(good, goodBytes));
    const std::vector<uint8_t> head17x12 = {'Q', 'Z', 'L', 1, 17, 0, 12, 0};
    const std::pair<const char*, std::string> cases[] = {
        {"bad Base64", "not a layer!"},
        {"cut Base64", good.substr(0, good.size() - 3)},
        {"truncated values", QZBase64Encode(std::vector<uint8_t>(goodBytes.begin(), goodBytes.end() - 4))},
        {"truncated header", QZBase64Encode(std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 5))},
        {"20 x 20 body", layerString(head17x12, 20 * 20 * 4)},
        {"bytes after the values", layerString(head17x12, 17 * 12 * 4 + 1)},
        {"wrong magic", layerString({'Q', 'Z', 'X', 1, 1, 0, 1, 0}, 4)},
        {"unknown version", layerString({'Q', 'Z', 'L', 2, 1, 0, 1, 0}, 4)},
        {"width too large", layerString({'Q', 'Z', 'L', 1, 0x01, 0x04, 1, 0}, 1025 * 4)},
        {"absurd size", layerString({'Q', 'Z', 'L', 1, 0xFF, 0xFF, 0xFF, 0xFF}, 0)},
    };
    for (auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        QZLogCapture log;
        auto layer = QZBoardLayerDefinition::initWithBase64EncodedString(text);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->width(), 0);
        EXPECT_EQ(layer->height(), 0);
        EXPECT_TRUE(layer->isEmpty());
        EXPECT_TRUE(log.contains("Broken layer string")) << log.text();
        // What a level does with it: size it, and it reads 0.
        layer->setWidth(17);
        layer->setHeight(12);
        EXPECT_EQ(layer->numberAtXAndY(16, 11), 0);
        EXPECT_EQ(layer->numberAtXAndY(0, 0), 0);
    }
}

TEST(BoardLayer, MissingLayerStringsAreEmptyWithoutComplaint) {
    QZLogCapture log;
    // Empty or whitespace-only text counts as a missing layer: the layer is empty and nothing is
    // logged.
    for (const char* text : {"", "  \n\t"}) EXPECT_TRUE(QZBoardLayerDefinition::initWithBase64EncodedString(text)->isEmpty());
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(QZBoardLayerDefinition::isEmptyLayerString(nullptr));
    EXPECT_TRUE(QZBoardLayerDefinition::isEmptyLayerString(QZStr("")));
    EXPECT_FALSE(QZBoardLayerDefinition::isEmptyLayerString(QZStr("UVpM")));
    // Only a null or empty string counts as empty. A number, even 0, does not.
    EXPECT_FALSE(QZBoardLayerDefinition::isEmptyLayerString(QZNum(0)));
}

}  // namespace
