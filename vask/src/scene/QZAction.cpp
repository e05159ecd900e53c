#include "vask/scene/QZAction.h"

#include <algorithm>
#include <limits>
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
QZ_DEFINE_CLASS(QZScheduler, QZObject)
QZ_SHARED_INSTANCE(QZScheduler, sharedScheduler)

namespace {
constexpr double kTimeEpsilon = QZActionInterval::kTimeEpsilon;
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
// actions on one thread, each thread keeps its own.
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
// trivial: its blocks simply stay at exit. The engine's library is loaded at
// start, so its thread storage is reached directly (no look-up per use).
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

namespace {
// Slot of a target pointer in a table of 2^bits places.
std::size_t targetHash(const QZObject* target, std::size_t mask) {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(target)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & mask;
}
}  // namespace

bool QZActionManager::isRunning(const QZAction* action) const {
    const std::size_t i = action->entry_;
    return i < entries_.size() && entries_[i].action.get() == action && !entries_[i].dead();
}

uint32_t QZActionManager::findTarget(const QZObject* target) const {
    if (targetTable_.empty()) return kNoEntry;
    const std::size_t mask = targetTable_.size() - 1;
    for (std::size_t h = targetHash(target, mask);; h = (h + 1) & mask) {
        const uint32_t v = targetTable_[h];
        if (v == 0) return kNoEntry;
        if (targets_[v - 1].target == target) return v - 1;
    }
}

uint32_t QZActionManager::targetSlot(const QZObject* target) {
    if (uint32_t found = findTarget(target); found != kNoEntry) return found;
    const auto slot = static_cast<uint32_t>(targets_.size());
    targets_.push_back(TargetActions{target, 0, kNoEntry, kNoEntry});
    // At most half full.
    if (2 * targets_.size() > targetTable_.size())
        rebuildTargetTable(std::max<std::size_t>(64, 4 * targets_.size()));
    else {
        const std::size_t mask = targetTable_.size() - 1;
        std::size_t h = targetHash(target, mask);
        while (targetTable_[h] != 0) h = (h + 1) & mask;
        targetTable_[h] = slot + 1;
    }
    return slot;
}

void QZActionManager::rebuildTargetTable(std::size_t size) {
    std::size_t places = 64;
    while (places < size) places *= 2;
    targetTable_.assign(places, 0);
    const std::size_t mask = places - 1;
    for (std::size_t slot = 0; slot < targets_.size(); ++slot) {
        std::size_t h = targetHash(targets_[slot].target, mask);
        while (targetTable_[h] != 0) h = (h + 1) & mask;
        targetTable_[h] = static_cast<uint32_t>(slot + 1);
    }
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
        rebuildTargetTable(4 * kept);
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

// --- scheduler ----------------------------------------------------------------------

QZScheduler* QZScheduler::sharedScheduler() {
    static QZScheduler* s = [] {
        auto* sch = new QZScheduler;
        sch->retain();  // never freed
        sch->nodesUnscheduleThemselves_ = true;  // see ~QZNode
        return sch;
    }();
    return s;
}

std::size_t QZScheduler::chainPlace(const QZObject* target) const {
    if (!target || chains_.empty()) return kNoPlace;
    const std::size_t mask = chains_.size() - 1;
    for (std::size_t h = targetHash(target, mask);; h = (h + 1) & mask) {
        if (chains_[h].raw == target) return h;
        if (!chains_[h].raw) return kNoPlace;
    }
}

uint32_t QZScheduler::firstOf(const QZObject* target) const {
    const std::size_t h = chainPlace(target);
    return h == kNoPlace ? kNoEntry : chains_[h].first;
}

uint32_t& QZScheduler::chainOf(const QZObject* target) {
    if (2 * (chainsUsed_ + 1) > chains_.size())
        rebuildChains(std::max(2 * chains_.size(), chainPlacesFor(entries_.size() - letGo_)));
    const std::size_t mask = chains_.size() - 1;
    std::size_t h = targetHash(target, mask);
    while (chains_[h].raw && chains_[h].raw != target) h = (h + 1) & mask;
    if (!chains_[h].raw) {
        chains_[h].raw = target;
        ++chainsUsed_;
    }
    return chains_[h].first;
}

std::size_t QZScheduler::chainPlacesFor(std::size_t entriesHeld) {
    // Four places for each entry that holds a target: a quarter full at
    // most, so that many new targets come before the table grows.
    std::size_t places = 64;
    while (places < 4 * entriesHeld) places *= 2;
    return places;
}

void QZScheduler::rebuildChains(std::size_t places) {
    chains_.assign(places, TargetChain{});
    chainsUsed_ = 0;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].raw) continue;
        uint32_t& first = chainOf(entries_[i].raw);
        entries_[i].nextOfTarget = first;
        first = i;
    }
}

long QZScheduler::find(const QZObject* target, bool nodeUpdate, const std::string& key) const {
    // One live entry at most matches: another with the same raw target is
    // dead, or its target is gone (a new object made where a freed one was).
    for (uint32_t i = firstOf(target); i != kNoEntry; i = entries_[i].nextOfTarget) {
        const Entry& e = entries_[i];
        if (!e.dead && e.nodeUpdate == nodeUpdate && e.key == key && e.live()) return static_cast<long>(i);
    }
    return -1;
}

QZScheduler::Entry& QZScheduler::add(QZObject* target, bool nodeUpdate) {
    uint32_t& first = chainOf(target);
    const auto i = static_cast<uint32_t>(entries_.size());
    Entry& e = entries_.emplace_back();
    e.raw = target;
    e.nodeUpdate = nodeUpdate;
    // A node tells the shared scheduler when it goes (its destructor
    // unschedules it): its update needs no weak hold.
    e.heldByRaw = nodeUpdate && nodesUnscheduleThemselves_;
    if (!e.heldByRaw) e.target = target;
    e.nextOfTarget = first;
    first = i;
    if (!nodeUpdate) ++callbacks_;
    return e;
}

void QZScheduler::eraseChain(std::size_t h) {
    // Linear probing: a later place of the run whose home is not between
    // the freed place and itself moves back into the freed place.
    const std::size_t mask = chains_.size() - 1;
    for (std::size_t j = (h + 1) & mask; chains_[j].raw; j = (j + 1) & mask) {
        const std::size_t home = targetHash(chains_[j].raw, mask);
        const bool stays = h <= j ? (h < home && home <= j) : (h < home || home <= j);
        if (stays) continue;
        chains_[h] = chains_[j];
        h = j;
    }
    chains_[h] = TargetChain{};
    --chainsUsed_;
}

void QZScheduler::kill(uint32_t i) {
    Entry& e = entries_[i];
    if (e.dead) return;
    e.dead = true;
    if (!e.nodeUpdate) --callbacks_;
    dying_.push_back(i);
}

void QZScheduler::scheduleUpdateForTarget(QZNode* node, bool keptThroughRemoveAll) {
    if (!node) return;
    if (long i = find(node, true, {}); i >= 0) {
        entries_[static_cast<std::size_t>(i)].kept |= keptThroughRemoveAll;
        return;
    }
    add(node, true).kept = keptThroughRemoveAll;
}

void QZScheduler::schedule(QZObject* target, std::function<void(float)> fn, float interval, std::string key) {
    if (!target || !fn) return;
    long i = find(target, false, key);
    if (i >= 0) {
        // The replaced call dies last: its captures may unschedule on
        // destruction, and a purge may renumber the list.
        Entry& e = entries_[static_cast<std::size_t>(i)];
        e.interval = interval;
        std::swap(e.fn, fn);
        return;
    }
    Entry& e = add(target, false);
    e.key = std::move(key);
    e.fn = std::move(fn);
    e.interval = interval;
}

void QZScheduler::unscheduleUpdateForTarget(const QZObject* target) {
    for (uint32_t i = firstOf(target); i != kNoEntry; i = entries_[i].nextOfTarget)
        if (entries_[i].nodeUpdate) kill(i);
    if (!updating_) purge();
}

void QZScheduler::unschedule(const QZObject* target, const std::string& key) {
    for (uint32_t i = firstOf(target); i != kNoEntry; i = entries_[i].nextOfTarget)
        if (!entries_[i].nodeUpdate && entries_[i].key == key) kill(i);
    if (!updating_) purge();
}

void QZScheduler::unscheduleAllForTarget(const QZObject* target) {
    for (uint32_t i = firstOf(target); i != kNoEntry; i = entries_[i].nextOfTarget) kill(i);
    if (!updating_) purge();
}

bool QZScheduler::isScheduled(const QZObject* target, const std::string& key) const {
    return find(target, false, key) >= 0;
}

bool QZScheduler::isUpdateScheduled(const QZObject* target) const { return find(target, true, {}) >= 0; }

void QZScheduler::removeAllTargets() {
    // Effects and flights are spared: emptied here they would stay on
    // screen for good, never reaching the end that removes them.
    for (uint32_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].kept) kill(i);
    if (!updating_) purge();
}

std::size_t QZScheduler::targetCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead && e.live(); }));
}

void QZScheduler::purge() {
    // A call whose target is gone goes now with the dead (its captures are
    // let go at the first purge). A node update holds nothing more than its
    // target: it goes when its node does, or at the next update.
    if (callbacks_ > 0)
        for (uint32_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].dead && !entries_[i].live()) kill(i);
    if (dying_.empty()) return;
    // Calls die after the list is consistent (their captures may
    // unschedule on destruction), in list order.
    std::vector<std::function<void(float)>> calls = std::move(spareCalls_);
    calls.clear();
    if (!std::is_sorted(dying_.begin(), dying_.end())) std::sort(dying_.begin(), dying_.end());
    for (uint32_t i : dying_) {
        Entry& e = entries_[i];
        const std::size_t h = chainPlace(e.raw);  // a linked entry's chain is there
        uint32_t* link = &chains_[h].first;
        while (*link != i) link = &entries_[*link].nextOfTarget;
        *link = e.nextOfTarget;
        if (chains_[h].first == kNoEntry) eraseChain(h);
        e.nextOfTarget = kNoEntry;
        e.raw = nullptr;
        e.target = nullptr;
        e.key.clear();
        if (e.fn) calls.push_back(std::move(e.fn));
        e.fn = nullptr;
    }
    letGo_ += dying_.size();
    dying_.clear();
    // The list closes up once half of it is dead: each entry is moved a
    // bounded number of times on average.
    if (letGo_ >= 32 && 2 * letGo_ >= entries_.size()) closeUp();
    calls.clear();
    if (calls.capacity() > spareCalls_.capacity()) spareCalls_ = std::move(calls);
}

void QZScheduler::closeUp() {
    std::size_t w = 0;
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        if (entries_[r].dead) continue;
        if (w != r) entries_[w] = std::move(entries_[r]);
        ++w;
    }
    entries_.resize(w);
    letGo_ = 0;
    // The places are renumbered; the table keeps its size unless it is far
    // too large (a burst of targets has gone), so that it does not grow
    // again at the next burst.
    const std::size_t places = chainPlacesFor(w);
    rebuildChains(chains_.size() >= places && chains_.size() <= 8 * places ? chains_.size() : places);
}

// One call of the update: it counts as changing what is drawn unless it
// says otherwise.
struct QZScheduler::Call {
    Call(QZScheduler& s, std::size_t entry) : s(s), entry(entry), outerQuiet(s.quietCall_), outerWaits(s.waitingCall_) {
        s.quietCall_ = s.waitingCall_ = false;
        ++s.callDepth_;
    }
    ~Call() {
        --s.callDepth_;
        if (!s.quietCall_) ++s.changingCalls_;
        s.entries_[entry].waits = s.quietCall_ && s.waitingCall_;
        s.quietCall_ = outerQuiet;
        s.waitingCall_ = outerWaits;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    QZScheduler& s;
    std::size_t entry;
    bool outerQuiet, outerWaits;
};

void QZScheduler::callChangedNothing() {
    if (callDepth_ > 0) quietCall_ = true;
}

void QZScheduler::callWaitsForChange() {
    if (callDepth_ > 0) quietCall_ = waitingCall_ = true;
}

double QZScheduler::secondsToNextCall() const {
    double next = std::numeric_limits<double>::infinity();
    for (const Entry& e : entries_) {
        if (e.dead || e.waits || !e.live()) continue;
        if (e.nodeUpdate || e.interval <= 0) return 0.0;
        next = std::min(next, std::max(0.0, e.interval - e.elapsed));
    }
    return next;
}

void QZScheduler::update(float dt) {
    if (++updating_ == 1) changingCalls_ = 0;
    std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (entries_[i].dead) continue;
        QZObject* obj = entries_[i].live();
        if (!obj) {
            kill(static_cast<uint32_t>(i));
            continue;
        }
        QZRef<QZObject> t(obj);
        if (entries_[i].nodeUpdate) {
            Call call(*this, i);
            static_cast<QZNode*>(t.get())->update(dt);
            continue;
        }
        float arg = dt;
        if (entries_[i].interval > 0) {
            entries_[i].elapsed += dt;
            if (entries_[i].elapsed + kTimeEpsilon < entries_[i].interval) continue;
            entries_[i].elapsed -= entries_[i].interval;
            arg = entries_[i].interval;
        }
        std::function<void(float)> fn = entries_[i].fn;
        Call call(*this, i);
        fn(arg);
    }
    --updating_;
    if (!updating_) purge();
}
