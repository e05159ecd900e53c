// KolvBoard: the selection, the swap and the end of a move, falls and the
// refill from the emitters.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvFinishSwapActionNew.h"
#include "KolvFinishUnresultativeSwapAction.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvTaskManager.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZRandom.h"
#include "vask/scene/QZScene.h"

QZ_OP(KolvBoard, "onMoveEnd", onMoveEnd)
QZ_OP(KolvBoard, "generate", generate)
QZ_OP(KolvBoard, "onFinishSwap", onFinishSwap)

// --- selection ------------------------------------------------------------------------------

KolvCell* KolvBoard::selected() const { return level_.selected.get(); }

void KolvBoard::setSelected(KolvCell* cell) {
    if (KolvCell* old = level_.selected.get())
        if (KolvBall* ball = old->ball()) ball->setSelected(false);
    level_.selected = cell;
    if (cell)
        if (KolvBall* ball = cell->ball()) ball->setSelected(true);
    if (QZNode* turns = sceneNodeNamed("turns")) turns->removeAllChildren();
    if (QZNode* marker = sceneNodeNamed("selection_marker")) {
        marker->setVisible(cell != nullptr);
        if (cell) marker->setPosition(cell->position());
    }
}

KolvCell* KolvBoard::lastTurnCell() const { return level_.lastTurnCell.get(); }

void KolvBoard::setLastTurnCell(KolvCell* cell) {
    level_.lastTurnCell = cell;
    level_.turnChecked = false;
}

// --- the swap -------------------------------------------------------------------------------

void KolvBoard::swapCellWithCell(KolvCell* a, KolvCell* b) {
    if (!a || !b) return;
    QZRef<KolvBall> held(a->ball());
    a->setBall(b->ball());
    b->setBall(held.get());
}

void KolvBoard::startSwapWith(KolvCell* targetIn) {
    QZRef<KolvCell> s(level_.selected.get());
    QZRef<KolvCell> t(targetIn);
    if (!s || !t || t->locked() || !holdsCell(s.get()) || !holdsCell(t.get())) return;
    if (!s->ball() || !t->ball() || s->ball()->moving() || t->ball()->moving()) return;
    const int dx = std::abs(s->x() - t->x()), dy = std::abs(s->y() - t->y());
    if (!((dx == 1 && dy == 0) || (dx == 0 && dy == 1))) {
        setSelected(t.get());
        return;
    }

    // The trial on the model.
    swapCellWithCell(s.get(), t.get());
    KolvCellList lineT = checkLineAtCell(t.get());
    KolvCellList lineS = checkLineAtCell(s.get());
    const bool resultative = lineT.size() >= 3 || lineS.size() >= 3 || (s->ball() && s->ball()->canDetonate()) ||
                             (t->ball() && t->ball()->canDetonate());
    KolvCellList unlock;
    for (const KolvCellList* line : {&lineT, &lineS}) {
        if (line->size() < 3) continue;
        for (const QZRef<KolvCell>& c : *line) {
            if (c->enabled()) unlock.push_back(c);
            c->setEnabled(false);
        }
    }
    swapCellWithCell(s.get(), t.get());
    setSelected(nullptr);

    const CGPoint pS = s->position(), pT = t->position();
    QZRef<KolvBall> a(s->ball()), b(t->ball());
    addChild(b.get());
    addChild(a.get());
    s->setEnabled(false);
    t->setEnabled(false);
    a->setPosition(pS);
    a->setMoving(true);
    a->stopAllActions();
    b->stopAllActions();
    b->setMoving(true);
    b->setPosition(pT);

    QZRef<QZAction> moveS = QZMoveTo::actionWithDuration(KOLV_SWITCH_TIME, pS);
    QZRef<QZAction> moveT = QZMoveTo::actionWithDuration(KOLV_SWITCH_TIME, pT);
    const CGPoint centre{position().x + size().width / 2, position().y + size().height / 2};
    if (resultative) {
        b->runAction(QZSequence::actions({moveS.get()}).get());
        QZRef<QZAction> finish = QZSequence::actions(
            {KolvPlaceBallAtCell::actionWithCellAndBall(t.get(), a.get()).get(),
             QZStopAllActions::actionWithTarget(b.get()).get(),
             KolvPlaceBallAtCell::actionWithCellAndBall(s.get(), b.get()).get(),
             KolvFinishSwapActionNew::initWithSwapUnlockListAndCellAAndCellB(unlock, s.get(), t.get()).get()});
        a->runAction(QZSequence::actions({moveT.get(), finish.get()}).get());
        if (QZNode* p = parent()) p->startEffectAt("data/effects/swap.xml", centre);
    } else {
        b->runAction(
            QZSequence::actions({moveS.get(), QZMoveTo::actionWithDuration(KOLV_SWITCH_TIME, pT).get()}).get());
        QZRef<QZAction> finish =
            QZSequence::actions({KolvPlaceBallAtCell::actionWithCellAndBall(s.get(), a.get()).get(),
                                 QZStopAllActions::actionWithTarget(b.get()).get(),
                                 KolvPlaceBallAtCell::actionWithCellAndBall(t.get(), b.get()).get(),
                                 KolvFinishUnresultativeSwapAction::actionWithBoard(this).get()});
        a->runAction(
            QZSequence::actions({moveT.get(), QZMoveTo::actionWithDuration(KOLV_SWITCH_TIME, pS).get(), finish.get()})
                .get());
        if (QZNode* p = parent()) p->startEffectAt("data/effects/swap_unres.xml", centre);
    }
    level_.timeFromLastSwap = 0.0f;
}

void KolvBoard::onFinishSwap() {
    KolvCellList list;
    if (QZRef<KolvCell> c{level_.lastTurnCell.get()}) {
        checkLinesAtRemoveList(c.get(), list);
        for (const QZPosition d : {QZPosition{1, 0}, QZPosition{-1, 0}, QZPosition{0, 1}, QZPosition{0, -1}})
            if (QZRef<KolvCell> n = cellAtXAndY(c->x() + d.x, c->y() + d.y)) checkLinesAtRemoveList(n.get(), list);
    }
    removeAtCells(list);

    std::string next;
    if (level_.tutorialName == "tutorial_1") next = "tutorial_2";
    else if (level_.tutorialName == "tutorial_2") next = "tutorial_2_off";
    else if (level_.tutorialName == "tutorial_3") next = "tutorial_3_off";
    if (!next.empty()) {
        level_.tutorialName = next;
        if (QZScene* s = scene()) s->setState(next);
    }
    setUserInteractionStarted(true);
    if (!useTimer_) {
        decMoves();
        endOfCountedMove();
    }
}

void KolvBoard::endOfCountedMove() {
    if (level_.gameOver) return;
    if (artifactCollected() && KolvTaskManager::sharedManager()->allComplete()) {
        win();
        return;
    }
    const int movesLeft = KolvGameBoardController::sharedController()->moves()->intValue();
    if (movesLeft <= 0 && levelData_ && levelData_->mode() == "moves") {
        lose();
        return;
    }
    if (level_.hasVine)
        runAction(QZSequence::actions({QZWait::actionWithDuration(1.0f).get(),
                                       QZCall::actionWithSelectorName(staticClass(), "growVine").get()})
                      .get());
}

void KolvBoard::moveCountedByDetonation() {
    if (useTimer_) return;
    decMoves();
    endOfCountedMove();
}

// --- refill ---------------------------------------------------------------------------------

namespace {

// May the ball of this cell fall in a refill: there is one, it is not
// moving and can be moved, and its cell holds it with no lock, crate or vine.
// The refill picture's resting bits and generateAtCell ask the same.
bool ballMayFall(const KolvCell* c) {
    const KolvBall* ball = c->ball();
    return ball && !c->locked() && !c->crate() && !c->vine() && !ball->moving() && ball->movable();
}

// What a refill pass needs to know of the field, one bit per column for each
// row, so that the pass can pass over the squares where nothing happens
// without asking their cells:
//   - resting: a ball that may fall (ballMayFall);
//   - open: a square a fall path may enter (a walkable cell, no emitter);
//   - hungry: an emitter without a ball.
// A square with none of these (or no cell) does nothing in a pass. A resting
// ball in the bottom row does nothing; one over a square that is not open,
// with neither square beside that one open, only draws the side it would
// try first (its path is empty whatever the draw). Every other square with
// something to do is handed to generateAtCell as it stands.
//
// The picture is made once per refill and the square handed on is noted again
// afterwards: a fall empties it, an emitter gets new balls. Elsewhere a hand-on
// only takes squares below (a path's last square becomes a target), so their
// open bits may stay set: that only hands a square above on to
// generateAtCell, which sees the cells as they are. Only the resting bits of
// the squares not yet passed, and the open bits, where a square opens, must
// be exact, since those decide the squares passed over.
class RefillPicture {
public:
    explicit RefillPicture(const KolvBoard& board) {
        lowestGhost_.fill(-1);
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            for (int x = 0; x < KOLV_SIZE_X; ++x) {
                const KolvCell* c = board.gridCellAt(x, y);
                if (!c) continue;
                if (const KolvBall* ball = c->ball(); ball && ball->isGhost()) noteGhost(x, y);
                note(c, x, y);
            }
    }

    // One pass from the bottom row up (a lower ball moves first and frees
    // the square the ball above falls into); the number of falls started.
    unsigned pass(KolvBoard& board, bool diagonals) {
        unsigned count = 0;
        for (int y = KOLV_SIZE_Y - 1; y >= 0; --y) {
            uint32_t todo = (resting_[y] | hungry_[y]) & ~waitingAboveGhost(y);
            while (todo) {
                const int x = std::countr_zero(todo);
                todo &= todo - 1;
                if (!(hungry_[y] & bit(x))) {
                    if (y + 1 >= KOLV_SIZE_Y) continue;  // the bottom row: no path, no draw
                    const uint32_t below = open_[y + 1];
                    if (!(below & around(x))) {
                        // Blocked below and on both sides: the path is empty
                        // whichever side the draw names first.
                        (void)QZStdRand();
                        continue;
                    }
                }
                count += handOn(board, x, y, diagonals);
            }
        }
        return count;
    }

private:
    static constexpr uint32_t bit(int x) { return 1u << x; }
    // The column and the two beside it.
    static constexpr uint32_t around(int x) { return (7u << x) >> 1; }

    // checkDown: the columns whose lowest ghost lies below row y.
    uint32_t waitingAboveGhost(int y) const {
        uint32_t mask = 0;
        for (uint32_t cols = ghostColumns_; cols; cols &= cols - 1) {
            const int x = std::countr_zero(cols);
            if (lowestGhost_[x] > y) mask |= bit(x);
        }
        return mask;
    }

    void note(const KolvCell* c, int x, int y) {
        const uint32_t b = bit(x);
        resting_[y] &= ~b;
        open_[y] &= ~b;
        hungry_[y] &= ~b;
        const KolvBall* ball = c->ball();
        if (c->emitter()) {
            if (!ball) hungry_[y] |= b;
        } else if (c->walkable()) {
            open_[y] |= b;
        }
        if (ballMayFall(c)) resting_[y] |= b;
    }

    void noteGhost(int x, int y) {
        lowestGhost_[x] = std::max(lowestGhost_[x], y);
        ghostColumns_ |= bit(x);
    }

    unsigned handOn(KolvBoard& board, int x, int y, bool diagonals) {
        QZRef<KolvCell> cell(board.gridCellAt(x, y));
        const unsigned count = board.generateAtCell(cell.get(), diagonals);
        // A pass adds a ghost only where the ball bag gives one to the
        // emitter being filled (this square, above every square passed),
        // and moves no ghost (a ghost is moving, so it never falls).
        if (cell->ball() && cell->ball()->isGhost()) noteGhost(x, y);
        note(cell.get(), x, y);
        return count;
    }

    std::array<uint32_t, KOLV_SIZE_Y> resting_{};
    std::array<uint32_t, KOLV_SIZE_Y> open_{};
    std::array<uint32_t, KOLV_SIZE_Y> hungry_{};
    // The lowest row of each column that holds a ghost (-1: none), and the
    // columns that have one.
    std::array<int, KOLV_SIZE_X> lowestGhost_;
    uint32_t ghostColumns_ = 0;
};
static_assert(KOLV_SIZE_X < 32, "a row of the refill picture is one 32-bit word");

}  // namespace

void KolvBoard::generate() {
    if (level_.gameOver) return;
    RefillPicture picture(*this);
    if (!picture.pass(*this, false)) picture.pass(*this, true);
}

bool KolvBoard::generateWithDiagonals(bool diagonals) { return RefillPicture(*this).pass(*this, diagonals) > 0; }

unsigned KolvBoard::generateAtCell(KolvCell* cell, bool diagonals) {
    if (cell->emitter() && !cell->ball()) return generateBallsInEmitter(cell);
    unsigned count = 0;
    KolvBall* ball = cell->ball();
    if (ballMayFall(cell)) {
        KolvCellList path = generateFallPathFromCellWithDiagonals(cell, diagonals);
        if (!path.empty()) {
            ++count;
            path.back()->setTarget(true);
            path.back()->setEnabled(false);
            QZRef<KolvBall> keep(ball);
            keep->fallByPath(path);
        }
    }
    if (cell->emitter() && !cell->ball()) count += generateBallsInEmitter(cell);
    return count;
}

unsigned KolvBoard::generateBallsInEmitter(KolvCell* emitter) {
    unsigned n = 0;
    if (!emitter || !ballGenerator_) return 0;
    QZRef<KolvCell> cell(emitter);
    while (!cell->ball()) {
        QZRef<KolvBall> ball = ballGenerator_->generateBall();
        // An empty bag gives nothing: the emitter stays empty until the next refill.
        if (!ball) break;
        cell->setBall(ball.get());
        if (cell->locked() || cell->crate() || ball->moving() || !ball->movable()) break;
        KolvCellList path = generateFallPathFromCellWithDiagonals(cell.get(), false);
        if (path.empty()) break;
        // The n-th new ball leaves n eighths of a second after the call: the
        // ball that waited in the emitter (sent by the caller) goes first.
        ++n;
        path.back()->setTarget(true);
        path.back()->setEnabled(false);
        ball->setVisible(false);
        ball->fallByPathWithDelay(path, static_cast<float>(n) * KOLV_EMITTER_FALL_DELAY);
    }
    return n;
}

KolvCellList KolvBoard::generateFallPathFromCellWithDiagonals(KolvCell* cell, bool diagonals) const {
    (void)diagonals;
    KolvCellList path;
    if (!cell) return path;
    const int x0 = cell->x(), y0 = cell->y();
    auto walkable = [this](int x, int y) -> KolvCell* {
        KolvCell* c = gridCellAt(x, y);
        return c && !c->emitter() && c->walkable() ? c : nullptr;
    };
    int y = y0 + 1;
    if (y >= KOLV_SIZE_Y) return path;
    if (!walkable(x0, y)) {
        const bool rightFirst = QZStdRand() % 2 == 0;
        const int sides[2] = {rightFirst ? x0 + 1 : x0 - 1, rightFirst ? x0 - 1 : x0 + 1};
        KolvCell* taken = nullptr;
        for (int side : sides) {
            KolvCell* c = walkable(side, y);
            if (c && !checkUp({side, y})) {
                taken = c;
                break;
            }
        }
        if (!taken) return path;
        path.push_back(QZRef<KolvCell>(taken));
        y = y0 + 2;
    }
    while (y < KOLV_SIZE_Y) {
        KolvCell* c = walkable(x0, y);
        if (!c) break;
        path.push_back(QZRef<KolvCell>(c));
        ++y;
    }
    return path;
}

bool KolvBoard::checkUp(QZPosition p) const {
    for (int y = p.y - 1; y >= 0; --y) {
        const KolvCell* c = gridCellAt(p.x, y);
        if (!c) return false;
        if (c->emitter()) return true;
        if (c->locked() || c->crate() || c->vine()) return false;
        if (const KolvBall* ball = c->ball()) return !ball->kind().isLock();
    }
    return false;
}

bool KolvBoard::checkDown(QZPosition p) const {
    for (int y = p.y + 1; y < KOLV_SIZE_Y; ++y) {
        const KolvCell* c = gridCellAt(p.x, y);
        if (c && c->ball() && c->ball()->isGhost()) return true;
    }
    return false;
}
