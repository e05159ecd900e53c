/*
 * Defines the diamond ball, a KolvBall whose kind uses KOLV_BALL_DIAMOND for both values.
 */
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvDiamondBall, KolvBall)

KolvDiamondBall::KolvDiamondBall(QZNode* board)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::DiamondBall, KOLV_BALL_DIAMOND, KOLV_BALL_DIAMOND)) {}
