/*
 * A ball made with the BadBall kind and KOLV_BALL_BAD for both kind values.
 */
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvBadBall, KolvBall)

KolvBadBall::KolvBadBall(QZNode* board)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::BadBall, KOLV_BALL_BAD, KOLV_BALL_BAD)) {}
