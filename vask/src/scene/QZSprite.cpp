/*
 * Plays named frame animations on a node, deriving the frame to show from one process-wide
 * animation clock and the time the current animation started, so nothing is stepped per frame.
 * Animation lists can be shared between sprites until one changes its list, when ownAnimations
 * makes a private copy. saveAndSetAnimation plays a one-shot and keeps the previous name; refresh,
 * run from the name and frame queries, swaps back once the one-shot has ended. Leaving the stage
 * freezes the sprite's clock reading and entering restarts the animation.
 */
#include "vask/scene/QZSprite.h"

#include <cmath>

#include "vask/core/QZLog.h"

QZ_DEFINE_CLASS(QZSprite, QZNode)
QZ_OP(QZSprite, "setAnimation:", setAnimation)
QZ_OP(QZSprite, "saveAndSetAnimation:", saveAndSetAnimation)

namespace {
// Set on first use and moved only by QZAdvanceAnimationTime, which ignores zero and negative
// steps, so the clock never runs backward.
double& animationClock() {
    static double t = 0.0;
    return t;
}
uint64_t gClockDrivenDraws = 0;
}  // namespace

void QZNoteClockDrivenDraw() { ++gClockDrivenDraws; }
uint64_t QZClockDrivenDraws() { return gClockDrivenDraws; }

double QZAnimationTime() { return animationClock(); }
void QZAdvanceAnimationTime(double dt) {
    if (dt > 0) animationClock() += dt;
}

QZRef<QZSprite> QZSprite::spriteWithFile(const std::string& path) {
    QZRef<QZSprite> s = sprite();
    s->loadFromFile(path);
    return s;
}

// Only an unsized sprite takes a size, from the first frame's image scaled by its texture
// rectangle: a 256x128 image with a texRect size of {0.5, 0.25} gives 128x32.
void QZSprite::takeSizeFrom(const QZSpriteAnimation& animation) {
    if (size().width <= 0 && size().height <= 0 && !animation.frames.empty() && animation.frames[0].image) {
        const QZSpriteFrame& f = animation.frames[0];
        CGSize px = f.image->size();
        setSize(CGSize{px.width * f.texRect.size.width, px.height * f.texRect.size.height});
    }
}

// Copy-on-write: own_ is set only while animations_ points at a list this sprite made, so a list
// shared through adoptAnimations is copied before its first change and other sprites holding it
// keep theirs.
QZSpriteAnimations& QZSprite::ownAnimations() {
    if (!own_) {
        auto mine = animations_ ? std::make_shared<QZSpriteAnimations>(*animations_)
                                : std::make_shared<QZSpriteAnimations>();
        own_ = mine.get();
        animations_ = std::move(mine);
    }
    return *own_;
}

// A negative fps becomes 0, which shows frame 0 forever. An existing name is replaced in place
// without touching current_ or start_; the first animation added to an empty list becomes current
// and starts now.
void QZSprite::addAnimation(QZSpriteAnimation animation) {
    if (animation.fps < 0) {
        QZLog("QZSprite: animation \"%@\" has a negative speed; using 0", animation.name);
        animation.fps = 0;
    }
    takeSizeFrom(animation);
    QZSpriteAnimations& list = ownAnimations();
    bool first = list.empty();
    for (QZSpriteAnimation& a : list)
        if (a.name == animation.name) {
            a = std::move(animation);
            return;
        }
    std::string name = animation.name;
    list.push_back(std::move(animation));
    if (first) {
        current_ = name;
        start_ = QZAnimationTime();
    }
}

// When animationCount() is not 0 the list is merged one animation at a time through addAnimation,
// into the sprite's own copy; otherwise it is shared outright, own_ is cleared so a later change
// copies it, and its first animation becomes current.
void QZSprite::adoptAnimations(std::shared_ptr<const QZSpriteAnimations> list) {
    if (!list || list->empty()) return;
    if (animationCount() != 0) {
        for (const QZSpriteAnimation& a : *list) addAnimation(a);
        return;
    }
    for (const QZSpriteAnimation& a : *list) takeSizeFrom(a);
    animations_ = std::move(list);
    own_ = nullptr;
    current_ = animations_->front().name;
    start_ = QZAnimationTime();
}

void QZSprite::addAnimation(std::string name, std::vector<QZRef<QZImageData>> frames, float fps, bool loop) {
    QZSpriteAnimation a;
    a.name = std::move(name);
    a.fps = fps;
    a.loop = loop;
    for (QZRef<QZImageData>& img : frames) a.frames.push_back(QZSpriteFrame{std::move(img), {{0, 0}, {1, 1}}});
    addAnimation(std::move(a));
}

bool QZSprite::hasAnimation(std::string_view name) const { return animationNamed(name) != nullptr; }

const QZSpriteAnimation* QZSprite::animationNamed(std::string_view name) const {
    if (!animations_) return nullptr;
    for (const QZSpriteAnimation& a : *animations_)
        if (a.name == name) return &a;
    return nullptr;
}

// currentAt_ caches the current name's index; it is checked against the name because replacing,
// merging or copying lists can move entries, and a miss searches again.
const QZSpriteAnimation* QZSprite::currentAnimation() const {
    if (!animations_) return nullptr;
    const QZSpriteAnimations& list = *animations_;
    if (currentAt_ < list.size() && list[currentAt_].name == current_) return &list[currentAt_];
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == current_) {
            currentAt_ = i;
            return &list[i];
        }
    return nullptr;
}

// Any saved animation is dropped, so a one-shot in progress no longer returns.
void QZSprite::setAnimation(const std::string& name) {
    if (!hasAnimation(name)) {
        QZLog("QZSprite: %@ has no animation \"%@\"", this, name);
        return;
    }
    current_ = name;
    saved_.clear();
    start_ = QZAnimationTime();
    stopped_ = false;
}

void QZSprite::saveAndSetAnimation(const std::string& name) {
    if (!hasAnimation(name)) {
        QZLog("QZSprite: %@ has no animation \"%@\"", this, name);
        return;
    }
    refresh();
    // A one-shot started during another returns to where the first began.
    if (saved_.empty()) saved_ = current_;
    current_ = name;
    start_ = QZAnimationTime();
    stopped_ = false;
}

// A one-shot started at 10.0 with a duration of 0.5 and queried at 10.6 has ended: the saved
// animation resumes with start_ 10.5, already 0.1 s in. The 1e-6 slack counts a moment just short
// of the end as ended; a looping one-shot never returns.
void QZSprite::refresh() {
    if (saved_.empty()) return;
    const QZSpriteAnimation* a = currentAnimation();
    double now = stopped_ ? stoppedAt_ : QZAnimationTime();
    if (a && (a->loop || now - start_ + 1e-6 < a->duration())) return;
    double end = a ? start_ + a->duration() : now;
    current_ = saved_;
    saved_.clear();
    start_ = end;  // the previous animation goes on from where the one-shot ended
}

const std::string& QZSprite::animation() {
    refresh();
    return current_;
}

// Frame = floor(elapsed * fps + 1e-6): at fps 12 after 0.5 s, i is 6, so a 4-frame loop shows 2
// and a non-looping one holds its last frame, 3. It gives -1 with no animation or frames, and 0
// when fps is 0.
long QZSprite::currentFrameIndex() {
    refresh();
    const QZSpriteAnimation* a = currentAnimation();
    if (!a || a->frames.empty()) return -1;
    long n = static_cast<long>(a->frames.size());
    if (a->fps <= 0) return 0;
    double now = stopped_ ? stoppedAt_ : QZAnimationTime();
    long i = static_cast<long>(std::floor((now - start_) * a->fps + 1e-6));
    if (i < 0) i = 0;
    return a->loop ? i % n : std::min(i, n - 1);
}

const QZSpriteFrame* QZSprite::currentFrame() {
    long i = currentFrameIndex();
    if (i < 0) return nullptr;
    return &currentAnimation()->frames[static_cast<std::size_t>(i)];
}

// True while time alone can change what is drawn; a pending one-shot counts even with one frame,
// since its end swaps the animation.
bool QZSprite::movesWithClock() const {
    if (stopped_) return false;
    if (!saved_.empty()) return true;  // a one-shot returns when it ends
    const QZSpriteAnimation* a = currentAnimation();
    if (!a || a->fps <= 0 || a->frames.size() < 2) return false;
    return a->loop || QZAnimationTime() - start_ + 1e-6 < a->duration();
}

bool QZSprite::isPlaying() const {
    const QZSpriteAnimation* a = currentAnimation();
    if (!a || a->loop || stopped_) return false;
    return QZAnimationTime() - start_ + 1e-6 < a->duration();
}

void QZSprite::onEnterStage() {
    QZNode::onEnterStage();
    start_ = QZAnimationTime();
    stopped_ = false;
}

void QZSprite::onExitStage() {
    QZNode::onExitStage();
    if (!stopped_) {
        stopped_ = true;
        stoppedAt_ = QZAnimationTime();
    }
}

// The draw is counted before the image check, so a frame with no image still counts; a full
// texture rectangle takes the plain drawRect path.
void QZSprite::draw(QZRenderer& r) {
    QZNode::draw(r);
    if (!visible()) return;
    const QZSpriteFrame* f = currentFrame();
    if (movesWithClock()) QZNoteClockDrivenDraw();
    if (!f || !f->image) return;
    r.setImageData(f->image.get());
    const CGRect& t = f->texRect;
    if (t.origin.x == 0 && t.origin.y == 0 && t.size.width == 1 && t.size.height == 1)
        r.drawRect(frame());
    else
        r.drawRectWithTexRect(frame(), t);
}
