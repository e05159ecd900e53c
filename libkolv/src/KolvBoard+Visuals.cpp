// KolvBoard: drawing hooks and the idle effects (light wave, random idle
// animations, plate and artifact highlights).
#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvTaskManager.h"
#include "vask/scene/QZAction.h"
#include "vask/core/QZRandom.h"
#include "vask/scene/QZSprite.h"

QZ_OP(KolvBoard, "startLightWave", startLightWave)
QZ_OP(KolvBoard, "startRandom", startRandom)
QZ_OP(KolvBoard, "highlightPlates", highlightPlates)
QZ_OP(KolvBoard, "highlightArtifact", highlightArtifact)

namespace {

// Diagonal d starts d × 0.05 s after the first, so on a board 8 wide the last diagonal (d = 15)
// starts 0.75 s in.
constexpr float kLightWaveStep = 0.05f;  // seconds between two diagonals
// Draws can repeat a cell or land on an empty, moving or selected one, so up to 18 balls animate,
// and a ball drawn twice gets two queued animations.
constexpr int kRandomDraws = 18;
// Draw k is delayed by k × 0.35 s, so the last (k = 17) plays 5.95 s after the first.
constexpr float kRandomStep = 0.35f;  // seconds between two idle draws

// A wait of the delay, then the animation on the sprite.
void animateAfter(QZSprite* sprite, float delay, const char* op, const char* animation) {
    // A null sprite does nothing, so callers can pass an ice, crate or lock sprite without
    // checking it first.
    if (!sprite) return;
    // The wait runs first, then the named op is called on the sprite with the animation name as
    // its argument.
    sprite->runAction(QZSequence::actions(
        {QZWait::actionWithDuration(delay).get(),
         QZCall::actionWithSelectorNameAndArg(QZSprite::staticClass(), op, QZString::stringWithString(animation).get()).get()}));
}

}  // namespace

void KolvBoard::draw(QZRenderer& r) {
    r.push();
    // The frames are drawn in the board's own coordinates, and pop restores the renderer for
    // whatever draws next.
    r.translate(position());
    for (const QZPosition f : kFrameMapSquares)
        if (KolvFrameSet* set = frameSetAt(f.x, f.y)) set->draw(r);
    r.pop();
}

// Walls and vines are drawn after the children, so they appear on top of balls and cell sprites.
void KolvBoard::drawAfterChildren(QZRenderer& r) {
    r.push();
    r.translate(position());
    for (const QZRef<KolvCell>& cell : gridCells()) {
        if (cell->walls() != 0) cell->drawWalls(r);
        if (cell->vine()) cell->drawVine(r);
    }
    r.pop();
}

void KolvBoard::updateVisualEffects(float dt) {
    level_.lightwaveT += dt;
    // A new threshold between 15 and 25 s is drawn each frame, so the wave starts once the
    // accumulated time first reaches that frame's draw. The idle timer below works the same way
    // with 5 to 10 s.
    if (QZRandF(15.0f, 25.0f) <= level_.lightwaveT) {
        level_.lightwaveT = 0.0f;
        startLightWave();
    }
    level_.randomT += dt;
    if (level_.randomT >= QZRandF(5.0f, 10.0f)) {
        level_.randomT = 0.0f;
        startRandom();
    }
}

void KolvBoard::startLightWave() {
    KolvCell* sel = selected();
    for (int d = 0; d < 2 * KOLV_SIZE_X; ++d) {
        const float delay = d * kLightWaveStep;
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            // Every cell with x + y = d shares one delay, so the wave sweeps corner to corner.
            // Positions where no cell is returned are skipped.
            QZRef<KolvCell> cell = cellAtXAndY(x, d - x);
            if (!cell || cell.get() == sel) continue;
            if (KolvBall* ball = cell->ball()) {
                // A moving ball is not animated, but its ice sprite still is.
                if (!ball->moving()) animateAfter(ball, delay, "setAnimation:", "lightwave");
                if (ball->frozen()) animateAfter(ball->iceSprite(), delay, "setAnimation:", "lightwave");
            }
            if (cell->crate()) {
                // Type 1 crates play one animation. Type 2 crates save their animation and pick it
                // by level, and level 0 plays nothing. Locks animate only on cells without a
                // crate.
                if (cell->crateType() == 1) {
                    animateAfter(cell->crateSprite(), delay, "setAnimation:", "lightwave");
                } else if (cell->crateType() == 2) {
                    if (cell->crateLevel() == 2)
                        animateAfter(cell->stoneCrateSprite(), delay, "saveAndSetAnimation:", "lightwave2");
                    else if (cell->crateLevel() == 1)
                        animateAfter(cell->stoneCrateSprite(), delay, "saveAndSetAnimation:", "lightwave1");
                }
            } else if (cell->locked()) {
                if (cell->lockLevel() == 2)
                    animateAfter(cell->lockSprite(), delay, "saveAndSetAnimation:", "lightwave2");
                else if (cell->lockLevel() == 1)
                    animateAfter(cell->lockSprite(), delay, "saveAndSetAnimation:", "lightwave1");
            }
        }
    }
}

void KolvBoard::startRandom() {
    KolvCell* sel = selected();
    for (int k = 0; k < kRandomDraws; ++k) {
        const int x = QZRandI(0, KOLV_SIZE_X - 1);
        const int y = QZRandI(0, KOLV_SIZE_Y - 1);
        QZRef<KolvCell> cell = cellAtXAndY(x, y);
        if (!cell || cell.get() == sel) continue;
        KolvBall* ball = cell->ball();
        if (!ball || ball->moving()) continue;
        // The first draw plays at once, and later ones are queued behind waits.
        if (k == 0)
            ball->setAnimation("random");
        else
            animateAfter(ball, k * kRandomStep, "setAnimation:", "random");
    }
}

void KolvBoard::highlightPlates() {
    // Highlights change only while the board's plate count is at or below the threshold.
    if (plates() > KOLV_PLATES_COUNT_HL) return;
    // The highlight layer is looked up when the first cell needs a change
    // (most calls change nothing): without it nothing changes at all.
    QZNode* highlights = nullptr;
    for (const QZPosition p : KolvGridSquares()) {
        KolvCell* cell = gridCellAt(p.x, p.y);
        if (!cell || cell->emitter()) continue;
        const bool add = cell->plates() >= 1 && !cell->highlight();
        // A cell needs a change only when it has plates but no highlight, or has a highlight but
        // no plates. Emitter cells are skipped.
        if (!add && !(cell->plates() <= 0 && cell->highlight())) continue;
        if (!highlights && !(highlights = sceneNodeNamed("highlights"))) return;
        if (add) {
            QZRef<QZSprite> hl = QZSprite::spriteWithFile("data/gfx/board/plate_hl.sprite.xml");
            hl->setPosition(cell->position());
            hl->setSize(cell->size());
            cell->setHighlight(hl);
            highlights->addChild(hl);
        } else {
            highlights->removeChild(cell->highlight());
            cell->setHighlight(nullptr);
        }
    }
}

void KolvBoard::highlightArtifact() {
    // Runs at most once per threshold of play time, and the timestamp advances even when a later
    // check returns early.
    if (!(level_.playTime - level_.lastArtifactHighlightTime > KOLV_ARTIFACT_HIGHLIGHT_THESHOLD)) return;
    level_.lastArtifactHighlightTime = level_.playTime;
    // Highlights show only once every task is complete and the artifact is still uncollected.
    if (artifactCollected() || !KolvTaskManager::sharedManager()->allComplete()) return;
    QZNode* highlights = sceneNodeNamed("highlights");
    if (!highlights) return;
    highlights->removeAllChildren();
    for (const QZRef<KolvCell>& cell : playingCells()) {
        if (cell->crate()) continue;
        KolvBall* ball = cell->ball();
        // The exact class is compared, and parts under crates are skipped.
        if (!ball || ball->qzClass() != KolvArtifactPart::staticClass()) continue;
        QZRef<QZSprite> hl = QZSprite::spriteWithFile("data/gfx/board/artifact_hl.sprite.xml");
        hl->setPosition(cell->position());
        highlights->addChild(hl);
    }
}
