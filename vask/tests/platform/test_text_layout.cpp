// A text node drawn by the software renderer with the real font: a
// paragraph with a line break, wrapped at the node's width, shows the
// expected lines in every alignment; a word wider than the node is broken
// and never drawn past its edges.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "vask/platform/QZFont.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZWidgets.h"

namespace {

constexpr float kX = 20, kY = 10, kH = 160;
constexpr float kSize = 20;
// Narrower than "three four" by a little: the paragraph below wraps into
// "one two" / "three" / "four" / "five" whatever the font's exact widths.
const float kW = std::floor(QZMeasureText("three four", kSize).width) - 4;

struct Band {
    int top, bottom, left, right;  // lit pixels, inclusive
};

bool lit(const QZSoftwareRenderer& r, int x, int y) { return (r.pixelAt(x, y) & 0xFFFFFF) != 0; }

// Runs of rows with a lit pixel, with the columns they light.
std::vector<Band> bands(const QZSoftwareRenderer& r) {
    std::vector<Band> out;
    bool in = false;
    for (int y = 0; y < r.height(); ++y) {
        int left = r.width(), right = -1;
        for (int x = 0; x < r.width(); ++x)
            if (lit(r, x, y)) left = std::min(left, x), right = std::max(right, x);
        if (right < 0) {
            in = false;
            continue;
        }
        if (!in) out.push_back(Band{y, y, left, right});
        in = true;
        Band& b = out.back();
        b.bottom = y, b.left = std::min(b.left, left), b.right = std::max(b.right, right);
    }
    return out;
}

struct Drawn {
    QZRef<QZLabel> label;
    std::unique_ptr<QZSoftwareRenderer> canvas;
};

Drawn drawLabel(const std::string& text, QZLabel::Align align, QZLabel::VAlign valign, float spacing = 0) {
    auto scene = QZScene::scene();
    auto label = QZLabel::labelWithText(text);
    label->setFontSize(kSize);
    label->setPosition(CGPointMake(kX, kY));
    label->setSize(CGSizeMake(kW, kH));
    label->setAlign(align);
    label->setVerticalAlign(valign);
    label->setLineSpacing(spacing);
    scene->addChild(label);
    auto canvas = std::make_unique<QZSoftwareRenderer>(160, 200);
    canvas->clear(0xFF000000u);
    scene->drawScene(*canvas);
    return Drawn{label, std::move(canvas)};
}

const char* const kParagraph = "one two three four\nfive";

}  // namespace

TEST(TextLayout, AParagraphWrapsIntoTheExpectedLinesInEveryAlignment) {
    if (QZFontPath().empty()) GTEST_SKIP() << "no font installed";
    const std::vector<std::string> want{"one two", "three", "four", "five"};
    ASSERT_LT(QZMeasureText("one two", kSize).width, kW);
    for (auto align : {QZLabel::Align::Left, QZLabel::Align::Center, QZLabel::Align::Right}) {
        SCOPED_TRACE(static_cast<int>(align));
        Drawn d = drawLabel(kParagraph, align, QZLabel::VAlign::Top, 6);
        ASSERT_EQ(d.label->lines(), want);
        auto bs = bands(*d.canvas);
        ASSERT_EQ(bs.size(), want.size());
        const float pitch = d.label->lineHeight() + 6;
        for (std::size_t i = 0; i < bs.size(); ++i) {
            const Band& b = bs[i];
            // Each line lies in its own slot of the block, inside the node.
            EXPECT_GE(b.top, kY + pitch * i);
            EXPECT_LT(b.bottom, kY + pitch * i + d.label->lineHeight());
            EXPECT_GE(b.left, kX);
            EXPECT_LT(b.right, kX + kW);
            if (align == QZLabel::Align::Left) {
                EXPECT_LE(b.left, kX + 3);
            } else if (align == QZLabel::Align::Right) {
                EXPECT_GE(b.right, kX + kW - 4);
            } else {
                EXPECT_NEAR((b.left + b.right) / 2.0, kX + kW / 2, 3);
            }
        }
    }
}

TEST(TextLayout, TheBlockIsPlacedVerticallyInTheNode) {
    if (QZFontPath().empty()) GTEST_SKIP() << "no font installed";
    for (auto valign : {QZLabel::VAlign::Top, QZLabel::VAlign::Center, QZLabel::VAlign::Bottom}) {
        SCOPED_TRACE(static_cast<int>(valign));
        Drawn d = drawLabel(kParagraph, QZLabel::Align::Left, valign);
        auto bs = bands(*d.canvas);
        ASSERT_EQ(bs.size(), 4u);
        const float block = 4 * d.label->lineHeight();
        const float top = valign == QZLabel::VAlign::Top      ? kY
                          : valign == QZLabel::VAlign::Center ? kY + (kH - block) / 2
                                                              : kY + kH - block;
        EXPECT_GE(bs.front().top, top);
        EXPECT_LT(bs.front().top, top + d.label->lineHeight() / 2);
        EXPECT_LT(bs.back().bottom, top + block);
    }
}

TEST(TextLayout, AWordWiderThanTheNodeIsBrokenAndStaysInside) {
    if (QZFontPath().empty()) GTEST_SKIP() << "no font installed";
    Drawn d = drawLabel("WWWWWWWWWWWWWWWWWW", QZLabel::Align::Left, QZLabel::VAlign::Top);
    auto bs = bands(*d.canvas);
    EXPECT_GE(bs.size(), 2u);
    for (const Band& b : bs) {
        EXPECT_GE(b.left, kX);
        EXPECT_LT(b.right, kX + kW);
    }
    std::filesystem::path dir = std::filesystem::path(QZ_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(d.canvas->savePNG((dir / "text_long_word.png").string()));
}

// Text pictures are rasterised for the pixels they cover; drawn from a point
// between pixels (a centred line usually starts at a half point) they would
// be resampled, and the window's renderer filters textures linearly, so a
// one-pixel stem (the "l" of "available") would spread over two columns at
// half strength and show fainter than the letters beside it. Both renderers
// place text on whole pixels of the window, at the picture's own size.
TEST(TextLayout, TextIsPlacedOnWholePixelsAtItsPicturesSize) {
    if (QZFontPath().empty()) GTEST_SKIP() << "no font installed";
    const std::string text = "available";
    struct Case {
        float scale, offsetX, offsetY;
        CGPoint at;
    };
    for (const Case& c : {Case{1.0f, 0, 0, {100.5f, 20.5f}}, Case{1.0f, 0, 0, {37.25f, 9.75f}},
                          Case{1.25f, 3.5f, 0, {100.5f, 20.5f}}, Case{0.75f, 0, 12.25f, {41.3f, 7.6f}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.at.x << "," << c.at.y);
        QZSDLRenderer r;
        r.beginFrame(c.scale, c.offsetX, c.offsetY);
        r.drawText(text, c.at, kSize);
        ASSERT_EQ(r.ops().size(), 1u);
        const QZSDLRenderer::Op& op = r.ops().front();
        QZRef<QZImageData> picture = QZRenderTextImage(text, static_cast<int>(std::lround(kSize * c.scale)));
        ASSERT_TRUE(picture);
        EXPECT_EQ(op.x, std::round(op.x));
        EXPECT_EQ(op.y, std::round(op.y));
        EXPECT_FLOAT_EQ(op.w, static_cast<float>(picture->width()));
        EXPECT_FLOAT_EQ(op.h, static_cast<float>(picture->height()));
        // Within half a pixel of where it was asked for.
        EXPECT_LE(std::fabs(op.x - (c.offsetX + c.at.x * c.scale)), 0.5f);
        EXPECT_LE(std::fabs(op.y - (c.offsetY + c.at.y * c.scale)), 0.5f);
    }
    // The software renderer: drawn from between pixels, the same pixels as
    // drawn from the nearest whole pixel.
    QZSoftwareRenderer between(200, 60), whole(200, 60);
    between.clear(0xFF000000u), whole.clear(0xFF000000u);
    between.drawText(text, CGPoint{20.5f, 10.25f}, kSize);
    whole.drawText(text, CGPoint{21.0f, 10.0f}, kSize);
    EXPECT_EQ(between.rgba(), whole.rgba());
}
