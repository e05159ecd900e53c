// A real window (SDL's offscreen driver unless a display is given): 120
// frames of a scene with clicks, keys, text and window events arriving
// through SDL's event queue, then the window is closed.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "../core/qz_test_tempdir.h"
#include "qz_window_fixture.h"
#include "vask/core/QZLog.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZInput.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/scene/QZRenderer.h"
#include "vask/scene/QZScene.h"

namespace {

// Records what reaches it; pushes the scripted events from its update.
class ScriptedScene : public QZScene {
public:
    using Script = std::function<void(ScriptedScene&, long frame)>;
    // A null script is allowed (the kept-frame test passes nullptr); update then only records the
    // frame.
    explicit ScriptedScene(Script script) : script_(std::move(script)) {}

    // The frame count rises before the script runs, so the first update calls the script with
    // frame 1, and the script's cases are keyed on these counts.
    void update(float dt) override {
        dts.push_back(dt);
        ++frame;
        if (script_) script_(*this, frame);
    }
    // The image is cleared first so both rects are plain fills: the background covers the whole
    // 1024 × 768 content, and the 100 × 100 green square is centred on (512, 384), since 462 + 50
    // = 512 and 334 + 50 = 384.
    void draw(QZRenderer& r) override {
        r.setImageData(nullptr);
        r.setColor(background);
        r.drawRect(CGRectMake(0, 0, 1024, 768));
        r.setColor(0xFF00FF00u);
        r.drawRect(CGRectMake(462, 334, 100, 100));
        r.setColor(0xFFFFFFFFu);
    }
    // Each input override records what arrived, then passes it on to QZScene so the base handling
    // still runs.
    void buttonDownPoint(unsigned button, CGPoint p) override {
        presses.push_back({button, p});
        QZScene::buttonDownPoint(button, p);
    }
    void buttonUpPoint(unsigned button, CGPoint p) override {
        releases.push_back({button, p});
        QZScene::buttonUpPoint(button, p);
    }
    void keyDown(unsigned code) override {
        keys.push_back(code);
        QZScene::keyDown(code);
    }
    void textInput(const std::string& utf8) override {
        text += utf8;
        QZScene::textInput(utf8);
    }
    // Counters that the tests compare with exactly one close, one suspend and one deactivation.
    void beforeClose() override { ++closes; }
    void onSuspend() override { ++suspends; }
    void onDeactivate() override { ++deactivations; }

    struct Press {
        unsigned button;
        CGPoint p;
    };
    long frame = 0;
    std::vector<float> dts;
    std::vector<Press> presses, releases;
    std::vector<unsigned> keys;
    std::string text;
    int closes = 0, suspends = 0, deactivations = 0;
    // Red until a test changes it; the still-scene test switches it to blue once, to make exactly
    // one change.
    uint32_t background = 0xFFFF0000u;

private:
    Script script_;
};

// Coordinates are the window's, not the content's; callers convert with toWindow first. The button
// state follows the event type.
void pushMouse(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}
// With repeat set, the test shows that a repeated G at frame 21 is dropped, while the repeated
// Backspace at frame 22 is still delivered.
void pushKey(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}
void pushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copies at most the event's text buffer size, so longer input is cut short and stays
    // terminated.
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}
void pushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}
void pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// Reads the RGBA bytes of one pixel and packs them as 0xAARRGGBB, so the result can be compared
// with the colour constants used in draw. There is no bounds check: x and y must lie inside the
// image.
uint32_t pixel(const QZImageData& img, int x, int y) {
    const uint8_t* p = &img.rgba()[(static_cast<std::size_t>(y) * img.width() + x) * 4];
    return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

}  // namespace

TEST_F(QZWindowFixture, RunsFramesDeliversScriptedInputAndClosesCleanly) {
    // 800 × 500: the 1024 × 768 content is scaled by 500/768 and centred.
    director->setWindowSize(CGSizeMake(800, 500));
    director->createWindow();
    auto* backend = dynamic_cast<QZSDLBackend*>(director->backend());
    ASSERT_NE(backend, nullptr) << "no window could be opened";
    const CGRect vp = backend->contentViewport();
    EXPECT_NEAR(vp.size.height, 500, 0.5);
    // The content is 1024 × 500 / 768 ≈ 666.67 pixels wide, so each side bar is (800 − 666.67) / 2
    // ≈ 66.67 pixels.
    EXPECT_NEAR(vp.origin.x, (800 - 1024 * 500.0 / 768) / 2, 0.5);
    EXPECT_NEAR(vp.origin.y, 0, 0.5);
    // Maps content points to window pixels with the viewport's scale. For example, k ≈ 666.67 /
    // 1024 ≈ 0.651, so (512, 384) maps to about (66.67 + 333.33, 250) = (400, 250).
    const auto toWindow = [&](float cx, float cy) {
        const float k = vp.size.width / 1024;
        return std::pair<int, int>{static_cast<int>(std::lround(vp.origin.x + cx * k)),
                                   static_cast<int>(std::lround(vp.origin.y + cy * k))};
    };
    QZRef<QZImageData> shot;
    auto scene = QZMake<ScriptedScene>([&](ScriptedScene&, long frame) {
        const auto [mx, my] = toWindow(512, 384);
        // An event pushed during frame N's update is handled by a later frame's event pass, which
        // is why each step has a frame of its own.
        switch (frame) {
            case 10: pushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, mx, my); break;
            case 11: pushMouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, mx, my); break;
            case 12: {
                const auto [rx, ry] = toWindow(100, 700);
                pushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, rx, ry);
                pushMouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, rx, ry);
                pushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, rx, ry);  // not an engine button
                break;
            }
            case 20: pushKey(SDLK_F3); break;
            case 21: pushKey(SDLK_g); pushKey(SDLK_g, true); break;  // a held letter does not repeat
            case 22: pushKey(SDLK_ESCAPE); pushKey(SDLK_SPACE); pushKey(SDLK_BACKSPACE, true); break;
            case 23: pushKey(SDLK_CAPSLOCK); break;  // not an engine key
            case 30: pushText("Zoë"); break;
            case 40: pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); break;
            case 50: pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED); break;
            // By frame 100 every pushed event has been handled, so the shot shows the ordinary
            // scene.
            case 100: shot = backend->screenshot(); break;
            // The loop may run a few more frames after the quit is pushed; the check below allows
            // frame counts from 120 to 123.
            case 120: pushQuit(); break;
            default: break;
        }
    });
    scene->scheduleUpdate();
    director->setScene(scene);
    director->run();

    EXPECT_EQ(scene->closes, 1);
    EXPECT_GE(scene->frame, 120);
    EXPECT_LE(scene->frame, 123);
    // Every frame step must be non-negative and at most 0.1 s.
    for (float dt : scene->dts) {
        EXPECT_GE(dt, 0.0f);
        EXPECT_LE(dt, 0.1f);
    }
    // Only two presses arrive: the middle button pushed at frame 12 is not an engine button and is
    // dropped.
    ASSERT_EQ(scene->presses.size(), 2u);
    EXPECT_EQ(scene->presses[0].button, static_cast<unsigned>(msLeft));
    EXPECT_NEAR(scene->presses[0].p.x, 512, 2);
    EXPECT_NEAR(scene->presses[0].p.y, 384, 2);
    EXPECT_EQ(scene->presses[1].button, static_cast<unsigned>(msRight));
    EXPECT_NEAR(scene->presses[1].p.x, 100, 2);
    EXPECT_NEAR(scene->presses[1].p.y, 700, 2);
    EXPECT_EQ(scene->releases.size(), 2u);
    // G appears once and Caps Lock not at all; the Backspace that arrives was the one sent as a
    // repeat.
    const std::vector<unsigned> keys = {kbF3, kbG, kbEscape, kbSpace, kbBackspace};
    EXPECT_EQ(scene->keys, keys);
    EXPECT_EQ(scene->text, "Zoë");
    // Focus loss gives one deactivation and minimising gives one suspend.
    EXPECT_EQ(scene->deactivations, 1);
    EXPECT_EQ(scene->suspends, 1);

    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width(), 800);
    // x = 5 is left of the content, which starts near 66.67, so it falls in the black bar.
    EXPECT_EQ(pixel(*shot, 5, 250), 0xFF000000u);  // the bar beside the content
    const auto [cx, cy] = toWindow(512, 384);
    EXPECT_EQ(pixel(*shot, cx, cy), 0xFF00FF00u);
    const auto [bx, by] = toWindow(200, 200);
    EXPECT_EQ(pixel(*shot, bx, by), 0xFFFF0000u);
}

// By frame 40 at most three frames are drawn and at least 35 skipped, because the scene does not
// change. The single background change then brings one or two more draws.
TEST_F(QZWindowFixture, AStillSceneIsNotDrawnAgainUntilSomethingChanges) {
    director->setWindowSize(CGSizeMake(1024, 768));
    director->createWindow();
    auto* backend = dynamic_cast<QZSDLBackend*>(director->backend());
    ASSERT_NE(backend, nullptr);
    uint64_t drawnAt40 = 0, skippedAt40 = 0;
    auto scene = QZMake<ScriptedScene>([&](ScriptedScene& s, long frame) {
        if (frame == 40) {
            drawnAt40 = backend->framesDrawn();
            skippedAt40 = backend->framesSkipped();
            s.background = 0xFF0000FFu;  // one change: drawn once more
        }
        // Closing from inside the script makes run() return after this frame.
        if (frame == 60) director->close();
    });
    scene->scheduleUpdate();
    director->setScene(scene);
    director->run();
    EXPECT_LE(drawnAt40, 3u);
    EXPECT_GE(skippedAt40, 35u);
    EXPECT_LE(backend->framesDrawn() - drawnAt40, 2u);
    EXPECT_GE(backend->framesDrawn() - drawnAt40, 1u);
}

// The scene has no update of its own; a scheduler callback counts frames instead.
// callChangedNothing reports each call as changing nothing, so the frame stays kept. The exposure
// pushed at frame 30 must cause exactly one more draw, made from the kept frame.
TEST_F(QZWindowFixture, AKeptFrameIsPaintedAgainWhenTheWindowIsUncovered) {
    director->setWindowSize(CGSizeMake(1024, 768));
    director->createWindow();
    auto* backend = dynamic_cast<QZSDLBackend*>(director->backend());
    ASSERT_NE(backend, nullptr);
    auto scene = QZMake<ScriptedScene>(nullptr);  // still: no update of its own
    long frame = 0;
    uint64_t drawnBefore = 0;
    QZScheduler::sharedScheduler()->schedule(scene.get(), [&](float) {
        ++frame;
        if (frame == 30) {
            drawnBefore = backend->framesDrawn();
            pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
        }
        if (frame == 60) director->close();
        QZScheduler::sharedScheduler()->callChangedNothing();  // the script draws nothing
    });
    director->setScene(scene);
    const long keptBefore = director->framesKept();
    director->run();
    // The callback refers to this test's locals by reference, so it is removed from the shared
    // scheduler before they go out of scope.
    QZScheduler::sharedScheduler()->unscheduleAllForTarget(scene.get());
    // At least 55 of the roughly 60 frames were kept rather than drawn.
    EXPECT_GE(director->framesKept() - keptBefore, 55);
    EXPECT_LE(drawnBefore, 3u);
    EXPECT_EQ(backend->framesDrawn(), drawnBefore + 1) << "painted again from the kept frame";
    const QZRef<QZImageData> shot = backend->screenshot();
    ASSERT_TRUE(shot);
    const CGRect vp = backend->contentViewport();
    const float k = vp.size.width / 1024;
    // The screenshot taken after run() still shows the green centre, which was painted from the
    // kept frame.
    EXPECT_EQ(pixel(*shot, static_cast<int>(vp.origin.x + 512 * k), static_cast<int>(vp.origin.y + 384 * k)),
              0xFF00FF00u);
}

// For a valid, a missing and an unreadable icon, a window is still made each time; only the log
// line differs.
TEST_F(QZWindowFixture, TheWindowShowsItsIconAndAMissingIconOnlyLogs) {
    QZTestTempDir dir;
    auto icon = QZMake<QZImageData>(16, 16, std::vector<uint8_t>(16 * 16 * 4, 0xFF), "icon");
    ASSERT_TRUE(QZSaveImagePNG(icon.get(), dir.str() + "/icon.png"));
    struct Case {
        std::string path;
        const char* logged;
    };
    const Case cases[] = {
        {dir.str() + "/icon.png", "QZSDLBackend: window icon "},
        {dir.str() + "/missing.png", "QZSDLBackend: no window icon at "},
        {dir.str() + "/broken.png", "QZSDLBackend: no window icon at "},
    };
    dir.write("broken.png", "not a picture");
    for (const auto& c : cases) {
        QZLogCapture log;
        director->setWindowIcon(c.path);
        director->createWindow();
        EXPECT_NE(dynamic_cast<QZSDLBackend*>(director->backend()), nullptr) << c.path;
        EXPECT_TRUE(log.contains(std::string(c.logged) + c.path)) << log.text();
        // The backend is dropped so the next case's createWindow opens a new window with the next
        // icon path.
        director->setBackend(nullptr);
    }
    // Restores the shared state: no window icon, and an emptied image cache.
    director->setWindowIcon("");
    QZResourceManager::sharedManager()->purgeImageCache();
}

TEST(WindowInput, EveryEngineKeyHasItsKeyboardKey) {
    struct Case {
        SDL_Keycode sdl;
        unsigned code;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, kbEscape}, {SDLK_F1, kbF1},   {SDLK_F12, kbF12},  {SDLK_SPACE, kbSpace},
        {SDLK_a, kbA},           {SDLK_s, kbS},     {SDLK_l, kbL},      {SDLK_q, kbQ},
        {SDLK_p, kbP},           {SDLK_z, kbZ},     {SDLK_m, kbM},      {SDLK_RETURN, kbEnter},
        {SDLK_KP_ENTER, kbEnter}, {SDLK_BACKSPACE, kbBackspace}, {SDLK_DELETE, kbDelete},
        {SDLK_LEFT, kbLeft},     {SDLK_RIGHT, kbRight}, {SDLK_HOME, kbHome}, {SDLK_END, kbEnd},
        {SDLK_1, kbNone},        {SDLK_LSHIFT, kbNone},
    };
    // Both Return and keypad Enter map to kbEnter; digits and Shift map to kbNone.
    for (const Case& c : cases) EXPECT_EQ(QZSDLBackend::keyCodeFor(c.sdl), c.code) << SDL_GetKeyName(c.sdl);
    // All 26 letters and 12 function keys map to distinct codes.
    std::set<unsigned> codes;
    for (SDL_Keycode k = SDLK_a; k <= SDLK_z; ++k) codes.insert(QZSDLBackend::keyCodeFor(k));
    for (SDL_Keycode k = SDLK_F1; k <= SDLK_F12; ++k) codes.insert(QZSDLBackend::keyCodeFor(k));
    // 26 letters plus 12 function keys give 38 codes, so no two keys share a code, and none of
    // them is kbNone.
    EXPECT_EQ(codes.size(), 38u);
    EXPECT_EQ(codes.count(kbNone), 0u);
}
