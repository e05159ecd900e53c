/*
 * A ball of kind LockBall that passes its one type as both type arguments.
 */
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvLockBall, KolvBall)

KolvLockBall::KolvLockBall(QZNode* board, unsigned type)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::LockBall, type, type)) {}
