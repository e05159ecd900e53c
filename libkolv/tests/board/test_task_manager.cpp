/*
 * Checks the task manager that turns a level's objectives into a queue of tasks shown in a fixed
 * number of slots, two in these tests. A reported ball, plate or score counts at once toward the
 * lowest slot whose task still needs it (preCollected) and asks the delegate for an effect and a
 * destination; the count lands (collected) when the effect's fly ends, driven by the shared action
 * manager that step advances. With removal on, a completed slot is refilled from the queue 2.4 s
 * later. State saves to a dictionary and loads back, and timed calls from before a reload are
 * dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolvLevelObjective.h"
#include "KolvTask.h"
#include "KolvTaskManager.h"
#include "kolv_config.h"
#include "vask/scene/QZAction.h"
#include "vask/core/QZDataSource.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

namespace {

// Writes down every call, and answers with an effect whose fly takes flyTime
// seconds (no fly at all when flyTime is below 0).
class RecordingDelegate : public KolvTaskManagerDelegate {
public:
    // Records the effect request and, unless flyTime is negative, hangs a fly child on the effect;
    // lastFly keeps it so a test can read the destination the manager gave it.
    QZRef<QZNode> startRemoveEffectForTaskAtCell(KolvTask* task, QZNode*) override {
        calls.push_back("effect " + task->type() + " " + std::to_string(task->slotIndex()));
        auto effect = QZNode::node();
        if (flyTime >= 0.0f) {
            lastFly = QZMake<QZFly>();
            lastFly->setFlyTime(flyTime);
            effect->addChild(lastFly);
        }
        return effect;
    }
    CGPoint taskAbsoluteDestinationForSlot(unsigned slot) override {
        calls.push_back("destination " + std::to_string(slot));
        // Slot n sits at x = 100 + 10n, so slot 0 is (100, 20), the destination a test checks on
        // the fly.
        return CGPoint{100.0f + 10.0f * static_cast<float>(slot), 20.0f};
    }
    void taskCompletedAtSlot(KolvTask* task, unsigned slot) override {
        // Completion may arrive without a task, recorded as none.
        calls.push_back("completed " + (task ? task->type() : std::string("none")) + " " + std::to_string(slot));
    }
    void taskAppearedAtSlot(KolvTask* task, unsigned slot) override {
        calls.push_back("appeared " + task->type() + " " + std::to_string(task->count()) + " " +
                        std::to_string(slot));
    }
    void clearTaskSlot(unsigned slot) override { calls.push_back("clear " + std::to_string(slot)); }

    // Hands over and clears the recorded calls, so each check sees only the calls made since the
    // last take.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    // Default fly of 0.5 s: reported items land 0.5 s after the report.
    float flyTime = 0.5f;
    QZRef<QZFly> lastFly;
};

using Calls = std::vector<std::string>;

// Builds level objectives from (type, ballType, count) triples, kept in the given order.
QZRef<QZArray> objectives(std::initializer_list<std::tuple<const char*, unsigned, unsigned>> list) {
    auto array = QZArray::array();
    for (const auto& [type, ballType, count] : list) {
        auto o = KolvLevelObjective::objective();
        o->setType(type);
        o->setBallType(ballType);
        o->setCount(count);
        array->addObject(o);
    }
    return array;
}

// Shows the queue front first, as type and count per task.
std::vector<std::string> queueOf(const KolvTaskManager& m) {
    std::vector<std::string> out;
    for (const auto& t : m.tasksQueue()) out.push_back(t->type() + " " + std::to_string(t->count()));
    return out;
}

// Advances the shared action manager in ticks of dt; the 1e-4 margin stops rounding from adding a
// tick: step(0.5) runs t = 0, 0.1, ..., 0.4, five ticks, where a float sum just under 0.5 would
// run a sixth.
void step(float seconds, float dt = 0.1f) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) QZActionManager::sharedManager()->update(dt);
}

class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The slot count is read when a manager is made, so the global is set to 2 before the make
        // and saved for TearDown to restore.
        savedSlots = KOLV_ACTIVE_TASKS_COUNT;
        KOLV_ACTIVE_TASKS_COUNT = 2;
        manager = QZMake<KolvTaskManager>();
        delegate = QZMake<RecordingDelegate>();
        manager->setDelegate(delegate);
    }
    void TearDown() override {
        // Stops pending flies and refill delays so they cannot fire into the next test's manager.
        QZActionManager::sharedManager()->stopAllActions();
        KOLV_ACTIVE_TASKS_COUNT = savedSlots;
    }
    // Loads and slots the objectives; forgets the calls so far.
    void start(const QZRef<QZArray>& objs, unsigned plates = 100) {
        // plates defaults to 100, more than any plate objective here, so no plate task is cut.
        manager->loadFromObjectives(objs, plates);
        manager->fillActiveTasks();
        delegate->take();
    }

    unsigned savedSlots = 0;
    QZRef<KolvTaskManager> manager;
    QZRef<RecordingDelegate> delegate;
};

// Plate needs of 10 and 5 are cut from the back to the plates on the board: 8 leaves an excess of
// 7, which drops the last task (5) and takes 2 from the first; 0 drops both; 10 leaves an excess
// of 5, exactly the last task. Loading also clears both slots without filling them.
TEST_F(TaskManagerTest, PlateTasksAreCutToThePlatesOnTheBoard) {
    struct Case {
        unsigned plates;
        std::vector<std::string> queue;
    };
    const Case cases[] = {
        {8, {"plates 8", "balls 20"}},               // the last plates task goes, the first loses 2
        {0, {"balls 20"}},                           // no plates: both go
        {10, {"plates 10", "balls 20"}},             // an excess equal to the last task's count
        {15, {"plates 10", "balls 20", "plates 5"}}, // enough plates: nothing changes
        {40, {"plates 10", "balls 20", "plates 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plates);
        manager->loadFromObjectives(objectives({{"plates", 0, 10}, {"balls", 3, 20}, {"plates", 0, 5}}), c.plates);
        EXPECT_EQ(queueOf(*manager), c.queue);
        EXPECT_EQ(delegate->take(), (Calls{"clear 0", "clear 1"}));
        EXPECT_EQ(manager->freeSlotsCount(), 2u);
    }
}

TEST_F(TaskManagerTest, FillingSlotsAnnouncesEachTaskAndCountsTheQueue) {
    // Four plates match the plate task, so nothing is cut.
    manager->loadFromObjectives(objectives({{"balls", 3, 20}, {"score", 0, 1000}, {"plates", 0, 4}}), 4);
    delegate->take();
    QZLogCapture log;
    // Slots fill from the queue front in slot order, each with an appeared call, and the count
    // data source then reads the one task left in the queue.
    manager->fillActiveTasks();
    EXPECT_TRUE(log.contains("TaskManager fillActiveTasks"));
    EXPECT_EQ(delegate->take(), (Calls{"appeared balls 20 0", "appeared score 1000 1"}));
    EXPECT_EQ(manager->taskCountDataSource()->intValue(), 1);
    EXPECT_EQ(queueOf(*manager), (std::vector<std::string>{"plates 4"}));
    EXPECT_EQ(manager->taskAtSlot(1)->slotIndex(), 1);
    // An occupied slot takes nothing.
    manager->fillSlotWithTask(0, manager->tasksQueue().front());
    EXPECT_TRUE(delegate->take().empty());
}

TEST_F(TaskManagerTest, ABallCountsForTheLowerSlotUntilItNeedsNoMore) {
    start(objectives({{"balls", 3, 2}, {"balls", 3, 5}, {"balls", 4, 1}}));
    KolvTask* first = manager->taskAtSlot(0);
    KolvTask* second = manager->taskAtSlot(1);
    // Slot 0 needs two type-3 balls, so the first two reports go there and the third to slot 1;
    // each report asks for an effect, then for the destination of the chosen slot.
    EXPECT_TRUE(manager->reportRemoveBallOnCell(3, nullptr));
    EXPECT_TRUE(manager->reportRemoveBallOnCell(3, nullptr));
    EXPECT_TRUE(manager->reportRemoveBallOnCell(3, nullptr));
    EXPECT_EQ(first->preCollected(), 2u);
    EXPECT_EQ(second->preCollected(), 1u);
    EXPECT_EQ(delegate->take(), (Calls{"effect balls 0", "destination 0", "effect balls 0", "destination 0",
                                       "effect balls 1", "destination 1"}));
    // A typed bomb of colour 3 is not a ball of type 3; queued tasks take nothing.
    EXPECT_FALSE(manager->reportRemoveBallOnCell(103, nullptr));
    EXPECT_FALSE(manager->reportRemoveBallOnCell(4, nullptr));
    // No score task holds a slot, so points are refused as well.
    EXPECT_FALSE(manager->reportScoreOnCell(10, nullptr));
    EXPECT_TRUE(delegate->take().empty());
}

TEST_F(TaskManagerTest, ItemsArriveWhenTheFlyLands) {
    start(objectives({{"plates", 0, 3}, {"balls", 3, 5}}));
    QZLogCapture log;
    // The plate counts at once as preCollected, while collected waits for the 0.5 s fly to end:
    // still 0 after 0.4 s, 1 after 0.5 s.
    EXPECT_TRUE(manager->reportRemovePlateOnCell(nullptr));
    EXPECT_TRUE(log.contains("reportRemovePlateOnCell: "));
    ASSERT_TRUE(delegate->lastFly);
    EXPECT_FLOAT_EQ(delegate->lastFly->destination().x, 100.0f);
    EXPECT_FLOAT_EQ(delegate->lastFly->destination().y, 20.0f);
    KolvTask* plates = manager->taskAtSlot(0);
    EXPECT_EQ(plates->preCollected(), 1u);
    EXPECT_EQ(plates->collected(), 0u);
    step(0.4f);
    EXPECT_EQ(plates->collected(), 0u);
    step(0.1f);
    EXPECT_EQ(plates->collected(), 1u);
    // The rest is count minus collected: 3 - 1 = 2.
    EXPECT_EQ(plates->restDataSource()->intValue(), 2);

    // Without a fly (or without a delegate) the item arrives after a wait of 0.
    delegate->flyTime = -1.0f;
    EXPECT_TRUE(manager->reportRemoveBallOnCell(3, nullptr));
    manager->setDelegate(nullptr);
    // One ball with no fly and one with no delegate both land on the next tick, bringing slot 1 to
    // 2.
    EXPECT_TRUE(manager->reportRemoveBallOnCell(3, nullptr));
    step(0.1f);
    EXPECT_EQ(manager->taskAtSlot(1)->collected(), 2u);
}

TEST_F(TaskManagerTest, ScoreTasksTakePointsAndCompleteWhenTheyLand) {
    // With removal off the completed score task stays in slot 0, so its collected value can be
    // read after landing.
    manager->setRemoveCompletedTasks(false);
    start(objectives({{"score", 0, 1000}}));
    KolvTask* score = manager->taskAtSlot(0);
    // 950 + 80 = 1030 is kept as preCollected even past the 1000 needed, while preRest stops at 0;
    // once nothing more is needed further points are refused.
    EXPECT_TRUE(manager->reportScoreOnCell(950, nullptr));
    EXPECT_TRUE(manager->reportScoreOnCell(80, nullptr));
    EXPECT_EQ(score->preCollected(), 1030u);
    EXPECT_EQ(score->preRest(), 0u);
    EXPECT_FALSE(manager->reportScoreOnCell(10, nullptr));
    EXPECT_TRUE(manager->allComplete());  // complete while the effects still fly
    delegate->take();
    step(0.5f);
    // After the flies land, collected matches the 1030 and completion is reported once.
    EXPECT_EQ(score->collected(), 1030u);
    EXPECT_EQ(score->rest(), 0u);
    EXPECT_EQ(delegate->take(), (Calls{"completed score 0"}));
    // The delayed count goes by name, with the points as text.
    EXPECT_TRUE(QZRespondsTo(score, "inc:"));
}

TEST_F(TaskManagerTest, WithRemovalOnACompletedSlotIsRefilled2point4SecondsLater) {
    // Each ball task needs one; the score task waits in the queue for the first freed slot.
    start(objectives({{"balls", 1, 1}, {"balls", 2, 1}, {"score", 0, 50}}));
    EXPECT_TRUE(manager->reportRemoveBallOnCell(1, nullptr));
    delegate->take();
    step(0.5f);
    EXPECT_EQ(delegate->take(), (Calls{"completed balls 0"}));
    // Landing completes slot 0 and, with removal on, empties it at once; allComplete stays false
    // while slot 1 and the queue hold tasks.
    EXPECT_EQ(manager->taskAtSlot(0), nullptr);
    EXPECT_FALSE(manager->allComplete());
    // Completion came at 0.5 s: by 2.8 s there is no refill yet, and the tick reaching 2.9 s, 2.4
    // s after completion, clears the slot and shows the queued score task.
    step(2.3f);
    EXPECT_TRUE(delegate->take().empty());
    step(0.1f);
    EXPECT_EQ(delegate->take(), (Calls{"clear 0", "appeared score 50 0"}));
    EXPECT_TRUE(manager->tasksQueue().empty());
}

TEST_F(TaskManagerTest, WithRemovalOffCompletedTasksKeepTheirSlots) {
    manager->setRemoveCompletedTasks(false);
    start(objectives({{"balls", 1, 1}, {"balls", 2, 1}, {"score", 0, 50}}));
    EXPECT_TRUE(manager->reportRemoveBallOnCell(1, nullptr));
    EXPECT_TRUE(manager->reportRemoveBallOnCell(2, nullptr));
    // Both tasks complete after landing but keep their slots, so the score task never leaves the
    // queue and allComplete stays false.
    step(3.0f);
    EXPECT_EQ(delegate->take(), (Calls{"effect balls 0", "destination 0", "effect balls 1", "destination 1",
                                       "completed balls 0", "completed balls 1"}));
    EXPECT_NE(manager->taskAtSlot(0), nullptr);
    EXPECT_EQ(queueOf(*manager), (std::vector<std::string>{"score 50"}));
    EXPECT_FALSE(manager->allComplete());
}

TEST_F(TaskManagerTest, StateRoundTripsWithoutGapsAndAnnouncesCompleteTasks) {
    manager->setRemoveCompletedTasks(false);
    start(objectives({{"balls", 1, 1}, {"balls", 2, 4}, {"plates", 0, 6}}));
    manager->reportRemoveBallOnCell(1, nullptr);
    manager->reportRemoveBallOnCell(2, nullptr);
    // By now the first two reports have landed: slot 0 is complete and slot 1 has collected 1 of
    // 4.
    step(0.5f);
    manager->reportRemoveBallOnCell(2, nullptr);  // still flying when saved: not stored
    // The saved state holds the two active tasks and the queued plates task; the third report,
    // still flying, is not in collected.
    QZRef<QZDictionary> state = manager->stateDictionary();
    EXPECT_EQ(state->arrayForKey("active")->count(), 2u);
    EXPECT_EQ(state->arrayForKey("queue")->count(), 1u);
    auto* second = state->arrayForKey("active")->objectAtIndexAs<QZDictionary>(1);
    EXPECT_EQ(second->textForKey("type"), "balls");
    EXPECT_EQ(second->intForKey("ballType"), 2);
    EXPECT_EQ(second->intForKey("count"), 4);
    EXPECT_EQ(second->intForKey("collected"), 1);

    auto other = QZMake<KolvTaskManager>();
    auto seen = QZMake<RecordingDelegate>();
    other->setDelegate(seen);
    // Loading announces each task as it appears and reports an already complete task straight
    // after its appearance; preCollected starts from the stored collected value.
    other->loadFromDictionary(state);
    EXPECT_EQ(seen->take(), (Calls{"appeared balls 1 0", "completed balls 0", "appeared balls 4 1"}));
    EXPECT_TRUE(QZValueEquals(other->stateDictionary(), state));
    EXPECT_EQ(other->taskAtSlot(1)->preCollected(), 1u);

    // A state whose first slot was empty when saved fills from slot 0.
    auto gap = QZDictionary::dictionary();
    auto active = QZArray::array();
    active->addObject(second);
    gap->setObjectForKey(active, "active");
    // A lone saved active entry goes to slot 0, and a state without a queue leaves the queue
    // empty.
    other->loadFromDictionary(gap);
    EXPECT_EQ(other->taskAtSlot(0)->ballType(), 2u);
    EXPECT_EQ(other->taskAtSlot(1), nullptr);
    EXPECT_TRUE(other->tasksQueue().empty());
    // None changes nothing.
    other->loadFromDictionary(nullptr);
    EXPECT_EQ(other->taskAtSlot(0)->ballType(), 2u);
}

TEST_F(TaskManagerTest, SavedActiveTasksBeyondTheSlotsAreIgnoredWithALogLine) {
    auto state = QZDictionary::dictionary();
    auto active = QZArray::array();
    // Three valid entries sit behind a junk text entry: the text is skipped with a "not a
    // dictionary" line, types 1 and 2 fill the two slots, and type 3, having no slot, is dropped
    // with an "ignored" line.
    for (int i = 1; i <= 3; ++i) {
        auto t = QZDictionary::dictionary();
        t->setString("type", "balls");
        t->setInt("ballType", i);
        t->setInt("count", 5);
        active->addObject(t);
    }
    active->insertObjectAtIndex(QZStr("junk"), 0);
    state->setObjectForKey(active, "active");
    QZLogCapture log;
    manager->loadFromDictionary(state);
    EXPECT_EQ(manager->taskAtSlot(0)->ballType(), 1u);
    EXPECT_EQ(manager->taskAtSlot(1)->ballType(), 2u);
    EXPECT_EQ(manager->stateDictionary()->arrayForKey("active")->count(), 2u);
    EXPECT_TRUE(log.contains("ignored"));
    EXPECT_TRUE(log.contains("not a dictionary"));
}

TEST_F(TaskManagerTest, SavedNumbersOutOfRangeReadAsZero) {
    auto t = QZDictionary::dictionary();
    t->setString("type", "balls");
    // -3 and 5000000000 do not fit the unsigned fields and read as 0 with an "out of range" line,
    // while the text "2" for collected is read as 2 and preCollected starts from it.
    t->setInt("ballType", -3);
    t->setInt("count", 5000000000LL);
    t->setString("collected", "2");
    QZLogCapture log;
    auto task = KolvTask::taskWithDictionary(t);
    EXPECT_EQ(task->ballType(), 0u);
    EXPECT_EQ(task->count(), 0u);
    EXPECT_EQ(task->collected(), 2u);
    EXPECT_EQ(task->preCollected(), 2u);
    EXPECT_TRUE(log.contains("out of range"));
}

TEST_F(TaskManagerTest, DelayedCallsFromBeforeAReloadDoNothingAfterIt) {
    start(objectives({{"balls", 3, 1}, {"balls", 4, 1}, {"plates", 0, 2}}));
    manager->reportRemoveBallOnCell(3, nullptr);  // lands after 0.5 s
    step(0.5f);                                  // completes slot 0; refill pending at 2.4 s
    manager->reportRemoveBallOnCell(4, nullptr);  // pending inc on the old slot-1 task
    delegate->take();

    // The next level: slot 0 and 1 hold new tasks of the same kinds.
    start(objectives({{"balls", 4, 1}, {"balls", 3, 1}, {"score", 0, 10}}));
    // The old timed calls still fire within these 3 s but reach neither the new tasks nor the
    // delegate.
    step(3.0f);
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_EQ(manager->taskAtSlot(0)->collected(), 0u);
    EXPECT_EQ(manager->taskAtSlot(1)->collected(), 0u);
    EXPECT_EQ(queueOf(*manager), (std::vector<std::string>{"score 10"}));

    // The same after a saved state is loaded.
    manager->reportRemoveBallOnCell(4, nullptr);
    // Reloading from the manager's own state also cuts off the count still flying from the report
    // just above.
    manager->loadFromDictionary(manager->stateDictionary());
    delegate->take();
    step(1.0f);
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_EQ(manager->taskAtSlot(0)->collected(), 0u);

    // A task of an earlier loading counted by hand completes no slot.
    auto stale = KolvTask::task();
    stale->setCount(1);
    stale->setSlotIndex(0);
    // inc on a task this manager did not load counts on the task itself but tells the delegate
    // nothing.
    stale->inc();
    EXPECT_EQ(stale->collected(), 1u);
    EXPECT_TRUE(delegate->take().empty());
}

// Points still flying when the tasks are loaded again (from a board or from
// a saved state) never reach the new score task.
TEST_F(TaskManagerTest, DelayedPointsFromBeforeAReloadDoNothingAfterIt) {
    // Both reload paths run on the same manager; the start at the top of each pass loads anew, so
    // the second pass does not inherit the first.
    for (bool fromState : {false, true}) {
        SCOPED_TRACE(fromState ? "saved state" : "objectives");
        start(objectives({{"score", 0, 100}}));
        EXPECT_TRUE(manager->reportScoreOnCell(100, nullptr));  // lands after 0.5 s
        if (fromState) {
            manager->loadFromDictionary(manager->stateDictionary());
        } else {
            // No plates on the board leave a score objective untouched.
            manager->loadFromObjectives(objectives({{"score", 0, 100}}), 0);
            manager->fillActiveTasks();
        }
        delegate->take();
        step(1.0f);
        ASSERT_TRUE(manager->taskAtSlot(0));
        EXPECT_EQ(manager->taskAtSlot(0)->collected(), 0u);
        EXPECT_TRUE(delegate->take().empty());
    }
}

TEST_F(TaskManagerTest, TheSlotCountIsReadOnceWhenTheManagerIsMade) {
    // Set after SetUp made the manager, so that manager keeps 2 slots and the third task stays
    // queued, while a manager made now gets 5.
    KOLV_ACTIVE_TASKS_COUNT = 5;
    start(objectives({{"balls", 1, 1}, {"balls", 2, 1}, {"balls", 3, 1}}));
    EXPECT_EQ(manager->slotCount(), 2u);
    EXPECT_EQ(manager->tasksQueue().size(), 1u);
    EXPECT_EQ(QZMake<KolvTaskManager>()->slotCount(), 5u);
    // Out-of-range slots are refused with a log line.
    QZLogCapture log;
    // Slots 4 and 7 lie past the two slots: both calls are refused with a log line and no delegate
    // call.
    manager->refillSlot(4);
    manager->setVictoryOnSlot(7);
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_TRUE(log.contains("out of range"));
}

TEST_F(TaskManagerTest, DigestSumsCountsPerTypeAndBallType) {
    manager->setRemoveCompletedTasks(false);
    // The digest merges tasks of the same type and ball type, 5 + 10 = 15 type-3 balls, and
    // carries no collected progress.
    start(objectives({{"balls", 3, 5}, {"score", 0, 1000}, {"balls", 3, 10}}));
    QZRef<QZArray> digest = manager->taskDigest();
    ASSERT_EQ(digest->count(), 2u);
    unsigned found = 0;
    for (const auto& item : digest->items()) {
        auto* t = dynamic_cast<KolvTask*>(item.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->collected(), 0u);
        if (t->type() == "balls") {
            EXPECT_EQ(t->ballType(), 3u);
            EXPECT_EQ(t->count(), 15u);
            ++found;
        } else if (t->type() == "score") {
            EXPECT_EQ(t->count(), 1000u);
            ++found;
        }
    }
    EXPECT_EQ(found, 2u);
}

TEST_F(TaskManagerTest, RemoveAllEmptiesEverythingSilently) {
    start(objectives({{"balls", 3, 5}, {"score", 0, 1000}, {"balls", 4, 10}}));
    // removeAll tells the delegate nothing, unlike loading, which clears each slot; with no tasks
    // left, allComplete holds.
    manager->removeAll();
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_TRUE(manager->tasksQueue().empty());
    EXPECT_EQ(manager->freeSlotsCount(), 2u);
    EXPECT_EQ(manager->firstFreeSlotIndex(), 0);
    EXPECT_TRUE(manager->allComplete());
}

TEST(TaskManagerShared, TheSharedManagerIsReachedByName) {
    // One shared manager per process, also reached by class name; the test turns removal back on
    // at the end because the shared manager outlives it.
    KolvTaskManager* shared = KolvTaskManager::sharedManager();
    EXPECT_EQ(KolvTaskManager::sharedManager(), shared);
    QZSendToClass("KolvTaskManager", "setRemoveCompletedTasks:", QZBool(false));
    EXPECT_FALSE(shared->removeCompletedTasks());
    shared->setRemoveCompletedTasks(true);
}

}  // namespace
