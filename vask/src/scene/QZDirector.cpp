#include "vask/scene/QZDirector.h"

#include "vask/scene/QZSceneLoader.h"

#include <algorithm>

#include "vask/core/QZPlatform.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZInput.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZRecordingRenderer.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/scene/QZSprite.h"
#include "vask/services/QZResourceManager.h"

QZ_DEFINE_CLASS(QZDirector, QZObject)
QZ_OP(QZDirector, "close", close)

namespace {
QZDirector::PreloadHandler& preloadHandler() {
    static auto* h = new QZDirector::PreloadHandler;  // lives until exit
    return *h;
}
QZDirector::PreloadHandler& defaultPreloadHandler() {
    static auto* h = new QZDirector::PreloadHandler;  // lives until exit
    return *h;
}
QZDirector::BackendFactory& backendFactory() {
    static auto* f = new QZDirector::BackendFactory;  // lives until exit
    return *f;
}
// Longest frame the loop hands to the game (a stall does not jump the clock).
constexpr double kMaxFrame = 0.1;
constexpr double kFramePeriod = 1.0 / 60.0;

// Counts a frame or dispatch in progress; at the outermost end, replaced
// scenes and removed nodes are let go.
class Busy {
public:
    Busy(int& n, std::function<void()> done) : n_(n), done_(std::move(done)) { ++n_; }
    ~Busy() {
        if (--n_ == 0) done_();
    }

private:
    int& n_;
    std::function<void()> done_;
};
}  // namespace

QZDirector* getDirector() {
    static QZDirector* d = [] {
        auto* dir = new QZDirector;
        dir->retain();  // never freed
        return dir;
    }();
    return d;
}

QZDirector::QZDirector() : recorder_(std::make_unique<QZRecordingRenderer>()) {}
QZDirector::~QZDirector() = default;

void QZDirector::setPreloadHandler(PreloadHandler handler) { preloadHandler() = std::move(handler); }
void QZDirector::setDefaultPreloadHandler(PreloadHandler handler) { defaultPreloadHandler() = std::move(handler); }
void QZDirector::setBackendFactory(BackendFactory factory) { backendFactory() = std::move(factory); }

void QZDirector::setScene(QZScene* scene) {
    if (scene == scene_.get()) return;
    // Files changed on disk are seen from the next scene on, never during one.
    QZNextContentEpoch();
    QZRef<QZScene> incoming(scene);
    QZRef<QZScene> old = scene_;
    scene_ = incoming;
    if (old) {
        retired_.push_back(old);
        old->exitStageTree();
    }
    if (incoming && scene_ == incoming) incoming->enterStageTree();
    needsDraw_ = true;
    if (busy_ == 0) releaseRetired();
    // The pictures the new scene's nodes hold stay alive with them (and the
    // ones preloaded for it stay cached); the rest are freed, also those of
    // the sprite animation lists no sprite shows any more.
    QZLetGoOfEarlierSpriteAnimations();
    QZResourceManager::sharedManager()->letGoOfUnheldImages();
}

void QZDirector::releaseRetired() {
    while (!retired_.empty()) {
        std::vector<QZRef<QZScene>> gone;
        gone.swap(retired_);
        gone.clear();
    }
    QZDrainAutoreleasePool();
}

void QZDirector::preloadWithSceneAndList(QZScene* loadingScene, const std::string& listPath) {
    // The pictures kept for the scene shown now go with it (unless the
    // loading scene holds them); what is asked from here to the next scene
    // change is kept for that scene.
    QZResourceManager* resources = QZResourceManager::sharedManager();
    resources->unpinImages();
    setScene(loadingScene);
    resources->beginScenePreload();
    drawAndPresent();
    if (preloadHandler())
        preloadHandler()(listPath);
    else if (defaultPreloadHandler())
        defaultPreloadHandler()(listPath);
}

void QZDirector::redrawWhileLoading() {
    if (backend_) drawAndPresent();
}

void QZDirector::run() {
    if (!backend_) return;
    closing_ = false;
    inLoop_ = true;
    needsDraw_ = true;
    double last = backend_->now();
    double waited = 0;  // the longest the last pause may have lasted
    while (!closing_) {
        backend_->pollEvents(*this);
        if (closing_) break;
        double now = backend_->now();
        // A stall does not jump the clock. After a still wait the step is a
        // frame long for what starts in it (an action a click starts), and
        // the rest of the wait goes to the scheduler and the animation clock
        // only, so a scheduled call comes due on time.
        double dt = std::clamp(now - last, 0.0, kMaxFrame);
        if (waited > 0) {
            dt = std::clamp(now - last, 0.0, kFramePeriod);
            stillTime_ = std::clamp(now - last - dt, 0.0, waited);
        }
        last = now;
        step(static_cast<float>(dt));
        double spent = backend_->now() - now;
        waited = 0;
        const double still = std::min(stillFor(), kMaxStillWait);
        if (still > kFramePeriod && backend_->waitForEvents(still - spent)) {
            waited = still + kFramePeriod;
            continue;
        }
        if (spent < kFramePeriod) backend_->sleep(kFramePeriod - spent);
    }
    inLoop_ = false;
}

double QZDirector::stillFor() const {
    if (!lastKept_ || needsDraw_ || !input_.empty() || QZActionManager::sharedManager()->runningActionCount() != 0)
        return 0.0;
    return QZScheduler::sharedScheduler()->secondsToNextCall();
}

void QZDirector::close() { closing_ = true; }

void QZDirector::createWindow() {
    if (!backend_ && !headless_ && backendFactory()) backend_ = backendFactory()();
    if (backend_ && !backend_->createWindow(windowSize_, QZSceneManager::contentSize())) {
        QZLog("QZDirector: no window could be opened; running without one");
        backend_.reset();
    }
}

void QZDirector::setBackend(std::unique_ptr<QZPlatformBackend> backend) { backend_ = std::move(backend); }

QZRenderer* QZDirector::renderer() {
    if (backend_)
        if (QZRenderer* r = backend_->renderer()) return r;
    return recorder_.get();
}

QZRecordingRenderer& QZDirector::recordingRenderer() { return *recorder_; }

void QZDirector::drawAndPresent() {
    if (!drawing_) return;
    needsDraw_ = false;
    if (backend_) backend_->beginFrame();
    const uint64_t clockDraws = QZClockDrivenDraws();
    drawFrame(*renderer());
    clockDrivenFrame_ = QZClockDrivenDraws() != clockDraws;
    if (backend_) backend_->present();
}

void QZDirector::drawFrame(QZRenderer& r) {
    if (&r == recorder_.get()) recorder_->clear();
    QZRef<QZScene> s = scene_;
    if (s) s->drawScene(r);
}

void QZDirector::step(float dt) {
    if (dt < 0) dt = 0;
    {
        Busy busy(busy_, [this] { releaseRetired(); });
        QZActionManager* actions = QZActionManager::sharedManager();
        QZScheduler* scheduler = QZScheduler::sharedScheduler();
        const bool mayKeep = inLoop_ && drawing_ && backend_ && !needsDraw_ && !clockDrivenFrame_ &&
                             input_.empty() && actions->runningActionCount() == 0;
        // The time of a still wait before this step: nothing ran in it.
        const float still = static_cast<float>(stillTime_);
        stillTime_ = 0;
        QZAdvanceAnimationTime(dt + still);
        time_ += dt + still;
        ++frames_;
        deliverInput();
        actions->update(dt);
        scheduler->update(dt + still);
        lastKept_ = mayKeep && !needsDraw_ && scheduler->changingCalls() == 0 && actions->runningActionCount() == 0;
        if (lastKept_) {
            ++kept_;
            backend_->presentUnchanged();
        } else {
            drawAndPresent();
        }
    }
    if (!afterFrame_.empty()) {
        std::vector<std::function<void()>> calls;
        calls.swap(afterFrame_);
        for (auto& call : calls) call();
    }
}

void QZDirector::afterNextFrame(std::function<void()> call) {
    if (call) afterFrame_.push_back(std::move(call));
}

void QZDirector::deliverInput() {
    while (!input_.empty()) {
        InputEvent ev = std::move(input_.front());
        input_.pop_front();
        QZRef<QZScene> s = scene_;  // each event goes to the scene shown now
        if (!s) continue;
        Busy busy(busy_, [this] { releaseRetired(); });
        switch (ev.kind) {
            case InputEvent::Press: s->buttonDownPoint(ev.code, ev.point); break;
            case InputEvent::Move: s->mouseMove(ev.point); break;
            case InputEvent::Release: s->buttonUpPoint(ev.code, ev.point); break;
            case InputEvent::Key: s->keyDown(ev.code); break;
            case InputEvent::Text: s->textInput(ev.text); break;
        }
    }
}

void QZDirector::pressAt(CGPoint p, unsigned button) { input_.push_back({InputEvent::Press, p, button, {}}); }
void QZDirector::moveTo(CGPoint p) { input_.push_back({InputEvent::Move, p, 0, {}}); }
void QZDirector::releaseAt(CGPoint p, unsigned button) { input_.push_back({InputEvent::Release, p, button, {}}); }
void QZDirector::key(unsigned code) { input_.push_back({InputEvent::Key, {}, code, {}}); }
void QZDirector::textInput(const std::string& utf8) { input_.push_back({InputEvent::Text, {}, 0, utf8}); }

void QZDirector::clickAt(CGPoint p, unsigned button) {
    pressAt(p, button);
    releaseAt(p, button);
}

void QZDirector::onSuspend() {
    needsDraw_ = true;
    QZRef<QZScene> s = scene_;
    if (!s) return;
    Busy busy(busy_, [this] { releaseRetired(); });
    s->onSuspend();
}

void QZDirector::beforeClose() {
    needsDraw_ = true;
    QZRef<QZScene> s = scene_;
    if (!s) return;
    Busy busy(busy_, [this] { releaseRetired(); });
    s->beforeClose();
}

void QZDirector::onDeactivate() {
    needsDraw_ = true;
    QZRef<QZScene> s = scene_;
    if (!s) return;
    Busy busy(busy_, [this] { releaseRetired(); });
    s->onDeactivate();
}

void QZDirector::reset() {
    needsDraw_ = true;
    input_.clear();
    afterFrame_.clear();
    setScene(nullptr);
    closing_ = false;
    if (busy_ == 0) releaseRetired();
}
