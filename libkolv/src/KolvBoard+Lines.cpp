// KolvBoard: line tests, removal of balls and groups, crates and vine around
// a removal, and the counts of balls and plates on the field.
#include <array>
#include <cmath>
#include <map>

#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvBonusManager.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvPowerupManager.h"
#include "KolvTaskManager.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZFormat.h"
#include "vask/scene/QZScene.h"

QZ_OP(KolvBoard, "removeLines", removeLines)
QZ_OP(KolvBoard, "delayedRemoveLines", delayedRemoveLines)
QZ_OP(KolvBoard, "forcedRemoveBallAt:", forcedRemoveBallAt)
QZ_OP(KolvBoard, "removeBallAt:", removeBallAt)

namespace {

// The four orthogonal neighbours in the order removal hits them.
constexpr QZPosition kAround[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

}  // namespace

// The percent is passed through as given, so a count of 3 out of 10 gives 30. Nothing happens if
// no achievement has that id.
void KolvBoardSetAchievement(const char* id, double percent) {
    if (QZRef<QZAchievement> a = QZAchievementManager::sharedManager()->achivementWithID(id))
        a->setCompletion(static_cast<float>(percent));
}

// --- still pictures of the field ---------------------------------------------------------

KolvBoard::CellPicture KolvBoard::cellPicture() const { return cellGrid_; }

// Takes a fresh copy of the cell grid, so the line search works on a still picture of the field.
KolvLineGrid KolvBoard::lineGrid(bool withMoves) const { return lineGrid(withMoves, cellPicture()); }

KolvLineGrid KolvBoard::lineGrid(bool withMoves, const CellPicture& cells) const {
    KolvLineGrid grid;
    auto cellIndex = [](int x, int y) { return static_cast<std::size_t>(y * KOLV_SIZE_X + x); };
    // Whether each cell accepts a swap: asked once per cell, not once per neighbour.
    std::array<bool, KOLV_SIZE_X * KOLV_SIZE_Y> accepts{};
    // Swap acceptance is computed up front only when moves are wanted. Otherwise every entry stays
    // false and moveMask is not filled.
    if (withMoves)
        for (std::size_t i = 0; i < cells.size(); ++i) accepts[i] = cells[i] && cells[i]->acceptsSwap();
    for (const QZPosition p : KolvGridSquares()) {
        const int x = p.x, y = p.y;
        KolvCell* cell = cells[cellIndex(x, y)];
        if (!cell) continue;
        KolvGridSquare* s = grid.mutableAt(x, y);
        // A square without a cell stays not present. A square with a cell but no ball keeps
        // hasBall false and no kind.
        s->present = true;
        s->emitter = cell->emitter();
        s->enabled = cell->enabled();
        s->crate = cell->crate();
        s->vine = cell->vine();
        s->locked = cell->locked();
        if (const KolvBall* ball = cell->ball()) {
            s->hasBall = true;
            s->kind = ball->kind();
            s->moving = ball->moving();
            s->frozen = ball->frozen();
        }
        if (withMoves) {
            s->moveMask = 0;
            // The bits are in the same order as kAround: +x is right, -x is left, +y is down and
            // -y is up.
            const uint8_t bits[4] = {KOLV_MOVE_RIGHT, KOLV_MOVE_LEFT, KOLV_MOVE_DOWN, KOLV_MOVE_UP};
            for (int i = 0; i < 4; ++i) {
                const int nx = x + kAround[i].x, ny = y + kAround[i].y;
                if (!KolvLineGrid::onGrid(nx, ny)) continue;
                // canMoveToCell, its two sides apart.
                KolvCell* n = cells[cellIndex(nx, ny)];
                // A move bit is set only when the neighbour is on the grid, is a different cell,
                // accepts a swap, and this cell has a swap path to it.
                if (n && n != cell && accepts[cellIndex(nx, ny)] && cell->swapPathTo(n)) s->moveMask |= bits[i];
            }
        }
    }
    return grid;
}

KolvCellList KolvBoard::cellsAt(const KolvGridLine& line) const {
    KolvCellList cells;
    cells.reserve(line.size());
    // Positions without a cell are dropped, so the list can be shorter than the line.
    for (const QZPosition& p : line)
        if (QZRef<KolvCell> cell = gridCellAtXAndY(p.x, p.y)) cells.push_back(cell);
    return cells;
}

// --- lines -------------------------------------------------------------------------------

KolvCellList KolvBoard::checkLineAtCell(KolvCell* cell) const {
    if (!holdsCell(cell)) return {};
    return cellsAt(lineGrid(false).checkLineAtCell(cell->boardPosition()));
}

KolvCellList& KolvBoard::checkLinesAtRemoveList(KolvCell* cell, KolvCellList& list) const {
    if (!holdsCell(cell)) return list;
    KolvGridLine line;
    // Appends the cells of the lines through this cell to the caller's list and returns that same
    // list, so one list can collect several checks.
    lineGrid(false).checkLinesAt(cell->boardPosition(), line);
    for (QZRef<KolvCell>& c : cellsAt(line)) list.push_back(std::move(c));
    return list;
}

bool KolvBoard::removeLines() {
    // Does nothing while anything moves and reports no removal.
    if (moving()) return false;
    KolvCellList list = cellsAt(lineGrid(false).allLines());
    return removeAtCells(list);
}

// --- removal of a group ------------------------------------------------------------------

bool KolvBoard::removeAtCells(KolvCellList& list) {
    // Consumes the caller's list, which is always empty afterwards. Repeated cells count once, so
    // overlapping lines that share three cells still pass the size test.
    KolvCellList group = KolvWithoutRepeats(std::move(list));
    list.clear();
    if (group.size() < 3) return false;

    QZRef<KolvCell> bonusCell(level_.lastTurnCell.get());
    // The bonus goes to the group cell closest, by straight-line distance between cell positions,
    // to the cell of the last turn. On a tie, the first cell in the group wins.
    if (KOLV_FIND_BONUS_CELL && bonusCell) {
        float best = 10000000.0f;
        QZRef<KolvCell> nearest;
        for (const QZRef<KolvCell>& c : group) {
            const float dx = c->position().x - bonusCell->position().x;
            const float dy = c->position().y - bonusCell->position().y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < best) {
                best = d;
                nearest = c;
            }
        }
        bonusCell = nearest;
    }

    // One count per type code met in this group; any code a file or saved
    // game holds has its own count.
    std::map<unsigned, unsigned> tally;
    unsigned bestCount = 0, bestType = 0;
    bool taken = false;
    // Cells are removed from the back. bestCount is the largest count of any single type, not the
    // size of the group. For example, 3 red and 2 blue give bestCount 3, so a group of five gets
    // only the small effect. On a tie, bestType is the type that reached the count first.
    while (!group.empty()) {
        QZRef<KolvCell> c = group.back();
        // A cell without a ball is counted as type 0.
        const unsigned type = c->ball() ? c->ball()->type() : 0u;
        // taken is true when at least one removal reported a task ball. It picks the target effect
        // in place of the normal one.
        if (removeBallAt(c.get())) taken = true;
        group.pop_back();
        const unsigned n = ++tally[type];
        if (n > bestCount) {
            bestCount = n;
            bestType = type;
        }
    }

    QZScene* s = scene();
    auto effect = [this, s](const char* file) {
        if (s) s->startEffectAt(file, absoluteCenter());
    };
    if (bestCount == 3) {
        effect(taken ? "data/effects/remove_target.xml" : "data/effects/remove.xml");
        highlightPlates();
        highlightArtifact();
    } else if (bestCount >= 4) {
        const bool epic = bestCount >= 6;
        effect(taken ? "data/effects/remove_target.xml"
                     : (epic ? "data/effects/remove_epic_sound.xml" : "data/effects/remove_big_sound.xml"));
        // By now the bonus cell holds a ghost or a removable ball, so the bonus ball replaces
        // whatever removal left there. No bonus is placed if the cell has left the board or has no
        // ball.
        if (bonusCell && holdsCell(bonusCell.get()) && bonusCell->ball() &&
            (bonusCell->ball()->removable() || bonusCell->ball()->isGhost())) {
            if (s)
                s->startEffectAt(epic ? "data/effects/remove_epic.xml" : "data/effects/remove_big.xml",
                                 bonusCell->absoluteCenter());
            // Any count of 6 or more uses category "6".
            const char* category = bestCount == 4 ? "4" : (bestCount == 5 ? "5" : "6");
            const unsigned bonus = KolvBonusManager::sharedManager()->bonusTypeForMatchType(category, bestType);
            if (bonus != 0 && ballGenerator_)
                if (QZRef<KolvBall> ball = ballGenerator_->generateBallOfType(bonus)) bonusCell->setBall(ball.get());
        }
        if (bestCount == 4) {
            ++level_.match4Count;
            // Ten matches of a size fill its achievement: for example, 4 matches of four give 40.
            KolvBoardSetAchievement("match4", static_cast<double>(level_.match4Count) / 10.0 * 100.0);
        } else if (bestCount == 5) {
            ++level_.match5Count;
            KolvBoardSetAchievement("match5", static_cast<double>(level_.match5Count) / 10.0 * 100.0);
        } else {
            ++level_.match6Count;
            KolvBoardSetAchievement("match6", static_cast<double>(level_.match6Count) / 10.0 * 100.0);
        }
    }
    // Setting the last turn cell (here to none) always clears the idle turn
    // check: the board that the removal leaves is checked afresh once it rests.
    setLastTurnCell(nullptr);
    // Reports a removal only when some type reached three.
    return bestCount > 2;
}

// --- removal of one cell --------------------------------------------------------------------

bool KolvBoard::removeBallAtForced(KolvCell* cellIn, bool forced) {
    // A cell of an earlier field (a late delayed call) is not this board's.
    if (!holdsCell(cellIn) || !cellIn->exists()) return false;
    QZRef<KolvCell> cell(cellIn);
    // A cell with neither a ball nor a crate gives nothing to hit.
    if (!cell->ball() && !cell->crate()) return false;
    // Layers come off one hit at a time: a crate, then vine, then a lock, then ice. Each of these
    // steps ends the hit without touching the ball.
    if (cell->crate()) {
        cell->removeCrate();
        onMoveEnd();
        return false;
    }
    if (cell->vine()) {
        cell->removeVine();
        onMoveEnd();
        return false;
    }
    QZRef<KolvBall> ball(cell->ball());
    // forced only skips the removable test; crate, vine, lock and ice still come first.
    if (!forced && !ball->removable()) return false;
    KolvGameBoardController::sharedController()->speedupPowerupFill();
    QZScene* s = scene();
    if (cell->locked()) {
        cell->unlock();
        // A cell is enabled again only when unlock() has left it fully unlocked.
        if (!cell->locked()) cell->setEnabled(true);
        return false;
    }
    if (ball->frozen()) {
        if (s) s->startEffectAt("data/effects/remove_ice.xml", cell->absoluteCenter());
        ball->setFrozen(false);
        // Thawing can complete a line, so lines are checked now and again one second later.
        delayedRemoveLines();
        runAction(QZSequence::actions({QZWait::actionWithDuration(1.0f).get(),
                                       QZCall::actionWithSelectorName(staticClass(), "removeLines").get()})
                      .get());
        return false;
    }

    // A real removal also clears crates and vine on the four orthogonal neighbours.
    removeCratesAt(cell.get());
    removeVinesAt(cell.get());
    cell->setEnabled(true);

    const unsigned type = ball->type();
    // Detonation can reach this same cell again through a removal. The detonated flag on the ball
    // stops it from detonating twice.
    if (ball->canDetonate()) ball->detonate();
    // The detonation may have ended this level's field (a win that resets).
    if (!holdsCell(cell.get())) return false;

    QZRef<KolvBall> removed(cell->ball());
    // A ghost left by an earlier removal is not a ball: it scores 0 and gets no removal effect.
    if (removed && removed->isGhost()) removed = nullptr;
    if (removed) {
        removed->onRemove();
        if (!holdsCell(cell.get())) return false;
        // The cell keeps a ghost in place of the ball it lost.
        cell->setBall(KolvGhost::ghost().get());
        KolvPowerupManager::sharedManager()->speedUpFill();
    }

    cell->removePlate();
    const int points = removed ? removed->score() : 0;
    level_.score += static_cast<unsigned>(points);

    KolvTaskManager* tasks = KolvTaskManager::sharedManager();
    // When the task manager accepts the ball, only the score is reported. The removal effects,
    // snow handling and win check are skipped, and the call returns true.
    if (removed && tasks->reportRemoveBallOnCell(removed->type(), cell.get())) {
        tasks->reportScoreOnCell(static_cast<unsigned>(points), cell.get());
        return true;
    }
    tasks->reportScoreOnCell(static_cast<unsigned>(points), cell.get());
    if (s) {
        if (!removed || !removed->kind().isKey())
            s->startEffectAt(QZFormat("data/effects/remove_ball%i.xml", static_cast<int>(type)), cell->absoluteCenter());
        if (QZRef<QZEffect> text = s->startEffectAt("data/effects/ball_score.xml", cell->absoluteCenter()))
            text->setText(QZString::stringWithString(QZFormat("%i", points)).get());
    }

    if (cell->snow()) {
        cell->setSnow(false);
        if (s) s->startEffectAt("data/effects/remove_snow.xml", cell->absoluteCenter());
        openHiddenObjectIfCleared();
    }

    // After a normal removal, the win check runs two seconds later.
    runAction(QZSequence::actions({QZWait::actionWithDuration(2.0f).get(),
                                   QZCall::actionWithSelectorName(staticClass(), "checkWin").get()})
                  .get());
    return false;
}

void KolvBoard::removeCratesAt(KolvCell* cell) {
    if (!holdsCell(cell)) return;
    for (const QZPosition& d : kAround)
        if (QZRef<KolvCell> n = cellAtXAndY(cell->x() + d.x, cell->y() + d.y)) n->removeCrate();
}

void KolvBoard::removeVinesAt(KolvCell* cell) {
    if (!holdsCell(cell)) return;
    for (const QZPosition& d : kAround)
        if (QZRef<KolvCell> n = cellAtXAndY(cell->x() + d.x, cell->y() + d.y)) n->removeVine();
}

void KolvBoard::reportRemovePlateFromCellPlateLevel(KolvCell* cell, int plateLevel) {
    (void)plateLevel;
    if (!holdsCell(cell)) return;
    KolvTaskManager::sharedManager()->reportRemovePlateOnCell(cell);
}

// --- counts -------------------------------------------------------------------------------------

unsigned KolvBoard::countBallsOfType(unsigned type) const {
    // Every square counts, with or without a cell: no ball is type 0.
    unsigned n = 0;
    for (const QZPosition p : KolvGridSquares()) {
        QZRef<KolvCell> cell = gridCellAtXAndY(p.x, p.y);
        const KolvBall* ball = cell ? cell->ball() : nullptr;
        if ((ball ? ball->type() : 0u) == type) ++n;
    }
    return n;
}

unsigned KolvBoard::plates() const {
    unsigned sum = 0;
    for (const QZPosition p : KolvGridSquares()) {
        const KolvCell* cell = gridCellAt(p.x, p.y);
        // Emitter cells and cells with no plates add nothing.
        if (cell && !cell->emitter() && cell->plates() > 0) sum += static_cast<unsigned>(cell->plates());
    }
    return sum;
}

void KolvBoard::syncVine() {
    for (const QZRef<KolvCell>& cell : gridCells()) cell->syncVine();
}
