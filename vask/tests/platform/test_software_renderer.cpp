// The software renderer draws a fixture scene into a picture: an image read
// back from a PNG file, a sprite frame, a text, colour modulation, a masked
// image, a texture rectangle and plain fills. Pixels are checked at known
// points and the picture is kept as build/artifacts/software_render.png.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <array>
#include <cmath>
#include <random>
#include <filesystem>

#include "../../src/platform/QZBlendSpans.h"
#include "../../src/platform/QZImageOps.h"
#include "vask/platform/QZFont.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"
#include "vask/scene/QZWidgets.h"
#include "vask/core/QZLog.h"
#include "vask/platform/QZSoftwareRenderer.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;

std::filesystem::path artifactsDir() {
    std::filesystem::path dir = std::filesystem::path(QZ_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// A picture of w × h pixels; colourAt(x, y) gives ARGB.
template <class F>
QZRef<QZImageData> makeImage(int w, int h, F colourAt) {
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colourAt(x, y);
            uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
            p[3] = static_cast<uint8_t>(c >> 24);
        }
    return QZMake<QZImageData>(w, h, std::move(px));
}
QZRef<QZImageData> solid(uint32_t c, int w = 4, int h = 4) {
    return makeImage(w, h, [c](int, int) { return c; });
}

// Channels may be off by one from rounding.
::testing::AssertionResult near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int g = (got >> shift) & 0xFF, w = (want >> shift) & 0xFF;
        if (std::abs(g - w) > 1)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SoftwareRenderer, FixtureSceneHasTheExpectedPixelsAndIsSavedAsPNG) {
    const auto dir = artifactsDir();
    // The image travels through a PNG file and the image loader.
    const std::string redPath = (dir / "fixture_red.png").string();
    ASSERT_TRUE(QZSaveImagePNG(solid(kRed).get(), redPath));
    QZRef<QZImageData> red = QZLoadImageFile(redPath);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->width(), 4);

    // JPEG pictures load as well (colours come back close, not exact).
    const std::string jpgPath = (dir / "fixture_blue.jpg").string();
    {
        auto blue = solid(kBlue, 16, 16);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(blue->rgba().data()), 16, 16, 32,
                                                            64, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(IMG_SaveJPG(s, jpgPath.c_str(), 95), 0) << IMG_GetError();
        SDL_FreeSurface(s);
    }
    QZRef<QZImageData> jpg = QZLoadImageFile(jpgPath);
    ASSERT_TRUE(jpg);
    ASSERT_EQ(jpg->width(), 16);
    EXPECT_GT(jpg->rgba()[2], 230);
    EXPECT_LT(jpg->rgba()[0], 25);
    EXPECT_EQ(jpg->rgba()[3], 255);

    // Sprite sheet of two frames: green | blue.
    auto sheet = makeImage(8, 4, [](int x, int) { return x < 4 ? kGreen : kBlue; });
    // Four quadrants: red green / blue yellow.
    auto quad = makeImage(2, 2, [](int x, int y) {
        const uint32_t c[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};
        return c[y][x];
    });
    // Mask: opaque on its left half only.
    auto mask = makeImage(2, 1, [](int x, int) { return x == 0 ? kWhite : 0x00FFFFFFu; });

    QZSoftwareRenderer r(320, 120);
    r.clear(kBlack);

    r.setImageData(red);  // image
    r.drawRect(CGRectMake(10, 10, 20, 20));

    r.setImageData(sheet);  // sprite frame 1 of 2
    r.drawRectWithTexRect(CGRectMake(40, 10, 20, 20), CGRectMake(0.5f, 0, 0.5f, 1));

    r.setImageData(solid(kWhite));  // colour-modulated image
    r.setColor(0x80FFFFFFu);
    r.drawRect(CGRectMake(70, 10, 20, 20));
    r.setColor(0xFFFF00FFu);
    r.drawRect(CGRectMake(70, 40, 20, 20));
    r.setColor(kWhite);

    r.setImageData(red);  // masked image
    r.setMaskData(mask);
    r.drawRect(CGRectMake(100, 10, 40, 20));
    r.setMaskData(nullptr);

    r.setImageData(quad);  // texture rectangle: the bottom-right quadrant
    r.drawRectWithTexRect(CGRectMake(150, 10, 20, 20), CGRectMake(0.5f, 0.5f, 0.5f, 0.5f));

    r.setImageData(nullptr);  // untextured fill in the current colour
    r.setColor(0xA0A0A0A0u);
    r.drawRect(CGRectMake(180, 10, 20, 20));
    r.setColor(kWhite);

    r.drawText("Hi", CGPointMake(220, 10), 40);  // text

    EXPECT_TRUE(near(r.pixelAt(20, 20), kRed));
    EXPECT_TRUE(near(r.pixelAt(9, 20), kBlack));  // just outside the image
    EXPECT_TRUE(near(r.pixelAt(50, 20), kBlue));
    EXPECT_TRUE(near(r.pixelAt(80, 20), 0xFF808080u));
    EXPECT_TRUE(near(r.pixelAt(80, 50), 0xFFFF00FFu));
    EXPECT_TRUE(near(r.pixelAt(105, 20), kRed));    // mask opaque
    EXPECT_TRUE(near(r.pixelAt(135, 20), kBlack));  // mask transparent
    EXPECT_TRUE(near(r.pixelAt(160, 20), kYellow));
    // 0xA0A0A0 at alpha 0xA0 over black.
    EXPECT_TRUE(near(r.pixelAt(190, 20), 0xFF646464u));

    if (QZFontPath().empty()) {
        ADD_FAILURE() << "no font installed (fonts-dejavu-core)";
    } else {
        int lit = 0, litOutside = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 210; x < 320; ++x) {
                const bool on = (r.pixelAt(x, y) & 0xFFFFFF) != 0;
                const bool inBox = x >= 220 && y >= 10 && y < 10 + 50;
                (inBox ? lit : litOutside) += on ? 1 : 0;
            }
        EXPECT_GT(lit, 100);
        EXPECT_EQ(litOutside, 0);
        const CGSize size = QZMeasureText("Hi", 40);
        EXPECT_GT(size.width, 20);
        EXPECT_GT(size.height, 30);
    }

    const std::string out = (dir / "software_render.png").string();
    ASSERT_TRUE(r.savePNG(out));
    QZRef<QZImageData> back = QZLoadImageFile(out);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width(), 320);
    EXPECT_EQ(back->rgba(), r.rgba());
}

TEST(SoftwareRenderer, TransformStackKeepsTranslateScaleColourAndImage) {
    QZSoftwareRenderer r(100, 100);
    r.clear(kBlack);
    auto green = solid(kGreen);
    r.setImageData(green);
    r.push();
    r.translate(CGPointMake(10, 10));
    r.scale(2, 2);
    r.translate(CGPointMake(5, 5));  // in scaled units: 10 canvas pixels
    r.setColor(0xFF0000FFu);
    r.setImageData(nullptr);
    r.drawRect(CGRectMake(0, 0, 10, 10));  // canvas 20..40
    r.pop();
    EXPECT_EQ(r.color(), kWhite);
    r.drawRect(CGRectMake(60, 60, 10, 10));  // the image again, untransformed

    EXPECT_TRUE(near(r.pixelAt(19, 30), kBlack));
    EXPECT_TRUE(near(r.pixelAt(20, 20), kBlue));
    EXPECT_TRUE(near(r.pixelAt(39, 39), kBlue));
    EXPECT_TRUE(near(r.pixelAt(40, 40), kBlack));
    EXPECT_TRUE(near(r.pixelAt(65, 65), kGreen));

    QZFaultCapture faults;
    r.pop();  // one pop too many: a fault, state kept
    EXPECT_TRUE(faults.contains("pop without push"));
    EXPECT_EQ(r.color(), kWhite);
}

TEST(SoftwareRenderer, NegativeScaleMirrorsAndOffCanvasDrawsAreClipped) {
    QZSoftwareRenderer r(40, 20);
    r.clear(kBlack);
    auto sheet = makeImage(2, 1, [](int x, int) { return x == 0 ? kGreen : kBlue; });
    r.setImageData(sheet);
    r.push();
    r.translate(CGPointMake(40, 0));
    r.scale(-1, 1);
    r.drawRect(CGRectMake(0, 0, 20, 20));  // canvas 20..40, mirrored
    r.pop();
    EXPECT_TRUE(near(r.pixelAt(35, 5), kGreen));
    EXPECT_TRUE(near(r.pixelAt(25, 5), kBlue));
    // Far outside, empty, inverted or NaN rectangles draw nothing and do not crash.
    r.drawRect(CGRectMake(-1e9f, -1e9f, 2e9f, 10));
    r.drawRect(CGRectMake(5, 5, 0, 10));
    r.drawRect(CGRectMake(5, 5, std::nanf(""), 10));
    EXPECT_TRUE(near(r.pixelAt(5, 10), kBlack));
    // Coordinates far past the range of int, and a NaN texture rectangle.
    r.drawRectWithTexRect(CGRectMake(-1e30f, -1e30f, 2e30f, 2e30f), CGRectMake(std::nanf(""), 0, 1e30f, 1));
    EXPECT_TRUE(near(r.pixelAt(5, 10), kGreen));
    EXPECT_EQ(sheet->subImage(CGRectMake(std::nanf(""), 1e30f, 1e30f, -5))->width(), 8192);
}

TEST(SoftwareRenderer, MaskCompositeIsMadeOnceAndDroppedWithItsInputs) {
    QZSoftwareRenderer r(10, 10);
    auto image = solid(kRed);
    auto mask = solid(kWhite, 2, 2);
    r.setImageData(image);
    r.setMaskData(mask);
    r.drawRect(CGRectMake(0, 0, 10, 10));
    const CGRect whole = CGRectMake(0, 0, 1, 1);
    QZRef<QZImageData> first = qz_platform::maskedImage(image, mask, whole);
    const std::size_t entries = qz_platform::maskCacheSize();
    r.drawRect(CGRectMake(0, 0, 5, 5));  // the same composite again
    EXPECT_EQ(qz_platform::maskedImage(image, mask, whole).get(), first.get());
    EXPECT_EQ(qz_platform::maskCacheSize(), entries);
    EXPECT_TRUE(near(r.pixelAt(2, 2), kRed));

    // A mask that is gone is never confused with a new one at the same address.
    r.setMaskData(nullptr);
    mask = nullptr;
    auto clear = solid(0x00000000u, 2, 2);
    r.clear(kBlack);
    r.setMaskData(clear);
    r.drawRect(CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(near(r.pixelAt(5, 5), kBlack));
}

TEST(SoftwareRenderer, SubImageReadsTransparentPastTheEdges) {
    auto quad = makeImage(2, 2, [](int x, int y) { return (x + y) % 2 ? kGreen : kRed; });
    auto part = quad->subImage(CGRectMake(1, 1, 2, 2));
    ASSERT_EQ(part->width(), 2);
    QZSoftwareRenderer r(2, 2);
    r.setImageData(part);
    r.drawRect(CGRectMake(0, 0, 2, 2));
    EXPECT_TRUE(near(r.pixelAt(0, 0), kRed));
    EXPECT_EQ(r.pixelAt(1, 0), 0u);
    EXPECT_EQ(r.pixelAt(1, 1), 0u);
}

TEST(SoftwareRenderer, MissingOrBrokenPicturesAreLoggedNotFatal) {
    const auto dir = artifactsDir();
    const std::string broken = (dir / "broken.png").string();
    { std::FILE* f = std::fopen(broken.c_str(), "wb"); std::fputs("\x89PNG not really", f); std::fclose(f); }
    QZLogCapture log;
    EXPECT_FALSE(QZLoadImageFile(broken));
    EXPECT_FALSE(QZLoadImageFile((dir / "no_such.png").string()));
    EXPECT_TRUE(log.contains("cannot read"));
    EXPECT_FALSE(QZSaveImagePNG(nullptr, (dir / "x.png").string()));
    // A picture without pixels (a card-only texture) draws nothing here.
    QZSoftwareRenderer r(4, 4);
    auto empty = QZMake<QZImageData>(4, 4, std::vector<uint8_t>{});
    r.setImageData(empty);
    r.drawRect(CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(r.pixelAt(1, 1), 0u);
}

// The same kinds of draws reached through the scene graph: a picture node,
// a sprite showing its second frame, a label, a node drawing in a colour.
TEST(SoftwareRenderer, SceneGraphFixtureDrawsThroughTheNodes) {
    auto scene = QZScene::scene();
    auto picture = QZMake<QZImage>();
    picture->setImageData(solid(kRed));
    picture->setPosition(CGPointMake(10, 10));
    picture->setSize(CGSizeMake(20, 20));
    scene->addChild(picture);

    auto sprite = QZSprite::sprite();
    auto sheet = makeImage(8, 4, [](int x, int) { return x < 4 ? kGreen : kBlue; });
    QZSpriteAnimation anim;
    anim.name = "default";
    anim.frames = {QZSpriteFrame{sheet, CGRectMake(0.5f, 0, 0.5f, 1)}};  // the blue frame only
    sprite->addAnimation(std::move(anim));
    sprite->setPosition(CGPointMake(40, 10));
    sprite->setSize(CGSizeMake(20, 20));
    scene->addChild(sprite);

    auto label = QZLabel::labelWithText("Hi");
    label->setFontSize(30);
    label->setPosition(CGPointMake(70, 0));
    label->setSize(CGSizeMake(60, 40));
    scene->addChild(label);

    // A child inside a moved parent lands at the sum of the positions.
    auto group = QZNode::node();
    group->setPosition(CGPointMake(100, 50));
    auto inner = QZMake<QZImage>();
    inner->setImageData(solid(kYellow));
    inner->setPosition(CGPointMake(10, 5));
    inner->setSize(CGSizeMake(10, 10));
    group->addChild(inner);
    scene->addChild(group);

    QZSoftwareRenderer r(160, 80);
    r.clear(kBlack);
    scene->drawScene(r);
    EXPECT_TRUE(near(r.pixelAt(15, 15), kRed));
    EXPECT_TRUE(near(r.pixelAt(50, 20), kBlue));
    EXPECT_TRUE(near(r.pixelAt(115, 60), kYellow));
    EXPECT_TRUE(near(r.pixelAt(105, 60), kBlack));
    int lit = 0;
    for (int y = 0; y < 45; ++y)
        for (int x = 70; x < 132; ++x) lit += (r.pixelAt(x, y) & 0xFFFFFF) ? 1 : 0;
    if (!QZFontPath().empty()) {
        EXPECT_GT(lit, 50);
    }
    EXPECT_TRUE(r.savePNG((artifactsDir() / "scene_render.png").string()));
}

namespace {

// How one round of the exact-blend check draws (see below).
struct BlendRound {
    int draws = 1;
    bool opaqueClear = false;   // the canvas is cleared opaque first, so the renderer knows it is
    int flood = 0;              // that many other maps of a clear picture are drawn twice first
    bool mostlyOpaque = false;  // three texels in four are opaque (runs of them)
    bool clipped = false;       // every draw after the first is clipped to a random rectangle
    bool tall = false;          // the picture is stretched over three times its rows and one more
};

// One round of the exact-blend check: a random picture and colour drawn
// `draws` times at the same place, unscaled or scaled across (and stretched
// down when `tall`), onto a random canvas (opaque, translucent or mixed),
// compared byte for byte with the one-pixel blend after every draw. Gives
// the number of the round's draws that came from a kept picture.
uint64_t checkAgainstOnePixelBlend(std::mt19937& rng, int round, const BlendRound& how) {
    const int draws = how.draws, flood = how.flood;
    const bool opaqueClear = how.opaqueClear, mostlyOpaque = how.mostlyOpaque, clipped = how.clipped;
    auto byte = [&rng] { return static_cast<uint8_t>(rng() & 0xFF); };
    // Alphas at the edges (0, 255) as often as between.
    auto alpha = [&] {
        const unsigned pick = rng() % 4;
        if (mostlyOpaque) return pick == 0 ? byte() : uint8_t{255};
        return pick == 0 ? uint8_t{0} : pick == 1 ? uint8_t{255} : byte();
    };
    const int tw = 8 + static_cast<int>(rng() % 24), th = 8;
    std::vector<uint8_t> tex(static_cast<std::size_t>(tw) * th * 4);
    for (std::size_t i = 0; i < tex.size(); i += 4) tex[i] = byte(), tex[i + 1] = byte(), tex[i + 2] = byte(), tex[i + 3] = alpha();
    auto image = QZMake<QZImageData>(tw, th, tex);
    const uint32_t colour = round % 3 == 0 ? 0xFFFFFFFFu : (uint32_t{alpha()} << 24) | (rng() & 0xFFFFFFu);
    const int side = round % 2 == 0 ? tw : tw + 5;  // unscaled, then scaled
    const int canvasMode = opaqueClear ? 0 : round % 3;  // opaque, translucent, mixed

    const int high = how.tall ? th * 3 + 1 : th;  // canvas rows
    QZSoftwareRenderer r(side, high);
    std::vector<uint8_t> canvas(static_cast<std::size_t>(side) * high * 4);
    for (std::size_t i = 0; i < canvas.size(); i += 4) {
        canvas[i] = byte(), canvas[i + 1] = byte(), canvas[i + 2] = byte();
        canvas[i + 3] = canvasMode == 0 ? 255 : canvasMode == 1 ? byte() : alpha();
    }
    // The canvas is set by drawing an unblended picture onto a cleared one.
    r.clear(opaqueClear ? 0xFF000000u : 0x00000000u);
    for (int y = 0; y < high; ++y)
        for (int x = 0; x < side; ++x) {
            const uint8_t* c = &canvas[(static_cast<std::size_t>(y) * side + x) * 4];
            r.setImageData(nullptr);
            r.setColor((uint32_t{c[3]} << 24) | (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]);
            r.drawRect(CGRectMake(static_cast<float>(x), static_cast<float>(y), 1, 1));
        }
    std::vector<uint8_t> expected = r.rgba();
    r.setImageData(QZMake<QZImageData>(4, 4, std::vector<uint8_t>(64, 0)));
    for (int i = 0; i < flood * 2; ++i)
        r.drawRect(CGRectMake(static_cast<float>(i / 2) * 0.001f, 0, static_cast<float>(side), static_cast<float>(high)));
    const uint64_t keptBefore = r.preparedDrawCount();
    r.setImageData(image);
    r.setColor(colour);
    for (int draw = 0; draw < draws; ++draw) {
        int cx0 = 0, cy0 = 0, cx1 = side, cy1 = high;
        if (clipped && draw > 0) {
            cx0 = static_cast<int>(rng() % static_cast<unsigned>(side)), cy0 = static_cast<int>(rng() % static_cast<unsigned>(high));
            cx1 = cx0 + 1 + static_cast<int>(rng() % static_cast<unsigned>(side - cx0));
            cy1 = cy0 + 1 + static_cast<int>(rng() % static_cast<unsigned>(high - cy0));
        }
        for (int y = cy0; y < cy1; ++y)
            for (int x = cx0; x < cx1; ++x) {
                const int tx = std::min(tw - 1, static_cast<int>((x + 0.5f) / side * tw));
                const int ty = how.tall ? std::min(th - 1, static_cast<int>((y + 0.5f) / high * th)) : y;
                const uint8_t* s = &tex[(static_cast<std::size_t>(ty) * tw + tx) * 4];
                if (s[3] == 0) continue;
                const uint32_t ca = colour >> 24, cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
                uint8_t* d = &expected[(static_cast<std::size_t>(y) * side + x) * 4];
                if (colour == 0xFFFFFFFFu)
                    qz_platform::blendPixel(d, s[0], s[1], s[2], s[3]);
                else
                    qz_platform::blendPixel(d, (s[0] * cr + 127) / 255, (s[1] * cg + 127) / 255, (s[2] * cb + 127) / 255,
                                            (s[3] * ca + 127) / 255);
            }
        r.push();
        r.clipTo(CGRectMake(static_cast<float>(cx0), static_cast<float>(cy0), static_cast<float>(cx1 - cx0),
                            static_cast<float>(cy1 - cy0)));
        r.drawRect(CGRectMake(0, 0, static_cast<float>(side), static_cast<float>(high)));
        r.pop();
        EXPECT_EQ(r.rgba(), expected) << "round " << round << ", draw " << draw << ", clip " << cx0 << "," << cy0
                                      << " to " << cx1 << "," << cy1;
    }
    return r.preparedDrawCount() - keptBefore;
}

// Runs `check` once on each blend path this processor has (the narrowest
// first), each in its own renderers, and leaves the path as it was.
template <class Check>
void onEveryBlendPath(Check check) {
    const qz_platform::BlendPath before = qz_platform::blendPath();
    for (int p = 0; p <= static_cast<int>(qz_platform::widestBlendPath()); ++p) {
        const auto path = static_cast<qz_platform::BlendPath>(p);
        ASSERT_EQ(qz_platform::setBlendPath(path), path);
        SCOPED_TRACE(::testing::Message() << "blend path " << p << " (0 scalar, 1 sse2, 2 avx2)");
        check();
    }
    qz_platform::setBlendPath(before);
}

}  // namespace

// The four-pixel and opaque-canvas paths give the numbers of the one-pixel
// blend exactly: random pictures, tints and canvases (opaque, translucent
// and mixed), drawn unscaled and scaled, against the blend pixel by pixel.
TEST(SoftwareRenderer, FastBlendPathsMatchTheOnePixelBlendExactly) {
    onEveryBlendPath([] {
        std::mt19937 rng(15);
        for (int round = 0; round < 24; ++round) checkAgainstOnePixelBlend(rng, round, {});
        // Mostly opaque pictures (groups of opaque texels replace the pixels).
        for (int round = 0; round < 24; ++round) checkAgainstOnePixelBlend(rng, round, {.mostlyOpaque = true});
        // Stretched down: a texel row drawn on several canvas rows is tinted
        // once and drawn in runs; clipped too.
        for (int round = 0; round < 32; ++round)
            checkAgainstOnePixelBlend(rng, round,
                                      {.mostlyOpaque = round % 2 == 0, .clipped = round % 4 < 2, .tall = true});
    });
}

// A picture drawn again with the same colour and texel map comes from the
// renderer's resampled copy (copied, skipped and blended in runs, eight
// pixels at a time): the same bytes as the one-pixel blend, on canvases the
// renderer knows to be opaque and on ones it does not, also after more maps
// than the renderer keeps.
TEST(SoftwareRenderer, KeptPicturesDrawTheSameBytesAsTheOnePixelBlend) {
    onEveryBlendPath([] {
        std::mt19937 rng(16);
        for (int round = 0; round < 48; ++round) {
            const uint64_t kept = checkAgainstOnePixelBlend(
                rng, round, {.draws = 3, .opaqueClear = (round / 2) % 2 == 1, .flood = round % 8 == 7 ? 5000 : 0});
            EXPECT_EQ(kept, 2u) << "the second and third draws come from the kept picture, round " << round;
        }
    });
}

// Clipped parts of a draw (cutting runs and blocks of eight anywhere) come
// from the picture kept for the whole draw: the same bytes as the one-pixel
// blend.
TEST(SoftwareRenderer, ClippedPartsOfAKeptPictureDrawTheSameBytesAsTheOnePixelBlend) {
    onEveryBlendPath([] {
        std::mt19937 rng(17);
        for (int round = 0; round < 64; ++round) {
            const uint64_t kept = checkAgainstOnePixelBlend(
                rng, round,
                {.draws = 4, .opaqueClear = (round / 2) % 2 == 1, .mostlyOpaque = round % 4 < 2, .clipped = true});
            EXPECT_EQ(kept, 3u) << "every clipped part comes from the kept picture, round " << round;
        }
    });
}

// A kept picture drawn whole onto a canvas known to be opaque goes through
// its lists of whole blocks of eight, not its runs. Rows that just make and
// just miss a kind of block (one texel of alpha 254 among opaque ones, one of
// alpha 1 among clear ones), widths with and without a part block at the
// end, colours white, white of alpha 254 and tinted, two frames of a sheet,
// all drawn in turn on one canvas (each draw found again among the others):
// whole, short of whole by one column or one row, and onto a canvas with
// translucent pixels; always the one-pixel blend's bytes.
TEST(SoftwareRenderer, WholeKeptPicturesOnAnOpaqueCanvasDrawTheSameBytesAsTheOnePixelBlend) {
    onEveryBlendPath([] {
        std::mt19937 rng(18);
        auto byte = [&rng] { return static_cast<uint8_t>(rng() & 0xFF); };
        for (const int w : {7, 8, 16, 56, 57, 63}) {
            const int h = 6, sheet = 2 * w;  // two frames side by side
            std::vector<uint8_t> tex(static_cast<std::size_t>(sheet) * h * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < sheet; ++x) {
                    uint8_t* t = &tex[(static_cast<std::size_t>(y) * sheet + x) * 4];
                    t[0] = byte(), t[1] = byte(), t[2] = byte();
                    const int fx = x % w, odd = w / 2;  // the texel that misses its row's kind
                    const uint8_t alphas[6] = {255, static_cast<uint8_t>(fx == odd ? 254 : 255), 0,
                                               static_cast<uint8_t>(fx == odd ? 1 : 0), byte(),
                                               static_cast<uint8_t>(fx < w / 3 ? 255 : fx < 2 * w / 3 ? 0 : 128)};
                    t[3] = alphas[y];
                }
            auto image = QZMake<QZImageData>(sheet, h, tex);
            for (int mode = 0; mode < 4; ++mode) {  // whole, a column short, a row short, translucent canvas
                QZSoftwareRenderer r(w, h);
                r.clear(mode == 3 ? 0x00000000u : 0xFF000000u);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint32_t a = mode == 3 ? byte() : 255u;
                        r.setImageData(nullptr);
                        r.setColor((a << 24) | (rng() & 0xFFFFFFu));
                        r.drawRect(CGRectMake(static_cast<float>(x), static_cast<float>(y), 1, 1));
                    }
                const int cw = mode == 1 ? w - 1 : w, ch = mode == 2 ? h - 1 : h;
                std::vector<uint8_t> expected = r.rgba();
                r.setImageData(image);
                const uint64_t keptBefore = r.preparedDrawCount();
                for (int draw = 0; draw < 12; ++draw) {  // each colour and frame: noted, then kept
                    const uint32_t colour = std::array{0xFFFFFFFFu, 0xFEFFFFFFu, 0xA0FF00FFu}[draw % 3];
                    const int frame = (draw / 3) % 2;
                    const uint32_t ca = colour >> 24, cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF,
                                   cb = colour & 0xFF;
                    for (int y = 0; y < ch; ++y)
                        for (int x = 0; x < cw; ++x) {
                            const uint8_t* s = &tex[(static_cast<std::size_t>(y) * sheet + frame * w + x) * 4];
                            uint8_t* d = &expected[(static_cast<std::size_t>(y) * w + x) * 4];
                            qz_platform::blendPixel(d, (s[0] * cr + 127) / 255, (s[1] * cg + 127) / 255,
                                                    (s[2] * cb + 127) / 255, (s[3] * ca + 127) / 255);
                        }
                    r.setColor(colour);
                    r.push();
                    r.clipTo(CGRectMake(0, 0, static_cast<float>(cw), static_cast<float>(ch)));
                    r.drawRectWithTexRect(CGRectMake(0, 0, static_cast<float>(w), static_cast<float>(h)),
                                          CGRectMake(frame * 0.5f, 0, 0.5f, 1));
                    r.pop();
                    ASSERT_EQ(r.rgba(), expected) << "width " << w << ", colour " << std::hex << colour << std::dec
                                                  << ", frame " << frame << ", mode " << mode << ", draw " << draw;
                }
                EXPECT_EQ(r.preparedDrawCount() - keptBefore, 6u) << "width " << w << ", mode " << mode;
            }
        }
    });
}

// A clear sets every pixel to its colour on every blend path: canvases of
// pixel counts off the wide path's eight and past its chunks, opaque and
// translucent colours, over a canvas drawn on before.
TEST(SoftwareRenderer, AClearSetsEveryPixel) {
    onEveryBlendPath([] {
        for (const auto& [w, h] : std::array<std::pair<int, int>, 4>{{{1, 1}, {7, 3}, {61, 17}, {300, 5}}}) {
            QZSoftwareRenderer r(w, h);
            r.setColor(0xFF123456u);
            r.drawRect(CGRectMake(0, 0, static_cast<float>(w), static_cast<float>(h)));
            for (const uint32_t colour : {0xFF000000u, 0x80FF8040u, 0x00000000u}) {
                r.clear(colour);
                bool all = true;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) all = all && r.pixelAt(x, y) == colour;
                EXPECT_TRUE(all) << w << " x " << h << ", colour " << std::hex << colour;
            }
        }
    });
}

// The renderer finds a draw's texel maps again by all the numbers of its
// axes: thousands of one-pixel draws that differ only in the texture part
// (more than it looks up quickly) each show their own texel, the first time
// and again. Maps forgotten past the limit of kept maps are not found again
// through what was looked up before: wide draws, each a map of its own, past
// that limit, then the first ones again.
TEST(SoftwareRenderer, TexelMapsAreFoundAgainByAllTheirNumbersAndNotAfterTheyAreForgotten) {
    auto texelColour = [](int x) { return 0xFF000000u | (static_cast<uint32_t>(x) * 2654435761u >> 8); };
    const int narrow = 4096;
    auto strip = makeImage(narrow, 1, [&](int x, int) { return texelColour(x); });
    QZSoftwareRenderer r(1, 1);
    r.setImageData(strip);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < narrow; ++i) {
            r.drawRectWithTexRect(CGRectMake(0, 0, 1, 1), CGRectMake(i / float(narrow), 0, 1.0f / narrow, 1));
            ASSERT_EQ(r.pixelAt(0, 0), texelColour(i)) << "texel " << i << ", pass " << pass;
        }

    const int span = 16384, wide = span + 128;  // a whole canvas side; 64 of them fill the kept maps
    auto band = makeImage(wide, 1, [&](int x, int) { return texelColour(x); });
    QZSoftwareRenderer w(span, 1);
    w.setImageData(band);
    auto drawFrom = [&](int k) {
        w.drawRectWithTexRect(CGRectMake(0, 0, span, 1), CGRectMake(k / float(wide), 0, span / float(wide), 1));
        for (int x : {0, 1, span / 2, span - 1}) ASSERT_EQ(w.pixelAt(x, 0), texelColour(x + k)) << "from " << k << " at " << x;
    };
    for (int k = 0; k < 100; ++k) drawFrom(k);
    for (int k = 0; k < 4; ++k) drawFrom(k);
}

// The setting names a path; a name no path has leaves the widest in use.
TEST(SoftwareRenderer, TheBlendPathSettingIsNarrowedToWhatTheProcessorRuns) {
    const qz_platform::BlendPath widest = qz_platform::widestBlendPath();
    EXPECT_EQ(qz_platform::setBlendPath(qz_platform::BlendPath::avx2), widest);
    EXPECT_EQ(qz_platform::setBlendPath(qz_platform::BlendPath::scalar), qz_platform::BlendPath::scalar);
    EXPECT_EQ(qz_platform::blendPath(), qz_platform::BlendPath::scalar);
    qz_platform::setBlendPath(widest);
}

// What is kept for pictures drawn every frame stays while many draws pass
// that are not drawn again: other places (more than the renderer remembers)
// and other pictures (more texels than it keeps).
TEST(SoftwareRenderer, PicturesDrawnEveryFrameStayKeptWhileOthersComeAndGo) {
    auto picture = [](int seed) {
        std::vector<uint8_t> px(128 * 128 * 4);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 + seed * 13);
        return QZMake<QZImageData>(128, 128, std::move(px));
    };
    QZSoftwareRenderer r(1024, 256);
    r.clear(0xFF000000u);
    auto ball = picture(0);
    // Gives whether the draw came from a kept picture.
    auto drawBall = [&] {
        const uint64_t before = r.preparedDrawCount();
        r.setImageData(ball);
        r.drawRect(CGRectMake(10.25f, 20.5f, 64, 64));
        return r.preparedDrawCount() == before + 1;
    };
    drawBall();
    EXPECT_TRUE(drawBall());
    for (int frame = 0; frame < 60; ++frame) {
        // The same picture falling at new places (new spans), and a new
        // picture drawn twice (made and kept).
        r.setImageData(ball);
        for (int k = 0; k < 100; ++k)
            r.drawRect(CGRectMake(300.0f + k, 20.0f + static_cast<float>(frame * 100 + k) * 0.01f, 64, 64));
        auto other = picture(frame + 1);
        r.setImageData(other);
        r.drawRect(CGRectMake(600, 0, 128, 128));
        r.drawRect(CGRectMake(600, 0, 128, 128));
        EXPECT_TRUE(drawBall()) << "frame " << frame;
    }
}

// A kept picture dropped to make room for others is not drawn from what
// the renderer looked up last: drawn again, it is noted anew and drawn from
// the picture itself, with the picture's pixels. (Just enough other pictures
// to drop it, so that they rarely take its place among the last look-ups;
// several rounds.)
TEST(SoftwareRenderer, AKeptPictureDroppedForOthersIsNotDrawnFromItsOldLookUp) {
    auto picture = [](uint32_t colour) { return solid(colour, 128, 128); };
    for (int round = 0; round < 12; ++round) {
        QZSoftwareRenderer r(128, 128);
        r.clear(kBlack);
        auto first = picture(kRed);
        auto drawTwice = [&](const QZRef<QZImageData>& image) {
            r.setImageData(image);
            r.drawRect(CGRectMake(0, 0, 128, 128));
            r.drawRect(CGRectMake(0, 0, 128, 128));
        };
        drawTwice(first);
        ASSERT_EQ(r.preparedDrawCount(), 1u);
        std::vector<QZRef<QZImageData>> others;  // kept alive: their addresses stay taken
        for (int k = 0; k < 33; ++k) {
            others.push_back(picture(0xFF000000u | static_cast<uint32_t>(round * 64 + k + 1)));
            drawTwice(others.back());
        }
        const uint64_t before = r.preparedDrawCount();
        r.setImageData(first);
        r.drawRect(CGRectMake(0, 0, 128, 128));
        EXPECT_EQ(r.preparedDrawCount(), before) << "round " << round << ": the first picture was dropped, so it is noted again";
        EXPECT_EQ(r.pixelAt(64, 64), kRed) << "round " << round;
    }
}

// Drawn at scale 1 off the pixel grid, a picture's float texel map may take
// one texel twice and skip the next: the first draw (texels gathered one by
// one) and the drawn-again one (from the kept copy) show the same texels.
TEST(SoftwareRenderer, OffGridUnscaledDrawsSampleTheSameTexelsEveryTime) {
    for (int w = 100; w <= 120; ++w) {
        std::vector<uint8_t> tex(static_cast<std::size_t>(w) * 4);
        for (int i = 0; i < w; ++i) tex[static_cast<std::size_t>(i) * 4] = static_cast<uint8_t>(i), tex[i * 4u + 3] = 255;
        auto image = QZMake<QZImageData>(w, 1, tex);
        for (float x : {0.5f, 0.25f, 60.5f, 61.75f}) {
            QZSoftwareRenderer r(200, 1);
            r.setImageData(image);
            std::vector<uint8_t> draws[2];
            for (auto& pixels : draws) {
                r.clear(0xFF000000u);
                r.drawRect(CGRectMake(x, 0, static_cast<float>(w), 1));
                pixels = r.rgba();
            }
            EXPECT_EQ(r.preparedDrawCount(), 1u);
            EXPECT_EQ(draws[0], draws[1]) << "width " << w << " at " << x;
        }
    }
}
