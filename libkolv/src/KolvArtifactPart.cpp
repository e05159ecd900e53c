/*
 * A ball that carries one part of an artifact and loads that part's picture. When it lands in the
 * bottom row, remove() takes it off its cell and starts the part's removal effect, whose flight is
 * aimed at the scene's artifact counter. After the flight time it calls report(), which tells the
 * board the part is gone, unless the board was reset in between.
 */
#include "KolvArtifact.h"
#include "KolvBall.h"
#include "KolvCell.h"
#include "KolvBoard.h"
#include "KolvCellBoard.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"

QZ_DEFINE_CLASS(KolvArtifactPart, KolvBall)
QZ_OP(KolvArtifactPart, "remove", remove)
QZ_OP(KolvArtifactPart, "report", report)

namespace {
// The flight is laid out for a counter this wide.
constexpr float kCounterLayoutWidth = 130.0f;
// The wait before the report when the effect has no flight.
constexpr float kNoFlyWait = 2.0f;
}  // namespace

KolvArtifactPart::KolvArtifactPart(QZNode* board, KolvArtifact* artifact, unsigned part)
    : KolvBall(board, KolvBallKind::artifactPart()), artifact_(artifact), part_(part) {
    // Without an artifact no picture is loaded, and an ID that fails KolvArtifactIDIsSafe is never
    // put into a file path.
    if (!artifact) return;
    if (KolvArtifactIDIsSafe(artifact->ID()))
        loadFromFile(QZResourceManager::sharedManager()->getPath(
            QZFormat("data/gfx/balls/artifacts/%@_p%i.sprite.xml", artifact->ID(), part)));
    else
        QZLog("Artifact part: artifact ID \"%@\" is not a file name; no picture", artifact->ID());
    setSize(CGSize{KOLV_CELL_W, KOLV_CELL_H});
}

KolvArtifactPart::~KolvArtifactPart() = default;

KolvArtifact* KolvArtifactPart::artifact() const { return dynamic_cast<KolvArtifact*>(artifact_.get()); }

// Runs when a placement finishes; a part that lands with no cell below it is removed at once.
void KolvArtifactPart::moveEnd() {
    if (atBottom()) remove();
}

void KolvArtifactPart::remove() {
    // These references keep the ball, its cell and its board alive through removeBallAtForced and
    // the rest of this method, even if the board lets them go.
    QZRef<KolvArtifactPart> keep(this);
    KolvCellBoard* hooks = boardHooks();
    QZRef<KolvCell> from(cell());
    QZRef<QZNode> boardNode(board());
    if (hooks && from) hooks->removeBallAtForced(from.get(), true);
    setMoving(false);
    // Taken after removal; report() compares it with the board's count when the wait ends.
    reportAfterReset_ = hooks ? hooks->resetCount() : 0;

    float wait = kNoFlyWait;
    QZScene* scene = boardNode ? boardNode->scene() : nullptr;
    const std::string id = artifact() ? artifact()->ID() : std::string();
    if (scene && from && KolvArtifactIDIsSafe(id)) {
        QZRef<QZNode> counter = scene->getChildByName("artifactCnt");
        const std::string file = QZFormat("data/effects/items/remove_%@_p%i.xml", id, part_);
        QZRef<QZEffect> effect = scene->startEffectAt(file, from->absoluteCenter());
        if (QZRef<QZFly> fly = effect ? effect->getChildByClass<QZFly>() : QZRef<QZFly>()) {
            fly->setAnchorName("");
            fly->setAnchor(nullptr);
            if (counter) {
                const CGPoint p = counter->absolutePosition();
                const CGPoint d = fly->destination();
                // The effect's destination is laid out for a 130-wide counter, so its offset from
                // the counter is scaled by the real width. Example: a counter at (100,100) that is
                // 65 wide gives scale 0.5, so destination (200,100) becomes (150,100).
                const float scale = counter->size().width / kCounterLayoutWidth;
                fly->setDestination(CGPoint{p.x + (d.x - p.x) * scale, p.y + (d.y - p.y) * scale});
            }
            fly->onEnterStage();
            // The report waits as long as the flight; with no effect, counter-less scene or
            // flight, it waits kNoFlyWait (2 seconds).
            wait = fly->flyTime();
        }
    }
    // report is called by name through staticClass(), matching the "report" op registered above.
    runAction(QZSequence::actions({QZWait::actionWithDuration(wait).get(),
                                   QZCall::actionWithSelectorName(staticClass(), "report").get()})
                  .get());
}

// Runs when remove()'s wait ends; without a cell board it does nothing.
void KolvArtifactPart::report() {
    KolvCellBoard* hooks = boardHooks();
    // A flight from before the board's last reset lands on nothing.
    if (!hooks || hooks->resetCount() != reportAfterReset_) return;
    hooks->reportArtifactPartRemove(this);
}
