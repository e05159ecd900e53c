// KolvBoard: the selection, the swap and the end of a move, falls and the
// refill from the emitters.
#include <algorithm>
#include <array>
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

void KolvBoard::generate() {
    if (level_.gameOver) return;
    if (!generateWithDiagonals(false)) generateWithDiagonals(true);
}

bool KolvBoard::generateWithDiagonals(bool diagonals) {
    unsigned count = 0;
    // checkDown for every square without walking its column each time: the
    // lowest row of each column that holds a ghost. A pass adds a ghost only
    // where the ball bag gives one to the emitter being filled (the square
    // in hand, above every square already passed) and moves no ghost (a
    // ghost is moving, so it never falls), so the row is brought up to date
    // after each square.
    std::array<int, KOLV_SIZE_X> lowestGhost;
    lowestGhost.fill(-1);
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::RowsFromTop))
        if (const KolvCell* c = gridCellAt(p.x, p.y); c && c->ball() && c->ball()->isGhost()) lowestGhost[p.x] = p.y;
    // From the bottom row up: a lower ball moves first and frees the cell
    // the ball above falls into.
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::RowsFromBottom)) {
        QZRef<KolvCell> cell(gridCellAt(p.x, p.y));
        if (!cell) continue;
        if (lowestGhost[p.x] > p.y) continue;  // checkDown(p)
        count += generateAtCell(cell.get(), diagonals);
        if (cell->ball() && cell->ball()->isGhost()) lowestGhost[p.x] = std::max(lowestGhost[p.x], p.y);
    }
    return count > 0;
}

unsigned KolvBoard::generateAtCell(KolvCell* cell, bool diagonals) {
    if (cell->emitter() && !cell->ball()) return generateBallsInEmitter(cell);
    unsigned count = 0;
    KolvBall* ball = cell->ball();
    if (ball && !cell->locked() && !cell->crate() && !cell->vine() && !ball->moving() && ball->movable()) {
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
