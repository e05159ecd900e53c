/*
 * A ball of kind RocketBall, with the given type passed to both type arguments of its kind.
 */
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvRocketBall, KolvBall)

KolvRocketBall::KolvRocketBall(QZNode* board, unsigned type)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::RocketBall, type, type)) {}
