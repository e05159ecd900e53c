/*
 * A typed bomb is a KolvBall whose kind packs its type and match type.
 */
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvTypedBomb, KolvBall)

KolvTypedBomb::KolvTypedBomb(QZNode* board, unsigned type, unsigned matchType)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::TypedBomb, type, matchType)) {}
