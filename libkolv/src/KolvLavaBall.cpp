/*
 * A ball of the lava kind, with both type values set to lava.
 */
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvLavaBall, KolvBall)

KolvLavaBall::KolvLavaBall(QZNode* board)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::LavaBall, KOLV_BALL_LAVA, KOLV_BALL_LAVA)) {}
