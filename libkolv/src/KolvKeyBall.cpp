#include "KolvCell.h"
#include "KolvCellBoard.h"
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvKeyBall, KolvBall)
QZ_OP(KolvKeyBall, "remove", remove)
QZ_OP(KolvKeyBall, "report", report)

KolvKeyBall::KolvKeyBall(QZNode* board, unsigned type)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::KeyBall, type, type)) {}

void KolvKeyBall::moveEnd() {
    if (atBottom()) remove();
}

void KolvKeyBall::remove() {
    // The key stays alive until its report is sent, also when its cell was
    // its only holder.
    QZRef<KolvKeyBall> keep(this);
    setMoving(false);
    if (KolvCellBoard* hooks = boardHooks()) hooks->removeBallAtForced(cell(), true);
    report();
}

void KolvKeyBall::report() {
    if (KolvCellBoard* hooks = boardHooks()) hooks->reportKeyRemove(this);
}
