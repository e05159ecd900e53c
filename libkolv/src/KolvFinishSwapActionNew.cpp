/*
 * Runs once a kept swap ends. It re-enables the cells that were locked for the trial and lets the
 * two swapped balls detonate each other. It then records the destination cell as the last turn
 * cell and hands control back to the board.
 */
#include "KolvFinishSwapActionNew.h"

#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"

QZ_DEFINE_CLASS(KolvFinishSwapActionNew, QZActionInstant)

KolvFinishSwapActionNew::KolvFinishSwapActionNew(std::vector<QZRef<KolvCell>> unlockList, KolvCell* cellA,
                                                 KolvCell* cellB)
    : unlockList_(std::move(unlockList)), cellA_(cellA), cellB_(cellB) {}

QZRef<KolvFinishSwapActionNew> KolvFinishSwapActionNew::initWithSwapUnlockListAndCellAAndCellB(
    std::vector<QZRef<KolvCell>> list, KolvCell* cellA, KolvCell* cellB) {
    return QZMake<KolvFinishSwapActionNew>(std::move(list), cellA, cellB);
}

void KolvFinishSwapActionNew::execute() {
    // Cells of a field that a reset has let go belong to no board: nothing to finish.
    auto* board = cellA_ ? dynamic_cast<KolvBoard*>(cellA_->board()) : nullptr;
    // Both cells must still belong to cell A's board, or the action does nothing at all.
    if (!board || !board->holdsCell(cellA_.get()) || !board->holdsCell(cellB_.get())) return;
    // The board and both balls are held by references because the detonations run in between.
    QZRef<KolvBoard> keep(board);
    for (const QZRef<KolvCell>& cell : unlockList_)
        if (cell) cell->setEnabled(true);
    QZRef<KolvBall> a(cellA_->ball()), b(cellB_->ball());
    if (a && b) {
        a->detonateWith(b.get());
        b->detonateWith(a.get());
    }
    // Cell B is checked again after the detonations before it becomes the last turn cell.
    if (!board->holdsCell(cellB_.get())) return;
    board->setLastTurnCell(cellB_.get());
    board->onFinishSwap();
}
