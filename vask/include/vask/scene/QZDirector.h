// The director: the shown scene, the frame, the main loop and the window.
//
// A frame (`step`) is, in order:
//   1. the animation clock moves on by dt;
//   2. queued input is delivered to the shown scene (presses, moves,
//      releases, keys, text, in the order they came);
//   3. actions advance by dt (QZActionManager);
//   4. `update:` on every scheduled target (QZScheduler);
//   5. drawing into the back end's renderer, or headless into the director's
//      recording renderer;
//   6. scenes replaced during the frame and nodes taken out of trees are
//      released (the autorelease pool drains).
// A scene replaced from inside a click (or any call during the frame) stays
// alive until the frame ends.
//
// Headless (no back end): `run` returns at once; tests call `step(dt)` and
// script input with pressAt / moveTo / releaseAt / key / textInput (points in
// scene coordinates), delivered at the start of the next step.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "vask/core/QZGeometry.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZDirector;
class QZRecordingRenderer;
class QZRenderer;
class QZScene;

// What a real window provides (SDL2 in vask/src/platform). The director's
// `run` drives it.
class QZPlatformBackend {
public:
    virtual ~QZPlatformBackend() = default;
    // Opens the window; false when it cannot (the director then stays headless).
    virtual bool createWindow(CGSize windowSize, CGSize contentSize) = 0;
    // Reads pending window events and hands them to the director through its
    // input calls (pressAt, moveTo, ..., with points converted to scene
    // coordinates) and its application events (onSuspend, beforeClose,
    // onDeactivate, close).
    virtual void pollEvents(QZDirector& director) = 0;
    // The renderer of the frame being drawn (content space, 1024x768 logical).
    virtual QZRenderer* renderer() = 0;
    virtual void beginFrame() = 0;
    virtual void present() = 0;
    // A step drew nothing because its frame would equal the last one (see
    // QZDirector::run): the window keeps showing that frame, and is painted
    // again from it only where it needs it (uncovered, resized).
    virtual void presentUnchanged() {}
    // Monotonic seconds, and a pause.
    virtual double now() = 0;
    virtual void sleep(double seconds) = 0;
    // A still screen: blocks until the window system has an event or the
    // time is up. False when the back end cannot wait so (the loop then
    // paces itself frame by frame with `sleep`).
    virtual bool waitForEvents(double /*seconds*/) { return false; }
};

class QZDirector : public QZObject {
    QZ_DECLARE_CLASS(QZDirector)
public:
    QZDirector();
    ~QZDirector() override;

    // --- scenes -------------------------------------------------------
    // Shows and keeps the scene: the old one gets onExitStage, the new one
    // onEnterStage; the old one is released when the current frame ends (at
    // once when no frame or dispatch is running).
    void setScene(QZScene* scene);
    QZScene* scene() const { return scene_.get(); }
    // Shows the loading scene, draws one frame of it, loads the list's
    // resources through the preload handler (synchronously), returns.
    void preloadWithSceneAndList(QZScene* loadingScene, const std::string& listPath);
    using PreloadHandler = std::function<void(const std::string& listPath)>;
    // Replaces the preload handler; none restores the default one.
    static void setPreloadHandler(PreloadHandler handler);
    // The default handler (installed by the engine: QZPreloadList).
    static void setDefaultPreloadHandler(PreloadHandler handler);
    // While a list loads: draws and presents the shown scene again on a
    // window, so the loading scene stays on screen (headless: nothing, the
    // recorded frame stays as it was).
    void redrawWhileLoading();

    // --- loop and window ----------------------------------------------
    // The main loop: runs frames on the back end until `close`; returns at
    // once when there is no back end (headless).
    //
    // A step of the loop in which nothing ran that could change what is
    // drawn keeps the last frame instead of walking the scene: no input, no
    // running action, no scheduled call but those that said they changed
    // nothing (QZScheduler::callChangedNothing), no scene change or
    // application event since the last frame, and nothing in the last frame
    // drawn by the animation clock (QZNoteClockDrivenDraw). Only the loop's
    // own steps keep frames: between steps driven from outside (tests,
    // tools) other code may change the scene, so `step` alone always draws.
    //
    // After a kept frame with no action running and no input waiting, the
    // loop does not wake each frame: it blocks in the back end
    // (`waitForEvents`) until the next scheduled call is due or an event
    // comes, at most kMaxStillWait at a time. The step after the wait is a
    // frame long for actions (one a click starts does not jump ahead); the
    // rest of the wait goes to the scheduler and the animation clock.
    void run();
    static constexpr double kMaxStillWait = 0.25;
    // Seconds nothing will change if no event comes (0: draw the next frame
    // on time): after a kept frame, the time to the next scheduled call.
    double stillFor() const;
    // Steps of the loop that kept the last frame.
    long framesKept() const { return kept_; }
    // Something changed what is drawn outside a step: the next step draws.
    void setNeedsDraw() { needsDraw_ = true; }
    // Ends the main loop after the current frame.
    void close();
    bool isClosing() const { return closing_; }
    // Opens the window through the back end (made by the back-end factory
    // when none is set); headless when none can be made.
    void createWindow();
    void setWinAppSize(CGSize s) { winAppSize_ = s; }
    CGSize winAppSize() const { return winAppSize_; }
    void setWindowSize(CGSize s) { windowSize_ = s; }
    CGSize windowSize() const { return windowSize_; }
    // The picture the window shows as its icon, a path resolved through the
    // resource manager when the window opens; none when empty. A missing
    // picture only logs.
    void setWindowIcon(std::string path) { windowIcon_ = std::move(path); }
    const std::string& windowIcon() const { return windowIcon_; }
    void setupBundle() {}
    void setBackend(std::unique_ptr<QZPlatformBackend> backend);
    QZPlatformBackend* backend() const { return backend_.get(); }
    using BackendFactory = std::function<std::unique_ptr<QZPlatformBackend>()>;
    // Installed by the platform layer; used by createWindow.
    static void setBackendFactory(BackendFactory factory);
    // Headless: createWindow makes no back end (tests, tools).
    void setHeadless(bool h) { headless_ = h; }
    bool headless() const { return headless_; }

    // The renderer drawing goes to: the back end's, else the recording one.
    QZRenderer* renderer();
    QZRecordingRenderer& recordingRenderer();
    // Headless drawing on/off (on by default).
    void setDrawingEnabled(bool on) { drawing_ = on; }

    // --- frames -------------------------------------------------------
    void step(float dt);
    // Runs `call` once, at the end of the next step, after its frame was
    // drawn (or kept): work the first picture does not need, such as
    // opening the sound device for the title music, waits until the window
    // shows something. A call added by such a call waits for the frame after.
    void afterNextFrame(std::function<void()> call);
    // Seconds of frames stepped so far, and frames stepped.
    double time() const { return time_; }
    long frameCount() const { return frames_; }

    // --- input (queued; delivered at the start of the next step) -------
    void pressAt(CGPoint scenePoint, unsigned button = 256 /* msLeft */);
    void moveTo(CGPoint scenePoint);
    void releaseAt(CGPoint scenePoint, unsigned button = 256 /* msLeft */);
    void key(unsigned code);
    void textInput(const std::string& utf8);
    // Press and release at a point (the release in the same frame).
    void clickAt(CGPoint scenePoint, unsigned button = 256 /* msLeft */);

    // --- application events to the shown scene (delivered at once) -----
    void onSuspend();
    void beforeClose();
    void onDeactivate();

    // Drops the shown scene, queued input and pending releases (tests).
    void reset();

private:
    struct InputEvent {
        enum Kind { Press, Move, Release, Key, Text } kind;
        CGPoint point;
        unsigned code = 0;
        std::string text;
    };
    void deliverInput();
    void releaseRetired();
    void drawFrame(QZRenderer& r);
    // Draws the shown scene (when drawing is on) and presents it on a window.
    void drawAndPresent();

    QZRef<QZScene> scene_;
    std::vector<QZRef<QZScene>> retired_;
    std::deque<InputEvent> input_;
    std::vector<std::function<void()>> afterFrame_;
    std::unique_ptr<QZPlatformBackend> backend_;
    std::unique_ptr<QZRecordingRenderer> recorder_;
    CGSize winAppSize_{1024, 768};
    CGSize windowSize_{1024, 768};
    std::string windowIcon_;
    int busy_ = 0;  // frames or dispatches running
    bool closing_ = false;
    bool headless_ = false;
    bool drawing_ = true;
    double time_ = 0.0;
    long frames_ = 0;
    // Kept frames: only inside run; what forces the next frame to draw.
    bool inLoop_ = false;
    bool needsDraw_ = true;
    bool clockDrivenFrame_ = false;  // the last frame drew by the clock
    long kept_ = 0;
    bool lastKept_ = false;  // the last step kept its frame
    double stillTime_ = 0;   // a still wait's time, for the next step's scheduler
};

// The one director (created on first use, never freed).
QZDirector* getDirector();
