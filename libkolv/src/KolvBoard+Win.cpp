// KolvBoard: the win test, winning and losing, the hidden picture's opening
// and the developer commands that end a level.
#include "KolvArtifact.h"
#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvTaskManager.h"
#include "vask/core/QZDataSource.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZUserManager.h"
#include "vask/scene/QZWidgets.h"

// Registers the board's end-of-level operations by name and decides when a level ends. checkWin
// needs a board that is neither paused nor over and one of two goals: with a hidden picture, the
// picture opened and its fly-in finished; without one, every artifact part collected. It then asks
// the task manager whether all tasks are complete before calling win. win and lose both go through
// endLevelCommon, and win also writes the player's totals. Opening the hidden picture counts as
// one motion, from openHiddenObject's incMoving to the decMoving in
// hiddenObjectOpenAnimationFinished, which then runs the win test again.
QZ_OP(KolvBoard, "checkWin", checkWin)
QZ_OP(KolvBoard, "win", win)
QZ_OP(KolvBoard, "lose", lose)
QZ_OP(KolvBoard, "instantWin", instantWin)
QZ_OP(KolvBoard, "instantLose", instantLose)
QZ_OP(KolvBoard, "removeHiddenObject", removeHiddenObject)
QZ_OP(KolvBoard, "removeAllDiamonds", removeAllDiamonds)
QZ_OP(KolvBoard, "hiddenObjectOpenAnimationFinished", hiddenObjectOpenAnimationFinished)

bool KolvArtifactIDIsSafe(const std::string& id) {
    // An empty ID is refused here, because the loop below would accept it.
    if (id.empty()) return false;
    for (char c : id) {
        // Only ASCII letters, digits, '_' and '-' pass, so the ID holds no '/' or '.' and stays
        // one plain name inside the folder of each path it is formatted into. For example, "cup_2"
        // passes and "../cup" fails at '.'.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// --- the win test ---------------------------------------------------------------------------------

void KolvBoard::checkWin() {
    // The same gameOver flag also stops win and lose, so a test after the end changes nothing.
    if (level_.pause || level_.gameOver) return;
    // With a hidden picture the artifact parts are not consulted. Without one, artifactCollected
    // also answers YES for a level with no artifact.
    if (hasHiddenObject_) {
        if (!level_.hiddenObjectOpenedFlag || !level_.hiddenObjectOpenAnimationFinished) return;
    } else if (!artifactCollected()) {
        return;
    }
    // The tasks are the last gate: both goals met and the shared task manager reporting all
    // complete.
    if (KolvTaskManager::sharedManager()->allComplete()) win();
}

// This is shared by win and lose. It disables the board and stops the low-time jingle. It clears
// the scene's turn hints and plate highlights and the scene's node under the mouse, then pauses
// the board so that checkWin returns at once from here on.
void KolvBoard::endLevelCommon() {
    setEnabled(false);
    stopLowTimerJingle();
    if (QZNode* turns = sceneNodeNamed("turns")) turns->removeAllChildren();
    if (QZNode* highlights = sceneNodeNamed("highlights")) highlights->removeAllChildren();
    if (QZScene* s = scene()) s->setUnderMouse(nullptr);
    level_.pause = true;
    // The shown and reported score takes in every line removed so far: a
    // level that ends at the end of a move ends before the frame that would
    // have shown that move's points.
    KolvGameBoardController::sharedController()->gameScore()->setInt(static_cast<int>(level_.score));
}

void KolvBoard::win() {
    // A level ends once: a second win (a late check, a move that ends as the
    // last part lands) finds it over.
    if (level_.gameOver) return;
    // The reference holds the board until the method returns, even if the delegate's win drops
    // every other reference to it.
    QZRef<KolvBoard> keep(this);
    QZLog("WIN!");
    // The flag is set before endLevelCommon, so a test reached from inside it already finds the
    // level over.
    level_.gameOver = true;
    endLevelCommon();
    if (QZRef<QZUser> user = QZUserManager::selectedUser()) {
        // reset seeded these counters from the player's resources, so adding the difference makes
        // each resource equal to the level's total. For example, with 10 bombsExploded stored and
        // 3 more this level, the counter holds 13 and 13 − 10 = 3 is added.
        const std::pair<const char*, int64_t> totals[] = {{"bombsExploded", level_.bombsExploded},
                                                          {"rocketsLaunched", level_.rocketsLaunched},
                                                          {"match4Count", level_.match4Count},
                                                          {"match5Count", level_.match5Count},
                                                          {"match6Count", level_.match6Count}};
        for (const auto& [name, total] : totals) user->addAmountOfResource(total - user->amountOfResource(name), name);
    }
    // The totals above are committed with the player's record before the delegate is told.
    QZUserManager::sharedManager()->commit();
    if (QZRef<KolvBoardDelegate> delegate = boardDelegate_) delegate->win();
}

void KolvBoard::lose() {
    // A loss records none of the player's totals.
    if (level_.gameOver) return;
    QZRef<KolvBoard> keep(this);
    endLevelCommon();
    level_.gameOver = true;
    if (QZRef<KolvBoardDelegate> delegate = boardDelegate_) delegate->lose();
}

// --- the hidden picture -----------------------------------------------------------------------------

void KolvBoard::openHiddenObjectIfCleared() {
    // The opened flag makes this run at most once per level. hiddenObjectOpened() is the base
    // class's check of the cells.
    if (!hasHiddenObject_ || level_.hiddenObjectOpenedFlag || !hiddenObjectOpened()) return;
    level_.hiddenObjectOpenedFlag = true;
    openHiddenObject();
}

void KolvBoard::openHiddenObject() {
    // p starts at the board's width and height and is lowered to the smallest x and y among the
    // opened cells, giving the picture's corner. For cells at (200, 100) and (250, 150), p is
    // (200, 100) and the effect starts half an artifact's size beyond it.
    CGPoint p{size().width, size().height};
    for (const QZRef<KolvCell>& cell : playingCells(KolvGridOrder::RowsFromTop)) {
        // Only cells with a non-zero hidden value belong to the picture.
        if (cell->hidden() == 0) continue;
        cell->setHidden(0);
        removeBallAt(cell.get());
        const CGPoint at = cell->absolutePosition();
        p.x = std::min(p.x, at.x);
        p.y = std::min(p.y, at.y);
    }
    // Without an effect or a fly, the wait lasts 0 seconds and the finishing call still comes.
    float flyTime = 0.0f;
    QZScene* s = scene();
    if (s && artifact_ && KolvArtifactIDIsSafe(artifact_->ID())) {
        QZRef<QZEffect> effect = s->startEffectAt(
            QZFormat("data/effects/hidden_artifacts/%@.xml", artifact_->ID()),
            CGPoint{p.x + KOLV_HIDDEN_ARTIFACT_WIDTH / 2, p.y + KOLV_HIDDEN_ARTIFACT_HEIGHT / 2});
        if (QZRef<QZFly> fly = effect ? effect->getChildByClass<QZFly>() : QZRef<QZFly>()) {
            // The fly ends at the scene's artifact counter when that node exists.
            if (QZRef<QZNode> counter = s->getChildByName("artifactCnt")) fly->setDestination(counter->absoluteCenter());
            fly->onEnterStage();
            flyTime = fly->flyTime();
        }
    } else if (artifact_) {
        QZLog("Board: artifact ID \"%@\" is not a file name; no opening effect", artifact_->ID());
    }
    // The finishing call is made by the name registered with QZ_OP above.
    runAction(QZSequence::actions({QZWait::actionWithDuration(flyTime).get(),
                                   QZCall::actionWithSelectorName(staticClass(), "hiddenObjectOpenAnimationFinished").get()})
                  .get());
    // Until hiddenObjectAnimationFinished calls decMoving, the board counts as moving, so
    // onMoveEnd waits for the picture.
    incMoving();
}

void KolvBoard::hiddenObjectOpenAnimationFinished() {
    // A second call does nothing, so decMoving runs only once per opening.
    if (level_.hiddenObjectOpenAnimationFinished) return;
    QZRef<KolvBoard> keep(this);
    if (QZNode* counter = sceneNodeNamed("artifactCnt")) {
        // The counter's pictures are replaced by the whole artifact, sized to the counter node.
        counter->removeAllChildren();
        if (artifact_ && KolvArtifactIDIsSafe(artifact_->ID())) {
            QZRef<QZImage> image = QZImage::imageWithFile(QZFormat("data/gfx/artifacts/%@.png", artifact_->ID()));
            image->setPosition(CGPoint{0.0f, 0.0f});
            image->setSize(counter->size());
            counter->addChild(image.get());
        }
        if (QZScene* s = scene()) s->startEffectAt("data/effects/artefact_ready.xml", counter->absoluteCenter());
    }
    // checkWin below needs this flag set.
    level_.hiddenObjectOpenAnimationFinished = true;
    decMoving();
    // The picture was the goal still missing: the level may be won now.
    checkWin();
}

void KolvBoard::removeHiddenObject() {
    if (!hasHiddenObject_) return;
    QZScene* s = scene();
    for (const QZRef<KolvCell>& cell : playingCells()) {
        if (!cell->snow()) continue;
        cell->setSnow(false);
        if (s) s->startEffectAt("data/effects/remove_snow.xml", cell->absoluteCenter());
        // This runs after each cleared cell and opens the picture as soon as the cells report it
        // uncovered. The opened flag keeps later passes from opening it again.
        openHiddenObjectIfCleared();
    }
}

// --- developer commands and the end of a won level ------------------------------------------------------

void KolvBoard::instantWin() {
    // This calls neither win nor checkWin. It only clears plates, crates, artifact parts, snow and
    // the task list, and marks the level as cheated.
    QZScene* s = scene();
    for (const QZRef<KolvCell>& cell : playingCells()) {
        cell->setPlates(0);
        cell->setCrateLevel(0);
        // The part is held by a reference while remove() takes it off its cell.
        if (auto* part = dynamic_cast<KolvArtifactPart*>(cell->ball())) QZRef<KolvArtifactPart>(part)->remove();
        if (hasHiddenObject_ && cell->snow()) {
            cell->setSnow(false);
            if (s) s->startEffectAt("data/effects/remove_snow.xml", cell->absoluteCenter());
            openHiddenObjectIfCleared();
        }
    }
    KolvTaskManager::sharedManager()->removeAll();
    level_.cheat = true;
}

void KolvBoard::instantLose() {
    QZLog("starting instant Lose");
    level_.cheat = true;
    // The play time is set to the limit, as if the clock had run out, before the loss.
    level_.playTime = level_.timeLimit;
    lose();
}

void KolvBoard::removeAllDiamonds() {
    for (const QZRef<KolvCell>& cell : playingCells())
        if (cell->ball() && cell->ball()->kind().kind() == KolvBallKindId::DiamondBall) removeBallAt(cell.get());
    // The controller shows level_.score as it stands after the removals.
    KolvGameBoardController::sharedController()->gameScore()->setInt(static_cast<int>(level_.score));
}
