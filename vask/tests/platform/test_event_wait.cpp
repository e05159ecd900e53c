// The main loop on a real X window (an Xvfb of the test's own when no
// display is given): between frames it waits on the display connection, so
// a still scene asks the window system for events only now and then, and
// what another X client sends the window still arrives within a frame or two.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <string>

#include "../support/qz_test_x11_window.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"

namespace {
class StillScene : public QZScene {
public:
    void draw(QZRenderer& r) override {
        r.setImageData(nullptr);
        r.setColor(0xFF2040A0u);
        r.drawRect(CGRectMake(0, 0, 1024, 768));
    }
};

#if defined(QZ_TEST_XLIB)
SDL_Window* theWindow() {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

// Another client tells the window that part of it was uncovered.
bool sendExpose(const std::string& displayName, SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
    Display* other = XOpenDisplay(displayName.c_str());
    if (!other) return false;
    XEvent e{};
    e.type = Expose;
    e.xexpose.window = wm.info.x11.window;
    e.xexpose.width = 10;
    e.xexpose.height = 10;
    const bool sent = XSendEvent(other, wm.info.x11.window, False, ExposureMask, &e) != 0;
    XCloseDisplay(other);  // flushes
    return sent;
}
#endif
}  // namespace

TEST(EventWait, AStillWindowReadsTheDisplayOnlyWhenItHasSomething) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the system's X libraries keep memory the leak checker reports";
#endif
#if !defined(QZ_TEST_XLIB)
    GTEST_SKIP() << "built without Xlib";
#else
    QZTestDisplay display;
    if (!display.ok()) GTEST_SKIP() << display.why();
    std::string why;
    auto* backend = QZOpenTestX11Window<QZSDLBackend>(display, QZInstallSDLBackend, why);
    if (!backend) GTEST_SKIP() << why;
    QZDirector* director = getDirector();
    SDL_Window* window = theWindow();
    ASSERT_NE(window, nullptr);

    auto scene = QZMake<StillScene>();
    long frame = 0, shownAgainAt = -1;
    bool sent = false;
    uint64_t readsBefore = 0, readsAt60 = 0, drawnAt60 = 0;
    QZScheduler::sharedScheduler()->schedule(scene.get(), [&](float) {
        ++frame;
        if (frame == 20) readsBefore = backend->eventReads();
        if (frame == 60) {
            readsAt60 = backend->eventReads();
            drawnAt60 = backend->framesDrawn();
            sent = sendExpose(display.display(), window);
        }
        if (frame > 60 && shownAgainAt < 0 && backend->framesDrawn() > drawnAt60) shownAgainAt = frame;
        if (frame == 90) director->close();
        QZScheduler::sharedScheduler()->callChangedNothing();
    });
    director->setScene(scene.get());
    director->run();
    QZScheduler::sharedScheduler()->unscheduleAllForTarget(scene.get());
    director->setBackend(nullptr);
    director->setHeadless(true);

    // 40 still frames (2/3 s): a read every quarter of a second, not every frame.
    EXPECT_LE(readsAt60 - readsBefore, 6u);
    EXPECT_GT(shownAgainAt, 60);
    EXPECT_LE(shownAgainAt, 63) << "the window system's events came in late";
#endif
}
