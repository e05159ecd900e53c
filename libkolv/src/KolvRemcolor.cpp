#include "KolvBall.h"

QZ_DEFINE_CLASS(KolvRemcolor, KolvBall)

// Made from 60, it carries 16 (and shows the sprite of 16).
KolvRemcolor::KolvRemcolor(QZNode* board)
    : KolvBall(board, KolvBallKind::make(KolvBallKindId::Remcolor, KOLV_BALL_REMCOLOR_TYPE, KOLV_BALL_REMCOLOR_TYPE)) {}
