/*
 * Makes a bomb ball, a Bomb-kind ball built with the given type code in both slots.
 */
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvBomb, KolvBall)

KolvBomb::KolvBomb(QZNode* board, unsigned type)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::Bomb, type, type)) {}
