// The special kinds' detonation hooks: each hands itself to its board, which
// carries out the blast, the rockets or the colour strike (a ball without a
// board does nothing).
#include "KolvBall.h"
#include "KolvBoard.h"

namespace {

KolvBoard* boardOf(const KolvBall* ball) { return dynamic_cast<KolvBoard*>(ball->board()); }

}  // namespace

void KolvBomb::detonate() {
    if (KolvBoard* b = boardOf(this)) b->detonateBall(this);
}

void KolvRocketBall::detonate() {
    if (KolvBoard* b = boardOf(this)) b->detonateBall(this);
}

void KolvDiamondBall::detonate() {
    if (KolvBoard* b = boardOf(this)) b->detonateBall(this);
}

void KolvRemcolor::detonateWith(KolvBall* other) {
    if (KolvBoard* b = boardOf(this)) b->detonateBallWith(this, other);
}

void KolvTypedBomb::onRemove() {
    if (KolvBoard* b = boardOf(this)) b->ballLeaves(this);
}

void KolvTypedRocket::onRemove() {
    if (KolvBoard* b = boardOf(this)) b->ballLeaves(this);
}
