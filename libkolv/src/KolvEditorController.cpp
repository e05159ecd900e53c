/*
 * Links the level being edited to the editor scene's controls through observable data sources.
 * `setLevelData` turns each objective into a `KolvEditorTask` row, and `syncTasks` rebuilds the
 * "taskList" nodes, binding each row's spin boxes to that row's sources. Edits to the rows bump
 * the `rowsChanged_` counter through subscriptions made in `appendRow`, and `saveTasks` writes the
 * rows back as the level's objectives. The board-facing count helpers find the first matching row,
 * or create one, and then rebuild the list.
 */
#include "KolvEditorController.h"

#include <cmath>
#include <tuple>
#include <utility>

#include "KolvEditorBoard.h"
#include "KolvLevelData.h"
#include "KolvLevelObjective.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZWidgets.h"

QZ_DEFINE_CLASS(KolvEditorTask, QZObject)
QZ_OP(KolvEditorTask, "typeChanged:", typeChanged)

QZ_DEFINE_CLASS(KolvEditorController, QZObject)
QZ_SHARED_INSTANCE(KolvEditorController, sharedController)
QZ_OP(KolvEditorController, "gameMode", gameMode)
QZ_OP(KolvEditorController, "gameModeChanged:", gameModeChanged)
QZ_OP(KolvEditorController, "addTask", addTask)
QZ_OP(KolvEditorController, "removeTask:", removeTask)
QZ_OP(KolvEditorController, "syncTasks", syncTasks)
QZ_OP(KolvEditorController, "saveTasks", saveTasks)

namespace {

// Objective types by their row number (1, 2, 3).
constexpr const char* kTypeNames[] = {"balls", "plates", "score"};
constexpr int64_t kBallsType = 1;
constexpr int64_t kScoreType = 3;

// The row number of an objective type's name; 0 for another name.
int64_t typeNumber(const std::string& name) {
    // Linear search over the three names, returning 1-based numbers so that 0 can mean an unknown
    // name.
    for (int64_t i = 0; i < 3; ++i)
        if (name == kTypeNames[i]) return i + 1;
    return 0;
}

}  // namespace

// --- KolvEditorTask ---------------------------------------------------------------------------

KolvEditorTask::KolvEditorTask()
    : type_(QZMake<QZNumberDataSource>()),
      ballType_(QZMake<QZNumberDataSource>()),
      count_(QZMake<QZNumberDataSource>()) {
    type_->setInteger(kBallsType);
    ballType_->setInteger(1);
    count_->setInteger(1);
    // Subscribing here means a type change made through the type spin box also re-steps and rounds
    // the count.
    type_->subscribeObserverWithSelector(this, "typeChanged:");
}

KolvEditorTask::~KolvEditorTask() = default;

std::string KolvEditorTask::typeName() const {
    const int64_t t = type_->integerValue();
    // Numbers outside 1..3, such as 0 or 4, give an empty name, which `saveTasks` stores as the
    // objective's type.
    return t >= 1 && t <= 3 ? kTypeNames[t - 1] : std::string();
}

void KolvEditorTask::setTypeFromString(const std::string& name) {
    // An unknown name yields 0, which is false, so the row keeps its default type of 1.
    if (const int64_t t = typeNumber(name)) type_->setInteger(t);
}

void KolvEditorTask::typeChanged(QZObject* source) {
    (void)source;
    const bool score = type_->integerValue() == kScoreType;
    if (score) {
        // std::round takes halves away from zero.
        const double rounded = std::round(count_->doubleValue() / kScoreStep) * kScoreStep;
        count_->setInteger(static_cast<int64_t>(rounded));
    }
    // A row has no node until `syncTasks` gives it one, so before that only the count is rounded.
    QZRef<QZNode> spinbox = node_ ? node_->getChildByName("countSpinbox") : nullptr;
    if (auto* box = dynamic_cast<QZSpinbox*>(spinbox.get())) box->setStep(score ? static_cast<float>(kScoreStep) : 1.0f);
}

// --- KolvEditorController ------------------------------------------------------------------------

KolvEditorController::KolvEditorController()
    : gameMode_(QZMake<QZStringDataSource>()), rowsChanged_(QZMake<QZNumberDataSource>()) {
    gameMode_->subscribeObserverWithSelector(this, "gameModeChanged:");
}

KolvEditorController::~KolvEditorController() = default;

KolvEditorController* KolvEditorController::sharedController() {
    // The function-local static is initialised once, on the first call.
    static KolvEditorController* shared = [] {
        auto* c = new KolvEditorController();
        c->retain();  // never freed
        return c;
    }();
    return shared;
}

void KolvEditorController::setLevelData(KolvLevelData* levelData) {
    levelData_ = levelData;
    // Old rows are dropped before the new level's rows are built, so a null level leaves an empty
    // list.
    tasks_.clear();
    if (!levelData) {
        tellRowsChanged();
        return;
    }
    // `levelData_` is already assigned, so the mode observer applies the text to this level rather
    // than to the previous one.
    gameMode_->setString(levelData->mode());
    QZRef<QZArray> objectives = levelData->objectives();
    for (std::size_t i = 0; objectives && i < objectives->count(); ++i) {
        auto* objective = objectives->objectAtIndexAs<KolvLevelObjective>(i);
        // Array entries that are not objectives are skipped without making a row.
        if (!objective) continue;
        auto row = QZMake<KolvEditorTask>();
        row->setTypeFromString(objective->type());
        row->ballType()->setUnsignedInt(objective->ballType());
        row->count()->setUnsignedInt(objective->count());
        // Each row is filled in before `appendRow` subscribes to it, so loading fires one
        // `tellRowsChanged` at the end instead of one per value.
        appendRow(row);
    }
    tellRowsChanged();
}

void KolvEditorController::gameModeChanged(QZObject* source) {
    (void)source;
    // With no level loaded, mode text is accepted by the source but goes nowhere.
    if (!levelData_) return;
    const std::string& mode = gameMode_->string();
    if (KolvLevelModeIsValid(mode)) {
        levelData_->setMode(mode);
        return;
    }
    // The text stays as typed (a field bound to the mode is edited one
    // character at a time); only a whole mode reaches the level.
    QZLog("editor: level mode \"%@\" is not relax, timer or moves; the level keeps \"%@\"", mode, levelData_->mode());
}

QZNode* KolvEditorController::taskList() const {
    return QZRequiredNodeNamed(QZSceneManager::currentScene(), "taskList");
}

void KolvEditorController::addTask() {
    appendRow(QZMake<KolvEditorTask>());
    tellRowsChanged();
    syncTasks();
}

void KolvEditorController::removeTask(QZObject* index) {
    long i = -1;
    // The click string passes the index as text, so both numbers and strings are accepted; any
    // other object leaves −1, which is logged and ignored.
    if (auto* n = dynamic_cast<QZNumber*>(index)) i = static_cast<long>(n->int64Value());
    if (auto* s = dynamic_cast<QZString*>(index)) i = static_cast<long>(s->int64Value());
    removeTaskAtIndex(i);
}

void KolvEditorController::removeTaskAtIndex(long index) {
    // With 3 rows, indices 0..2 are valid, while 3 or −1 are logged.
    if (index < 0 || static_cast<std::size_t>(index) >= tasks_.size()) {
        QZLog("editor: there is no objective row %@ of %@", index, tasks_.size());
        return;
    }
    // Later rows shift down by one, and `syncTasks` then rebuilds the nodes so each remove button
    // carries its new index.
    tasks_.erase(tasks_.begin() + index);
    tellRowsChanged();
    syncTasks();
}

void KolvEditorController::syncTasks() {
    QZRef<QZNode> list(taskList());
    if (list) list->removeAllChildren();
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        KolvEditorTask* row = tasks_[i].get();
        // Each row's old node is cleared first, so when no list is shown no row keeps a node that
        // is no longer in the scene.
        row->setNode(nullptr);
        if (!list) continue;
        auto node = QZMake<QZNode>();
        node->loadFromFile(KolvEditorTask::kNodeFile);
        const std::pair<const char*, QZNumberDataSource*> bindings[] = {
            {"typeSpinbox", row->type()}, {"ballSpinbox", row->ballType()}, {"countSpinbox", row->count()}};
        for (const auto& [name, source] : bindings)
            if (QZRef<QZNode> box = node->getChildByName(name)) box->setDataSource(source);
        // Both the spin box and its named child are bound to the same source, so either one shows
        // the row's value.
        for (const auto& [box, child, source] :
             {std::tuple{"typeSpinbox", "type", row->type()}, std::tuple{"ballSpinbox", "ball", row->ballType()},
              std::tuple{"countSpinbox", "count", row->count()}})
            if (QZRef<QZNode> b = node->getChildByName(box))
                if (QZRef<QZNode> c = b->getChildByName(child)) c->setDataSource(source);
        row->setNode(node.get());
        // Called now that the node exists, so score rows get the step of 100 and a rounded count.
        row->typeChanged(nullptr);
        if (QZRef<QZNode> remove = node->getChildByName("removeButton"))
            remove->setOnClick(QZCheckedClickString(QZFormat("KolvEditorController removeTask:%i", i), nullptr));
        list->addChild(node.get());
    }
}

void KolvEditorController::saveTasks() {
    if (!levelData_) return;
    QZRef<QZArray> objectives = levelData_->objectives();
    // The objectives are replaced wholesale, in row order, and nothing in the old array is kept.
    objectives->removeAllObjects();
    for (const QZRef<KolvEditorTask>& row : tasks_) {
        QZRef<KolvLevelObjective> objective = KolvLevelObjective::objective();
        objective->setType(row->typeName());
        objective->setBallType(row->ballType()->unsignedIntValue());
        objective->setCount(row->count()->unsignedIntValue());
        objectives->addObject(objective.get());
    }
}

void KolvEditorController::appendRow(const QZRef<KolvEditorTask>& row) {
    for (QZNumberDataSource* source : {row->type(), row->ballType(), row->count()})
        source->subscribe([this](QZDataSource*) { tellRowsChanged(); }, this);
    tasks_.push_back(row);
}

// The value is only a counter; observers react to the change itself, not to the number.
void KolvEditorController::tellRowsChanged() { rowsChanged_->setInteger(rowsChanged_->integerValue() + 1); }

KolvEditorTask* KolvEditorController::row(int64_t type, unsigned ballType) const {
    for (const QZRef<KolvEditorTask>& row : tasks_)
        if (row->type()->integerValue() == type &&
            (type != kBallsType || row->ballType()->unsignedIntValue() == ballType))
            return row.get();
    return nullptr;
}

void KolvEditorController::setRowCount(int count, int64_t type, unsigned ballType) {
    KolvEditorTask* found = row(type, ballType);
    if (!found) {
        // Type and ball type are set before `appendRow`, so they do not notify; `appendRow` itself
        // does not call `tellRowsChanged`.
        auto made = QZMake<KolvEditorTask>();
        made->type()->setInteger(type);
        made->ballType()->setUnsignedInt(ballType);
        appendRow(made);
        found = made.get();
    }
    // The count is set after subscription, so it goes through the row's subscribed source.
    found->count()->setInt(count);
    syncTasks();
}

int KolvEditorController::ballObjectiveCount(unsigned ballType) const {
    KolvEditorTask* found = row(kBallsType, ballType);
    return found ? found->count()->intValue() : 0;
}

void KolvEditorController::setBallObjectiveCount(int count, unsigned ballType) {
    setRowCount(count, kBallsType, ballType);
}

int KolvEditorController::objectiveCount(const std::string& typeName) const {
    const int64_t type = typeNumber(typeName);
    // The "balls" type and unknown names return 0 without a look-up, since those rows need a ball
    // type.
    KolvEditorTask* found = type == kBallsType || type == 0 ? nullptr : row(type, 0);
    return found ? found->count()->intValue() : 0;
}

void KolvEditorController::setObjectiveCount(int count, const std::string& typeName) {
    const int64_t type = typeNumber(typeName);
    // "balls" rows must be set through `setBallObjectiveCount` with a ball type.
    if (type == kBallsType || type == 0) {
        QZLog("editor: \"%@\" is not the plates or the score objective", typeName);
        return;
    }
    setRowCount(count, type, 0);
}
