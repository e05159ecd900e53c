#include "vask/scene/QZAction.h"

#include <algorithm>
#include <cmath>

#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"

QZ_DEFINE_CLASS(QZAction, QZObject)
QZ_DEFINE_CLASS(QZActionInstant, QZAction)
QZ_DEFINE_CLASS(QZActionInterval, QZAction)
QZ_DEFINE_CLASS(QZWait, QZActionInterval)
QZ_DEFINE_CLASS(QZCall, QZActionInstant)
QZ_DEFINE_CLASS(QZSetState, QZActionInstant)
QZ_DEFINE_CLASS(QZMoveTo, QZActionInterval)
QZ_DEFINE_CLASS(QZEaseSineIn, QZActionInterval)
QZ_DEFINE_CLASS(QZSequence, QZAction)
QZ_DEFINE_CLASS(QZShow, QZActionInstant)
QZ_DEFINE_CLASS(QZHide, QZActionInstant)
QZ_DEFINE_CLASS(QZRemove, QZActionInstant)
QZ_DEFINE_CLASS(QZStopAllActions, QZActionInstant)
QZ_DEFINE_CLASS(QZStartEffect, QZActionInstant)
QZ_DEFINE_CLASS(QZRepeatForever, QZAction)
QZ_DEFINE_CLASS(QZActionManager, QZObject)
QZ_SHARED_INSTANCE(QZActionManager, sharedManager)

namespace {
// Long enough to finish anything that finishes.
constexpr float kFinishStep = 1e9f;
constexpr int kFinishRounds = 10000;
}  // namespace

// Under the address sanitizer every action has memory of its own, so that a
// use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define QZ_POOL_ACTIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_POOL_ACTIONS 0
#endif
#endif
#ifndef QZ_POOL_ACTIONS
#define QZ_POOL_ACTIONS 1
#endif

// --- memory of actions -----------------------------------------------------------

#if QZ_POOL_ACTIONS
namespace {
// Freed actions' memory by size (16-byte steps up to 256 bytes), kept for
// the next action of that size, up to a bound; the engine makes and drops
// actions on one thread, each thread keeps its own. What it pays for:
// bench_scene_step's BM_SceneStepWaitAndCall (a wait-then-call sequence
// started on each node every few frames) takes 32 us a frame with the pool
// and 41 to 47 us without it (ratio to the plain step 2.1 against 2.8).
constexpr std::size_t kPoolStep = 16;
constexpr std::size_t kPoolSizes = 16;
constexpr std::size_t kPoolKeep = 4096;
struct PooledBlock {
    PooledBlock* next;
};
struct ActionPool {
    PooledBlock* free[kPoolSizes];
    std::size_t count[kPoolSizes];
};
// The pool's destructor is trivial: its blocks simply stay at exit. The
// engine's library is loaded at start, so its thread storage is reached
// directly (no look-up per use).
#if defined(__GNUC__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local ActionPool tPool{};

std::size_t poolSize(std::size_t size) { return (size + kPoolStep - 1) / kPoolStep - 1; }
}  // namespace
#endif

void* QZAction::operator new(std::size_t size) {
#if QZ_POOL_ACTIONS
    const std::size_t c = poolSize(size);
    if (c < kPoolSizes) {
        ActionPool& pool = tPool;
        if (PooledBlock* b = pool.free[c]) {
            pool.free[c] = b->next;
            --pool.count[c];
            return b;
        }
        return ::operator new((c + 1) * kPoolStep);
    }
#endif
    return ::operator new(size);
}

void QZAction::operator delete(void* p, std::size_t size) noexcept {
#if QZ_POOL_ACTIONS
    const std::size_t c = poolSize(size);
    if (c < kPoolSizes) {
        ActionPool& pool = tPool;
        if (pool.count[c] < kPoolKeep) {
            auto* b = static_cast<PooledBlock*>(p);
            b->next = pool.free[c];
            pool.free[c] = b;
            ++pool.count[c];
            return;
        }
    }
#else
    (void)size;  // the sanitizers see every action's own block
#endif
    ::operator delete(p);
}

// --- QZAction ----------------------------------------------------------------

void QZAction::startWithTarget(QZObject* target) {
    // The same target again (still held) is the same node or not.
    if (target != target_.get()) nodeKnown_ = false;
    target_ = target;
    started_ = true;
    done_ = false;
    stopped_ = false;
}

void QZAction::startPart(QZAction* part) {
    QZObject* t = target_.get();
    if (nodeKnown_ && t) {
        // Already on the target when it starts: it keeps the node it is told.
        part->target_ = t;
        part->node_ = node_;
        part->nodeKnown_ = true;
    }
    part->startWithTarget(t);
    learnNodeFrom(part);
}

float QZAction::advance(float dt) {
    if (advancing_ || done_ || stopped_) return done_ ? dt : 0.0f;
    QZRef<QZAction> self(this);
    QZRef<QZObject> keep(target_);
    return advanceHeld(dt);
}


void QZAction::stop() {
    stopped_ = true;
    target_ = nullptr;
}

// --- instants and intervals ----------------------------------------------------

float QZActionInstant::step(float dt) {
    // Done before the work: a call that re-enters the action manager must
    // not find this instant pending again.
    markDone();
    execute();
    return dt;
}

void QZActionInterval::startWithTarget(QZObject* target) {
    QZAction::startWithTarget(target);
    elapsed_ = 0.0;
}

float QZActionInterval::step(float dt) {
    float left;
    if (passTime(dt, left))
        update(1.0f);
    else
        update(static_cast<float>(elapsed_ / static_cast<double>(duration_)));
    return left;
}


QZRef<QZAction> QZWait::waitForAndDo(float seconds, QZAction* action) {
    return QZSequence::actions({QZMake<QZWait>(seconds).get(), action});
}

QZRef<QZCall> QZCall::actionWithSelectorName(std::string op) { return QZMake<QZCall>(std::move(op), nullptr); }

QZRef<QZCall> QZCall::actionWithSelectorNameAndArg(std::string op, QZObject* arg) {
    return QZMake<QZCall>(std::move(op), arg);
}

QZRef<QZCall> QZCall::actionWithSelectorName(const QZClass* targetClass, std::string op) {
    return actionWithSelectorNameAndArg(targetClass, std::move(op), nullptr);
}

QZRef<QZCall> QZCall::actionWithSelectorNameAndArg(const QZClass* targetClass, std::string op, QZObject* arg) {
    QZCheckedOp(targetClass, op);
    return QZMake<QZCall>(std::move(op), arg);
}

namespace {
// A call of a function: a call by name without a name, so that calls by name
// carry no function of their own.
class QZFunctionCall : public QZCall {
public:
    explicit QZFunctionCall(std::function<void()> fn) : fn_(std::move(fn)) {}
    void execute() override {
        if (!fn_) return QZCall::execute();  // nothing to call: as a call by name without a name
        std::function<void()> fn = fn_;      // the call may free this action
        fn();
    }

private:
    std::function<void()> fn_;
};
}  // namespace

QZRef<QZCall> QZCall::actionWithFunction(std::function<void()> fn) {
    return QZMake<QZFunctionCall>(std::move(fn));
}

void QZCall::execute() {
    QZRef<QZObject> t(target());
    QZRef<QZObject> arg(arg_);
    if (t) QZSend(t.get(), op_, arg.get());
}

void QZSetState::execute() {
    QZNode* n = targetNode();
    if (!n) return;
    if (time_ < 0)
        n->setState(state_);
    else
        n->setStateForTime(state_, time_);
}

void QZMoveTo::startWithTarget(QZObject* target) {
    QZActionInterval::startWithTarget(target);
    if (QZNode* n = targetNode()) from_ = n->position();
}

void QZMoveTo::update(float t) {
    QZNode* n = targetNode();
    if (!n) return;
    n->setPosition(t >= 1.0f ? to_ : CGPointAdd(from_, CGPointMul(CGPointSub(to_, from_), t)));
}

QZEaseSineIn::QZEaseSineIn(QZActionInterval* inner)
    : QZActionInterval(inner ? inner->duration() : 0.0f), inner_(inner) {}

void QZEaseSineIn::startWithTarget(QZObject* target) {
    QZActionInterval::startWithTarget(target);
    if (inner_) startPart(inner_.get());
}

void QZEaseSineIn::update(float t) {
    if (!inner_) return;
    inner_->update(t >= 1.0f ? 1.0f : static_cast<float>(1.0 - std::cos(t * M_PI / 2.0)));
    if (t >= 1.0f) inner_->stop();  // ended: it lets its target go
}

void QZEaseSineIn::stop() {
    QZActionInterval::stop();
    if (inner_) inner_->stop();
}

// --- sequence --------------------------------------------------------------------

QZSequence::QZSequence(const std::vector<QZRef<QZAction>>& actions) {
    actions_.reserve(actions.size());
    for (const QZRef<QZAction>& a : actions) add(a.get());
}

QZRef<QZSequence> QZSequence::actions(std::initializer_list<QZAction*> list) {
    QZRef<QZSequence> s = QZMake<QZSequence>();
    s->actions_.reserve(list.size());
    for (QZAction* a : list) s->add(a);
    return s;
}

QZRef<QZSequence> QZSequence::actionsWithArray(const std::vector<QZRef<QZAction>>& list) {
    return QZMake<QZSequence>(list);
}

void QZSequence::add(QZAction* action) {
    if (!action) return;
    if (QZSequence* seq = action->asSequence()) {
        const std::size_t n = seq->actions_.size();
        for (std::size_t i = 0; i < n; ++i) actions_.push_back(seq->actions_[i]);
        return;
    }
    actions_.push_back(action);
}

float QZSequence::duration() const {
    float d = 0;
    for (std::size_t i = 0; i < actions_.size(); ++i) d += actions_[i]->duration();
    return d;
}

bool QZSequence::isLooping() const {
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i]->isLooping()) return true;
    return false;
}

void QZSequence::startWithTarget(QZObject* target) {
    QZAction::startWithTarget(target);
    index_ = 0;
    subStarted_ = false;
}

float QZSequence::step(float dt) {
    // The list does not change once the sequence runs, and the sequence and
    // its target are held while it advances: so are its actions.
    while (index_ < actions_.size()) {
        QZAction* a = actions_[index_];
        if (!subStarted_) {
            subStarted_ = true;
            startPart(a);
        }
        dt = a->isWait_ ? static_cast<QZWait*>(a)->advanceWait(dt) : a->advanceHeld(dt);
        learnNodeFrom(a);
        // The action may have stopped this sequence (its own call stopping
        // its node's actions, removing the node, replacing the scene).
        if (isStopped()) return 0.0f;
        if (!a->isDone()) return 0.0f;
        ++index_;
        subStarted_ = false;
    }
    markDone();
    return dt;
}

void QZSequence::stop() {
    QZAction::stop();
    if (index_ < actions_.size() && subStarted_) actions_[index_]->stop();
}

// --- node actions ------------------------------------------------------------------

void QZShow::execute() {
    if (QZNode* n = targetNode()) n->setVisible(true);
}

void QZHide::execute() {
    if (QZNode* n = targetNode()) n->setVisible(false);
}

void QZRemove::execute() {
    if (QZNode* n = targetNode()) n->removeFromParent();
}

void QZStopAllActions::execute() {
    QZRef<QZObject> other(other_);
    if (other) QZActionManager::sharedManager()->stopAllActionsForTarget(other.get());
}

QZRef<QZStartEffect> QZStartEffect::actionWithLastingFile(const std::string& file) {
    QZRef<QZStartEffect> a = QZMake<QZStartEffect>();
    a->lastingFile_ = &file;
    return a;
}

void QZStartEffect::execute() {
    if (QZNode* n = targetNode()) n->startEffect(lastingFile_ ? *lastingFile_ : file_);
}

void QZRepeatForever::startWithTarget(QZObject* target) {
    QZAction::startWithTarget(target);
    if (inner_) startPart(inner_.get());
}

float QZRepeatForever::step(float dt) {
    // Held while it advances, with its target: so is the inner action.
    if (!inner_) return 0.0f;
    float left = inner_->advanceHeld(dt);
    while (inner_->isDone() && !isStopped()) {
        startPart(inner_.get());
        if (inner_->duration() <= 0.0f || left <= 0.0f) break;
        left = inner_->advanceHeld(left);
    }
    return 0.0f;
}

void QZRepeatForever::stop() {
    QZAction::stop();
    if (inner_) inner_->stop();
}

// --- action manager ----------------------------------------------------------------

QZActionManager* QZActionManager::sharedManager() {
    static QZActionManager* m = [] {
        auto* mgr = new QZActionManager;
        mgr->retain();  // never freed
        return mgr;
    }();
    return m;
}

bool QZActionManager::isRunning(const QZAction* action) const {
    const std::size_t i = action->entry_;
    return i < entries_.size() && entries_[i].action.get() == action && !entries_[i].dead();
}

uint32_t QZActionManager::findTarget(const QZObject* target) const {
    const uint32_t* slot = targetTable_.find(target);
    return slot ? *slot : kNoEntry;
}

uint32_t QZActionManager::targetSlot(const QZObject* target) {
    uint32_t& slot = targetTable_.findOrAdd(target, kNoEntry);
    if (slot == kNoEntry) {
        slot = static_cast<uint32_t>(targets_.size());
        targets_.push_back(TargetActions{target, 0, kNoEntry, kNoEntry});
    }
    return slot;
}

void QZActionManager::addActionTarget(QZAction* action, QZObject* target) {
    if (!action || !target) return;
    if (isRunning(action)) {
        QZLogFault("QZActionManager: %@ is already running", action);
        return;
    }
    QZRef<QZAction> keepAction(action);
    QZRef<QZObject> keepTarget(target);
    action->startWithTarget(target);
    const uint32_t slot = targetSlot(target);
    const auto i = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{std::move(keepAction), std::move(keepTarget), slot, kNoEntry});
    // A target with nothing running starts a fresh chain (dead entries left
    // in the old one are skipped by every walk anyway).
    TargetActions& t = targets_[slot];
    if (t.running++ == 0)
        t.first = i;
    else
        entries_[t.last].nextOfTarget = i;
    t.last = i;
    action->entry_ = i;
}

void QZActionManager::markDead(Entry& e) {
    --targets_[e.slot].running;
    e.slot = kNoEntry;
    ++dead_;
    e.action->entry_ = QZAction::kNotRunning;
}

void QZActionManager::stopEntry(uint32_t i) {
    markDead(entries_[i]);
    QZRef<QZAction> a = entries_[i].action;
    a->stop();
}

void QZActionManager::stopAction(QZAction* action) {
    if (!action) return;
    QZRef<QZAction> keep(action);
    if (isRunning(action)) stopEntry(action->entry_);
    if (!updating_) purge();
}

void QZActionManager::stopAllActionsForTarget(QZObject* target) {
    if (!target) return;
    QZRef<QZObject> keep(target);
    const uint32_t slot = findTarget(target);
    if (slot != kNoEntry && targets_[slot].running > 0) {
        // The list is left as it is during the walk; the dead go after it.
        ++updating_;
        for (uint32_t i = targets_[slot].first; i != kNoEntry; i = entries_[i].nextOfTarget)
            if (!entries_[i].dead()) stopEntry(i);
        --updating_;
    }
    if (!updating_) purge();
}

void QZActionManager::stopAllActions() {
    ++updating_;
    for (uint32_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].dead()) stopEntry(i);
    --updating_;
    if (!updating_) purge();
}

bool QZActionManager::hasActionsForTarget(const QZObject* target) const {
    const uint32_t slot = findTarget(target);
    return slot != kNoEntry && targets_[slot].running > 0;
}

std::size_t QZActionManager::runningActionCount() const { return entries_.size() - dead_; }

void QZActionManager::purge() {
    if (dead_ == 0) return;
    std::vector<Entry> gone = std::move(spare_);
    gone.clear();
    std::size_t w = 0;
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        if (entries_[r].dead()) {
            gone.push_back(std::move(entries_[r]));
            continue;
        }
        if (w != r) {
            entries_[w] = std::move(entries_[r]);
            entries_[w].action->entry_ = static_cast<uint32_t>(w);
        }
        ++w;
    }
    entries_.resize(w);
    dead_ = 0;
    relinkTargets();
    // Targets and actions die here, with the list already consistent: their
    // destructors may stop or start actions.
    gone.clear();
    if (gone.capacity() > spare_.capacity()) spare_ = std::move(gone);
}

void QZActionManager::relinkTargets() {
    // Idle slots go once they far outnumber the entries (no entry is left
    // on them: the dead are out of the list).
    if (targets_.size() > 2 * entries_.capacity() + 64) {
        slotRemap_.assign(targets_.size(), kNoEntry);
        uint32_t kept = 0;
        for (std::size_t slot = 0; slot < targets_.size(); ++slot) {
            if (targets_[slot].running == 0) continue;
            slotRemap_[slot] = kept;
            targets_[kept++] = targets_[slot];
        }
        targets_.resize(kept);
        for (Entry& e : entries_) e.slot = slotRemap_[e.slot];
        targetTable_.clear(QZPointerTable<uint32_t>::placesFor(kept));
        for (uint32_t slot = 0; slot < kept; ++slot) targetTable_.findOrAdd(targets_[slot].target) = slot;
    }
    for (Entry& e : entries_) targets_[e.slot].first = kNoEntry;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        TargetActions& t = targets_[e.slot];
        e.nextOfTarget = kNoEntry;
        if (t.first == kNoEntry)
            t.first = i;
        else
            entries_[t.last].nextOfTarget = i;
        t.last = i;
    }
}

void QZActionManager::advanceEntry(uint32_t i, float dt) {
    // The entry holds the action and its target until the purge after the
    // pass, whatever the action's calls do to the list or the tree (the list
    // may grow and move: the entry is looked up again by its place).
    QZAction* a = entries_[i].action.get();
    if (!a->isDone() && !a->isStopped()) a->advanceHeld(dt);
    if ((a->isDone() || a->isStopped()) && !entries_[i].dead()) markDead(entries_[i]);
}

void QZActionManager::update(float dt) {
    ++updating_;
    const auto n = static_cast<uint32_t>(entries_.size());  // actions added now start next frame
    for (uint32_t i = 0; i < n; ++i) {
        if (!entries_[i].dead()) advanceEntry(i, dt);
    }
    --updating_;
    if (!updating_) purge();
}

void QZActionManager::finishAllActions() {
    int round = 0;
    for (; round < kFinishRounds; ++round) {
        ++updating_;
        bool any = false;
        const auto n = static_cast<uint32_t>(entries_.size());
        for (uint32_t i = 0; i < n; ++i) {
            if (entries_[i].dead()) continue;
            QZRef<QZAction> a = entries_[i].action;
            if (a->isLooping() || a->isAdvancing()) continue;
            any = true;
            advanceEntry(i, kFinishStep);
        }
        --updating_;
        if (!updating_) purge();
        if (!any) break;
    }
    if (round == kFinishRounds) QZLogFault("QZActionManager: finishAllActions stopped after %i rounds", kFinishRounds);
}
