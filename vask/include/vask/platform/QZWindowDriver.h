// Driving a real window from a test. QZDrivenBackend wraps the SDL back end
// and is installed through the director's back-end factory
// (QZInstallDrivenBackend, then QZDirector::createWindow). Scripted input is
// pushed onto SDL's event queue in window pixels, so it reaches the game
// through the back end's own event handling (the conversion to content
// points included). The first frame presented of every newly shown scene is
// read back from the window and kept (`sceneShots`), so a test that clicks
// through several scenes keeps a picture of each.
//
// Frames are stepped by the test (`frame`: events, then one director step
// of a fixed time), never by the wall clock. docs/testing.md shows a whole
// test, with the display it needs (vask/tests/support/qz_test_display.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vask/platform/QZPlatformSDL.h"

class QZDrivenBackend : public QZPlatformBackend {
public:
    QZDrivenBackend();
    ~QZDrivenBackend() override;

    // The wrapped back end's calls; `present` also keeps the scene shots.
    bool createWindow(CGSize windowSize, CGSize contentSize) override;
    void pollEvents(QZDirector& director) override;
    QZRenderer* renderer() override;
    void beginFrame() override;
    void present() override;
    void presentUnchanged() override;
    double now() override;
    void sleep(double seconds) override;

    QZSDLBackend& window() { return *sdl_; }

    // Scripted input at content points, through SDL's event queue; it
    // arrives with the next `frame`.
    void moveTo(CGPoint contentPoint);
    void press(CGPoint contentPoint);
    void release(CGPoint contentPoint);
    // Moves there, presses and releases the left button.
    void click(CGPoint contentPoint);
    void key(int32_t sdlKeycode);
    void text(const std::string& utf8);
    // The window pixel of a content point.
    std::pair<int, int> toWindow(CGPoint contentPoint) const;

    // Reads the events and steps the director by dt (1/60 s by default).
    void frame(QZDirector& director, float dt = 1.0f / 60.0f);

    struct SceneShot {
        std::string sceneClass;   // the shown scene's class name
        QZRef<QZImageData> image;  // the window's pixels
    };
    const std::vector<SceneShot>& sceneShots() const { return shots_; }
    // Writes the shots as "<folder>/<prefix><n>_<class>.png"; false when
    // one could not be written (logged).
    bool saveSceneShots(const std::string& folder, const std::string& prefix) const;

private:
    void pushMouse(uint32_t type, CGPoint contentPoint);

    std::unique_ptr<QZSDLBackend> sdl_;
    std::vector<SceneShot> shots_;
    const void* lastScene_ = nullptr;  // compared only, never followed
};

// Makes the director's createWindow open a driven window; QZInstallSDLBackend
// puts the plain one back.
void QZInstallDrivenBackend();
