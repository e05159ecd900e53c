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
QZ_DEFINE_CLASS(QZScheduler, QZObject)
QZ_SHARED_INSTANCE(QZScheduler, sharedScheduler)

namespace {
// Times compare with this slack, so that twelve frames of 1/40 s reach 0.3 s.
constexpr double kTimeEpsilon = 1e-5;
// Long enough to finish anything that finishes.
constexpr float kFinishStep = 1e9f;
constexpr int kFinishRounds = 10000;
}  // namespace

// --- QZAction ----------------------------------------------------------------

void QZAction::startWithTarget(QZObject* target) {
    target_ = target;
    started_ = true;
    done_ = false;
    stopped_ = false;
}

float QZAction::advance(float dt) {
    if (advancing_ || done_ || stopped_) return done_ ? dt : 0.0f;
    QZRef<QZAction> self(this);
    QZRef<QZObject> keep(target_);
    advancing_ = true;
    float left = step(dt);
    advancing_ = false;
    // A finished action lets its target go: an owner that keeps the action
    // (to stop it later) makes no cycle with it.
    if (done_) target_ = nullptr;
    return left;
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
    elapsed_ += static_cast<double>(dt);
    if (elapsed_ + kTimeEpsilon >= static_cast<double>(duration_)) {
        double left = std::max(0.0, elapsed_ - static_cast<double>(duration_));
        markDone();
        update(1.0f);
        return static_cast<float>(left);
    }
    update(static_cast<float>(elapsed_ / static_cast<double>(duration_)));
    return 0.0f;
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

QZRef<QZCall> QZCall::actionWithFunction(std::function<void()> fn) {
    QZRef<QZCall> c = QZMake<QZCall>();
    c->fn_ = std::move(fn);
    return c;
}

void QZCall::execute() {
    if (fn_) {
        std::function<void()> fn = fn_;
        fn();
        return;
    }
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
    if (inner_) inner_->startWithTarget(target);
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
    for (const QZRef<QZAction>& a : actions) add(a.get());
}

QZRef<QZSequence> QZSequence::actions(std::initializer_list<QZAction*> list) {
    QZRef<QZSequence> s = QZMake<QZSequence>();
    for (QZAction* a : list) s->add(a);
    return s;
}

QZRef<QZSequence> QZSequence::actionsWithArray(const std::vector<QZRef<QZAction>>& list) {
    return QZMake<QZSequence>(list);
}

void QZSequence::add(QZAction* action) {
    if (!action) return;
    if (auto* seq = dynamic_cast<QZSequence*>(action)) {
        for (const QZRef<QZAction>& a : seq->actions_) actions_.push_back(a);
        return;
    }
    actions_.push_back(QZRef<QZAction>(action));
}

float QZSequence::duration() const {
    float d = 0;
    for (const QZRef<QZAction>& a : actions_) d += a->duration();
    return d;
}

bool QZSequence::isLooping() const {
    return std::any_of(actions_.begin(), actions_.end(), [](const QZRef<QZAction>& a) { return a->isLooping(); });
}

void QZSequence::startWithTarget(QZObject* target) {
    QZAction::startWithTarget(target);
    index_ = 0;
    subStarted_ = false;
}

float QZSequence::step(float dt) {
    while (index_ < actions_.size()) {
        QZRef<QZAction> a = actions_[index_];
        QZRef<QZObject> t(target());
        if (!subStarted_) {
            subStarted_ = true;
            a->startWithTarget(t.get());
        }
        dt = a->advance(dt);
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

void QZStartEffect::execute() {
    if (QZNode* n = targetNode()) n->startEffect(file_);
}

void QZRepeatForever::startWithTarget(QZObject* target) {
    QZAction::startWithTarget(target);
    if (inner_) inner_->startWithTarget(target);
}

float QZRepeatForever::step(float dt) {
    if (!inner_) return 0.0f;
    float left = inner_->advance(dt);
    while (inner_->isDone() && !isStopped()) {
        inner_->startWithTarget(target());
        if (inner_->duration() <= 0.0f || left <= 0.0f) break;
        left = inner_->advance(left);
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

void QZActionManager::addActionTarget(QZAction* action, QZObject* target) {
    if (!action || !target) return;
    for (const Entry& e : entries_)
        if (!e.dead && e.action.get() == action) {
            QZLog("QZActionManager: %@ is already running", action);
            return;
        }
    QZRef<QZAction> keepAction(action);
    QZRef<QZObject> keepTarget(target);
    action->startWithTarget(target);
    entries_.push_back(Entry{keepAction, keepTarget, false});
    ++perTarget_[target];
}

void QZActionManager::markDead(Entry& e) {
    e.dead = true;
    ++dead_;
    auto it = perTarget_.find(e.target.get());
    if (it != perTarget_.end() && --it->second <= 0) perTarget_.erase(it);
}

void QZActionManager::stopAction(QZAction* action) {
    if (!action) return;
    QZRef<QZAction> keep(action);
    stopWhere([action](const Entry& e) { return e.action.get() == action; });
}

void QZActionManager::stopAllActionsForTarget(QZObject* target) {
    if (!target) return;
    QZRef<QZObject> keep(target);
    stopWhere([target](const Entry& e) { return e.target.get() == target; });
}

void QZActionManager::stopWhere(const std::function<bool(const Entry&)>& match) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].dead || !match(entries_[i])) continue;
        markDead(entries_[i]);
        QZRef<QZAction> a = entries_[i].action;
        a->stop();
    }
    if (!updating_) purge();
}

void QZActionManager::stopAllActions() {
    stopWhere([](const Entry&) { return true; });
}

bool QZActionManager::hasActionsForTarget(const QZObject* target) const { return perTarget_.count(target) != 0; }

std::size_t QZActionManager::runningActionCount() const { return entries_.size() - dead_; }

void QZActionManager::purge() {
    if (dead_ == 0) return;
    std::vector<Entry> gone;
    gone.reserve(dead_);
    std::size_t w = 0;
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        if (entries_[r].dead)
            gone.push_back(std::move(entries_[r]));
        else if (w != r)
            entries_[w++] = std::move(entries_[r]);
        else
            ++w;
    }
    entries_.resize(w);
    dead_ = 0;
    // Targets and actions die here, with the list already consistent: their
    // destructors may stop or start actions.
    gone.clear();
}

void QZActionManager::advanceEntry(std::size_t i, float dt) {
    // The action and its target stay alive while the action runs, whatever
    // its calls do to the list or the tree.
    QZRef<QZAction> a = entries_[i].action;
    QZRef<QZObject> t = entries_[i].target;
    if (!a->isDone() && !a->isStopped()) a->advance(dt);
    if ((a->isDone() || a->isStopped()) && !entries_[i].dead) markDead(entries_[i]);
}

void QZActionManager::update(float dt) {
    ++updating_;
    std::size_t n = entries_.size();  // actions added now start next frame
    for (std::size_t i = 0; i < n; ++i) {
        if (!entries_[i].dead) advanceEntry(i, dt);
    }
    --updating_;
    if (!updating_) purge();
}

void QZActionManager::finishAllActions() {
    int round = 0;
    for (; round < kFinishRounds; ++round) {
        ++updating_;
        bool any = false;
        std::size_t n = entries_.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (entries_[i].dead) continue;
            QZRef<QZAction> a = entries_[i].action;
            if (a->isLooping() || a->isAdvancing()) continue;
            any = true;
            advanceEntry(i, kFinishStep);
        }
        --updating_;
        if (!updating_) purge();
        if (!any) break;
    }
    if (round == kFinishRounds) QZLog("QZActionManager: finishAllActions stopped after %i rounds", kFinishRounds);
}

// --- scheduler ----------------------------------------------------------------------

QZScheduler* QZScheduler::sharedScheduler() {
    static QZScheduler* s = [] {
        auto* sch = new QZScheduler;
        sch->retain();  // never freed
        return sch;
    }();
    return s;
}

long QZScheduler::find(const QZObject* target, bool nodeUpdate, const std::string& key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (!e.dead && e.raw == target && e.nodeUpdate == nodeUpdate && e.key == key && e.target.get())
            return static_cast<long>(i);
    }
    return -1;
}

void QZScheduler::scheduleUpdateForTarget(QZNode* node, bool keptThroughRemoveAll) {
    if (!node) return;
    if (long i = find(node, true, {}); i >= 0) {
        entries_[static_cast<std::size_t>(i)].kept |= keptThroughRemoveAll;
        return;
    }
    Entry e;
    e.target = static_cast<QZObject*>(node);
    e.raw = node;
    e.nodeUpdate = true;
    e.kept = keptThroughRemoveAll;
    entries_.push_back(std::move(e));
}

void QZScheduler::schedule(QZObject* target, std::function<void(float)> fn, float interval, std::string key) {
    if (!target || !fn) return;
    long i = find(target, false, key);
    if (i >= 0) {
        entries_[static_cast<std::size_t>(i)].fn = std::move(fn);
        entries_[static_cast<std::size_t>(i)].interval = interval;
        return;
    }
    Entry e;
    e.target = target;
    e.raw = target;
    e.key = std::move(key);
    e.fn = std::move(fn);
    e.interval = interval;
    entries_.push_back(std::move(e));
}

void QZScheduler::unscheduleUpdateForTarget(const QZObject* target) {
    for (Entry& e : entries_)
        if (e.raw == target && e.nodeUpdate) e.dead = true;
    if (!updating_) purge();
}

void QZScheduler::unschedule(const QZObject* target, const std::string& key) {
    for (Entry& e : entries_)
        if (e.raw == target && !e.nodeUpdate && e.key == key) e.dead = true;
    if (!updating_) purge();
}

void QZScheduler::unscheduleAllForTarget(const QZObject* target) {
    for (Entry& e : entries_)
        if (e.raw == target) e.dead = true;
    if (!updating_) purge();
}

bool QZScheduler::isScheduled(const QZObject* target, const std::string& key) const {
    return find(target, false, key) >= 0;
}

bool QZScheduler::isUpdateScheduled(const QZObject* target) const { return find(target, true, {}) >= 0; }

void QZScheduler::removeAllTargets() {
    // Effects and flights are spared: emptied here they would stay on
    // screen for good, never reaching the end that removes them.
    for (Entry& e : entries_)
        if (!e.kept) e.dead = true;
    if (!updating_) purge();
}

std::size_t QZScheduler::targetCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead && e.target.get(); }));
}

void QZScheduler::purge() {
    // Callbacks die after the list is consistent (their captures may
    // unschedule on destruction).
    std::vector<Entry> gone;
    std::size_t w = 0;
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        if (entries_[r].dead || !entries_[r].target.get())
            gone.push_back(std::move(entries_[r]));
        else if (w != r)
            entries_[w++] = std::move(entries_[r]);
        else
            ++w;
    }
    entries_.resize(w);
    gone.clear();
}

void QZScheduler::update(float dt) {
    ++updating_;
    std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (entries_[i].dead) continue;
        QZObject* obj = entries_[i].target.get();
        if (!obj) {
            entries_[i].dead = true;
            continue;
        }
        QZRef<QZObject> t(obj);
        if (entries_[i].nodeUpdate) {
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
        fn(arg);
    }
    --updating_;
    if (!updating_) purge();
}
