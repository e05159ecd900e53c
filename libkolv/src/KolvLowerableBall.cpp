/*
 * When a move ends at the bottom, the ball reports itself and then has the board force its removal
 * from its cell.
 */
#include "KolvCell.h"
#include "KolvCellBoard.h"
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvLowerableBall, KolvBall)
QZ_OP(KolvLowerableBall, "remove", remove)
QZ_OP(KolvLowerableBall, "report", report)

KolvLowerableBall::KolvLowerableBall(QZNode* board, unsigned type)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::LowerableBall, type, type)) {}

void KolvLowerableBall::moveEnd() {
    if (atBottom()) remove();
}

void KolvLowerableBall::remove() {
    // Holds a reference so this ball stays alive while the board removes it.
    QZRef<KolvLowerableBall> keep(this);
    setMoving(false);
    report();
    if (KolvCellBoard* hooks = boardHooks()) hooks->removeBallAtForced(cell(), true);
}
