// KolvBoard: the board clock (play time, the time limit and its warning,
// timed vine growth, hints, the check that a turn is left and the line check
// that ends each step of a cascade), vine growth, the turn search and the
// repair of a board without turns.
#include <cstdlib>

#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvPowerupManager.h"
#include "KolvTaskManager.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZRandom.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"

// Each QZ_OP entry makes a method callable by the quoted selector name, which is how the delayed
// QZCall actions below reach the board.
QZ_OP(KolvBoard, "growVine", growVine)
QZ_OP(KolvBoard, "findTurn", findTurn)
QZ_OP(KolvBoard, "findTurns", findTurns)
QZ_OP(KolvBoard, "handleNoTurns", handleNoTurns)
QZ_OP(KolvBoard, "stopEverything", stopEverything)

void KolvBoard::clockTick(float dt) {
    // A paused level does nothing on its tick: no timers advance, no rockets step and no effects
    // update. Since lose() sets the pause first, no tick runs after a loss.
    if (level_.pause) return;
    // Holds a reference for the whole tick, so the board stays alive even if a call made from here
    // (lose, growVine, removeLines) drops every other reference to it.
    QZRef<KolvBoard> keep(this);
    updateVisualEffects(dt);
    updateRockets(dt);

    if (useTimer_ && level_.hasVine) {
        // The vine timer runs only while the level is timed and still has vine. It is set back to
        // 0 rather than reduced, so time past KOLV_VINE_GROW_TIME is dropped and at most one
        // growth happens per tick.
        level_.vineT += dt;
        if (level_.vineT >= KOLV_VINE_GROW_TIME) {
            growVine();
            level_.vineT = 0.0f;
        }
    }

    level_.playTime += dt;
    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    controller->updateTime(level_.playTime);

    if (useTimer_) {
        const float remaining = level_.timeLimit - level_.playTime;
        // The warning works with two states, keyed on the lowTimer flag. It turns on once when the
        // remaining time falls to kLowTimeWarning or below. It turns off, stopping the jingle,
        // only if time is added back above that mark.
        if (!level_.lowTimer && remaining <= kLowTimeWarning) {
            level_.lowTimer = true;
            // The sample is loaded on the first warning only and kept in lowTimerJingle_ for later
            // warnings.
            if (!lowTimerJingle_)
                lowTimerJingle_ = QZResourceManager::sharedManager()->getSample("data/sfx/jingles/low_timer.ogg", true);
            if (lowTimerJingle_) {
                lowTimerJingle_->setLoop(true);
                lowTimerJingle_->play();
            }
        } else if (level_.lowTimer && remaining > kLowTimeWarning) {
            level_.lowTimer = false;
            if (lowTimerJingle_) lowTimerJingle_->stop();
        }
        // The pause is set before lose(), so the early return at the top ends every later tick of
        // this level.
        if (level_.playTime >= level_.timeLimit) {
            level_.pause = true;
            lose();
            return;
        }
    }

    KolvPowerupManager::sharedManager()->fillFor(dt);
    if (ballGenerator_) ballGenerator_->setPlayTime(level_.playTime);
    level_.timeFromLastSwap += dt;

    if (controller->clickMode() == CLICK_MODE_DEFAULT) {
        // Once the idle time passes HINT_TIME, a hint is shown and the idle time is set back to 0,
        // so the hint comes back every HINT_TIME while the player does nothing.
        if (level_.timeFromLastSwap > HINT_TIME) {
            findTurn();
            level_.timeFromLastSwap = 0.0f;
        } else if (level_.timeFromLastSwap > CHECK_TURNS_TIME && !moving() && !level_.turnChecked) {
            if (!checkTurns()) handleNoTurns();
            level_.turnChecked = true;
        }
    }

    if (level_.delayedRemoveLines && !level_.gameOver && !moving()) {
        // Removing lines, refilling, and removing again catches lines that the refill itself made.
        // Only one extra pass is made here; later cascades wait for the next delayed request.
        removeLines();
        generate();
        removeLines();
        level_.timeFromLastSwap = 0.0f;
        generate();
        level_.delayedRemoveLines = false;
    }

    // A task completes when the last of its flying items lands: the level
    // may be won then (not when the items are taken, which would end it
    // before a blast's follow-up removals and the last counts are done).
    const unsigned long completions = KolvTaskManager::sharedManager()->completions();
    // The task manager's counter is compared with the last value seen, so checkWin runs once for
    // each change however many ticks pass.
    if (completions != level_.taskCompletionsSeen) {
        level_.taskCompletionsSeen = completions;
        checkWin();
    }
    // The last part of the artifact has landed (after a flight that may
    // outlast the removal's own check).
    const bool collected = artifactCollected();
    // Only the change from not collected to collected triggers checkWin; while the artifact stays
    // collected, later ticks do not call it again.
    if (collected && !level_.artifactWasCollected) checkWin();
    level_.artifactWasCollected = collected;

    controller->gameScore()->setInt(static_cast<int>(level_.score));
}

void KolvBoard::stopEverything() {
    // Puts the low-timer display back to its default state and clears the flag, so a later tick
    // can raise the warning again from scratch.
    if (QZNode* container = sceneNodeNamed("low_timer_container")) container->setState("default");
    level_.lowTimer = false;
    if (lowTimerJingle_) lowTimerJingle_->stop();
}

// --- vine ---------------------------------------------------------------------------------------

void KolvBoard::growVine() {
    if (!level_.hasVine) return;
    QZRef<QZArray> candidates = QZArray::array();
    // The flag is cleared first and set again only when a vine cell is found. A board with no vine
    // left keeps it false, so clockTick stops timing growth.
    level_.hasVine = false;
    static constexpr QZPosition around[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const QZRef<KolvCell>& cell : gridCells()) {
        if (!cell->vine()) continue;
        level_.hasVine = true;
        for (const QZPosition& d : around) {
            QZRef<KolvCell> n = gridCellAtXAndY(cell->x() + d.x, cell->y() + d.y);
            // A neighbour becomes a candidate once, and only if it has no vine, crate or emitter.
            // Positions off the grid give no cell and are skipped.
            if (!n || candidates->containsObject(n.get()) || n->vine() || n->crate() || n->emitter()) continue;
            candidates->addObject(n.get());
        }
    }
    if (!level_.hasVine) return;
    // Growth adds vine to one random candidate per call. If the vine has nowhere to spread, the
    // cells are only resynced.
    if (candidates->count() > 0) {
        ShuffleArray(candidates.get());
        if (auto* first = candidates->objectAtIndexAs<KolvCell>(0)) first->setVine(true);
    }
    syncVine();
}

// --- turns ---------------------------------------------------------------------------------------

bool KolvBoard::checkTurns() const { return lineGrid(false).checkTurns(); }

// Both cells must belong to this board's current field; otherwise there is no turn.
bool KolvBoard::checkTurnToFromCell(KolvCell* target, KolvCell* source) const {
    if (!holdsCell(target) || !holdsCell(source)) return false;
    return lineGrid(false).checkTurnTo(target->boardPosition(), source->boardPosition());
}

std::vector<std::pair<QZRef<KolvCell>, QZRef<KolvCell>>> KolvBoard::findAllTurns() const {
    // A single picture is used both for the search and for mapping its positions back to cells, so
    // each turn refers to the same cells the search saw. The picture is row-major: (x, y) sits at
    // y * KOLV_SIZE_X + x.
    const CellPicture cells = cellPicture();
    auto cellAt = [&cells](QZPosition p) { return cells[static_cast<std::size_t>(p.y * KOLV_SIZE_X + p.x)]; };
    std::vector<std::pair<QZRef<KolvCell>, QZRef<KolvCell>>> turns;
    const std::vector<KolvGridTurn> found = lineGrid(true, cells).findAllTurns();
    turns.reserve(found.size());
    for (const KolvGridTurn& t : found) turns.emplace_back(cellAt(t.first), cellAt(t.second));
    return turns;
}

void KolvBoard::findTurn() {
    // No hint is shown while the hammer is armed.
    if (KolvGameBoardController::sharedController()->clickMode() == CLICK_MODE_HAMMER) return;
    QZNode* turnsNode = sceneNodeNamed("turns");
    if (turnsNode) turnsNode->removeAllChildren();
    auto turns = findAllTurns();
    // An empty search is treated as a stuck board and repaired at once instead of hinted.
    if (turns.empty()) {
        handleNoTurns();
        return;
    }
    // One turn is picked at random. Its two cells each get a hint sprite sized to one cell.
    const std::size_t pick = turns.size() == 1 ? 0 : static_cast<std::size_t>(QZStdRand()) % turns.size();
    if (!turnsNode) return;
    for (const QZRef<KolvCell>& cell : {turns[pick].first, turns[pick].second}) {
        QZRef<QZSprite> hint = QZSprite::spriteWithFile("data/gfx/board/hint.sprite.xml");
        if (!hint || !cell) continue;
        hint->setPosition(cell->position());
        hint->setSize(CGSize{KOLV_CELL_W, KOLV_CELL_H});
        turnsNode->addChild(hint.get());
    }
}

// Marks both cells of every available turn, not just one, without resizing the sprites. The value
// returned is 0 in every case.
unsigned KolvBoard::findTurns() {
    QZNode* turnsNode = sceneNodeNamed("turns");
    if (!turnsNode) return 0;
    turnsNode->removeAllChildren();
    for (const auto& turn : findAllTurns()) {
        for (const QZRef<KolvCell>& cell : {turn.first, turn.second}) {
            QZRef<QZSprite> hint = QZSprite::spriteWithFile("data/gfx/board/hint.sprite.xml");
            if (!hint || !cell) continue;
            hint->setPosition(cell->position());
            turnsNode->addChild(hint.get());
        }
    }
    return 0;
}

void KolvBoard::handleNoTurns() {
    QZRef<QZArray> candidates = QZArray::array();
    // A ball can go only if it is plain, movable, unfrozen and removable, and its cell has no
    // crate or lock. Special balls and blocked cells are never destroyed to make turns.
    for (const QZRef<KolvCell>& cell : playingCells()) {
        const KolvBall* ball = cell->ball();
        if (!ball || !ball->movable() || ball->frozen() || !ball->removable() ||
            ball->kind().kind() != KolvBallKindId::Plain || cell->crate() || cell->locked())
            continue;
        candidates->addObject(cell.get());
    }
    // With no removable plain ball the board is left as it is and nothing is scheduled.
    if (candidates->count() == 0) return;
    ShuffleArray(candidates.get());
    QZRef<KolvCell> first(candidates->objectAtIndexAs<KolvCell>(0));
    // Removes one random eligible ball, then queues a call by selector name one second later,
    // after the refill has had time to settle.
    removeBallAt(first.get());
    runAction(QZSequence::actions({QZWait::actionWithDuration(1.0f).get(),
                                   QZCall::actionWithSelectorName(staticClass(), "checkAndHanleNoTurns").get()})
                  .get());
}

void KolvBoard::checkAndHandleNoTurns() {
    // Keeps removing balls, one per call, until a turn exists or the level is paused.
    if (!level_.pause && !checkTurns()) handleNoTurns();
}
