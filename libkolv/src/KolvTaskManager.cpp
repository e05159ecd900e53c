/*
 * Runs a level's objectives as tasks, using a queue of waiting tasks and KOLV_ACTIVE_TASKS_COUNT
 * slots that show the active ones. Loading from objectives or from a saved state stops the pending
 * delayed actions and rebuilds both the queue and the slots; fillActiveTasks then moves queued
 * tasks into free slots in order. A report from the board picks the first matching active task
 * that still needs reports, counts it ahead at once, and schedules the real count for when the
 * delegate's fly effect lands. When that arrival completes the task, setVictoryOnSlot may free the
 * slot and schedule "refillSlot:" after kRefillDelay.
 */
#include "KolvTaskManager.h"

#include <algorithm>
#include <map>
#include <vector>

#include "KolvBoard.h"
#include "KolvLevelData.h"
#include "KolvLevelObjective.h"
#include "kolv_config.h"
#include "vask/scene/QZAction.h"
#include "vask/core/QZDataSource.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(KolvTaskManagerDelegate, QZObject)

QZ_DEFINE_CLASS(KolvTaskManager, QZObject)
QZ_SHARED_INSTANCE(KolvTaskManager, sharedManager)
QZ_OP(KolvTaskManager, "setRemoveCompletedTasks:", setRemoveCompletedTasks)
QZ_OP(KolvTaskManager, "removeCompletedTasks", removeCompletedTasks)
QZ_OP(KolvTaskManager, "taskCountDataSource", taskCountDataSource)
QZ_OP(KolvTaskManager, "fillActiveTasks", fillActiveTasks)
QZ_OP(KolvTaskManager, "allComplete", allComplete)
QZ_OP(KolvTaskManager, "removeAll", removeAll)
QZ_OP(KolvTaskManager, "refillSlot:", refillSlot)

KolvTaskManager::KolvTaskManager()
    : activeTasks_(KOLV_ACTIVE_TASKS_COUNT), taskCountDataSource_(QZMake<QZNumberDataSource>()) {}

// Any delayed arrival or refill that is still queued is stopped first.
KolvTaskManager::~KolvTaskManager() { stopPendingActions(); }

KolvTaskManager* KolvTaskManager::sharedManager() {
    static KolvTaskManager* shared = [] {
        auto* m = new KolvTaskManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

// Drops the entries whose action is gone, done or stopped before adding, so the list holds only
// live actions; the action manager runs the action against target.
void KolvTaskManager::runLater(QZAction* action, QZObject* target) {
    std::erase_if(pending_, [](const QZWeak<QZAction>& a) { return !a || a->isDone() || a->isStopped(); });
    pending_.emplace_back(action);
    QZActionManager::sharedManager()->addActionTarget(action, target);
}

void KolvTaskManager::stopPendingActions() {
    std::vector<QZWeak<QZAction>> pending;
    // Swapping out first means the loop walks a fixed list, and anything added in the meantime
    // stays in pending_.
    pending.swap(pending_);
    for (const auto& weak : pending)
        if (QZRef<QZAction> action = weak.lock(); action && !action->isDone())
            QZActionManager::sharedManager()->stopAction(action);
}

void KolvTaskManager::emptySlots() {
    for (auto& slot : activeTasks_) {
        // Clearing the manager first means a task still held elsewhere no longer reports victory
        // to this manager.
        if (slot) slot->setManager(nullptr);
        slot = nullptr;
    }
}

void KolvTaskManager::loadFromObjectives(const QZArray* objectives, unsigned boardPlates) {
    stopPendingActions();
    tasksQueue_.clear();
    QZRef<KolvTaskManagerDelegate> delegate = delegate_;
    for (unsigned i = 0; i < slotCount(); ++i) {
        if (delegate) delegate->clearTaskSlot(i);
        if (activeTasks_[i]) activeTasks_[i]->setManager(nullptr);
        activeTasks_[i] = nullptr;
    }

    uint64_t platesWanted = 0;
    // A null array reads as no objectives, which leaves the queue and all slots empty.
    const std::size_t n = objectives ? objectives->count() : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto* objective = objectives->objectAtIndexAs<KolvLevelObjective>(i);
        if (!objective) {
            QZLog("TaskManager: objective %i is not an objective, skipped", i);
            continue;
        }
        auto task = KolvTask::task();
        task->setType(objective->type());
        task->setBallType(objective->ballType());
        task->setCount(objective->count());
        // Summed in 64 bits, so many large plate counts cannot overflow.
        if (task->type() == "plates") platesWanted += task->count();
        tasksQueue_.push_back(task);
    }

    // Cut the plate tasks, from the last one back, to the plates the board has.
    if (platesWanted > 0 && boardPlates < platesWanted) {
        // Example: plate tasks of 3 and then 5, with 4 plates on the board, give an excess of 4;
        // the last task is cut from 5 to 1. With only 2 plates the excess is 6, so the 5-task is
        // removed (excess 1) and the 3-task is cut to 2.
        uint64_t excess = platesWanted - boardPlates;
        std::vector<KolvTask*> removed;
        for (auto it = tasksQueue_.rbegin(); it != tasksQueue_.rend() && excess > 0; ++it) {
            KolvTask& task = **it;
            if (task.type() != "plates") continue;
            // When the excess equals a task's count exactly, the task is removed instead of being
            // left at 0.
            if (excess < task.count()) {
                task.setCount(task.count() - static_cast<unsigned>(excess));
                break;
            }
            removed.push_back(&task);
            excess -= task.count();
        }
        // Removal waits until after the reverse walk so that its iterators stay valid; tasks are
        // matched by identity.
        std::erase_if(tasksQueue_, [&](const QZRef<KolvTask>& t) {
            return std::find(removed.begin(), removed.end(), t.get()) != removed.end();
        });
    }
}

void KolvTaskManager::loadFromBoard(KolvBoard* board) {
    KolvLevelData* level = board ? board->levelData() : nullptr;
    // No board, or no level, gives an empty load with 0 plates.
    loadFromObjectives(level ? level->objectives().get() : nullptr, board ? board->plates() : 0);
}

void KolvTaskManager::fillActiveTasks() {
    QZLog("TaskManager fillActiveTasks");
    // Stops when the queue is empty or no slot is free; tasks go in queue order to the lowest free
    // slot.
    while (!tasksQueue_.empty()) {
        const int slot = firstFreeSlotIndex();
        if (slot < 0) break;
        QZRef<KolvTask> head = tasksQueue_.front();
        tasksQueue_.erase(tasksQueue_.begin());
        fillSlotWithTask(static_cast<unsigned>(slot), head);
    }
}

void KolvTaskManager::fillSlotWithTask(unsigned slot, KolvTask* task) {
    if (!task) return;
    if (slot >= slotCount()) {
        QZLog("TaskManager fillSlot: slot %i out of range", slot);
        return;
    }
    // An occupied slot is never overwritten.
    if (activeTasks_[slot]) return;
    QZRef<KolvTask> keep(task);
    activeTasks_[slot] = keep;
    task->setSlotIndex(static_cast<int>(slot));
    task->setManager(this);
    if (QZRef<KolvTaskManagerDelegate> delegate = delegate_) delegate->taskAppearedAtSlot(task, slot);
    // After the task has been taken off, the data source shows how many tasks still wait in the
    // queue.
    taskCountDataSource_->setUnsignedInt(static_cast<unsigned>(tasksQueue_.size()));
}

// Shared by the three report kinds: matches picks the task, countAhead counts the report at once,
// and arrival is the delayed call run on the task. Only the first matching slot with a preRest
// above 0 takes the report; the result is false when no slot does.
bool KolvTaskManager::takeReport(QZNode* cell, const std::function<bool(const KolvTask&)>& matches,
                                 const std::function<void(KolvTask&)>& countAhead, QZAction* arrival) {
    // Keeps arrival alive across the delegate calls that come before it is handed to the wait.
    QZRef<QZAction> keepArrival(arrival);
    for (unsigned slot = 0; slot < slotCount(); ++slot) {
        QZRef<KolvTask> task = activeTasks_[slot];
        if (!task || !matches(*task) || task->preRest() == 0) continue;
        QZRef<KolvTaskManagerDelegate> delegate = delegate_;
        QZRef<QZNode> effect = delegate ? delegate->startRemoveEffectForTaskAtCell(task, cell) : nullptr;
        QZRef<QZFly> fly = effect ? effect->getChildByClass<QZFly>() : nullptr;
        // Without a delegate the destination is the zero point, and without a fly child flyTime
        // stays 0, so the wait lasts zero seconds.
        const CGPoint destination = delegate ? delegate->taskAbsoluteDestinationForSlot(slot) : CGPoint{};
        float flyTime = 0.0f;
        if (fly) {
            fly->setDestination(destination);
            fly->onEnterStage();
            flyTime = fly->flyTime();
        }
        // The task is the target, so "inc" or "inc:" reaches it by name. Because the report is
        // counted ahead right away, the next report already sees the lowered preRest.
        runLater(QZWait::waitForAndDo(flyTime, arrival), task);
        countAhead(*task);
        return true;
    }
    return false;
}

bool KolvTaskManager::reportRemoveBallOnCell(unsigned ballType, QZNode* cell) {
    return takeReport(
        cell, [ballType](const KolvTask& t) { return t.type() == "balls" && t.ballType() == ballType; },
        [](KolvTask& t) { t.preInc(); }, QZCall::actionWithSelectorName(KolvTask::staticClass(), "inc"));
}

bool KolvTaskManager::reportScoreOnCell(unsigned points, QZNode* cell) {
    // The points go to "inc:" as decimal text; for example, 150 is passed as "150".
    return takeReport(
        cell, [](const KolvTask& t) { return t.type() == "score"; }, [points](KolvTask& t) { t.preInc(points); },
        QZCall::actionWithSelectorNameAndArg(KolvTask::staticClass(), "inc:", QZStr(QZFormat("%u", points))));
}

bool KolvTaskManager::reportRemovePlateOnCell(QZNode* cell) {
    QZLog("reportRemovePlateOnCell: %@", static_cast<const QZObject*>(cell));
    return takeReport(
        cell, [](const KolvTask& t) { return t.type() == "plates"; }, [](KolvTask& t) { t.preInc(); },
        QZCall::actionWithSelectorName(KolvTask::staticClass(), "inc"));
}

void KolvTaskManager::setVictoryOnSlot(unsigned slot) {
    if (slot >= slotCount()) {
        QZLog("TaskManager setVictoryOnSlot: slot %i out of range", slot);
        return;
    }
    QZRef<KolvTask> task = activeTasks_[slot];
    // Counted on every call, whether or not the slot is freed afterwards.
    ++completions_;
    if (QZRef<KolvTaskManagerDelegate> delegate = delegate_) delegate->taskCompletedAtSlot(task, slot);
    // With removeCompletedTasks off, the completed task stays in its slot and no refill is
    // scheduled.
    if (!removeCompletedTasks_) return;
    // Checked again after the delegate call; only this same task is cleared from the slot.
    if (activeTasks_[slot] == task) {
        if (task) task->setManager(nullptr);
        activeTasks_[slot] = nullptr;
    }
    // The refill reaches this manager by name after kRefillDelay, with the slot as its argument.
    runLater(QZWait::waitForAndDo(kRefillDelay, QZCall::actionWithSelectorNameAndArg(staticClass(), "refillSlot:", QZNum(slot))),
             this);
}

void KolvTaskManager::refillSlot(int64_t slot) {
    // The slot arrives as a 64-bit number, so both ends are checked before it is narrowed.
    if (slot < 0 || slot >= static_cast<int64_t>(slotCount())) {
        QZLog("TaskManager refillSlot: slot %@ out of range", slot);
        return;
    }
    const auto n = static_cast<unsigned>(slot);
    // The delegate's slot is cleared even when nothing refills it, for example when the queue is
    // empty.
    if (QZRef<KolvTaskManagerDelegate> delegate = delegate_) delegate->clearTaskSlot(n);
    // A slot that was filled in the meantime is left as it is.
    if (tasksQueue_.empty() || activeTasks_[n]) return;
    QZRef<KolvTask> head = tasksQueue_.front();
    tasksQueue_.erase(tasksQueue_.begin());
    fillSlotWithTask(n, head);
}

unsigned KolvTaskManager::freeSlotsCount() const {
    unsigned n = 0;
    for (const auto& slot : activeTasks_)
        if (!slot) ++n;
    return n;
}

int KolvTaskManager::firstFreeSlotIndex() const {
    for (unsigned i = 0; i < slotCount(); ++i)
        if (!activeTasks_[i]) return static_cast<int>(i);
    return -1;
}

KolvTask* KolvTaskManager::taskAtSlot(unsigned slot) const {
    return slot < activeTasks_.size() ? activeTasks_[slot].get() : nullptr;
}

bool KolvTaskManager::allComplete() const {
    // Complete means nothing is queued and every active task has taken all its reports (preRest
    // 0), even while their fly effects are still under way.
    if (!tasksQueue_.empty()) return false;
    for (const auto& task : activeTasks_)
        if (task && task->preRest() > 0) return false;
    return true;
}

// Neither pending actions nor the delegate are touched; the slotted tasks only lose their manager.
void KolvTaskManager::removeAll() {
    tasksQueue_.clear();
    emptySlots();
}

// Slot positions are not saved: active tasks are written in slot order with empty slots skipped,
// so tasks in slots 0 and 2 reload into slots 0 and 1.
QZRef<QZDictionary> KolvTaskManager::stateDictionary() const {
    auto active = QZArray::array();
    for (const auto& task : activeTasks_)
        if (task) active->addObject(task->dictionary());
    auto queue = QZArray::array();
    for (const auto& task : tasksQueue_) queue->addObject(task->dictionary());
    auto state = QZDictionary::dictionary();
    state->setObjectForKey(active, "active");
    state->setObjectForKey(queue, "queue");
    return state;
}

void KolvTaskManager::loadFromDictionary(const QZDictionary* state) {
    if (!state) return;
    stopPendingActions();
    tasksQueue_.clear();
    // A missing "queue" leaves the queue empty.
    if (const QZArray* queue = state->arrayForKey("queue")) {
        for (std::size_t i = 0; i < queue->count(); ++i) {
            const auto* dict = queue->objectAtIndexAs<QZDictionary>(i);
            if (!dict) {
                QZLog("TaskManager: saved queued task %i is not a dictionary, skipped", i);
                continue;
            }
            tasksQueue_.push_back(KolvTask::taskWithDictionary(dict));
        }
    }
    // Unlike loadFromObjectives, this empties the slots without calling clearTaskSlot on the
    // delegate.
    emptySlots();
    const QZArray* active = state->arrayForKey("active");
    if (!active) return;
    unsigned slot = 0;
    for (std::size_t i = 0; i < active->count(); ++i) {
        const auto* dict = active->objectAtIndexAs<QZDictionary>(i);
        if (!dict) {
            QZLog("TaskManager: saved active task %i is not a dictionary, skipped", i);
            continue;
        }
        // Reached only when one more valid entry remains, so at most slotCount tasks are placed.
        if (slot >= slotCount()) {
            QZLog("TaskManager: saved active tasks beyond the %i slots are ignored", slotCount());
            break;
        }
        auto task = KolvTask::taskWithDictionary(dict);
        activeTasks_[slot] = task;
        task->setSlotIndex(static_cast<int>(slot));
        task->setManager(this);
        if (QZRef<KolvTaskManagerDelegate> delegate = delegate_) {
            delegate->taskAppearedAtSlot(task, slot);
            // A restored task whose reports were all taken is shown as completed at once;
            // setVictoryOnSlot is not called, so no refill is scheduled and completions_ is
            // unchanged.
            if (task->preRest() == 0) delegate->taskCompletedAtSlot(task, slot);
        }
        ++slot;
    }
}

QZRef<QZArray> KolvTaskManager::taskDigest() const {
    // Tasks that share a type and ball type merge into one new task whose count is their sum; for
    // example, a queued "balls"-3 task of 10 and an active one of 5 give one task of 15. Digest
    // tasks have no slot or manager and nothing collected, and they come out in key order rather
    // than task order.
    std::map<std::string, QZRef<KolvTask>> byKey;
    auto add = [&byKey](const KolvTask& t) {
        const std::string key = QZFormat("%@-%i", t.type(), t.ballType());
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            auto digest = KolvTask::task();
            digest->setType(t.type());
            digest->setBallType(t.ballType());
            digest->setCount(t.count());
            byKey.emplace(key, digest);
        } else {
            // Summed in 64 bits, then clamped to 2^32 - 1.
            const uint64_t sum = static_cast<uint64_t>(it->second->count()) + t.count();
            it->second->setCount(static_cast<unsigned>(std::min<uint64_t>(sum, UINT32_MAX)));
        }
    };
    for (const auto& task : tasksQueue_) add(*task);
    for (const auto& task : activeTasks_)
        if (task) add(*task);
    auto result = QZArray::array();
    for (const auto& [key, task] : byKey) result->addObject(task);
    return result;
}
