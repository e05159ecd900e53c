#include "KolvCellBoard.h"
#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvGhost, KolvBall)

namespace {
// Steps of the frame clock add up with a rounding error; a life within this
// of its end has ended (the same tolerance as the engine's timed actions).
constexpr float kLifeEpsilon = 1e-5f;
}  // namespace

KolvGhost::KolvGhost(QZNode* board, float lifeTime)
    : KolvBall(board, KolvBallKind::ghost()), life_(lifeTime) {
    scheduleUpdate();
    setMoving(true);
}

QZRef<KolvGhost> KolvGhost::ghost() { return QZMake<KolvGhost>(nullptr, KOLV_GHOST_TIME); }

void KolvGhost::update(float dt) {
    if (!moving()) return;
    life_ -= dt;
    if (life_ > kLifeEpsilon) return;
    QZRef<KolvGhost> keep(this);
    unscheduleUpdate();
    if (QZNode* p = parent()) p->removeChild(this);
    setMoving(false);
}

void KolvGhost::draw(QZRenderer& r) {
    KolvCellBoard* hooks = boardHooks();
    if (!hooks || !hooks->debugRender()) return;
    const CGPoint p = position();
    r.push();
    r.setImageData(nullptr);
    r.setColor(0xF0FFFFFF);
    r.drawRect(CGRect{{p.x + 13, p.y + 13}, {27, 27}});
    r.pop();
}
