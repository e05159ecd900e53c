/*
 * Carries out the delayed ball removal for one cell, but only after checking that the cell still
 * has a board and that the board still holds it.
 */
#include "KolvRemoveBall.h"

#include "KolvBoard.h"
#include "KolvCell.h"

QZ_DEFINE_CLASS(KolvRemoveBall, QZActionInstant)

KolvRemoveBall::KolvRemoveBall(KolvCell* cell) : cell_(cell) {}

QZRef<KolvRemoveBall> KolvRemoveBall::actionWithCell(KolvCell* cell) { return QZMake<KolvRemoveBall>(cell); }

void KolvRemoveBall::execute() {
    auto* board = cell_ ? dynamic_cast<KolvBoard*>(cell_->board()) : nullptr;
    if (!board || !board->holdsCell(cell_.get())) return;
    // Keeps a strong reference to the board for the rest of this call.
    QZRef<KolvBoard> keep(board);
    board->removeBallAt(cell_.get());
    // The cell is enabled only after its ball is gone.
    cell_->setEnabled(true);
}
