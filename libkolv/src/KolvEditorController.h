// The level editor's shared controller: the level being edited, its mode as
// an observable text for the editor scene's controls, and one editable row
// (KolvEditorTask) per objective. The rows are the objectives' one truth
// while the level is edited: the editor board reads and sets its ball
// objectives through them, and `saveTasks` makes them the level's
// objectives when the board saves.
//
// Each row is shown as a node loaded from "data/scenes/editor/task.xml"
// (spin boxes "typeSpinbox" with child "type", "ballSpinbox" with child
// "ball", "countSpinbox" with child "count", and the button "removeButton")
// inside the node "taskList" of the scene shown now.
//
// The editor's scene-graph file binds by name: `gameMode`, "addTask",
// "removeTask:" (the rows' remove buttons).
#pragma once

#include <string>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class KolvLevelData;
class QZDataSource;
class QZNode;
class QZNumberDataSource;
class QZObject;
class QZStringDataSource;

// One objective row: type as a number (1 "balls", 2 "plates", 3 "score"),
// ball type and count, each a data source the row's spin boxes show.
class KolvEditorTask : public QZObject {
    QZ_DECLARE_CLASS(KolvEditorTask)
public:
    static constexpr const char* kNodeFile = "data/scenes/editor/task.xml";
    // A score objective's count steps by this much.
    static constexpr double kScoreStep = 100.0;

    // Type 1, ball type 1, count 1, no node; the row hears its type change.
    KolvEditorTask();
    ~KolvEditorTask() override;

    QZNumberDataSource* type() const { return type_.get(); }
    QZNumberDataSource* ballType() const { return ballType_.get(); }
    QZNumberDataSource* count() const { return count_.get(); }
    QZNode* node() const { return node_.get(); }
    void setNode(QZNode* node) { node_ = node; }

    // "balls", "plates", "score"; empty for any other type number.
    std::string typeName() const;
    // "balls" 1, "plates" 2, "score" 3; another text leaves the type.
    void setTypeFromString(const std::string& name);
    // A score row's count spin box steps by 100 and its count becomes the
    // nearest multiple of 100 (halves away from 0); other types step by 1.
    void typeChanged(QZObject* source);

private:
    QZRef<QZNumberDataSource> type_;
    QZRef<QZNumberDataSource> ballType_;
    QZRef<QZNumberDataSource> count_;
    QZRef<QZNode> node_;
};

class KolvEditorController : public QZObject {
    QZ_DECLARE_CLASS(KolvEditorController)
public:
    KolvEditorController();
    ~KolvEditorController() override;
    // Created on first use, never freed.
    static KolvEditorController* sharedController();

    // Holds the level; the mode shows its mode; one row per objective, in
    // order (not shown until syncTasks). None lets the level go and leaves
    // no rows.
    void setLevelData(KolvLevelData* levelData);
    KolvLevelData* levelData() const { return levelData_.get(); }
    QZStringDataSource* gameMode() const { return gameMode_.get(); }
    // The level takes the mode's text when it is relax, timer or moves; any
    // other text (a mode typed half-way) is logged and the level keeps its
    // mode, while the text stays as typed.
    void gameModeChanged(QZObject* source);

    const std::vector<QZRef<KolvEditorTask>>& tasks() const { return tasks_; }
    // The shown scene's node "taskList", or none.
    QZNode* taskList() const;
    // A new row ("balls", ball type 1, count 1) at the end, then syncTasks.
    void addTask();
    // Removes the row at the index (text or number), then syncTasks; an
    // index outside the rows is logged and ignored.
    void removeTask(QZObject* index);
    void removeTaskAtIndex(long index);
    // The "taskList" emptied and one row node per row added, bound to the
    // row, its remove button calling "KolvEditorController removeTask:<i>".
    // Without a shown "taskList" no node is made.
    void syncTasks();
    // The level's objectives become the rows, in order (a row of an unknown
    // type gives an objective without a type).
    void saveTasks();

    // The first "balls" row of the ball type: its count, 0 without one.
    int ballObjectiveCount(unsigned ballType) const;
    // That row's count; a new row when there is none, then syncTasks.
    void setBallObjectiveCount(int count, unsigned ballType);
    // The same for the first row of the "plates" or the "score" objective,
    // so that the editor's plates and score counters reach the saved level.
    int objectiveCount(const std::string& typeName) const;
    void setObjectiveCount(int count, const std::string& typeName);

    // Set (to the number of changes so far) after every change of the rows:
    // the rows made anew for a level, a row added or removed, a row's type,
    // ball type or count set (by its spin boxes too). Whatever shows counts
    // of the rows observes it to show each change at once.
    QZNumberDataSource* rowsChanged() const { return rowsChanged_.get(); }

private:
    // The first row of the type (1, 2, 3); of the ball type too for "balls".
    KolvEditorTask* row(int64_t type, unsigned ballType) const;
    void setRowCount(int count, int64_t type, unsigned ballType);
    // Adds the row at the end; its type, ball type and count are heard.
    void appendRow(const QZRef<KolvEditorTask>& row);
    void tellRowsChanged();

    QZRef<QZStringDataSource> gameMode_;
    QZRef<QZNumberDataSource> rowsChanged_;
    QZRef<KolvLevelData> levelData_;
    std::vector<QZRef<KolvEditorTask>> tasks_;
};
