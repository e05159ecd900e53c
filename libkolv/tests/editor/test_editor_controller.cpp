// The editor controller: one row per objective, the rows' nodes in
// "taskList" (from the shipped row file), the mode, and the rows saved as
// the level's objectives.
#include <tuple>

#include "editor_support.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZWidgets.h"

namespace {

// Each test starts from the editor fixture level handed to the shared controller, so the
// controller's rows are built from that level's three objectives before the test body runs.
class EditorControllerTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The fixture keeps its own reference to the level in `level`, while the controller is
        // handed only the raw pointer from get().
        level = QZMake<KolvLevelData>(editorFixture("level.xml"));
        controller()->setLevelData(level.get());
    }
    // The controller is one shared instance across tests, so its rows and mode are only reset
    // through the setLevelData call in SetUp.
    static KolvEditorController* controller() { return KolvEditorController::sharedController(); }
    // This returns a reference to the controller's vector rather than a copy, so it shows rows
    // added or removed after the call.
    const std::vector<QZRef<KolvEditorTask>>& rows() const { return controller()->tasks(); }
    // The node is looked up by name on every call, so the result follows rows that syncTasks,
    // addTask or a remove has just created or dropped.
    QZNode* taskList() const { return scene->getChildByName("taskList").get(); }
    // Each row as (type, ball type, count).
    std::vector<std::tuple<int, int, int>> rowValues() const {
        // Flattening each row into a (type, ball type, count) tuple lets a whole row list be
        // checked with one EXPECT_EQ; for example, the fixture's score row reads (3, 0, 5000).
        std::vector<std::tuple<int, int, int>> v;
        for (const auto& row : rows())
            v.emplace_back(row->type()->intValue(), row->ballType()->intValue(), row->count()->intValue());
        return v;
    }
    std::vector<std::string> removeClicks() const {
        std::vector<std::string> v;
        // The click actions are collected in the task list's child order, and a row node without a
        // "removeButton" child is skipped, so the result can be shorter than rows().
        for (const auto& node : taskList()->children())
            if (auto button = node->getChildByName("removeButton")) v.push_back(button->onClick());
        return v;
    }
    QZRef<KolvLevelData> level;
};

using Rows = std::vector<std::tuple<int, int, int>>;

TEST_F(EditorControllerTest, RowsFollowTheObjectivesAndShowInTheTaskList) {
    EXPECT_EQ(controller()->gameMode()->string(), "moves");
    // The rows exist as soon as the level is set, in objective order, before any node is made.
    EXPECT_EQ(rowValues(), (Rows{{1, 1, 20}, {3, 0, 5000}, {1, 2, 0}}));
    EXPECT_TRUE(taskList()->children().empty()) << "not shown before syncTasks";
    // syncTasks is the step that builds one node per row in the task list.
    controller()->syncTasks();
    ASSERT_EQ(taskList()->children().size(), 3u);
    // Each remove button's action carries its row's index as text.
    EXPECT_EQ(removeClicks(), (std::vector<std::string>{"KolvEditorController removeTask:0",
                                                        "KolvEditorController removeTask:1",
                                                        "KolvEditorController removeTask:2"}));
    // Row 1 is the score row (type 3), whose count spin box steps in hundreds.
    QZNode* score = rows()[1]->node();
    ASSERT_TRUE(score);
    auto* count = dynamic_cast<QZSpinbox*>(score->getChildByName("countSpinbox").get());
    ASSERT_TRUE(count) << "the shipped row file holds the count spin box";
    EXPECT_EQ(count->step(), 100.0f);
    EXPECT_EQ(count->value(), 5000.0);
    auto* type = dynamic_cast<QZSpinbox*>(score->getChildByName("typeSpinbox").get());
    ASSERT_TRUE(type);
    EXPECT_EQ(type->value(), 3.0);
    ASSERT_TRUE(type->getChildByName("type"));
    // The spin box's "type" child shares the row's own data source, so editing the box edits the
    // row directly.
    EXPECT_EQ(type->getChildByName("type")->dataSource(), rows()[1]->type());
    ASSERT_TRUE(score->getChildByName("ballSpinbox"));
    EXPECT_EQ(score->getChildByName("ballSpinbox")->getChildByName("ball")->dataSource(), rows()[1]->ballType());
    ASSERT_TRUE(count->getChildByName("count")) << "the count is shown";
    EXPECT_EQ(count->getChildByName("count")->dataSource(), rows()[1]->count());
    // Row 0 has type 1, and its count steps by one, unlike the score row's 100.
    EXPECT_EQ(dynamic_cast<QZSpinbox*>(rows()[0]->node()->getChildByName("countSpinbox").get())->step(), 1.0f);
}

TEST_F(EditorControllerTest, AScoreRowCountsInHundredsRoundedHalfAwayFromZero) {
    controller()->syncTasks();
    KolvEditorTask* row = rows()[0].get();
    // (count before, count once the row becomes a score row)
    const std::pair<int, int> cases[] = {{1, 0}, {150, 200}, {149, 100}, {-50, -100}, {5000, 5000}};
    for (const auto& [before, after] : cases) {
        // The type goes back to 1 on every pass, so each setInt(3) is a change from a non-score
        // type.
        row->type()->setInt(1);
        row->count()->setInt(before);
        row->type()->setInt(3);
        EXPECT_EQ(row->count()->intValue(), after) << before;
        // Becoming a score row also switches the count spin box to steps of 100.
        EXPECT_EQ(dynamic_cast<QZSpinbox*>(row->node()->getChildByName("countSpinbox").get())->step(), 100.0f);
    }
    row->type()->setInt(2);
    EXPECT_EQ(dynamic_cast<QZSpinbox*>(row->node()->getChildByName("countSpinbox").get())->step(), 1.0f);
    EXPECT_EQ(row->typeName(), "plates");
    // A name that is not recognised leaves the type as it was.
    row->setTypeFromString("nonsense");
    EXPECT_EQ(row->typeName(), "plates");
    row->type()->setInt(7);
    // A type number with no name gives an empty name.
    EXPECT_EQ(row->typeName(), "");
}

TEST_F(EditorControllerTest, AddingAndRemovingRowsRenumbersTheirButtonsAndSavesTheRows) {
    // A new row is appended as (1, 1, 1).
    controller()->addTask();
    EXPECT_EQ(rowValues(), (Rows{{1, 1, 20}, {3, 0, 5000}, {1, 2, 0}, {1, 1, 1}}));
    // This sends the same message a remove button's click carries, with the index as a string.
    QZSend(controller(), "removeTask:", QZStr("0").get());
    EXPECT_EQ(rowValues(), (Rows{{3, 0, 5000}, {1, 2, 0}, {1, 1, 1}}));
    // After a removal the remaining buttons are renumbered from 0, so they no longer hold their
    // old indices 1 to 3.
    EXPECT_EQ(removeClicks(), (std::vector<std::string>{"KolvEditorController removeTask:0",
                                                        "KolvEditorController removeTask:1",
                                                        "KolvEditorController removeTask:2"}));
    {
        QZLogCapture log;
        // Index 3 equals the row count, so it is just past the end; both it and -1 are logged and
        // ignored.
        controller()->removeTaskAtIndex(3);
        controller()->removeTaskAtIndex(-1);
        EXPECT_TRUE(log.contains("no objective row"));
        EXPECT_EQ(rows().size(), 3u);
    }
    // saveTasks replaces the level's objectives with the rows; type 3 is saved under the name
    // "score".
    controller()->saveTasks();
    ASSERT_EQ(level->objectives()->count(), 3u);
    auto* first = level->objectives()->objectAtIndexAs<KolvLevelObjective>(0);
    EXPECT_EQ(first->type(), "score");
    EXPECT_EQ(first->count(), 5000u);
    // Clicking the remove buttons empties the list; the level then has no objectives.
    while (!taskList()->children().empty()) taskList()->children().front()->getChildByName("removeButton")->click();
    EXPECT_TRUE(rows().empty());
    // Saving an empty row list leaves the level with no objectives.
    controller()->saveTasks();
    EXPECT_EQ(level->objectives()->count(), 0u);
}

TEST_F(EditorControllerTest, ModeTakesOnlyRelaxTimerOrMoves) {
    controller()->gameMode()->setString("timer");
    EXPECT_EQ(level->mode(), "timer");
    QZLogCapture log;
    // A value outside relax, timer and moves is logged, and the level keeps its earlier mode.
    controller()->gameMode()->setString("sudden death");
    EXPECT_TRUE(log.contains("not relax, timer or moves"));
    EXPECT_EQ(level->mode(), "timer");
    // Typed one character at a time, the text stays as typed until whole.
    for (const char* typed : {"m", "mo", "mov", "move", "moves"}) {
        controller()->gameMode()->setString(typed);
        EXPECT_EQ(controller()->gameMode()->string(), typed);
    }
    EXPECT_EQ(level->mode(), "moves");
}

TEST_F(EditorControllerTest, WithoutATaskListTheRowsStayWithoutNodes) {
    // With no scene there is no task list to put nodes in.
    getDirector()->setScene(nullptr);
    controller()->addTask();
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_FALSE(rows()[3]->node());
}

TEST_F(EditorControllerTest, ModeAndRowsEditedInTheEditorAreWhatTheLevelFileGets) {
    // The level is opened through the editor, so the mode and rows edited below belong to that
    // opened level and reach the file through the board's saveTo.
    open(editorFixture("level.xml"));
    controller()->gameMode()->setString("relax");
    controller()->removeTaskAtIndex(0);
    const std::string path = tempLevel("mode.xml");
    ASSERT_TRUE(board->saveTo(path));
    auto saved = QZMake<KolvLevelData>(path);
    EXPECT_EQ(saved->mode(), "relax");
    ASSERT_EQ(saved->objectives()->count(), 1u);
    // After row 0 is removed, the file's only objective is the score row.
    EXPECT_EQ(saved->objectives()->objectAtIndexAs<KolvLevelObjective>(0)->type(), "score");
}

}  // namespace
