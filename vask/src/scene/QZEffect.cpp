/*
 * Runs three kinds of timed scene decoration. An effect node plays for `lifetime_`, then removes
 * itself from its parent once no descendant reports `isPlaying()`. A flight moves a node in a
 * straight line from its home position to a target point over `flyTime_`, then asks its nearest
 * enclosing effect to check whether it has finished. Lightning draws a jagged bolt of square dots
 * between two scene-space points. Effects and flights schedule their own updates at construction,
 * and a flight schedules again each time it enters the stage.
 */
#include "vask/scene/QZEffect.h"

#include <algorithm>
#include <cmath>

#include "vask/core/QZLog.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZEffect, QZNode)
QZ_DEFINE_CLASS(QZFly, QZNode)
QZ_DEFINE_CLASS(QZLightning, QZNode)
QZ_CLASS_OP(QZLightning, "lightning", lightning)

namespace {
// Lets a summed frame time count as reaching a limit despite float drift; with `lifetime_` 1.0, an
// `elapsed_` of 0.999995 plus 1e-5 gives 1.000005, so it is done.
constexpr double kTimeEpsilon = 1e-5;
}

// --- QZEffect ----------------------------------------------------------------

namespace {
// Effects and flights play out even when the scheduler is emptied.
void schedulePlayer(QZNode* n) { QZScheduler::sharedScheduler()->scheduleUpdateForTarget(n, true); }
}  // namespace

QZEffect::QZEffect() { schedulePlayer(this); }
QZEffect::~QZEffect() = default;

QZRef<QZEffect> QZEffect::effectWithFile(const std::string& path) {
    QZRef<QZEffect> e = effect();
    const QZNodeFileLoader& loader = QZGetNodeFileLoader();
    // A missing or failing loader still returns the empty effect, so callers always get a node to
    // attach.
    if (!loader || !loader(*e, path)) QZLog("QZEffect: cannot load effect %@; playing an empty one", path);
    return e;
}

static void passText(QZNode* n, QZString* text) {
    for (const QZRef<QZNode>& c : n->children()) {
        c->setText(text);
        // A nested effect gets the text through its own `setText`, which walks its own children,
        // so the recursion stops there instead of reaching that subtree a second time.
        if (!dynamic_cast<QZEffect*>(c.get())) passText(c.get(), text);
    }
}

void QZEffect::setText(QZString* text) { passText(this, text); }

void QZEffect::update(float dt) {
    QZNode::update(dt);
    if (finished_) return;
    elapsed_ += dt;
    checkFinished();
}

// Searches every depth: one playing grandchild keeps the whole effect alive.
bool QZEffect::partsPlaying(const QZNode* n) const {
    for (const QZRef<QZNode>& c : n->children())
        if (c->isPlaying() || partsPlaying(c.get())) return true;
    return false;
}

// Reached from `update` and from a landing flight; both conditions must hold, so a long flight
// keeps a short-lived effect on stage until it lands.
void QZEffect::checkFinished() {
    if (finished_) return;
    if (elapsed_ + kTimeEpsilon < lifetime_) return;
    if (partsPlaying(this)) return;
    finished_ = true;
    unscheduleUpdate();
    // `removeFromParent` unlinks the effect, and the parent's reference may be the last one;
    // `keep` holds it until this call returns.
    QZRef<QZEffect> keep(this);
    removeFromParent();
}

// --- QZFly ----------------------------------------------------------------------

QZFly::QZFly() { schedulePlayer(this); }
QZFly::~QZFly() = default;

// The first entry records where the flight starts; a later re-entry puts the node back there so
// the flight replays from the start. Landing unschedules the update, so it is scheduled again
// here.
void QZFly::onEnterStage() {
    QZNode::onEnterStage();
    if (!started_) {
        home_ = position();
        started_ = true;
    } else {
        setPosition(home_);
    }
    flying_ = true;
    elapsed_ = 0.0;
    resolved_ = false;
    schedulePlayer(this);
}

// The target is chosen in this order: the anchor node, then a node found by `anchorName_` anywhere
// in the scene, then `destination_`. The first two give scene-space centres.
CGPoint QZFly::target() const {
    if (QZNode* a = anchor_.get()) return a->absoluteCenter();
    if (!anchorName_.empty())
        if (QZScene* s = scene())
            if (QZRef<QZNode> a = s->getChildByName(anchorName_)) return a->absoluteCenter();
    return destination_;
}

void QZFly::update(float dt) {
    QZNode::update(dt);
    if (!started_) onEnterStage();  // a flight off stage starts on its first frame
    if (!flying_) return;
    if (!resolved_) {
        // Resolved on the first frame, so a destination set right after the
        // effect started is the one flown to.
        QZNode* p = parent();
        // `target()` is in scene space, but `setPosition` takes the parent's space, so the point
        // is converted through the parent.
        to_ = p ? p->convertFromScene(target()) : target();
        resolved_ = true;
    }
    elapsed_ += dt;
    // The flight snaps exactly to `to_` so the last frame does not stop short of the target.
    if (elapsed_ + kTimeEpsilon >= flyTime_) {
        setPosition(to_);
        flying_ = false;
        unscheduleUpdate();
        // `checkFinished` may remove the effect, and with it the tree that owns this flight;
        // `keep` holds the flight while the parent loop finishes. Only the nearest effect ancestor
        // is asked.
        QZRef<QZFly> keep(this);
        for (QZNode* n = parent(); n; n = n->parent())
            if (auto* e = dynamic_cast<QZEffect*>(n)) {
                e->checkFinished();
                break;
            }
        return;
    }
    // Linear interpolation: with `flyTime_` 2, `elapsed_` 0.5, home (0,0) and `to_` (100,40), t is
    // 0.25 and the position is (25,10).
    float t = static_cast<float>(elapsed_ / flyTime_);
    setPosition(CGPointAdd(home_, CGPointMul(CGPointSub(to_, home_), t)));
}

// --- QZLightning ------------------------------------------------------------------

QZRef<QZLightning> QZLightning::lightning() { return QZMake<QZLightning>(); }

void QZLightning::setFromTo(CGPoint from, CGPoint to) {
    from_ = from;
    to_ = to;
}

void QZLightning::setBoltImage(QZImageData* image) { image_ = image; }

void QZLightning::draw(QZRenderer& r) {
    QZNode::draw(r);
    if (!visible()) return;
    QZNode* p = parent();
    // The endpoints are stored in scene space and drawn in the parent's space.
    CGPoint a = p ? p->convertFromScene(from_) : from_;
    CGPoint b = p ? p->convertFromScene(to_) : to_;
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0 || width_ <= 0) return;
    // A jagged path: the bend points move with the animation clock (20 looks
    // a second), the same for every frame of one look.
    constexpr int kBends = 8;
    QZNoteClockDrivenDraw();
    // `look` changes 20 times a second, so every frame within one twentieth of a second draws the
    // same bends.
    unsigned look = static_cast<unsigned>(QZAnimationTime() * 20.0);
    CGPoint pts[kBends + 1];
    for (int i = 0; i <= kBends; ++i) {
        float t = static_cast<float>(i) / kBends;
        float off = 0;
        // The endpoints stay on a and b; only interior points are pushed sideways along the unit
        // normal (-dy/len, dx/len). With len 100 the scale is min(25, 40) = 25, so the offsets
        // fall in [-12.5, 12.475].
        if (i != 0 && i != kBends) {
            unsigned h = (look * 2654435761u) ^ (static_cast<unsigned>(i) * 40503u);
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            off = (static_cast<float>(h % 1000) / 1000.0f - 0.5f) * std::min(len * 0.25f, 40.0f);
        }
        pts[i] = CGPoint{a.x + dx * t - dy / len * off, a.y + dy * t + dx / len * off};
    }
    uint32_t saved = r.color();
    r.setImageData(image_.get());
    r.setColor(color_);
    for (int i = 0; i < kBends; ++i) {
        float sx = pts[i + 1].x - pts[i].x, sy = pts[i + 1].y - pts[i].y;
        float sl = std::sqrt(sx * sx + sy * sy);
        // The dots are spaced about 0.75 of the width apart, clamped to 1–200 per segment. For
        // example, a segment length of 30 with width 4 gives 30/3 + 1 = 11 dots.
        int dots = std::clamp(static_cast<int>(sl / (width_ * 0.75f)) + 1, 1, 200);
        for (int k = 0; k < dots; ++k) {
            float t = static_cast<float>(k) / dots;
            r.drawRect(CGRect{{pts[i].x + sx * t - width_ / 2, pts[i].y + sy * t - width_ / 2}, {width_, width_}});
        }
    }
    // Only the colour is restored; the image set on the renderer above stays set.
    r.setColor(saved);
}
