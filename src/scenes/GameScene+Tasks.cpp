// GameScene: the task slots, the effects of collected items and the board's
// call-backs (power-up filled, reset); and the two forwarding delegates.
#include "KolvCell.h"
#include "KolvTask.h"
#include "KolvTaskManager.h"
#include "scenes/GameScene.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZFormat.h"
#include "vask/scene/QZBinding.h"
#include "vask/scene/QZEffect.h"

// Keeps the task strip in step with the task manager and passes board events to the scene. Task
// slots are children of "tasksCnt" named by index; taskSlot finds them and drops the "artifact"
// child when the level has none. The task manager calls GameSceneTaskDelegate and the board calls
// GameSceneBoardDelegate, and each forwards to the same-named scene method. Both take a strong
// reference from scene_ per call, so a call does nothing when scene_.get() yields no scene.
QZ_DEFINE_CLASS(GameSceneBoardDelegate, KolvBoardDelegate)
QZ_DEFINE_CLASS(GameSceneTaskDelegate, KolvTaskManagerDelegate)
QZ_OP(GameScene, "taskSlot:", taskSlot)
QZ_OP(GameScene, "clearTaskSlot:", clearTaskSlot)
QZ_OP(GameScene, "powerupReady:", powerupReady)
QZ_OP(GameScene, "reset", reset)

namespace {

constexpr const char* kPowerupFilledEffect = "data/effects/powerup_filled.xml";

// The removal effect that flies from a cell to a task's slot ("" for none).
std::string removeEffectPath(const std::string& type, unsigned ballType) {
    // Ball effects vary by ball type, e.g. ballType 3 gives remove_ball3_t.xml; other task types
    // give an empty path and no effect.
    if (type == "balls") return QZFormat("data/effects/remove_ball%i_t.xml", ballType);
    if (type == "plates") return "data/effects/remove_plate1.xml";
    if (type == "score") return "data/effects/remove_score_t.xml";
    return {};
}

}  // namespace

std::string GameScene::taskImagePath(const std::string& type, unsigned ballType) {
    // Ball images use a two-digit folder, e.g. ballType 3 gives balls/03/01.png; an unknown type
    // returns empty so callers keep their own image.
    if (type == "balls") return QZFormat("data/gfx/balls/%02i/01.png", ballType);
    if (type == "plates") return "data/gfx/board/plate_task.png";
    if (type == "score") return "data/gfx/board/score_task.png";
    return {};
}

// Returns the slot named by index, or null when the container or the slot is missing. Each call
// while the board has no artifact also removes the direct "artifact" child.
QZRef<QZNode> GameScene::taskSlot(unsigned index) {
    QZRef<QZNode> slots = getChildByName("tasksCnt");
    if (!slots) return nullptr;
    if (!board_ || !board_->artifact()) {
        // Only the direct child: a slot's own parts never go.
        for (const QZRef<QZNode>& child : slots->children())
            if (child->name() == "artifact") {
                // The loop stops right after the removal, so it never walks on over the changed
                // children.
                slots->removeChild(child.get());
                break;
            }
    }
    // Slot names are decimal indexes, e.g. index 2 matches the child "2".
    const std::string name = std::to_string(index);
    for (const QZRef<QZNode>& child : slots->children())
        if (child->name() == name) return child;
    return nullptr;
}

void GameScene::taskAppearedAtSlot(KolvTask* task, unsigned index) {
    QZRef<QZNode> slot = taskSlot(index);
    if (!slot || !task) return;
    slot->setVisible(true);
    // The count label is bound to the task's rest data source, so it follows the task without
    // further calls.
    if (QZRef<QZNode> count = slot->getChildByName("taskCount")) count->setDataSource(task->restDataSource());
    // A reused slot starts with its completion mark hidden.
    if (QZRef<QZNode> mark = slot->getChildByName("task_complete")) mark->setVisible(false);
    const std::string image = taskImagePath(task->type(), task->ballType());
    if (!image.empty())
        if (QZRef<QZNode> picture = slot->getChildByName("taskImage")) picture->setImage(image);
}

void GameScene::taskCompletedAtSlot(KolvTask* /*task*/, unsigned index) {
    if (QZRef<QZNode> slot = taskSlot(index))
        if (QZRef<QZNode> mark = slot->getChildByName("task_complete")) mark->setVisible(true);
}

void GameScene::clearTaskSlot(unsigned index) {
    // The slot is hidden rather than removed, so taskAppearedAtSlot can show it again.
    if (QZRef<QZNode> slot = taskSlot(index)) slot->setVisible(false);
}

CGPoint GameScene::taskAbsoluteDestinationForSlot(unsigned index) {
    QZRef<QZNode> slot = taskSlot(index);
    // A missing slot gives the zero point as the destination.
    return slot ? slot->absoluteCenter() : CGPoint{};
}

QZRef<QZNode> GameScene::startRemoveEffectForTaskAtCell(KolvTask* task, QZNode* cell) {
    if (!task || !cell) return nullptr;
    const std::string file = removeEffectPath(task->type(), task->ballType());
    if (file.empty()) return nullptr;
    // The effect starts at the cell's centre and is returned; missing input or an effectless type
    // gives null.
    return startEffectAt(file, cell->absoluteCenter());
}

void GameScene::powerupReady(const std::string& name) {
    // The button is found by name plus "_button", e.g. hammer_button.
    if (QZRef<QZNode> button = getChildByName(name + "_button"))
        startEffectAt(kPowerupFilledEffect, button->absoluteCenter());
}

void GameScene::reset() {
    // Clears the hover node and empties the highlight and turn layers.
    setUnderMouse(nullptr);
    if (QZRef<QZNode> highlights = getChildByName("highlights")) highlights->removeAllChildren();
    if (QZRef<QZNode> turns = getChildByName("turns")) turns->removeAllChildren();
}

// --- the forwarding delegates ---------------------------------------------------------

GameSceneBoardDelegate::GameSceneBoardDelegate(GameScene* scene) : scene_(scene) {}

void GameSceneBoardDelegate::powerupReady(const std::string& name) {
    // The strong reference keeps the scene alive for the forwarded call.
    if (QZRef<GameScene> s = scene_.get()) s->powerupReady(name);
}
void GameSceneBoardDelegate::win() {
    if (QZRef<GameScene> s = scene_.get()) s->win();
}
void GameSceneBoardDelegate::lose() {
    if (QZRef<GameScene> s = scene_.get()) s->lose();
}
void GameSceneBoardDelegate::reset() {
    if (QZRef<GameScene> s = scene_.get()) s->reset();
}

GameSceneTaskDelegate::GameSceneTaskDelegate(GameScene* scene) : scene_(scene) {}

QZRef<QZNode> GameSceneTaskDelegate::startRemoveEffectForTaskAtCell(KolvTask* task, QZNode* cell) {
    QZRef<GameScene> s = scene_.get();
    // With no scene this returns null, like a task type without an effect.
    return s ? s->startRemoveEffectForTaskAtCell(task, cell) : nullptr;
}
CGPoint GameSceneTaskDelegate::taskAbsoluteDestinationForSlot(unsigned slot) {
    QZRef<GameScene> s = scene_.get();
    // With no scene the destination is the zero point.
    return s ? s->taskAbsoluteDestinationForSlot(slot) : CGPoint{};
}
void GameSceneTaskDelegate::taskCompletedAtSlot(KolvTask* task, unsigned slot) {
    if (QZRef<GameScene> s = scene_.get()) s->taskCompletedAtSlot(task, slot);
}
void GameSceneTaskDelegate::taskAppearedAtSlot(KolvTask* task, unsigned slot) {
    if (QZRef<GameScene> s = scene_.get()) s->taskAppearedAtSlot(task, slot);
}
void GameSceneTaskDelegate::clearTaskSlot(unsigned slot) {
    if (QZRef<GameScene> s = scene_.get()) s->clearTaskSlot(slot);
}
