// The level's tasks: a queue of tasks waiting for a slot, and the slots
// (KOLV_ACTIVE_TASKS_COUNT of them, as the value stood when the manager was
// made) whose tasks take the board's reports. A report taken by a slotted
// task is counted ahead at once (preCollected) and arrives when its flying
// effect lands (collected, through a delayed "inc" or "inc:" on the task).
//
// Reloading the tasks (loadFromBoard, loadFromObjectives or
// loadFromDictionary) stops every delayed count and slot refill of the
// earlier tasks, so nothing of one level reaches the next.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KolvTask.h"
#include "KolvTaskManagerDelegate.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class KolvBoard;
class QZAction;
class QZArray;
class QZDictionary;
class QZNode;
class QZNumberDataSource;

class KolvTaskManager : public QZObject {
    QZ_DECLARE_CLASS(KolvTaskManager)
public:
    // Seconds a completed task's slot shows its mark before it is refilled
    // (with completed tasks removed).
    static constexpr float kRefillDelay = 2.4f;

    // Empty queue, KOLV_ACTIVE_TASKS_COUNT empty slots (read now, once),
    // completed tasks removed, no delegate.
    KolvTaskManager();
    ~KolvTaskManager() override;
    // Created on first use, never freed.
    static KolvTaskManager* sharedManager();

    KolvTaskManagerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KolvTaskManagerDelegate* delegate) { delegate_ = delegate; }
    bool removeCompletedTasks() const { return removeCompletedTasks_; }
    void setRemoveCompletedTasks(bool remove) { removeCompletedTasks_ = remove; }
    // Queued tasks, refreshed whenever a task enters a slot.
    QZNumberDataSource* taskCountDataSource() const { return taskCountDataSource_.get(); }

    // The level's tasks from its objectives (KolvLevelObjective, in order),
    // the "plates" tasks cut to the plate levels the board has. Every slot is
    // cleared (the delegate hears clearTaskSlot: for each) and left empty.
    void loadFromObjectives(const QZArray* objectives, unsigned boardPlates);
    // The same from the board: its level's objectives (with the "plates"
    // objective its reset added) cut to its plates. No board or no level
    // leaves every slot and the queue empty.
    void loadFromBoard(KolvBoard* board);
    // Moves queued tasks into the free slots, lowest first.
    void fillActiveTasks();

    // A ball of this type code (the ball's type, not its match type) was
    // removed from the cell; YES when a slotted task took it.
    bool reportRemoveBallOnCell(unsigned ballType, QZNode* cell);
    bool reportScoreOnCell(unsigned points, QZNode* cell);
    bool reportRemovePlateOnCell(QZNode* cell);

    // No task queued and every slotted task has taken all it needs (its
    // last items may still fly).
    bool allComplete() const;
    // How many times a slotted task has reached its count (its last flying
    // item landed) since the manager was made; it only grows, so a reader
    // compares it with the value it saw last.
    unsigned long completions() const { return completions_; }
    // Empties the queue and the slots without telling the delegate.
    void removeAll();

    // {"active": the slotted tasks' dictionaries in slot order, "queue": the
    // queued tasks' dictionaries}.
    QZRef<QZDictionary> stateDictionary() const;
    // Restores a saved state (none does nothing): the queue, then "active"
    // into slots 0, 1, ... (entries beyond the slots are left out with a log
    // line), each announced as appeared and, when complete, as completed.
    void loadFromDictionary(const QZDictionary* state);

    // One new task per type and ball type with the counts summed, from the
    // queue and the slots; nothing collected.
    QZRef<QZArray> taskDigest() const;

    // The manager's own steps.
    void setVictoryOnSlot(unsigned slot);
    void refillSlot(int64_t slot);
    void fillSlotWithTask(unsigned slot, KolvTask* task);
    unsigned freeSlotsCount() const;
    int firstFreeSlotIndex() const;

    unsigned slotCount() const { return static_cast<unsigned>(activeTasks_.size()); }
    // The slot's task; none when empty or out of range.
    KolvTask* taskAtSlot(unsigned slot) const;
    const std::vector<QZRef<KolvTask>>& tasksQueue() const { return tasksQueue_; }

private:
    bool takeReport(QZNode* cell, const std::function<bool(const KolvTask&)>& matches,
                    const std::function<void(KolvTask&)>& countAhead, QZAction* arrival);
    void runLater(QZAction* action, QZObject* target);
    void stopPendingActions();
    void emptySlots();

    std::vector<QZRef<KolvTask>> tasksQueue_;
    std::vector<QZRef<KolvTask>> activeTasks_;
    QZRef<QZNumberDataSource> taskCountDataSource_;
    bool removeCompletedTasks_ = true;
    unsigned long completions_ = 0;
    QZRef<KolvTaskManagerDelegate> delegate_;
    // Delayed counts and refills (weak: an action holds its target, and the
    // manager is the target of its refills).
    std::vector<QZWeak<QZAction>> pending_;
};
