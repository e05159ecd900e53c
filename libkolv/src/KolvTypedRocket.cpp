/*
 * A typed rocket is a KolvBall whose kind packs type, match type and direction.
 */
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvTypedRocket, KolvBall)

KolvTypedRocket::KolvTypedRocket(QZNode* board, unsigned type, unsigned matchType, unsigned direction)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::TypedRocket, type, matchType, direction)) {}
