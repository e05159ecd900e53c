/*
 * Wraps an SDL backend, forwarding window creation, events, timing and presentation to it, and
 * adds scripted input. The mouse, key and text methods push events into SDL's queue, which the
 * next pollEvents hands to the director; frame polls these events and then steps. Each present
 * also captures a screenshot whenever the director's scene differs from the one last shown.
 * saveSceneShots writes all captured shots as PNG files. QZInstallDrivenBackend makes the director
 * build this backend.
 */
#include "vask/platform/QZWindowDriver.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <filesystem>

#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZScene.h"

QZDrivenBackend::QZDrivenBackend() : sdl_(std::make_unique<QZSDLBackend>()) {}
QZDrivenBackend::~QZDrivenBackend() = default;

bool QZDrivenBackend::createWindow(CGSize windowSize, CGSize contentSize) {
    return sdl_->createWindow(windowSize, contentSize);
}
void QZDrivenBackend::pollEvents(QZDirector& director) { sdl_->pollEvents(director); }
QZRenderer* QZDrivenBackend::renderer() { return sdl_->renderer(); }
void QZDrivenBackend::beginFrame() { sdl_->beginFrame(); }
double QZDrivenBackend::now() { return sdl_->now(); }
void QZDrivenBackend::sleep(double seconds) { sdl_->sleep(seconds); }

void QZDrivenBackend::present() {
    sdl_->present();
    // Compared by pointer with the last scene only, so returning to an earlier scene after another
    // is captured again.
    QZScene* shown = getDirector()->scene();
    if (!shown || shown == lastScene_) return;
    lastScene_ = shown;
    if (QZRef<QZImageData> image = sdl_->screenshot()) shots_.push_back(SceneShot{shown->className(), image});
}

void QZDrivenBackend::presentUnchanged() { sdl_->presentUnchanged(); }

std::pair<int, int> QZDrivenBackend::toWindow(CGPoint p) const {
    // Content points to renderer pixels, then to window coordinates (the
    // two differ on displays with more pixels than points).
    const CGPoint origin = sdl_->windowToContent(0, 0), unit = sdl_->windowToContent(1, 1);
    // Content points per window pixel. If windowToContent(1,1) is (2,2) and the origin is (0,0),
    // content point (100,40) maps to window (50,20).
    const float kx = unit.x - origin.x, ky = unit.y - origin.y;
    // A zero, negative or NaN scale gives (0,0).
    if (!(kx > 0 && ky > 0)) return {0, 0};
    return {static_cast<int>(std::lround((p.x - origin.x) / kx)), static_cast<int>(std::lround((p.y - origin.y) / ky))};
}

void QZDrivenBackend::pushMouse(uint32_t type, CGPoint p) {
    const auto [x, y] = toWindow(p);
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    if (SDL_PushEvent(&e) < 0) QZLog("QZDrivenBackend: cannot queue an event: %@", SDL_GetError());
}

void QZDrivenBackend::moveTo(CGPoint p) { pushMouse(SDL_MOUSEMOTION, p); }
void QZDrivenBackend::press(CGPoint p) { pushMouse(SDL_MOUSEBUTTONDOWN, p); }
void QZDrivenBackend::release(CGPoint p) { pushMouse(SDL_MOUSEBUTTONUP, p); }

// All three events are queued in this order and delivered together at the next poll.
void QZDrivenBackend::click(CGPoint p) {
    moveTo(p);
    press(p);
    release(p);
}

void QZDrivenBackend::key(int32_t sdlKeycode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sdlKeycode;
    if (SDL_PushEvent(&e) < 0) QZLog("QZDrivenBackend: cannot queue an event: %@", SDL_GetError());
}

void QZDrivenBackend::text(const std::string& utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Truncated to fit the event's fixed text buffer, always NUL-terminated.
    SDL_strlcpy(e.text.text, utf8.c_str(), sizeof e.text.text);
    if (SDL_PushEvent(&e) < 0) QZLog("QZDrivenBackend: cannot queue an event: %@", SDL_GetError());
}

void QZDrivenBackend::frame(QZDirector& director, float dt) {
    pollEvents(director);
    director.step(dt);
}

bool QZDrivenBackend::saveSceneShots(const std::string& folder, const std::string& prefix) const {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool ok = true;
    for (std::size_t i = 0; i < shots_.size(); ++i) {
        const std::string path = QZFormat("%@/%@%i_%@.png", folder, prefix, static_cast<int>(i), shots_[i].sceneClass);
        // The save comes before && so every shot is written even after a failure. Folder "out",
        // prefix "run" and shot 2 of class "Menu" give "out/run2_Menu.png".
        ok = QZSaveImagePNG(shots_[i].image.get(), path) && ok;
    }
    return ok;
}

void QZInstallDrivenBackend() {
    QZDirector::setBackendFactory([]() -> std::unique_ptr<QZPlatformBackend> {
        return std::make_unique<QZDrivenBackend>();
    });
}
