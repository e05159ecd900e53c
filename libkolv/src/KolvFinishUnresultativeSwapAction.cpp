/*
 * An instant action whose run hands control to the board's end-of-move handling.
 */
#include "KolvFinishUnresultativeSwapAction.h"

#include "KolvBoard.h"

QZ_DEFINE_CLASS(KolvFinishUnresultativeSwapAction, QZActionInstant)

KolvFinishUnresultativeSwapAction::KolvFinishUnresultativeSwapAction(KolvBoard* board) : board_(board) {}

QZRef<KolvFinishUnresultativeSwapAction> KolvFinishUnresultativeSwapAction::actionWithBoard(KolvBoard* board) {
    return QZMake<KolvFinishUnresultativeSwapAction>(board);
}

void KolvFinishUnresultativeSwapAction::execute() {
    // A board that is gone or is not a KolvBoard makes the action do nothing.
    if (auto* board = dynamic_cast<KolvBoard*>(board_.get())) board->onMoveEnd();
}
