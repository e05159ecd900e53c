// The window back end on SDL2: a window, its accelerated renderer, events
// and frame pacing, under the director's main loop.
//
// The logical content space (1024 × 768 unless the director says otherwise)
// is scaled into the window with its aspect kept; the bars beside it stay
// black. Mouse points are converted from window pixels to content points.
//
// Idle cost: every frame's draws are recorded (image, rectangle, colour);
// when they equal the last frame's and the window needs no repaint, nothing
// is drawn or presented, so a still screen costs almost nothing. Presenting
// waits for the display (vsync) where the driver gives it; the director's
// loop sleeps the rest of each 1/60 s frame (`sleep`), so it never spins.
// On X11 that pause waits on the display connection: events that arrive
// are read into SDL's queue at once and handed to the director at the next
// frame, and a frame after a pause in which nothing arrived (nothing was
// presented since the last read, and the X library holds no event) does not
// ask the window system again, except every quarter of a second (signals).
// On other drivers every frame reads. A still screen with nothing due
// (QZDirector::run) does not wake each frame: waitForEvents blocks in
// SDL_WaitEventTimeout on X11 and Wayland.
//
// SDL's accelerated renderer is made only where a GPU may draw
// (QZTryAcceleratedRenderer); without one the window gets SDL's software
// renderer straight away, so no OpenGL library is loaded to learn that it
// would draw on the CPU. Where it was made and drew on the CPU, that is
// remembered in the per-user data folder (QZRendererMemo) for the machine's
// graphics (QZGraphicsFacts::machineKey): later starts with the same
// graphics make none either.
//
// Two ways to draw the window (QZWindowDrawing): SDL's renderer with one
// texture per picture, made once and kept on the picture; or, where that
// renderer is itself a software rasteriser (no GPU), our own software
// renderer draws the frame into memory and one streaming texture carries it
// to the window. The environment variable QZ_WINDOW_RENDERER chooses:
// "software" (our renderer), "sdl" (SDL's renderer), unset or "auto" (our
// renderer only where SDL's is a software rasteriser).
//
// With SDL_VIDEODRIVER=offscreen (or dummy) the same code runs without a
// display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vask/scene/QZDirector.h"
#include "vask/scene/QZRenderer.h"
#include "vask/platform/QZStateRenderer.h"

class QZSDLRenderer;
class QZWindowCanvas;
struct SDL_Window;

// A rectangle of window pixels, [x0, x1) × [y0, y1).
struct QZPixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const QZPixelRect&) const = default;
};

enum class QZWindowDrawing {
    sdlRenderer,  // SDL's renderer draws every picture
    streamed,     // our software renderer draws; one streaming texture per frame
};

// The name of the setting (an environment variable).
inline constexpr const char* kQZWindowRendererSetting = "QZ_WINDOW_RENDERER";

// Does SDL's renderer draw on the CPU? True for SDL's own software renderer
// (its flag or its name) and for an OpenGL renderer whose GL_RENDERER
// string names a software rasteriser ("llvmpipe", "softpipe", "swrast",
// "software").
bool QZIsSoftwareRasteriser(const std::string& rendererName, uint32_t rendererFlags, const std::string& glRenderer);
// What is cheap to learn about the machine before any renderer is made.
struct QZGraphicsFacts {
    bool renderNode = false;  // a DRM render node (/dev/dri/renderD*) exists
    std::string videoDriver;  // SDL's video driver ("x11", "wayland", "offscreen", ...)
    std::string display;      // X11: $DISPLAY
    // Each render node with the PCI vendor and device of its hardware and
    // the name of its kernel driver, in name order: "renderD128 0x8086:0x5917
    // i915" ("?" for what sysfs does not say), joined by ", ".
    std::string renderNodes;
    // This machine's facts under SDL's current video driver.
    static QZGraphicsFacts ofThisMachine();
    // The same with the device folder (/dev/dri) and sysfs' DRM class folder
    // (/sys/class/drm) elsewhere.
    static QZGraphicsFacts ofFolders(const std::string& devDri, const std::string& sysClassDrm);
    // What a remembered verdict holds for (one line): the video driver, the
    // display and the render nodes. A new GPU, another kernel driver or
    // another display gives another key.
    std::string machineKey() const;
};

// The verdict remembered from an earlier start: on the machine of this key,
// SDL's accelerated renderer drew on the CPU (with `drewWith`, OpenGL's
// renderer name or SDL's driver name).
struct QZRendererMemo {
    std::string machine;
    std::string drewWith;
    bool operator==(const QZRendererMemo&) const = default;
};
// The memo's file in the per-user data folder (QZUserManager::storageDirectory).
// Two lines of text:
//     machine: <QZGraphicsFacts::machineKey>
//     drew-with: <what drew>
// Removing it makes the next start try the accelerated renderer again.
inline constexpr const char* kQZRendererMemoFile = "renderer-memo.txt";
std::string QZRendererMemoPath();
// The memo in the file; none when there is no file, and none with a log
// line when it cannot be read or is not a memo.
std::optional<QZRendererMemo> QZReadRendererMemo(const std::string& path);
// Writes the memo atomically (making its folder); false with a log line.
bool QZWriteRendererMemo(const std::string& path, const QZRendererMemo& memo);
// May a GPU draw behind SDL's accelerated renderer? Not without a DRM
// render node, not on SDL's display-less "dummy" driver, and not on an X
// display reached over the network (a host before the ':').
bool QZGPUMayDraw(const QZGraphicsFacts& facts);
// Is SDL's accelerated renderer (OpenGL and the like) worth making? With
// "sdl" always, with "software" never, else (auto) only where a GPU may
// draw: without one it would be a software rasteriser loaded only to be
// set aside (its libraries and start-up time for nothing).
// A memo of this machine's key (an earlier start found the accelerated
// renderer drawing on the CPU) says no as well, unless the setting is "sdl".
bool QZTryAcceleratedRenderer(const std::string& setting, const QZGraphicsFacts& facts,
                              const std::optional<QZRendererMemo>& memo = std::nullopt);

// The way to draw: the setting when it is "software" or "sdl", else
// streamed exactly where SDL's renderer is a software rasteriser. Other
// values of the setting count as "auto" (the back end logs them).
QZWindowDrawing QZChooseWindowDrawing(const std::string& setting, const std::string& rendererName,
                                      uint32_t rendererFlags, const std::string& glRenderer);

class QZSDLBackend : public QZPlatformBackend {
public:
    QZSDLBackend();
    ~QZSDLBackend() override;

    bool createWindow(CGSize windowSize, CGSize contentSize) override;
    void pollEvents(QZDirector& director) override;
    QZRenderer* renderer() override;
    void beginFrame() override;
    void present() override;
    void presentUnchanged() override;
    double now() override;
    void sleep(double seconds) override;
    // X11 and Wayland: SDL_WaitEventTimeout, which blocks on the display
    // connection; other drivers cannot (false).
    bool waitForEvents(double seconds) override;

    bool hasWindow() const;
    // The renderer driver SDL chose ("opengl", "software", ...).
    std::string driverName() const;
    // What OpenGL says draws (GL_RENDERER), empty for other drivers.
    const std::string& glRendererName() const { return glRenderer_; }
    QZWindowDrawing drawing() const { return drawing_; }
    // Textures made from pictures since the window opened (a picture already
    // on the GPU is not uploaded again); none on the streamed path.
    uint64_t texturesMade() const;
    bool hasVsync() const { return vsync_; }
    // The content space's place in the window, in window pixels.
    CGRect contentViewport() const;
    // A window pixel to a content point (points outside the content reach
    // past its edges).
    CGPoint windowToContent(float x, float y) const;
    // Frames drawn and presented, and frames left as they were.
    uint64_t framesDrawn() const { return drawn_; }
    uint64_t framesSkipped() const { return skipped_; }
    // Times the window system's events were read (SDL_PumpEvents).
    uint64_t eventReads() const { return eventReads_; }
    // The streamed path's last drawn frame: window pixels drawn again and
    // uploaded into the streaming texture, and pixels copied from there to
    // the window (only the changed ones, where the window keeps its pixels
    // between frames).
    uint64_t pixelsUploaded() const { return uploaded_; }
    uint64_t pixelsCopied() const { return copied_; }
    // Measurements: draw every frame, changed or not.
    void setSkipUnchangedFrames(bool skip) { skipUnchanged_ = skip; }
    // The window's content as last drawn (read back from the renderer).
    QZRef<QZImageData> screenshot();

    // The engine code of an SDL key (SDL_Keycode), kbNone for keys the
    // engine does not use.
    static unsigned keyCodeFor(int32_t sdlKey);
    // Tests: the facts the windows made from now on go by, in place of this
    // machine's (QZGraphicsFacts::ofThisMachine); none goes back to them.
    static void setGraphicsFacts(std::optional<QZGraphicsFacts> facts);

private:
    // Draws the recorded frame into the window's back buffer; the streamed
    // path draws again only what changed since the last frame, unless
    // `whole`.
    void drawRecorded(bool whole);
    void drawWithSDL();
    void drawStreamed(bool whole);
    // Copies a rectangle of the canvas into the streaming texture.
    void upload(const QZPixelRect& rect);
    void chooseDrawing(const std::string& setting, const std::string& rendererName, uint32_t flags);
    // A window of the kept size and title, with the icon (none after a log line).
    SDL_Window* openWindow();
    // The streamed path: SDL's software renderer in place of the first one
    // (false when the window is left without one).
    bool useCopyingRenderer();
    void closeWindow(QZDirector& director);
    // Reads the window system's events into SDL's queue.
    void readEvents();
    // A pause waiting on the display connection; false when it cannot.
    bool waitOnDisplay(double seconds);

    void* window_ = nullptr;    // SDL_Window*
    int windowW_ = 0, windowH_ = 0;
    std::string title_;
    void* sdlRenderer_ = nullptr;  // SDL_Renderer*
    std::unique_ptr<QZSDLRenderer> renderer_;
    QZWindowDrawing drawing_ = QZWindowDrawing::sdlRenderer;
    std::string glRenderer_;
    std::unique_ptr<QZWindowCanvas> canvas_;  // streamed: the frame in memory
    void* stream_ = nullptr;                  // streamed: its SDL_Texture*
    uint32_t streamFormat_ = 0;               // and that texture's pixel format
    CGSize content_{1024, 768};
    bool vsync_ = false;
    bool skipUnchanged_ = true;
    bool needsRepaint_ = true;
    bool closeSent_ = false;
    bool keepsWindowPixels_ = false;  // streamed: only changed pixels are copied
    uint64_t drawn_ = 0, skipped_ = 0;
    void* xDisplay_ = nullptr;     // X11: the connection (Display*) and its socket
    int displayFd_ = -1;           // -1 on other drivers
    bool readDue_ = true;          // the next frame reads the window system
    bool presentedSinceRead_ = true;
    double lastRead_ = 0;
    uint64_t eventReads_ = 0;
    bool blockingWait_ = false;  // waitForEvents can block on the display
    uint64_t uploaded_ = 0, copied_ = 0;
    std::vector<QZPixelRect> reaches_;  // streamed: the pixels each op of the frame may touch
    uint64_t texturesBefore_ = 0;
};

// Makes the director open SDL windows (createWindow). Installed when the
// engine library loads; calling it again is harmless.
void QZInstallSDLBackend();

// ---------------------------------------------------------------------------
// The renderer of the window: keeps the frame's draws in window pixels, then
// draws them with SDL_Renderer (textures kept on QZImageData::backendHandle,
// mask composites and text pictures cached). With `setKeepCalls` it also
// keeps each draw call with the state it was made in, so that our software
// renderer can draw the same frame (the streamed path).
class QZSDLRenderer : public QZStateRenderer {
public:
    // One draw call as it was made.
    struct Call {
        State state;
        bool text = false;
        CGRect rect;     // drawRectWithTexRect; for text, rect.origin is the top left
        CGRect texRect;
        std::string utf8;
        float pointSize = 0;
    };

    struct Op {
        QZImageData* image;  // none: untextured fill
        float x, y, w, h;    // window pixels
        float u, v, uw, vh;  // texture rectangle (fractions)
        uint32_t color;
        uint8_t flip;        // 1: horizontal, 2: vertical
        // The clip in window pixels (x0, y0, x1, y1); all 0 when none.
        float clip[4];
        bool operator==(const Op&) const = default;
    };

    QZSDLRenderer() = default;
    // Starts a frame: the base transform maps content points to pixels.
    void beginFrame(float scale, float offsetX, float offsetY);
    // Did this frame draw exactly what the last one did?
    bool sameAsLastFrame() const;
    const std::vector<Op>& ops() const { return ops_; }
    const std::vector<Op>& lastOps() const { return lastOps_; }
    // Keeps the calls too, one for each op (calls()[k] made ops()[k]).
    void setKeepCalls(bool keep) { keepCalls_ = keep; }
    const std::vector<Call>& calls() const { return calls_; }

    void drawRect(const CGRect& r) override;
    void drawRectWithTexRect(const CGRect& r, const CGRect& texRect) override;
    void drawText(const std::string& utf8, CGPoint topLeft, float pointSize) override;

private:
    // False when the draw shows nothing (and is not kept).
    bool record(const CGRect& r, QZImageData* image, const CGRect& tex);

    std::vector<Op> ops_, lastOps_;
    bool keepCalls_ = false;
    std::vector<Call> calls_;
    // Keep the pictures of this frame and the last alive, so the pointers
    // compared above never name a freed picture.
    std::vector<QZRef<QZImageData>> keep_, lastKeep_;
};


// The pixels that may differ between two frames of ops, as rectangles of
// whole 8-pixel tiles within width × height: every pixel an op of one frame
// may touch that the other frame does not draw alike (ops of both frames in
// the same order draw alike).
std::vector<QZPixelRect> QZChangedRects(const std::vector<QZSDLRenderer::Op>& before,
                                        const std::vector<QZSDLRenderer::Op>& after, int width, int height);
