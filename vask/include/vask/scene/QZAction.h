// Timed actions and the action manager (the scheduler, in QZScheduler.h,
// comes with them).
//
// An action runs on a target (any object; most are nodes). The manager holds
// the target strongly until the action ends or is stopped, so an action on a
// node that left its scene still runs, and its calls still reach the node.
//
// Time: each frame the manager advances every running action by the frame's
// dt. An action that finishes hands back the time it did not use; inside a
// sequence that time carries to the next action, so Wait 0.3 then a call
// fires in the frame in which 0.3 s have passed (times compare with an
// epsilon of 1e-5 s, so twelve steps of 1/40 s reach 0.3).
//
// Sequences are a flat list (a sequence given a sequence takes over its
// actions). Each action of a sequence starts once and ends once, in order:
// a call fires exactly once even when one large step crosses several
// actions, and zero-length actions pass in the same frame. A call that stops
// its own sequence, removes its node or replaces the scene ends the sequence
// there; nothing after it runs and nothing is freed under it.
//
// Actions added while the manager is advancing start advancing in the next
// frame; actions stopped while it advances are dropped after the pass.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vask/core/QZGeometry.h"
#include "vask/scene/QZNode.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZPointerTable.h"
#include "vask/core/QZRegistry.h"
#include "vask/scene/QZScheduler.h"

class QZActionManager;
class QZSequence;

class QZAction : public QZObject {
    QZ_DECLARE_CLASS(QZAction)
public:
    QZAction() = default;
    // Actions come and go by the thousand: the memory of a freed one is kept
    // for the next of its size (each thread keeps its own, a bounded amount).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // Length in seconds (0 for instant actions).
    virtual float duration() const { return 0.0f; }
    // Called once, when the action begins on its target. Subclasses call the
    // inherited one first.
    virtual void startWithTarget(QZObject* target);
    // Advances by dt and answers the time left over once the action has
    // finished (0 while it still runs). An action already advancing further
    // up the stack (re-entered from inside its own call) does nothing. The
    // action and its target are held until it returns, whatever its work
    // stops or frees.
    float advance(float dt);
    bool isAdvancing() const { return advancing_; }
    // Ends the action where it stands (no further effect).
    virtual void stop();
    bool isDone() const { return done_; }
    bool isStarted() const { return started_; }
    bool isStopped() const { return stopped_; }
    // A looping action never finishes on its own (finishAllActions leaves it).
    virtual bool isLooping() const { return false; }

    // The target while the action runs (none once it has finished or stopped).
    QZObject* target() const { return target_.get(); }
    // The target as a node (none when it is not one), found once per run.
    QZNode* targetNode() const {
        if (!target_) return nullptr;
        if (!nodeKnown_) {
            node_ = dynamic_cast<QZNode*>(target_.get());
            nodeKnown_ = true;
        }
        return node_;
    }

    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }

protected:
    // The action's own advance (see advance); the base action ends at once.
    virtual float step(float dt) {
        done_ = true;
        return dt;
    }
    void markDone() { done_ = true; }
    void letTargetGo() { target_ = nullptr; }
    // Starts a part of this action (a step of a sequence, an eased or
    // repeated action) on this action's target, as part->startWithTarget
    // does; the target's node, when this action has looked, is handed over
    // so the part need not look again.
    void startPart(QZAction* part);
    // Takes over the node a part found of this action's target.
    void learnNodeFrom(const QZAction* part) {
        if (!nodeKnown_ && part->nodeKnown_ && part->node_ &&
            static_cast<QZObject*>(part->node_) == target_.get()) {
            node_ = part->node_;
            nodeKnown_ = true;
        }
    }

private:
    friend class QZActionManager;
    friend class QZSequence;
    friend class QZRepeatForever;
    friend class QZWait;
    // The action as a sequence, when it is one (a sequence given one takes
    // over its actions).
    virtual QZSequence* asSequence() { return nullptr; }
    // advance for a caller that holds the action and its target until this
    // returns (the manager's entry, or a running sequence or loop holding
    // its parts): no holds of its own, so an action that only waits touches
    // nothing but itself.
    float advanceHeld(float dt) {
        if (advancing_ || done_ || stopped_) return done_ ? dt : 0.0f;
        advancing_ = true;
        const float left = step(dt);
        advancing_ = false;
        // A finished action lets its target go: an owner that keeps the
        // action (to stop it later) makes no cycle with it.
        if (done_) target_ = nullptr;
        return left;
    }
    static constexpr uint32_t kNotRunning = UINT32_MAX;
    QZRef<QZObject> target_;
    // The target as a node once targetNode has looked (about the target
    // this action was last started on).
    mutable QZNode* node_ = nullptr;
    // Its place in the action manager's list while it runs there.
    uint32_t entry_ = kNotRunning;
    bool advancing_ = false;
    bool started_ = false;
    bool done_ = false;
    bool stopped_ = false;
    int tag_ = 0;
    // A plain wait (QZWait): a sequence advances it without a virtual call.
    bool isWait_ = false;
    mutable bool nodeKnown_ = false;
};

// Runs once, at once: override `execute` (and startWithTarget if needed).
class QZActionInstant : public QZAction {
    QZ_DECLARE_CLASS(QZActionInstant)
public:
    QZActionInstant() = default;
    // The instant's work; the default does nothing.
    virtual void execute() {}

protected:
    float step(float dt) override;
};

// An action with a length: update(t) with t from 0 to 1.
class QZActionInterval : public QZAction {
    QZ_DECLARE_CLASS(QZActionInterval)
public:
    // Times compare with this slack, so that twelve frames of 1/40 s reach 0.3 s.
    static constexpr double kTimeEpsilon = 1e-5;
    explicit QZActionInterval(float duration = 0.0f) : duration_(duration) {}
    float duration() const override { return duration_; }
    void startWithTarget(QZObject* target) override;
    // Progress 0..1 (1 exactly at the end).
    virtual void update(float t) { (void)t; }
    double elapsed() const { return elapsed_; }

protected:
    float step(float dt) override;
    // Adds dt to the time passed; true (with the time left over, and the
    // action done) once the length is reached.
    bool passTime(float dt, float& left) {
        elapsed_ += static_cast<double>(dt);
        if (elapsed_ + kTimeEpsilon >= static_cast<double>(duration_)) {
            left = static_cast<float>(std::max(0.0, elapsed_ - static_cast<double>(duration_)));
            markDone();
            return true;
        }
        left = 0.0f;
        return false;
    }

private:
    float duration_;
    double elapsed_ = 0.0;
};

// Does nothing for a while.
class QZWait final : public QZActionInterval {
    QZ_DECLARE_CLASS(QZWait)
public:
    explicit QZWait(float seconds = 0.0f) : QZActionInterval(seconds) { isWait_ = true; }
    static QZRef<QZWait> actionWithDuration(float seconds) { return QZMake<QZWait>(seconds); }
    // Wait, then the action (a sequence).
    static QZRef<QZAction> waitForAndDo(float seconds, QZAction* action);
    // A wait changes nothing as time passes.
    void update(float) override {}

protected:
    float step(float dt) override {  // only the time
        float left;
        passTime(dt, left);
        return left;
    }

private:
    friend class QZSequence;
    // advanceHeld without the virtual call.
    float advanceWait(float dt) {
        if (isAdvancing() || isDone() || isStopped()) return isDone() ? dt : 0.0f;
        const float left = QZWait::step(dt);  // calls nothing: no re-entry to guard
        if (isDone()) letTargetGo();
        return left;
    }
};

// Calls an operation by name on the target, with one argument at most.
class QZCall : public QZActionInstant {
    QZ_DECLARE_CLASS(QZCall)
public:
    QZCall() = default;
    QZCall(std::string op, QZObject* arg) : op_(std::move(op)), arg_(arg) {}
    static QZRef<QZCall> actionWithSelectorName(std::string op);
    static QZRef<QZCall> actionWithSelectorNameAndArg(std::string op, QZObject* arg);
    // The same, checked now against the class of the target it will run on
    // (a text that class does not answer is a fault, see QZRegistry.h).
    static QZRef<QZCall> actionWithSelectorName(const QZClass* targetClass, std::string op);
    static QZRef<QZCall> actionWithSelectorNameAndArg(const QZClass* targetClass, std::string op, QZObject* arg);
    // A call of a function (engine and tests; not reachable by name).
    static QZRef<QZCall> actionWithFunction(std::function<void()> fn);
    void execute() override;
    const std::string& selectorName() const { return op_; }

private:
    std::string op_;
    QZRef<QZObject> arg_;
};

// Sets a state on the target (a scene, or a node with states of its own).
class QZSetState : public QZActionInstant {
    QZ_DECLARE_CLASS(QZSetState)
public:
    QZSetState() = default;
    explicit QZSetState(std::string state, float time = -1.0f) : state_(std::move(state)), time_(time) {}
    static QZRef<QZSetState> actionWithState(std::string state) { return QZMake<QZSetState>(std::move(state)); }
    void execute() override;

private:
    std::string state_;
    float time_;  // < 0: the state's own transition
};

// Moves the target node to a point (its parent's space) in a time.
class QZMoveTo : public QZActionInterval {
    QZ_DECLARE_CLASS(QZMoveTo)
public:
    QZMoveTo() = default;
    QZMoveTo(float seconds, CGPoint to) : QZActionInterval(seconds), to_(to) {}
    static QZRef<QZMoveTo> actionWithDuration(float seconds, CGPoint to) { return QZMake<QZMoveTo>(seconds, to); }
    void startWithTarget(QZObject* target) override;
    void update(float t) override;

private:
    CGPoint from_, to_;
};

// Eases an interval action in (slow start, sine curve).
class QZEaseSineIn : public QZActionInterval {
    QZ_DECLARE_CLASS(QZEaseSineIn)
public:
    QZEaseSineIn() = default;
    explicit QZEaseSineIn(QZActionInterval* inner);
    static QZRef<QZEaseSineIn> actionWithAction(QZActionInterval* inner) { return QZMake<QZEaseSineIn>(inner); }
    void startWithTarget(QZObject* target) override;
    void update(float t) override;
    void stop() override;

private:
    QZRef<QZActionInterval> inner_;
};

// Runs its actions in order on the target (a flat list).
class QZSequence : public QZAction {
    QZ_DECLARE_CLASS(QZSequence)
public:
    QZSequence() = default;
    explicit QZSequence(const std::vector<QZRef<QZAction>>& actions);
    static QZRef<QZSequence> actions(std::initializer_list<QZAction*> list);
    static QZRef<QZSequence> actionsWithArray(const std::vector<QZRef<QZAction>>& list);
    void add(QZAction* action);  // before it starts; a sequence is flattened
    // Room for n actions in all, for a sequence about to be given them.
    void reserve(std::size_t n) { actions_.reserve(n); }
    float duration() const override;
    void startWithTarget(QZObject* target) override;
    void stop() override;
    bool isLooping() const override;
    std::size_t count() const { return actions_.size(); }
    QZAction* actionAt(std::size_t i) const { return i < actions_.size() ? actions_[i] : nullptr; }
    std::size_t currentIndex() const { return index_; }

protected:
    float step(float dt) override;

private:
    QZSequence* asSequence() override { return this; }
    // The actions in order; the first five need no memory of their own (most
    // sequences are a wait and a call, a ball's fall is five steps), the rest
    // share one block.
    class ActionList {
    public:
        ActionList() = default;
        ActionList(const ActionList&) = delete;
        ActionList& operator=(const ActionList&) = delete;
        ~ActionList() {  // released first to last
            for (QZRef<QZAction>& a : inline_) a = nullptr;
            for (uint32_t i = 0; i < moreSize(); ++i) more_[i] = nullptr;
        }
        std::size_t size() const { return size_; }
        QZAction* operator[](std::size_t i) const {
            return i < kInline ? inline_[i].get() : more_[i - kInline].get();
        }
        // Room for n actions in all: adding up to n makes no further block.
        void reserve(std::size_t n) {
            if (n > kInline + moreCap_) grow(n - kInline);
        }
        void push_back(QZAction* a) {
            if (size_ < kInline) {
                inline_[size_] = a;
            } else {
                if (moreSize() == moreCap_) grow(moreCap_ < 2 ? 4 : 2 * moreCap_);
                more_[moreSize()] = a;
            }
            ++size_;
        }

    private:
        uint32_t moreSize() const { return size_ > kInline ? size_ - kInline : 0; }
        void grow(std::size_t cap) {
            std::unique_ptr<QZRef<QZAction>[]> bigger(new QZRef<QZAction>[cap]);
            for (uint32_t i = 0; i < moreSize(); ++i) bigger[i] = std::move(more_[i]);
            more_ = std::move(bigger);
            moreCap_ = static_cast<uint32_t>(cap);
        }
        static constexpr std::size_t kInline = 5;
        QZRef<QZAction> inline_[kInline];
        std::unique_ptr<QZRef<QZAction>[]> more_;  // only for longer lists
        uint32_t size_ = 0;
        uint32_t moreCap_ = 0;
    };
    ActionList actions_;
    uint32_t index_ = 0;
    bool subStarted_ = false;
};
// The same sequence under the other name the code uses.
using QZSequenceNew = QZSequence;

// Shows the target node.
class QZShow : public QZActionInstant {
    QZ_DECLARE_CLASS(QZShow)
public:
    static QZRef<QZShow> action() { return QZMake<QZShow>(); }
    void execute() override;
};

// Hides the target node.
class QZHide : public QZActionInstant {
    QZ_DECLARE_CLASS(QZHide)
public:
    static QZRef<QZHide> action() { return QZMake<QZHide>(); }
    void execute() override;
};

// Takes the target node out of its parent.
class QZRemove : public QZActionInstant {
    QZ_DECLARE_CLASS(QZRemove)
public:
    static QZRef<QZRemove> action() { return QZMake<QZRemove>(); }
    void execute() override;
};

// Stops all actions of another node (not the target's).
class QZStopAllActions : public QZActionInstant {
    QZ_DECLARE_CLASS(QZStopAllActions)
public:
    QZStopAllActions() = default;
    explicit QZStopAllActions(QZObject* other) : other_(other) {}
    static QZRef<QZStopAllActions> actionWithTarget(QZObject* other) { return QZMake<QZStopAllActions>(other); }
    void execute() override;

private:
    QZRef<QZObject> other_;
};

// Starts an effect file on the target node, at its centre.
class QZStartEffect : public QZActionInstant {
    QZ_DECLARE_CLASS(QZStartEffect)
public:
    QZStartEffect() = default;
    explicit QZStartEffect(std::string file) : file_(std::move(file)) {}
    static QZRef<QZStartEffect> actionWithFile(std::string file) { return QZMake<QZStartEffect>(std::move(file)); }
    // The same for a file name that the caller keeps for as long as the
    // action may run (a name that is never freed): the action keeps no copy.
    static QZRef<QZStartEffect> actionWithLastingFile(const std::string& file);
    void execute() override;

private:
    std::string file_;
    const std::string* lastingFile_ = nullptr;  // instead of file_
};

// Runs an action again and again (never finishes on its own).
class QZRepeatForever : public QZAction {
    QZ_DECLARE_CLASS(QZRepeatForever)
public:
    QZRepeatForever() = default;
    explicit QZRepeatForever(QZActionInterval* inner) : inner_(inner) {}
    void startWithTarget(QZObject* target) override;
    bool isLooping() const override { return true; }
    void stop() override;

protected:
    float step(float dt) override;

private:
    QZRef<QZActionInterval> inner_;
};

// The list of running actions is kept in start order, and each frame
// advances it in that order. Each action knows its place in the list and each
// target the chain of its entries, so starting, stopping and asking about one
// action or one target touch only those entries, whatever else runs. The
// lists keep their memory between frames.
class QZActionManager : public QZObject {
    QZ_DECLARE_CLASS(QZActionManager)
public:
    static QZActionManager* sharedManager();

    // Starts the action on the target (held strongly until the action ends
    // or is stopped). An action already running is not added twice.
    void addActionTarget(QZAction* action, QZObject* target);
    void stopAction(QZAction* action);
    void stopAllActionsForTarget(QZObject* target);
    // Stops every running action.
    void stopAllActions();
    // Runs every pending action to its end at once, then those that finishing
    // started, for at most 10000 rounds; looping actions are left running.
    void finishAllActions();
    bool hasActionsForTarget(const QZObject* target) const;
    std::size_t runningActionCount() const;

    // One frame's advance (the director calls it).
    void update(float dt);

private:
    static constexpr uint32_t kNoEntry = UINT32_MAX;
    // A target's entries, chained in list order from `first` (dead ones may
    // stay in the chain until the next purge).
    struct TargetActions {
        const QZObject* target = nullptr;
        int running = 0;
        uint32_t first = kNoEntry;
        uint32_t last = kNoEntry;
    };
    // Small, so that a frame's walk of the list stays in few cache lines.
    struct Entry {
        QZRef<QZAction> action;
        QZRef<QZObject> target;
        uint32_t slot = 0;  // in targets_; kNoEntry once the entry is dead
        uint32_t nextOfTarget = kNoEntry;
        bool dead() const { return slot == kNoEntry; }
    };
    void purge();
    void relinkTargets();
    void stopEntry(uint32_t i);
    void advanceEntry(uint32_t i, float dt);
    void markDead(Entry& e);
    bool isRunning(const QZAction* action) const;
    uint32_t findTarget(const QZObject* target) const;  // kNoEntry when none
    uint32_t targetSlot(const QZObject* target);        // made when none
    std::vector<Entry> entries_;
    std::vector<Entry> spare_;  // the purge's list of the dead, kept for its memory
    // One slot per target, found through a table of slot numbers by target.
    // A slot stays while its target has no actions (no work each time a node
    // starts again) until there are many more slots than entries; then the
    // idle ones go at a purge.
    std::vector<TargetActions> targets_;
    QZPointerTable<uint32_t> targetTable_;
    std::vector<uint32_t> slotRemap_;
    int updating_ = 0;
    std::size_t dead_ = 0;
};
