// The scheduler: per-frame calls on targets held weakly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZPointerTable.h"
#include "vask/core/QZRegistry.h"

class QZNode;

// Per-frame calls on targets held weakly: `update:` of scheduled nodes, and
// callbacks (timers) of other objects. A target that is gone is dropped.
class QZScheduler : public QZObject {
    QZ_DECLARE_CLASS(QZScheduler)
public:
    static QZScheduler* sharedScheduler();

    // Calls node->update(dt) every frame (idempotent). A player of the
    // engine's own (an effect, a flight) asks to be kept through
    // removeAllTargets, so that it still plays out and removes itself.
    void scheduleUpdateForTarget(QZNode* node, bool keptThroughRemoveAll = false);
    // Calls fn(dt) every frame, or every `interval` seconds (fn gets the
    // interval's time) while the target lives. One callback per key and target.
    void schedule(QZObject* target, std::function<void(float)> fn, float interval = 0.0f,
                  std::string key = {});
    void unscheduleUpdateForTarget(const QZObject* target);  // the node update
    void unschedule(const QZObject* target, const std::string& key = {});
    void unscheduleAllForTarget(const QZObject* target);
    bool isScheduled(const QZObject* target, const std::string& key = {}) const;
    bool isUpdateScheduled(const QZObject* target) const;
    // Drops every target but the engine's own players (see above).
    void removeAllTargets();
    std::size_t targetCount() const;

    void update(float dt);

    // A scheduled call that changed nothing this time (nothing drawn would
    // differ) says so from inside the call; outside a call it does nothing.
    void callChangedNothing();
    // More than that: the call will change nothing until something else
    // does (input, an action, another call), so a still screen need not
    // wake for it (it waits for a condition, such as a free key focus).
    void callWaitsForChange();
    // Calls of the last update that did not say so: when none, the update
    // left the screen as it was (the main loop then keeps the frame).
    std::size_t changingCalls() const { return changingCalls_; }
    // Seconds of frame time until the next call is due: 0 while a call
    // runs every frame (unless it waits for a change), infinity when
    // nothing is scheduled.
    double secondsToNextCall() const;

private:
    static constexpr uint32_t kNoEntry = UINT32_MAX;
    // Entries stay in the list in the order they were made; update calls
    // them in that order. A dead entry lets its target and call go at the
    // next purge and keeps its place until enough places are free, then the
    // list is closed up in one pass.
    struct Entry {
        QZWeak<QZObject> target;  // none when held by raw
        QZObject* raw = nullptr;  // null once the entry has let go
        std::string key;  // "" with node==true: the node update
        bool nodeUpdate = false;
        bool kept = false;  // survives removeAllTargets
        std::function<void(float)> fn;
        float interval = 0.0f;
        double elapsed = 0.0;
        bool dead = false;
        bool waits = false;  // its last call waits for a change
        // A node update whose node unschedules itself when it goes: `raw`
        // is valid while the entry is not dead.
        bool heldByRaw = false;
        uint32_t nextOfTarget = kNoEntry;  // the next entry with the same raw target
        // The target while it lives (not while its destructors run); asked
        // only of entries that are not dead.
        QZObject* live() const {
            if (heldByRaw) return raw->isDying() ? nullptr : raw;
            return target.get();
        }
    };
    long find(const QZObject* target, bool nodeUpdate, const std::string& key) const;
    uint32_t firstOf(const QZObject* target) const;  // kNoEntry when none
    uint32_t& chainOf(const QZObject* target);       // made when none
    Entry& add(QZObject* target, bool nodeUpdate);  // a new entry, last in the list
    void kill(uint32_t i);
    void purge();
    void closeUp();
    void rebuildChains(std::size_t places);
    struct Call;
    std::vector<Entry> entries_;
    // The first entry of each raw target's chain (those that have let go
    // are out of the chain); a target leaves the table when its last entry
    // lets go.
    QZPointerTable<uint32_t> chains_;
    std::vector<uint32_t> dying_;  // dead entries still holding target and call
    std::vector<std::function<void(float)>> spareCalls_;  // the purge's, kept for its memory
    std::size_t letGo_ = 0;      // dead entries that have let go, still in the list
    std::size_t callbacks_ = 0;  // live entries with a call (not node updates)
    bool nodesUnscheduleThemselves_ = false;  // the shared scheduler
    int updating_ = 0;
    int callDepth_ = 0;
    bool quietCall_ = false;
    std::size_t changingCalls_ = 0;
    bool waitingCall_ = false;
};
