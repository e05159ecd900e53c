// How the window is drawn: the choice between SDL's renderer and our
// software renderer streamed into one texture, the streamed window showing
// exactly the pixels our renderer draws, and pictures made into textures
// once, not every frame.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/platform/QZFont.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"
#include "qz_window_fixture.h"
#include "../core/qz_test_tempdir.h"
#include "vask/services/QZUserManager.h"

namespace {

// Sets an environment variable for a test's life and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct DrawingFixture : QZWindowFixture {
    QZSDLBackend* open(CGSize windowSize) {
        director->setWindowSize(windowSize);
        director->createWindow();
        return dynamic_cast<QZSDLBackend*>(director->backend());
    }
    // A 1024 × 768 window drawn the way the setting asks; none when it is
    // drawn otherwise.
    QZSDLBackend* openDrawn(const char* setting, QZWindowDrawing want) {
        ScopedEnv env(kQZWindowRendererSetting, setting);
        QZSDLBackend* backend = open(CGSizeMake(1024, 768));
        return backend && backend->drawing() == want ? backend : nullptr;
    }
};

// A picture whose every texel differs, with alpha running from clear to
// opaque (and some fully clear texels), so blending and texel choice show.
QZRef<QZImageData> pattern(int w, int h, int seed) {
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7 + seed * 31);
            p[1] = static_cast<uint8_t>(y * 5 + seed * 17);
            p[2] = static_cast<uint8_t>((x ^ y) * 3 + seed);
            p[3] = (x + y) % 11 == 0 ? 0 : static_cast<uint8_t>(std::min(255, 40 + (x * 255) / w));
        }
    return QZMake<QZImageData>(w, h, std::move(px));
}

// Every kind of draw call: fills, whole and partial pictures, scaled,
// mirrored, tinted and faded, clipped, masked, and text.
class PictureScene : public QZScene {
public:
    PictureScene() : a_(pattern(40, 30, 1)), b_(pattern(64, 64, 2)), mask_(pattern(16, 16, 3)) {}
    void draw(QZRenderer& r) override {
        r.setImageData(nullptr);
        r.setColor(0xFF203040u);
        r.drawRect(CGRectMake(0, 0, 1024, 768));
        r.setColor(0x80FF8000u);  // a translucent fill
        r.drawRect(CGRectMake(100.5f, 50.25f, 300, 120));
        r.setColor(0xFFFFFFFFu);
        r.setImageData(a_.get());
        r.drawRect(CGRectMake(20, 200, 40, 30));       // unscaled
        r.drawRect(CGRectMake(80.3f, 190.7f, 133, 77));  // scaled up, off the pixel grid
        r.drawRectWithTexRect(CGRectMake(240, 200, 50, 50), CGRectMake(0.25f, 0.1f, 0.5f, 0.6f));
        r.push();
        r.translate(CGPointMake(400, 200));
        r.scale(-1.0f, 1.0f);  // mirrored
        r.drawRect(CGRectMake(0, 0, 90, 60));
        r.pop();
        r.push();
        r.translate(CGPointMake(500, 320));
        r.scale(0.37f, -0.61f);  // shrunk and flipped upside down
        r.setImageData(b_.get());
        r.drawRect(CGRectMake(0, 0, 300, 300));
        r.pop();
        r.setColor(0xB040C0FFu);  // tinted and faded
        r.drawRect(CGRectMake(560, 160, 128, 128));
        r.push();
        r.clipTo(CGRectMake(700.5f, 150, 100, 70.5f));
        r.setColor(0xFFFFFFFFu);
        r.drawRect(CGRectMake(650, 120, 200, 200));
        r.pop();
        r.push();
        r.setMaskData(mask_.get());
        r.drawRect(CGRectMake(820, 140, 96, 96));
        r.setImageData(nullptr);
        r.drawRect(CGRectMake(920, 140, 64, 64));  // a white shape of the mask
        r.pop();
        r.setImageData(nullptr);
        r.setColor(0xFFFFF0C0u);
        r.drawText("Streamed text 0123", CGPointMake(40, 420), 28.0f);
        r.setColor(0xC080FF80u);
        r.drawText("smaller, faded", CGPointMake(60.5f, 480.25f), 13.0f);
        r.setColor(0xFFFFFFFFu);
    }

private:
    QZRef<QZImageData> a_, b_, mask_;
};

int differingPixels(const QZImageData& shot, const QZSoftwareRenderer& reference, std::string& first) {
    int n = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const uint8_t* p = &shot.rgba()[(static_cast<std::size_t>(y) * shot.width() + x) * 4];
            const uint32_t got = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            const uint32_t want = reference.pixelAt(x, y);
            if (got != want && n++ == 0) first = QZFormat("(%i,%i) %x, want %x", x, y, got, want);
        }
    return n;
}

// The window (read back) shows what our renderer draws of the scene on a
// black canvas of the window's size, pixel for pixel.
void expectWindowShows(QZSDLBackend& backend, QZScene& scene, int frame) {
    QZRef<QZImageData> shot = backend.screenshot();
    ASSERT_TRUE(shot);
    QZSoftwareRenderer reference(shot->width(), shot->height());
    reference.clear(0xFF000000u);
    scene.drawScene(reference);
    std::string first;
    EXPECT_EQ(differingPixels(*shot, reference, first), 0) << "frame " << frame << ", first " << first;
}

}  // namespace

TEST(WindowDrawingChoice, TheSettingOrASoftwareRasteriserDecides) {
    constexpr uint32_t kAccel = SDL_RENDERER_ACCELERATED, kSoft = SDL_RENDERER_SOFTWARE;
    constexpr auto kOurs = QZWindowDrawing::streamed, kSDL = QZWindowDrawing::sdlRenderer;
    struct Case {
        const char* setting;
        const char* name;
        uint32_t flags;
        const char* gl;
        QZWindowDrawing want;
    } const cases[] = {
        // auto: SDL's renderer where a GPU draws
        {"", "opengl", kAccel, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", kSDL},
        {"", "opengl", kAccel, "NVIDIA GeForce GTX 1060/PCIe/SSE2", kSDL},
        {"auto", "opengles2", kAccel, "AMD Radeon RX 580 (polaris10, LLVM 15.0.6)", kSDL},
        {"", "opengl", kAccel, "", kSDL},  // no GL name to go by
        {"", "direct3d11", kAccel, "", kSDL},
        // auto: ours where the CPU draws anyway
        {"", "opengl", kAccel, "llvmpipe (LLVM 15.0.6, 256 bits)", kOurs},
        {"auto", "opengles2", kAccel, "softpipe", kOurs},
        {"", "opengl", kAccel, "Software Rasterizer", kOurs},
        {"", "opengl", kAccel, "Mesa X11 swrast", kOurs},
        {"", "software", kSoft, "", kOurs},
        {"", "software", 0, "", kOurs},
        {"", "metal", kSoft, "", kOurs},
        // the setting wins
        {"software", "opengl", kAccel, "NVIDIA GeForce GTX 1060/PCIe/SSE2", kOurs},
        {"sdl", "opengl", kAccel, "llvmpipe (LLVM 15.0.6, 256 bits)", kSDL},
        {"sdl", "software", kSoft, "", kSDL},
        // an unknown value counts as auto
        {"fast", "opengl", kAccel, "llvmpipe (LLVM 15.0.6, 256 bits)", kOurs},
        {"Software", "opengl", kAccel, "AMD Radeon", kSDL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZChooseWindowDrawing(c.setting, c.name, c.flags, c.gl), c.want)
            << "setting '" << c.setting << "', " << c.name << ", flags " << c.flags << ", '" << c.gl << "'";
}

TEST(WindowDrawingChoice, AnAcceleratedRendererIsMadeOnlyWhereAGPUMayDraw) {
    struct Case {
        bool renderNode;
        const char* driver;
        const char* display;
        bool gpu;
    } const cases[] = {
        {true, "x11", ":0", true},
        {true, "x11", ":1.0", true},
        {true, "x11", "unix:0", true},
        {true, "wayland", "", true},
        {true, "offscreen", "", true},
        {false, "x11", ":0", false},  // no render node: no GPU to draw
        {false, "wayland", "", false},
        {false, "offscreen", "", false},
        {true, "dummy", "", false},
        {true, "x11", "remote.example:10.0", false},  // a display over the network
        {true, "x11", "localhost:10.0", false},
    };
    for (const Case& c : cases) {
        const QZGraphicsFacts facts{c.renderNode, c.driver, c.display, ""};
        EXPECT_EQ(QZGPUMayDraw(facts), c.gpu) << c.renderNode << " " << c.driver << " '" << c.display << "'";
        // The setting overrides: "sdl" always makes it, "software" never.
        EXPECT_EQ(QZTryAcceleratedRenderer("", facts), c.gpu);
        EXPECT_EQ(QZTryAcceleratedRenderer("auto", facts), c.gpu);
        EXPECT_EQ(QZTryAcceleratedRenderer("fast", facts), c.gpu);
        EXPECT_TRUE(QZTryAcceleratedRenderer("sdl", facts));
        EXPECT_FALSE(QZTryAcceleratedRenderer("software", facts));
    }
}

namespace {
// Libraries of OpenGL and its software rasteriser mapped into this process.
std::string openGLLibrariesMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line, found;
    while (std::getline(maps, line))
        for (const char* name : {"libGL", "libEGL", "libGLX", "libgallium", "libLLVM", "swrast", "dri.so"})
            if (line.find(name) != std::string::npos && found.find(name) == std::string::npos) found += name, found += ' ';
    return found;
}
}  // namespace

// Without a GPU (no DRM render node) the window is drawn by our renderer
// through SDL's software renderer, and no OpenGL renderer is made to find
// that out: none of its libraries are loaded.
TEST_F(DrawingFixture, WithoutAGPUNoOpenGLRendererIsMade) {
    ScopedEnv env(kQZWindowRendererSetting, nullptr);
    if (QZGraphicsFacts::ofThisMachine().renderNode) GTEST_SKIP() << "this machine has a DRM render node";
    const std::string before = openGLLibrariesMapped();
    QZLogCapture log;
    QZSDLBackend* backend = open(CGSizeMake(320, 240));
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->driverName(), "software");
    EXPECT_EQ(backend->glRendererName(), "");
    EXPECT_EQ(backend->drawing(), QZWindowDrawing::streamed);
    EXPECT_TRUE(log.contains("no DRM render node")) << log.text();
    EXPECT_TRUE(log.contains("drawn by our software renderer")) << log.text();
    if (before.empty()) {
        EXPECT_EQ(openGLLibrariesMapped(), "");
    }
}

TEST_F(DrawingFixture, TheSettingChoosesThePathOfARealWindow) {
    struct Case {
        const char* setting;
        QZWindowDrawing want;
    } const cases[] = {{"software", QZWindowDrawing::streamed}, {"sdl", QZWindowDrawing::sdlRenderer}};
    for (const Case& c : cases) {
        ScopedEnv env(kQZWindowRendererSetting, c.setting);
        QZLogCapture log;
        QZSDLBackend* backend = open(CGSizeMake(320, 240));
        ASSERT_NE(backend, nullptr);
        EXPECT_EQ(backend->drawing(), c.want) << c.setting;
        EXPECT_TRUE(log.contains(c.want == QZWindowDrawing::streamed ? "drawn by our software renderer"
                                                                     : "drawn by SDL's renderer"))
            << log.text();
        director->setBackend(nullptr);
    }
    // Without the setting, the renderer SDL chose decides.
    ScopedEnv env(kQZWindowRendererSetting, nullptr);
    QZSDLBackend* backend = open(CGSizeMake(320, 240));
    ASSERT_NE(backend, nullptr);
    if (backend->driverName().rfind("opengl", 0) == 0) {
        EXPECT_FALSE(backend->glRendererName().empty()) << "OpenGL names what draws";
    }
    const bool cpu = QZIsSoftwareRasteriser(backend->driverName(), 0, backend->glRendererName());
    EXPECT_EQ(backend->drawing(), cpu ? QZWindowDrawing::streamed : QZWindowDrawing::sdlRenderer)
        << backend->driverName() << " " << backend->glRendererName();
}

TEST_F(DrawingFixture, TheStreamedWindowShowsThePixelsOurRendererDraws) {
    ScopedEnv env(kQZWindowRendererSetting, "software");
    struct Case {
        CGSize window;
        float scale, offsetX, offsetY;  // where the content lies in the window
    } const cases[] = {
        {{1024, 768}, 1.0f, 0, 0},
        {{512, 500}, 0.5f, 0, 58},  // scaled, with bars above and below
    };
    for (const Case& c : cases) {
        QZSDLBackend* backend = open(c.window);
        ASSERT_NE(backend, nullptr);
        ASSERT_EQ(backend->drawing(), QZWindowDrawing::streamed);
        auto scene = QZMake<PictureScene>();
        director->setScene(scene);
        director->step(1.0f / 60.0f);
        QZRef<QZImageData> shot = backend->screenshot();
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->width(), static_cast<int>(c.window.width));
        ASSERT_EQ(shot->height(), static_cast<int>(c.window.height));

        QZSoftwareRenderer reference(shot->width(), shot->height());
        reference.clear(0xFF000000u);
        reference.translate(CGPointMake(c.offsetX, c.offsetY));
        reference.scale(c.scale, c.scale);
        scene->drawScene(reference);
        std::string first;
        EXPECT_EQ(differingPixels(*shot, reference, first), 0)
            << "window " << c.window.width << "x" << c.window.height << ", first " << first;
        EXPECT_EQ(backend->texturesMade(), 0u) << "no picture goes to SDL's renderer";
        director->setScene(nullptr);
        director->setBackend(nullptr);
    }
}

TEST_F(DrawingFixture, SDLsRendererMakesEachPictureATextureOnce) {
    QZSDLBackend* backend = openDrawn("sdl", QZWindowDrawing::sdlRenderer);
    ASSERT_NE(backend, nullptr);
    // Moving pictures, a masked one and a text, changing every frame.
    class Moving : public PictureScene {
    public:
        void update(float) override { ++frame; }
        void draw(QZRenderer& r) override {
            r.push();
            r.translate(CGPointMake(static_cast<float>(frame % 7), 0));
            PictureScene::draw(r);
            r.pop();
        }
        int frame = 0;
    };
    auto scene = QZMake<Moving>();
    scene->scheduleUpdate();
    director->setScene(scene);
    director->step(1.0f / 60.0f);
    const uint64_t first = backend->texturesMade();
    EXPECT_GE(first, 5u);  // two pictures, two mask composites, texts
    const uint64_t drawn = backend->framesDrawn();
    for (int i = 0; i < 30; ++i) director->step(1.0f / 60.0f);
    EXPECT_GE(backend->framesDrawn() - drawn, 25u) << "the frames changed and were drawn";
    EXPECT_EQ(backend->texturesMade(), first) << "pictures already on the GPU are not uploaded again";
    director->setScene(nullptr);
}

TEST(WindowDrawingChanges, OnlyWhatDiffersBetweenTwoFramesIsDrawnAgain) {
    // Ops of 10 × 10 pixels: with the pixel around them, three by three
    // 8-pixel tiles each unless said otherwise (window 256 × 128).
    auto op = [](float x, float y, uint32_t color = 0xFFFFFFFFu) {
        return QZSDLRenderer::Op{nullptr, x, y, 10, 10, 0, 0, 1, 1, color, 0, {0, 0, 0, 0}};
    };
    using Ops = std::vector<QZSDLRenderer::Op>;
    using Rects = std::vector<QZPixelRect>;
    const auto a = op(40, 40), b = op(104, 40), c = op(168, 40), d = op(40, 72), e = op(44, 44);
    auto clipped = op(100, 100);  // drawn into the 10 × 10 box at (100, 100) only
    clipped.w = clipped.h = 120;
    clipped.clip[0] = clipped.clip[1] = 100, clipped.clip[2] = clipped.clip[3] = 110;
    struct Case {
        const char* what;
        Ops before, after;
        Rects want;
    } const cases[] = {
        {"nothing changed", {a, b, c}, {a, b, c}, {}},
        {"one op moved", {a, b, c}, {a, op(104, 72), c}, {{96, 32, 120, 56}, {96, 64, 120, 88}}},
        {"one op recoloured", {a, b, c}, {a, op(104, 40, 0xFF00FF00u), c}, {{96, 32, 120, 56}}},
        {"one op added in front", {a, b, c}, {d, a, b, c}, {{32, 64, 56, 88}}},
        {"one op gone from the middle", {a, b, c}, {a, c}, {{96, 32, 120, 56}}},
        {"two overlapping ops changed places", {a, e}, {e, a}, {{32, 32, 56, 56}}},
        {"a clipped op reaches only its clip", {a}, {a, clipped}, {{96, 96, 112, 112}}},
        {"a whole new frame", {}, {a, c}, {{32, 32, 56, 56}, {160, 32, 184, 56}}},
        {"ops past the window's edge", {a}, {a, op(250, 120)}, {{248, 112, 256, 128}}},
    };
    for (const Case& c : cases) EXPECT_EQ(QZChangedRects(c.before, c.after, 256, 128), c.want) << c.what;
}

TEST_F(DrawingFixture, AChangedFrameIsDrawnWhereItChangedAndShowsOurRenderersPixels) {
    QZSDLBackend* backend = openDrawn("software", QZWindowDrawing::streamed);
    ASSERT_NE(backend, nullptr);
    // Every frame moves, adds, drops and reorders draws over a still picture.
    class Changing : public PictureScene {
    public:
        void update(float) override { ++frame; }
        void draw(QZRenderer& r) override {
            PictureScene::draw(r);
            r.setImageData(nullptr);
            // Overlapping translucent boxes: two move, one goes and comes
            // back, one comes and goes, the last two change places.
            const bool odd = frame % 2 != 0;
            for (int k = 0; k < 12; ++k) {
                if ((k == 3 && odd) || (k == 7 && frame % 3 == 0)) continue;
                const int at = k >= 10 && odd ? 21 - k : k;
                r.setColor(0xA0000000u | static_cast<uint32_t>(at * 0x153A7B));
                const float shift = at == 0 || at == 6 ? 3.7f * static_cast<float>(frame % 4) : 0.0f;
                r.drawRect(CGRectMake(100.0f + 60.0f * static_cast<float>(at) + shift, 600.5f - shift, 70, 50));
                if (k == 5 && !odd) r.drawRect(CGRectMake(420, 590, 40, 40));
            }
            if (frame % 2) r.drawText("now you see me", CGPointMake(700, 420), 20.0f);
        }
        int frame = 0;
    };
    auto scene = QZMake<Changing>();
    scene->scheduleUpdate();
    director->setScene(scene);
    for (int i = 0; i < 6; ++i) {
        director->step(1.0f / 60.0f);
        expectWindowShows(*backend, *scene, scene->frame);
    }
    director->setScene(nullptr);
}

TEST_F(DrawingFixture, ASmallChangeIsUploadedAndCopiedToTheWindowAloneAndShowsOurRenderersPixels) {
    QZSDLBackend* backend = openDrawn("software", QZWindowDrawing::streamed);
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(backend->driverName(), "software") << "SDL's software renderer keeps the window's pixels";
    // A 20 × 20 box moving 6 pixels a frame over the still picture.
    class OneBox : public PictureScene {
    public:
        void update(float) override { ++frame; }
        void draw(QZRenderer& r) override {
            PictureScene::draw(r);
            r.setImageData(nullptr);
            r.setColor(0xC0E02040u);
            r.drawRect(CGRectMake(300.0f + 6.0f * static_cast<float>(frame), 650.0f, 20, 20));
        }
        int frame = 0;
    };
    auto scene = QZMake<OneBox>();
    scene->scheduleUpdate();
    director->setScene(scene);
    director->step(1.0f / 60.0f);
    EXPECT_EQ(backend->pixelsCopied(), 1024u * 768u) << "the first frame is copied whole";
    for (int i = 0; i < 4; ++i) {
        director->step(1.0f / 60.0f);
        // Old and new place with the pixel around them (32 × 22 pixels):
        // at most six by three 8-pixel tiles.
        EXPECT_GT(backend->pixelsUploaded(), 0u);
        EXPECT_LE(backend->pixelsUploaded(), 48u * 24u) << "frame " << scene->frame;
        EXPECT_EQ(backend->pixelsCopied(), backend->pixelsUploaded()) << "frame " << scene->frame;
        expectWindowShows(*backend, *scene, scene->frame);
    }
    director->setScene(nullptr);
}

// Through SDL's renderer (textures filtered linearly), a line of text drawn
// from between pixels shows the same pixels as drawn from the nearest whole
// pixel: its glyph picture is not resampled, so no one-pixel stem (the "l"
// of "available") is spread over two columns and shown fainter.
TEST_F(DrawingFixture, SDLsRendererShowsTextFromBetweenPixelsAsFromWholePixels) {
    if (QZFontPath().empty()) GTEST_SKIP() << "no font installed";
    QZSDLBackend* backend = openDrawn("sdl", QZWindowDrawing::sdlRenderer);
    ASSERT_NE(backend, nullptr);
    class TextScene : public QZScene {
    public:
        float x = 0;
        void draw(QZRenderer& r) override {
            r.setColor(0xFFFFFFFFu);
            r.drawText("available", CGPointMake(x, 40.5f), 20);
        }
    };
    auto scene = QZMake<TextScene>();
    director->setScene(scene);
    QZRef<QZImageData> shots[2];
    const float at[2] = {100.5f, 101.0f};
    for (int i = 0; i < 2; ++i) {
        scene->x = at[i];
        director->step(1.0f / 60.0f);
        shots[i] = backend->screenshot();
        ASSERT_TRUE(shots[i]);
    }
    // Pixels at full strength: fewer when stems are spread over two columns.
    auto full = [](const QZImageData& shot) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < shot.rgba().size(); i += 4) n += shot.rgba()[i] >= 250;
        return n;
    };
    EXPECT_EQ(full(*shots[0]), full(*shots[1]));
    EXPECT_EQ(shots[0]->rgba(), shots[1]->rgba()) << "on " << backend->driverName() << " " << backend->glRendererName();
    director->setScene(nullptr);
}

// ---------------------------------------------------------------------------
// The verdict remembered between starts: where SDL's accelerated renderer
// was made and drew on the CPU, the next starts on the same graphics make
// none.

TEST(RendererMemo, TheMachineKeyNamesEachRenderNodesHardwareAndKernelDriver) {
    QZTestTempDir tmp;
    const std::string dev = tmp.str() + "/dev", sys = tmp.str() + "/sys";
    std::filesystem::create_directories(dev);
    std::filesystem::create_directories(sys);
    QZGraphicsFacts none = QZGraphicsFacts::ofFolders(dev, sys);
    EXPECT_FALSE(none.renderNode);
    EXPECT_EQ(none.renderNodes, "");
    // Two render nodes (one without a sysfs entry) and a card node, which is
    // not one.
    for (const char* node : {"renderD129", "renderD128", "card0"}) tmp.write(std::string("dev/") + node, "");
    tmp.write("sys/renderD128/device/vendor", "0x8086\n");
    tmp.write("sys/renderD128/device/device", "0x5917\n");
    std::filesystem::create_directories(tmp.path() / "sys/bus/pci/drivers/i915");
    std::filesystem::create_directory_symlink(tmp.path() / "sys/bus/pci/drivers/i915",
                                              tmp.path() / "sys/renderD128/device/driver");
    QZGraphicsFacts facts = QZGraphicsFacts::ofFolders(dev, sys);
    EXPECT_TRUE(facts.renderNode);
    EXPECT_EQ(facts.renderNodes, "renderD128 0x8086:0x5917 i915, renderD129 ?:? ?");
    facts.videoDriver = "x11", facts.display = ":0";
    const std::string key = facts.machineKey();
    EXPECT_EQ(key, "video x11; display :0; render nodes renderD128 0x8086:0x5917 i915, renderD129 ?:? ?");
    // Another device, kernel driver, video driver or display is another key.
    tmp.write("sys/renderD128/device/device", "0x3e92\n");
    QZGraphicsFacts otherDevice = QZGraphicsFacts::ofFolders(dev, sys);
    otherDevice.videoDriver = "x11", otherDevice.display = ":0";
    EXPECT_NE(otherDevice.machineKey(), key);
    std::filesystem::remove(tmp.path() / "sys/renderD128/device/driver");
    std::filesystem::create_directories(tmp.path() / "sys/bus/pci/drivers/xe");
    std::filesystem::create_directory_symlink(tmp.path() / "sys/bus/pci/drivers/xe",
                                              tmp.path() / "sys/renderD128/device/driver");
    tmp.write("sys/renderD128/device/device", "0x5917\n");
    QZGraphicsFacts otherDriver = QZGraphicsFacts::ofFolders(dev, sys);
    otherDriver.videoDriver = "x11", otherDriver.display = ":0";
    EXPECT_EQ(otherDriver.renderNodes, "renderD128 0x8086:0x5917 xe, renderD129 ?:? ?");
    EXPECT_NE(otherDriver.machineKey(), key);
    QZGraphicsFacts wayland = facts, elsewhere = facts;
    wayland.videoDriver = "wayland";
    elsewhere.display = ":99";
    EXPECT_NE(wayland.machineKey(), key);
    EXPECT_NE(elsewhere.machineKey(), key);
    // A line break in the display cannot break the memo's lines.
    QZGraphicsFacts odd = facts;
    odd.display = ":0\nmachine: x";
    EXPECT_EQ(odd.machineKey().find('\n'), std::string::npos);
}

TEST(RendererMemo, AMemoOfThisMachineSkipsTheAcceleratedRendererUnlessTheSettingSaysOtherwise) {
    QZTestTempDir tmp;
    const QZGraphicsFacts gpu{true, "x11", ":0", "renderD128 0x8086:0x5917 i915"};
    const QZGraphicsFacts noGPU{false, "x11", ":0", ""};
    const std::string mine = "machine: " + gpu.machineKey() + "\ndrew-with: llvmpipe (LLVM 15.0.6, 256 bits)\n";
    QZGraphicsFacts otherGPU = gpu;
    otherGPU.renderNodes = "renderD128 0x8086:0x3e92 i915";
    struct Case {
        const char* what;
        std::optional<std::string> file;  // none: no file
        bool remembered;                  // the file holds this machine's memo
        bool broken;                      // logged as not a memo
    } const cases[] = {
        {"no memo", std::nullopt, false, false},
        {"this machine's memo", mine, true, false},
        {"without the last line break", mine.substr(0, mine.size() - 1), true, false},
        {"another GPU's memo", "machine: " + otherGPU.machineKey() + "\ndrew-with: llvmpipe\n", false, false},
        {"an empty file", std::string(), false, true},
        {"a line missing", "machine: " + gpu.machineKey() + "\n", false, true},
        {"lines swapped", "drew-with: llvmpipe\nmachine: " + gpu.machineKey() + "\n", false, true},
        {"another name", "Machine: " + gpu.machineKey() + "\ndrew-with: llvmpipe\n", false, true},
        {"a third line", mine + "more\n", false, true},
        {"a NUL byte", mine.substr(0, 20) + std::string(1, '\0') + mine.substr(20), false, true},
        {"too long", mine + std::string(5000, 'x'), false, true},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10), false, true},
    };
    const std::string path = tmp.str() + "/" + kQZRendererMemoFile;
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.file) tmp.write(kQZRendererMemoFile, *c.file);
        QZLogCapture log;
        const std::optional<QZRendererMemo> memo = QZReadRendererMemo(path);
        EXPECT_EQ(memo.has_value(), c.file && !c.broken) << c.what;
        EXPECT_EQ(log.contains("is not one") && log.contains(path), c.broken) << c.what << ": " << log.text();
        EXPECT_EQ(std::count(log.text().begin(), log.text().end(), '\n'), c.broken ? 1 : 0)
            << c.what << ": " << log.text();
        // auto (however spelt) trusts the memo; "sdl" always makes the
        // renderer, "software" never; without a GPU the memo changes nothing.
        for (const char* setting : {"", "auto", "fast"})
            EXPECT_EQ(QZTryAcceleratedRenderer(setting, gpu, memo), !c.remembered) << c.what << ", '" << setting << "'";
        EXPECT_TRUE(QZTryAcceleratedRenderer("sdl", gpu, memo)) << c.what;
        EXPECT_FALSE(QZTryAcceleratedRenderer("software", gpu, memo)) << c.what;
        EXPECT_FALSE(QZTryAcceleratedRenderer("", noGPU, memo)) << c.what;
        // Another GPU on the same machine: tried again whatever is remembered.
        EXPECT_TRUE(QZTryAcceleratedRenderer("", otherGPU, memo.has_value() && c.remembered ? memo : std::nullopt))
            << c.what;
    }
    // A folder where the file should be cannot be read: logged, absent.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    QZLogCapture log;
    EXPECT_FALSE(QZReadRendererMemo(path).has_value());
    EXPECT_TRUE(log.contains("cannot be read")) << log.text();
}

TEST(RendererMemo, AWrittenMemoReadsBackAndAFailedWriteIsOnlyALogLine) {
    QZTestTempDir tmp;
    const QZRendererMemo memo{"video x11; display :0; render nodes renderD128 0x8086:0x5917 i915",
                              "llvmpipe (LLVM 15.0.6, 256 bits)"};
    const std::string path = tmp.str() + "/new folder/" + kQZRendererMemoFile;  // the folder is made
    ASSERT_TRUE(QZWriteRendererMemo(path, memo));
    EXPECT_EQ(QZReadRendererMemo(path), memo);
    // A file where the folder should be.
    tmp.write("blocker", "x");
    QZLogCapture log;
    EXPECT_FALSE(QZWriteRendererMemo(tmp.str() + "/blocker/sub/" + kQZRendererMemoFile, memo));
    EXPECT_TRUE(log.contains("was not written")) << log.text();
}

namespace {
// Basenames of the OpenGL, EGL and Mesa driver libraries mapped into this
// process, but for Mesa's LLVM library: once loaded, it stays.
std::vector<std::string> openGLLibrariesButLLVM() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string name = line.substr(slash + 1);
        bool gl = false;
        for (const char* part : {"libGL", "libEGL", "libgallium", "swrast", "dri.so", "libglapi"})
            gl = gl || name.find(part) != std::string::npos;
        if (gl && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Real windows made on facts that say a GPU may draw (a render node); the
// fixture keeps the player folder in a scratch folder.
struct MemoFixture : DrawingFixture {
    void TearDown() override {
        DrawingFixture::TearDown();
        QZSDLBackend::setGraphicsFacts(std::nullopt);
    }
    // A window opened on facts with this render node.
    QZSDLBackend* openOn(const std::string& renderNodes) {
        const char* display = std::getenv("DISPLAY");
        facts = QZGraphicsFacts{true, std::getenv("SDL_VIDEODRIVER"), display ? display : "", renderNodes};
        QZSDLBackend::setGraphicsFacts(facts);
        director->setBackend(nullptr);
        return open(CGSizeMake(1024, 768));
    }
    QZGraphicsFacts facts;
    const QZTestTempDir& tmp = home;
    std::string memoPath() const { return tmp.str() + "/" + kQZRendererMemoFile; }
};
}  // namespace

// This machine has no GPU: with facts that say one may draw, SDL's
// accelerated renderer is made, draws with llvmpipe, is closed with its
// window (OpenGL's libraries unmapped but LLVM's, where SDL draws through
// EGL) and a window with SDL's software renderer takes its place; the
// verdict is remembered, so the next window on the same facts makes no
// accelerated renderer, while other graphics are tried again.
TEST_F(MemoFixture, AnAcceleratedRendererDrawingOnTheCPUIsClosedRememberedAndNotMadeAgain) {
    ScopedEnv env(kQZWindowRendererSetting, nullptr);
    const std::vector<std::string> before = openGLLibrariesButLLVM();
    QZLogCapture log;
    QZSDLBackend* backend = openOn("renderD128 0x1234:0x5678 fakedrv");
    ASSERT_NE(backend, nullptr);
    if (!log.contains("draws on the CPU"))
        GTEST_SKIP() << "SDL made no accelerated renderer that draws on the CPU here: " << log.text();
    EXPECT_TRUE(log.contains("it is closed with its window")) << log.text();
    EXPECT_EQ(backend->driverName(), "software");
    EXPECT_EQ(backend->drawing(), QZWindowDrawing::streamed);
    const std::string drewWith = backend->glRendererName();
    EXPECT_TRUE(QZIsSoftwareRasteriser("opengl", 0, drewWith)) << drewWith;
    // Through EGL (the offscreen and Wayland drivers) SDL unloads OpenGL's
    // libraries with the closed window; its X11 driver keeps GLX's libGL
    // loaded for the life of the process (it may have hooked the display's
    // shutdown), Mesa's driver with it.
    const std::vector<std::string> afterClose = openGLLibrariesButLLVM();
    if (facts.videoDriver != "x11") {
        EXPECT_EQ(afterClose, before) << "OpenGL's libraries are let go with the closed window";
    }
    EXPECT_EQ(readWhole(memoPath()), "machine: " + facts.machineKey() + "\ndrew-with: " + drewWith + "\n");
    EXPECT_TRUE(log.contains("remembered in " + memoPath())) << log.text();
    // The reopened window shows our renderer's pixels.
    auto scene = QZMake<PictureScene>();
    director->setScene(scene);
    director->step(1.0f / 60.0f);
    expectWindowShows(*backend, *scene, 1);
    director->setScene(nullptr);

    // The next start on the same graphics: no accelerated renderer, no
    // OpenGL library loaded.
    log.clear();
    backend = openOn("renderD128 0x1234:0x5678 fakedrv");
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(log.contains("OpenGL drew on the CPU (" + drewWith + ") at an earlier start on this machine"))
        << log.text();
    EXPECT_TRUE(log.contains("no accelerated renderer is made")) << log.text();
    EXPECT_FALSE(log.contains("draws on the CPU")) << log.text();
    EXPECT_EQ(openGLLibrariesButLLVM(), afterClose) << "no OpenGL library is loaded";
    EXPECT_EQ(backend->driverName(), "software");
    EXPECT_EQ(backend->glRendererName(), "");
    EXPECT_EQ(backend->drawing(), QZWindowDrawing::streamed);

    // "sdl" makes it all the same, and leaves the memo as it is.
    {
        ScopedEnv sdl(kQZWindowRendererSetting, "sdl");
        log.clear();
        backend = openOn("renderD128 0x1234:0x5678 fakedrv");
        ASSERT_NE(backend, nullptr);
        EXPECT_EQ(backend->glRendererName(), drewWith);
        EXPECT_EQ(backend->drawing(), QZWindowDrawing::sdlRenderer);
        EXPECT_FALSE(log.contains("remembered")) << log.text();
        director->setBackend(nullptr);
        EXPECT_EQ(openGLLibrariesButLLVM(), afterClose);
    }

    // Another device: tried again, and the memo now holds its key.
    log.clear();
    backend = openOn("renderD128 0x1234:0x5679 fakedrv");
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(log.contains("draws on the CPU")) << log.text();
    EXPECT_EQ(backend->drawing(), QZWindowDrawing::streamed);
    EXPECT_EQ(readWhole(memoPath()), "machine: " + facts.machineKey() + "\ndrew-with: " + drewWith + "\n");

    // A broken memo: one line, tried again, written anew.
    tmp.write(kQZRendererMemoFile, "garbage");
    log.clear();
    backend = openOn("renderD128 0x1234:0x5679 fakedrv");
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(log.contains("is not one")) << log.text();
    EXPECT_TRUE(log.contains("draws on the CPU")) << log.text();
    EXPECT_EQ(readWhole(memoPath()), "machine: " + facts.machineKey() + "\ndrew-with: " + drewWith + "\n");

    // A memo that cannot be written: logged, and the window works.
    tmp.write("blocker", "x");
    QZUserManager::setStorageDirectory((tmp.path() / "blocker" / "sub").string());
    log.clear();
    backend = openOn("renderD128 0x1234:0x5679 fakedrv");
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(log.contains("was not written")) << log.text();
    EXPECT_EQ(backend->drawing(), QZWindowDrawing::streamed);
    EXPECT_TRUE(backend->hasWindow());
}
