/*
 * Implements the base scene-graph node. A node owns references to its ordered children and keeps a
 * back link to its parent. When `keepsSlots()` holds, each child's `slot_` is kept equal to its
 * list index so lookups skip a scan. Removed children are autoreleased, so they live until
 * `QZDrainAutoreleasePool` runs. Stage entry runs parent-first and exit child-first; both iterate
 * over snapshots so hooks may change the tree. Named states apply their property changes through a
 * `QZStateTransition` action, and `visit` draws the node, then its children translated by its
 * position, then `drawAfterChildren`.
 */
#include "vask/scene/QZNode.h"

#include <algorithm>

#include "vask/scene/QZAction.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZRenderer.h"
#include "vask/scene/QZScene.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZNode, QZObject)
QZ_OP(QZNode, "setState:", setState)
QZ_OP(QZNode, "pushAndSetState:", pushAndSetState)
QZ_OP(QZNode, "popState", popState)
QZ_OP(QZNode, "pushState", pushState)
QZ_OP(QZNode, "removeFromParent", removeFromParent)
QZ_OP(QZNode, "stopAllActions", stopAllActions)

// ---------------------------------------------------------------------------
// File loader hook and autorelease pool

namespace {
QZNodeFileLoader& loaderSlot() {
    static auto* slot = new QZNodeFileLoader;  // lives until exit
    return *slot;
}
std::vector<QZRef<QZObject>>& pool() {
    static auto* p = new std::vector<QZRef<QZObject>>;  // lives until exit
    return *p;
}
}  // namespace

void QZSetNodeFileLoader(QZNodeFileLoader loader) { loaderSlot() = std::move(loader); }
const QZNodeFileLoader& QZGetNodeFileLoader() { return loaderSlot(); }

// A null object is ignored. Each call adds one reference, so an object autoreleased twice is held
// twice until the drain.
void QZAutorelease(QZObject* object) {
    if (object) pool().emplace_back(object);
}

void QZDrainAutoreleasePool() {
    // Releasing may free objects whose destructors autorelease others: they
    // go into the emptied list of the round before and are let go in the
    // next round. The list's memory is kept for the next frame (a frame that
    // let many nodes go grows it once, not every frame).
    std::vector<QZRef<QZObject>> batch;
    while (!pool().empty()) {
        batch.swap(pool());
        batch.clear();
    }
    // After the loop both vectors are empty; whichever has more capacity stays as the pool, and
    // the other is freed with `batch`.
    if (batch.capacity() > pool().capacity()) batch.swap(pool());
}

// ---------------------------------------------------------------------------
// State transitions run as an action on the node that owns the state, so
// they advance with the frame's actions and finishAllActions completes them.

namespace {
// Starting values captured when the transition is built; `update` interpolates from them toward
// the change's targets.
struct PropertyMove {
    QZRef<QZNode> node;
    QZStateChange change;
    CGPoint fromPos;
    CGSize fromSize;
    float fromAlpha = 1.0f;
};

class QZStateTransition : public QZActionInterval {
public:
    QZStateTransition(float seconds, std::vector<PropertyMove> moves)
        : QZActionInterval(seconds), moves_(std::move(moves)) {}
    // Interpolation is linear in t. For example, alpha from 1 toward 0 at t 0.25 gives 0.75. At t
    // >= 1 the targets are set exactly. Hiding and enabled take effect only at the end, so a node
    // fading out stays visible until the fade completes.
    void update(float t) override {
        for (PropertyMove& m : moves_) {
            const QZStateChange& c = m.change;
            if (c.position) {
                CGPoint p = t >= 1.0f ? *c.position
                                      : CGPointAdd(m.fromPos, CGPointMul(CGPointSub(*c.position, m.fromPos), t));
                m.node->setPosition(p);
            }
            if (c.size) {
                CGSize s = t >= 1.0f ? *c.size
                                     : CGSize{m.fromSize.width + (c.size->width - m.fromSize.width) * t,
                                              m.fromSize.height + (c.size->height - m.fromSize.height) * t};
                m.node->setSize(s);
            }
            if (c.alpha) m.node->setAlpha(t >= 1.0f ? *c.alpha : m.fromAlpha + (*c.alpha - m.fromAlpha) * t);
            if (t >= 1.0f) {
                if (c.visible && !*c.visible) m.node->setVisible(false);
                if (c.enabled) m.node->setEnabled(*c.enabled);
            }
        }
    }
    // Lands at once (a newer state change interrupts this one).
    void finishNow() {
        // This guard keeps end values from being applied twice, or after the manager has stopped
        // the action.
        if (isDone() || isStopped()) return;
        update(1.0f);
        markDone();
    }

private:
    std::vector<PropertyMove> moves_;
};
}  // namespace

// ---------------------------------------------------------------------------

QZNode::QZNode() = default;

QZNode::~QZNode() {
    isScene_ = false;  // the scene part is gone
    // The scheduler must not keep calling into a node that is being freed.
    QZScheduler::sharedScheduler()->unscheduleAllForTarget(this);
    // Children may outlive this node through other references, so their parent links are cleared
    // rather than left dangling.
    for (QZRef<QZNode>& c : children_) unlinkChild(c.get());
}

QZRef<QZNode> QZNode::node() { return QZMake<QZNode>(); }

// Depth-first, pre-order: a child's whole subtree is searched before its later siblings, and the
// first match wins.
static QZNode* findByName(const QZNode* n, std::string_view name) {
    for (const QZRef<QZNode>& c : n->children()) {
        if (c->name() == name) return c.get();
        if (QZNode* r = findByName(c.get(), name)) return r;
    }
    return nullptr;
}

QZRef<QZNode> QZNode::getChildByName(std::string_view name) const {
    if (name.empty()) return nullptr;  // unnamed nodes are not looked up
    return findByName(this, name);
}

static QZNode* findByClass(const QZNode* n, const QZClass* cls) {
    for (const QZRef<QZNode>& c : n->children()) {
        if (QZIsKindOfClass(c.get(), cls)) return c.get();
        if (QZNode* r = findByClass(c.get(), cls)) return r;
    }
    return nullptr;
}

QZRef<QZNode> QZNode::getChildByClass(const QZClass* cls) const {
    if (!cls) return nullptr;
    return findByClass(this, cls);
}

// Sums positions up to the root, skipping scene nodes. For example, a node at (10,5) inside a
// parent at (100,50) under the scene gives (110,55).
CGPoint QZNode::absolutePosition() const {
    CGPoint p{0, 0};
    for (const QZNode* n = this; n; n = n->parent()) {
        if (n->isScene_) continue;
        p = CGPointAdd(p, n->position_);
    }
    return p;
}

CGPoint QZNode::absoluteCenter() const {
    CGPoint p = absolutePosition();
    // The centre uses this node's size added to its absolute origin.
    return CGPoint{p.x + size_.width / 2, p.y + size_.height / 2};
}

CGPoint QZNode::convertToScene(CGPoint local) const {
    if (isScene_) return local;
    return CGPointAdd(local, absolutePosition());
}

CGPoint QZNode::convertFromScene(CGPoint scenePoint) const {
    if (isScene_) return scenePoint;
    return CGPointSub(scenePoint, absolutePosition());
}

bool QZNode::hitTest(CGPoint parentPoint) const {
    // A node with zero or negative width or height is never hit.
    if (size_.width <= 0 || size_.height <= 0) return false;
    return CGRectContainsPoint(frame(), parentPoint);
}

// --- tree ------------------------------------------------------------------

long QZNode::indexOfChild(const QZNode* child) const {
    // A child whose link points here is in the list once, at its slot
    // (a node being destroyed reads as no one's parent).
    if (child && slotsExact_ && child->parent_.get() == this) return static_cast<long>(child->slot_);
    // This scan is the fallback when the slots cannot be trusted.
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<long>(i);
    return -1;
}

void QZNode::addChild(QZNode* child) { insertChild(child, children_.size()); }

void QZNode::insertChild(QZNode* child, std::size_t index) {
    // Adding a node under one of its descendants is refused, because it would create a cycle in
    // the tree.
    if (!child || child == this) return;
    for (const QZNode* a = this; a; a = a->parent())
        if (a == child) {
            QZLogFault("QZNode: cannot add %@ under its own descendant %@", child, this);
            return;
        }
    // Removing the child from its old parent may drop the last other reference, so `keep` holds it
    // until it is re-attached.
    QZRef<QZNode> keep(child);
    if (QZNode* old = child->parent()) old->removeChild(child);
    if (child->parent()) return;  // the old parent kept it
    // Out-of-range indexes append at the end.
    attachChild(child, std::min(index, children_.size()));
}

void QZNode::attachChild(QZNode* child, std::size_t index) {
    children_.insert(children_.begin() + static_cast<long>(index), QZRef<QZNode>(child));
    child->parent_ = this;
    child->slot_ = index;
    if (keepsSlots())
        for (std::size_t i = index + 1; i < children_.size(); ++i) children_[i]->slot_ = i;
    // The stage is entered only after linking, so enter hooks already see their parent.
    if (onStage_ && !child->onStage_) child->enterStageTree();
}

// Takes the entry out of the list; those after it move down one, their
// slots with them.
void QZNode::eraseChildAt(std::size_t index) {
    if (!keepsSlots()) {
        // Without kept slots, a plain erase leaves the later children's `slot_` values stale;
        // `indexOfChild` then scans instead.
        children_.erase(children_.begin() + static_cast<long>(index));
        return;
    }
    for (std::size_t i = index + 1; i < children_.size(); ++i) {
        children_[i - 1] = std::move(children_[i]);
        children_[i - 1]->slot_ = i - 1;
    }
    children_.pop_back();
}

// A link that points at another node means the child sits in that node's
// list as well (a hook moved it there): that list's slots stop being trusted.
void QZNode::unlinkChild(QZNode* child) {
    if (QZNode* p = child->parent_.get(); p && p != this) p->slotsExact_ = false;
    child->parent_ = nullptr;
}

void QZNode::removeChild(QZNode* child) {
    if (!child || child->parent() != this) return;
    QZRef<QZNode> keep(child);
    // Autoreleasing first keeps the child alive past `keep` until the pool drains, even if nothing
    // else holds it.
    QZAutorelease(child);
    // Stage exit runs before unlinking, so exit hooks still see the parent.
    if (child->onStage_) child->exitStageTree();
    long i = indexOfChild(child);  // exit hooks may have reordered the children
    if (i >= 0) eraseChildAt(static_cast<std::size_t>(i));
    unlinkChild(child);
}

// Works from a snapshot in two passes: every child leaves the stage first, then each child still
// found in the list is autoreleased and erased. Children that hooks have already moved out are
// skipped.
void QZNode::removeAllChildren() {
    std::vector<QZRef<QZNode>> old = children_;
    for (QZRef<QZNode>& c : old)
        if (c->parent() == this && c->onStage_) c->exitStageTree();
    for (QZRef<QZNode>& c : old) {
        long i = indexOfChild(c.get());
        if (i < 0) continue;
        QZAutorelease(c.get());
        eraseChildAt(static_cast<std::size_t>(i));
        unlinkChild(c.get());
    }
}

void QZNode::removeChildByName(std::string_view name) {
    // Only direct children are searched, unlike `getChildByName`, and only the first match is
    // removed.
    for (const QZRef<QZNode>& c : children_)
        if (c->name() == name) {
            removeChild(c.get());
            return;
        }
}

void QZNode::removeFromParent() {
    if (QZNode* p = parent()) p->removeChild(this);
}

void QZNode::bringToFront() {
    QZNode* p = parent();
    if (!p) return;
    long i = p->indexOfChild(this);
    // Nothing happens if this node is already last or is not found in its parent's list.
    if (i < 0 || static_cast<std::size_t>(i) + 1 == p->children_.size()) return;
    QZRef<QZNode> keep(this);
    p->eraseChildAt(static_cast<std::size_t>(i));
    p->children_.push_back(keep);
    // The node now sits at the end, so its slot is the last index; the others were renumbered by
    // `eraseChildAt`.
    slot_ = p->children_.size() - 1;
}

QZScene* QZNode::scene() const {
    const QZNode* n = this;
    while (const QZNode* p = n->parent()) n = p;
    // Non-null only when the root of this tree is a scene; a detached subtree gives null.
    return n->isScene_ ? static_cast<QZScene*>(const_cast<QZNode*>(n)) : nullptr;
}

void QZNode::enterStageTree() {
    if (onStage_) return;
    QZRef<QZNode> keep(this);
    onStage_ = true;
    // The node's own hook runs before its children's. The `onStage_` check in the loop stops the
    // walk if a hook takes this node off stage.
    onEnterStage();
    if (children_.empty()) return;
    std::vector<QZRef<QZNode>> kids = children_;
    for (QZRef<QZNode>& c : kids)
        if (c->parent() == this && onStage_ && !c->onStage_) c->enterStageTree();
}

void QZNode::exitStageTree() {
    if (!onStage_) return;
    QZRef<QZNode> keep(this);
    std::vector<QZRef<QZNode>> kids;  // holds the children until the hook has run
    if (!children_.empty()) kids = children_;
    // Children leave the stage before this node's own `onExitStage`, the reverse of the entry
    // order.
    for (QZRef<QZNode>& c : kids)
        if (c->parent() == this && c->onStage_) c->exitStageTree();
    onStage_ = false;
    onExitStage();
}

void QZNode::onRelayout() {
    // Each node fills its parent before its children lay out against its new size.
    applyFillParent();
    std::vector<QZRef<QZNode>> kids = children_;
    for (QZRef<QZNode>& c : kids) c->onRelayout();
}

// --- update and actions ----------------------------------------------------

void QZNode::scheduleUpdate() { QZScheduler::sharedScheduler()->scheduleUpdateForTarget(this); }
void QZNode::unscheduleUpdate() { QZScheduler::sharedScheduler()->unscheduleUpdateForTarget(this); }
bool QZNode::isUpdateScheduled() const { return QZScheduler::sharedScheduler()->isUpdateScheduled(this); }

// Returns the same action pointer so calls can be chained.
QZAction* QZNode::runAction(QZAction* action) {
    QZActionManager::sharedManager()->addActionTarget(action, this);
    return action;
}

void QZNode::stopAllActions() { QZActionManager::sharedManager()->stopAllActionsForTarget(this); }
void QZNode::stopAction(QZAction* action) { QZActionManager::sharedManager()->stopAction(action); }
bool QZNode::hasActions() const { return QZActionManager::sharedManager()->hasActionsForTarget(this); }

// --- effects and files -----------------------------------------------------

QZRef<QZEffect> QZNode::startEffectAt(const std::string& file, CGPoint at) {
    QZRef<QZEffect> effect = QZEffect::effectWithFile(file);
    effect->setPosition(at);
    addChild(effect.get());
    return effect;
}

QZRef<QZEffect> QZNode::startEffect(const std::string& file) {
    // Uses local coordinates. A 200x100 node starts the effect at (100,50), which becomes the
    // effect's position (its origin, not its centre).
    return startEffectAt(file, CGPoint{size_.width / 2, size_.height / 2});
}

bool QZNode::loadFromFile(const std::string& path) {
    const QZNodeFileLoader& loader = QZGetNodeFileLoader();
    if (!loader) {
        QZLog("QZNode: no file loader installed, cannot load %@", path);
        return false;
    }
    // A loader may rebuild this node's tree and drop the last other reference to it.
    QZRef<QZNode> keep(this);
    if (!loader(*this, path)) {
        QZLog("QZNode: cannot load %@", path);
        return false;
    }
    return true;
}

// --- clicks ----------------------------------------------------------------

void QZNode::setOnClick(std::string click) {
    onClick_ = std::move(click);
    // A plain click string carries no argument, so any earlier one is cleared.
    onClickArg_ = nullptr;
    onClickHasArg_ = false;
}

void QZNode::setOnClickArg(std::string op, QZObject* arg) {
    onClick_ = std::move(op);
    onClickArg_ = arg;
    onClickHasArg_ = true;
}

void QZNode::click() {
    if (onClick_.empty()) return;
    // The click may replace the scene or take this node out of its tree.
    QZRef<QZNode> self(this);
    QZRef<QZScene> receiver(scene());
    std::string click = onClick_;
    QZRef<QZObject> arg = onClickArg_;
    if (!onClickHasArg_) {
        // Without an argument, the whole string is interpreted by `QZPerformClickString` against
        // the scene.
        QZPerformClickString(click, receiver.get());
        return;
    }
    // With an argument, "Class op" is sent to the class, for example "Foo bar:" sends op "bar:" to
    // class "Foo"; a bare op goes to the scene.
    std::size_t space = click.find(' ');
    if (space != std::string::npos) {
        QZSendToClass(click.substr(0, space), click.substr(space + 1), arg.get());
    } else if (receiver) {
        QZSend(receiver.get(), click, arg.get());
    } else {
        QZLog("QZClick: \"%@\" has no receiver", click);
    }
}

// --- content ---------------------------------------------------------------

void QZNode::setText(QZString* text) { (void)text; }
void QZNode::setTextString(std::string text) { setText(QZStr(std::move(text)).get()); }
void QZNode::setImage(const std::string& path) { (void)path; }

// --- states ----------------------------------------------------------------

void QZNode::addState(QZSceneState state) {
    // A state with the same name replaces the old one in place, keeping its order.
    for (QZSceneState& s : states_)
        if (s.name == state.name) {
            s = std::move(state);
            return;
        }
    states_.push_back(std::move(state));
}

// The pointer points into `states_` and is invalid once that vector changes.
const QZSceneState* QZNode::stateNamed(std::string_view name) const {
    for (const QZSceneState& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

void QZNode::removeAllStates() {
    states_.clear();
    stateStack_.clear();
}

void QZNode::setState(std::string name) {
    const QZSceneState* st = stateNamed(name);
    if (!st) {
        QZLog("QZNode: %@ has no state \"%@\"", this, name);
        return;
    }
    // Uses the state's own `transitionTime`.
    setStateForTime(std::move(name), st->transitionTime);
}

void QZNode::setStateForTime(std::string name, float seconds) {
    const QZSceneState* found = stateNamed(name);
    if (!found) {
        QZLog("QZNode: %@ has no state \"%@\"", this, name);
        return;
    }
    QZRef<QZNode> self(this);
    QZSceneState st = *found;  // the hook may reload the states
    std::string old = state_;
    // The hook runs while `state_` still holds the old name.
    willSwitchFromStateToState(old, name);
    state_ = name;
    applyState(st, seconds);
}

// An empty name is pushed when no state was ever set; `popState` then restores nothing.
void QZNode::pushState() { stateStack_.push_back(state_); }

void QZNode::pushAndSetState(std::string name) {
    pushState();
    setState(std::move(name));
}

void QZNode::popState() {
    if (stateStack_.empty()) {
        QZLog("QZNode: popState on %@ with no pushed state", this);
        return;
    }
    std::string name = stateStack_.back();
    stateStack_.pop_back();
    if (name.empty()) return;  // pushed before any state was set
    setState(std::move(name));
}

bool QZNode::isInStateTransition() const {
    return transition_ && !transition_->isDone() && !transition_->isStopped();
}

// A child with `stateStop()` can itself be matched by name, but its subtree is not searched, so a
// state cannot reach into it.
static QZNode* findStopping(QZNode* n, std::string_view name) {
    for (const QZRef<QZNode>& c : n->children()) {
        if (c->name() == name) return c.get();
        if (c->stateStop()) continue;
        if (QZNode* r = findStopping(c.get(), name)) return r;
    }
    return nullptr;
}

QZNode* QZNode::findForState(std::string_view name) {
    if (name.empty()) return this;
    return findStopping(this, name);
}

void QZNode::applyState(const QZSceneState& st, float seconds) {
    // A running transition lands at its end values first, so the new one interpolates from there
    // instead of from a half-finished value.
    if (QZRef<QZAction> prev = transition_.lock()) {
        transition_ = nullptr;
        static_cast<QZStateTransition*>(prev.get())->finishNow();
        QZActionManager::sharedManager()->stopAction(prev.get());
    }
    std::vector<PropertyMove> moves;
    for (const QZStateChange& c : st.changes) {
        QZRef<QZNode> n(findForState(c.node));
        if (!n) {
            QZLog("QZNode: state \"%@\" names no node \"%@\"", st.name, c.node);
            continue;
        }
        // Showing happens at once, so a node that fades in is visible while it fades.
        if (c.visible && *c.visible) n->setVisible(true);
        // A nested node is switched with the same duration; a change naming this node itself skips
        // this, which avoids recursion.
        if (c.nodeState && n.get() != this) n->setStateForTime(*c.nodeState, seconds);
        moves.push_back(PropertyMove{n, c, n->position(), n->size(), n->alpha()});
    }
    auto tr = QZMake<QZStateTransition>(seconds > 0 ? seconds : 0.0f, std::move(moves));
    // With zero or negative time, every end value applies immediately and no action is run or
    // recorded.
    if (seconds <= 0) {
        tr->update(1.0f);
        return;
    }
    runAction(tr.get());
    transition_ = tr.get();
}

// --- drawing ---------------------------------------------------------------

static uint32_t withAlpha(uint32_t argb, float alpha) {
    // Scales only the top byte. For example, 0xFF at alpha 0.5 gives 127.5 + 0.5, which is 128
    // (0x80). Alpha is clamped to 0..1.
    float a = static_cast<float>(argb >> 24) * std::clamp(alpha, 0.0f, 1.0f);
    return (static_cast<uint32_t>(a + 0.5f) << 24) | (argb & 0x00FFFFFFu);
}

void QZNode::visit(QZRenderer& r) {
    // An invisible node hides its whole subtree.
    if (!visible_) return;
    QZRef<QZNode> keep(this);
    bool faded = alpha_ < 1.0f;
    if (faded) {
        r.push();
        // This multiplies into the renderer's current colour, so nested fades compound.
        r.setColor(withAlpha(r.color(), alpha_));
    }
    // `draw` runs before the translation, in the parent's space; children are drawn in this node's
    // space.
    draw(r);
    if (!children_.empty()) {
        r.push();
        r.translate(position_);
        if (clipsChildren()) r.clipTo(CGRect{{0, 0}, size_});
        for (std::size_t i = 0; i < children_.size(); ++i) {
            // A per-child reference lets a child's visit remove siblings or itself without freeing
            // nodes mid-draw.
            QZRef<QZNode> c = children_[i];
            c->visit(r);
        }
        r.pop();
    }
    drawAfterChildren(r);
    if (faded) r.pop();
}

std::string QZNode::description() const {
    const QZClass* c = qzClass();
    return QZFormat("<%@ \"%@\" (%g,%g %gx%g)>", c ? c->name() : std::string("QZNode"), name_, position_.x,
                    position_.y, size_.width, size_.height);
}
