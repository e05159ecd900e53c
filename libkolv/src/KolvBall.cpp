/*
 * Gives each board ball its behaviour: loading its sprite by type, tracking its cell and board,
 * counting itself on a board while it moves, an ice overlay when frozen, and falling along a path
 * of cells. A fall chains an optional wait, a show, one eased move over the whole path,
 * KolvPlaceBallAtCell and a landing effect; the placement then calls moveEnd. The moving count is
 * tied to countedOn_, the board that last got incMoving, so a decMoving only ever goes to the
 * board that was counted on.
 */
#include "KolvBall.h"

#include <cmath>

#include "KolvCell.h"
#include "KolvCellBoard.h"
#include "kolv_config.h"
#include "vask/core/QZFormat.h"
#include "vask/services/QZPrices.h"
#include "vask/core/QZRandom.h"
#include "vask/scene/QZRenderer.h"
#include "vask/services/QZResourceManager.h"

QZ_DEFINE_CLASS(KolvBall, QZSprite)
QZ_OP(KolvBall, "detonate", detonate)
QZ_OP(KolvBall, "moveEnd", moveEnd)
QZ_OP(KolvBall, "onRemove", onRemove)

namespace {

// The sprite file of a ball type's picture, formatted once per type.
const std::string& ballSpriteFile(unsigned type) {
    static std::vector<std::string> files;
    // Types below 1024 are cached by index, with the vector grown on demand; for example, type 7
    // first resizes the cache to 8 entries and formats "data/gfx/balls/7.sprite.xml" once.
    if (type >= files.size()) {
        if (type >= 1024) {  // no such ball: not kept (read before the next call)
            static std::string other;
            other = QZFormat("data/gfx/balls/%i.sprite.xml", type);
            return other;
        }
        files.resize(type + 1);
    }
    std::string& file = files[type];
    if (file.empty()) file = QZFormat("data/gfx/balls/%i.sprite.xml", type);
    return file;
}

// The effect a ball starts where it lands: one name for every fall, never
// freed (the falls' actions point to it).
const std::string& fallEffectFile() {
    static const std::string* const file = new std::string("data/effects/fall.xml");
    return *file;
}

// Plays a list of moves over their total length as one interval, so that an
// ease can shape the whole fall.
class KolvMovePath : public QZActionInterval {
public:
    // The wrapped sequence is played piecewise, so a single ease over the summed duration shapes
    // every step of the path.
    KolvMovePath(QZSequence* moves, float duration) : QZActionInterval(duration), moves_(moves) {}
    void startWithTarget(QZObject* target) override {
        QZActionInterval::startWithTarget(target);
        // Resetting played_ lets a restarted path begin again from zero.
        played_ = 0.0f;
        startPart(moves_.get());
    }
    void update(float t) override {
        const float at = t * duration();
        // Only forward progress is fed to the sequence. Example: with a duration of 2, t = 0.25
        // gives at = 0.5, so the sequence advances 0.5 seconds past the last point.
        if (at > played_) {
            moves_->advance(at - played_);
            played_ = at;
        }
    }
    void stop() override {
        // Stops the inner sequence as well, so its current move does not keep running.
        moves_->stop();
        QZActionInterval::stop();
    }

private:
    QZRef<QZSequence> moves_;
    float played_ = 0.0f;
};

void drawSquare(QZRenderer& r, const CGRect& rect, uint32_t argb) {
    // push and pop keep the cleared image and the colour from reaching later draws.
    r.push();
    r.setImageData(nullptr);
    r.setColor(argb);
    r.drawRect(rect);
    r.pop();
}

}  // namespace

// A plain kind with 0 for both values and no picture loaded.
KolvBall::KolvBall() : kind_(KolvBallKind::make(KolvBallKindId::Plain, 0, 0)) { initCommon(); }

KolvBall::KolvBall(QZNode* board) : KolvBall() { board_ = board; }

// A plain ball of that type whose picture is loaded at once.
KolvBall::KolvBall(QZNode* board, unsigned type) : kind_(KolvBallKind::make(KolvBallKindId::Plain, type, type)) {
    initCommon();
    board_ = board;
    loadSpriteOfType(type);
}

// With loadSprite false, the type's sprite file is not looked up here.
KolvBall::KolvBall(QZNode* board, const KolvBallKind& kind, bool loadSprite) : kind_(kind) {
    initCommon();
    board_ = board;
    if (loadSprite) loadSpriteOfType(kind.type());
}

KolvBall::~KolvBall() {
    // A ball freed while it moves stops counting on its board; a board that
    // is going (or has let its cells go) hears nothing.
    if (moving_) {
        moving_ = false;
        if (KolvCellBoard* hooks = countedHooks()) {
            countedOn_ = nullptr;
            hooks->decMoving();
        }
    }
}

void KolvBall::initCommon() {
    // Loading files and scheduling take references to the node under
    // construction: the pool keeps it alive until the frame ends.
    QZAutorelease(this);
    setSize(CGSize{KOLV_CELL_W, KOLV_CELL_H});
    setEnabled(false);
    removeChildByName("trail");
    // The overlay's picture is drawn now (the draw belongs to the ball's
    // making); the sprite itself is made when the ball is first frozen.
    iceVariant_ = static_cast<uint8_t>(QZRandI(1, 3));
}

void KolvBall::makeIceSprite() {
    static const std::string files[3] = {"data/gfx/board/ice_1.sprite.xml", "data/gfx/board/ice_2.sprite.xml",
                                         "data/gfx/board/ice_3.sprite.xml"};
    iceSprite_ = QZSprite::spriteWithFile(QZResourceManager::sharedManager()->getPath(files[iceVariant_ - 1]));
    iceSprite_->setPosition(CGPoint{0, 0});
    iceSprite_->setSize(CGSize{KOLV_CELL_W, KOLV_CELL_H});
}

void KolvBall::loadSpriteOfType(unsigned type) {
    loadFromFile(QZResourceManager::sharedManager()->getPath(ballSpriteFile(type)));
    setSize(CGSize{KOLV_CELL_W, KOLV_CELL_H});
}

KolvCellBoard* KolvBall::boardHooks() const { return board_.hooks(); }

KolvCellBoard* KolvBall::countedHooks() const { return countedOn_.hooks(); }

void KolvBall::setBoard(QZNode* board) {
    board_ = board;
    // Setting the board already counted on leaves the count as it is.
    if (countedOn_.node() == board) return;
    // Leaving a board reports nothing to it (it zeroes its count itself).
    countedOn_ = nullptr;
    // A resting ball only records the new board; a moving one counts on it at once if it is a cell
    // board.
    if (!moving_) return;
    if (KolvCellBoard* hooks = board_.hooks()) {
        countedOn_ = board;
        hooks->incMoving();
    }
}

KolvCell* KolvBall::cell() const { return cell_.get(); }

void KolvBall::setCell(KolvCell* cell) { cell_ = cell; }

void KolvBall::setSelected(bool selected) {
    selected_ = selected;
    setAnimation(selected ? "selected" : "default");
}

void KolvBall::setDetonated(bool detonated) {
    // Only ever goes from NO to YES.
    if (detonated) detonated_ = true;
}

void KolvBall::setMoving(bool moving) {
    // A repeated value does nothing, so one ball never raises a count twice.
    if (moving == moving_) return;
    moving_ = moving;
    if (moving) {
        if (KolvCellBoard* hooks = boardHooks()) {
            countedOn_ = board_;
            hooks->incMoving();
        }
    } else if (KolvCellBoard* hooks = countedHooks()) {
        countedOn_ = nullptr;
        hooks->decMoving();
    }
}

void KolvBall::setFrozen(bool frozen) {
    frozen_ = frozen;
    if (!frozen) return;
    // The overlay sprite is made on the first freeze and reused on later ones.
    if (!iceSprite_) makeIceSprite();
    iceSprite_->onEnterStage();
}

bool KolvBall::matchWith(const KolvBall* other) const { return other && kind_.matchWith(other->kind_); }

int KolvBall::score() const {
    // A DiamondBall passes the "diamondBallScore" price to its kind's score; every other kind
    // passes 0.
    return kind_.kind() == KolvBallKindId::DiamondBall ? kind_.score(QZPrices::priceNamed("diamondBallScore"))
                                                       : kind_.score(0);
}

void KolvBall::detonateWith(KolvBall* other) {
    (void)other;
    detonate();
}

bool KolvBall::atBottom() const {
    KolvCell* c = cell();
    KolvCellBoard* hooks = boardHooks();
    // With no cell or no cell board it is never at the bottom; otherwise it is when the board has
    // no cell at the same x and y + 1.
    if (!c || !hooks) return false;
    return !hooks->cellAtXAndY(c->x(), c->y() + 1);
}

void KolvBall::fallByPathWithDelay(const std::vector<QZRef<KolvCell>>& path, float delay) {
    QZNode* boardNode = board();
    if (path.empty() || !boardNode) return;
    // keep holds the ball while it leaves its cell and is re-parented to the board.
    QZRef<KolvBall> keep(this);
    stopAllActions();
    KolvCell* from = cell();
    // start is read before re-parenting; a ball with no cell starts from its own position.
    const CGPoint start = from ? from->position() : position();
    // Mostly the parent is the ball's own cell: known without a cast.
    QZNode* parentNode = parent();
    KolvCell* parentCell = parentNode && parentNode == from ? from : dynamic_cast<KolvCell*>(parentNode);
    // The cell lets go only if it still holds this ball.
    if (parentCell && parentCell->ball() == this) parentCell->setBall(nullptr);
    boardNode->addChild(this);
    setPosition(start);

    QZRef<QZSequence> moves = QZMake<QZSequence>();
    moves->reserve(path.size());
    float total = 0.0f;
    CGPoint prev = start;
    for (const QZRef<KolvCell>& step : path) {
        // Null steps are skipped, and prev stays put, so the next step's time covers the gap.
        if (!step) continue;
        const CGPoint to = step->position();
        const float dx = to.x - prev.x;
        const float dy = to.y - prev.y;
        // Time grows with the cells crossed: a step one cell down takes KOLV_FALL_TIME, and a step
        // one cell down and one across takes twice that.
        const float t = (dy * KOLV_FALL_TIME) / KOLV_CELL_H + std::fabs(dx * KOLV_FALL_TIME) / KOLV_CELL_W;
        moves->add(QZMoveTo::actionWithDuration(t, to).get());
        total += t;
        prev = to;
    }

    // The ball counts as moving from the start of the delay, not only during the visible move.
    setMoving(true);
    QZRef<QZSequence> seq = QZMake<QZSequence>();
    // One slot per action: four, plus one for the wait when delay is positive.
    seq->reserve(delay > 0.0f ? 5 : 4);
    if (delay > 0.0f) seq->add(QZWait::actionWithDuration(delay).get());
    seq->add(QZShow::action().get());
    seq->add(QZEaseSineIn::actionWithAction(QZMake<KolvMovePath>(moves.get(), total).get()).get());
    // Lands on the last cell of the path; if that entry is null the placement does nothing.
    seq->add(KolvPlaceBallAtCell::actionWithCellAndBall(path.back().get(), this).get());
    seq->add(QZStartEffect::actionWithLastingFile(fallEffectFile()).get());
    runAction(seq.get());
}

void KolvBall::draw(QZRenderer& r) {
    QZSprite::draw(r);
    KolvCellBoard* hooks = boardHooks();
    // Debug marker: a white 27×27 square, offset 27 in y from the position, drawn for each moving
    // ball while the board asks for debug rendering.
    if (moving_ && hooks && hooks->debugRender()) {
        const CGPoint p = position();
        drawSquare(r, CGRect{{p.x, p.y + 27}, {27, 27}}, 0xFFFFFFFF);
    }
}

void KolvBall::drawAfterChildren(QZRenderer& r) {
    QZSprite::drawAfterChildren(r);
    // The ice is drawn by hand after the children so it covers them, and it is moved to the ball's
    // position on each draw.
    if (frozen_ && iceSprite_) {
        iceSprite_->setPosition(position());
        iceSprite_->visit(r);
    }
}

// ---------------------------------------------------------------------------

QZ_DEFINE_CLASS(KolvPlaceBallAtCell, QZActionInstant)

KolvPlaceBallAtCell::KolvPlaceBallAtCell(KolvCell* cell, KolvBall* ball) : cell_(cell), ball_(ball) {}

KolvPlaceBallAtCell::~KolvPlaceBallAtCell() = default;

QZRef<KolvPlaceBallAtCell> KolvPlaceBallAtCell::actionWithCellAndBall(KolvCell* cell, KolvBall* ball) {
    return QZMake<KolvPlaceBallAtCell>(cell, ball);
}

QZRef<KolvPlaceBallAtCell> KolvPlaceBallAtCell::actionWithCell(KolvCell* cell) {
    return QZMake<KolvPlaceBallAtCell>(cell, nullptr);
}

void KolvPlaceBallAtCell::execute() {
    QZRef<KolvCell> cell(cell_);
    // A ball given at creation wins; otherwise the node running the action is used, as with
    // actionWithCell.
    QZRef<KolvBall> ball = ball_ ? ball_ : QZCast<KolvBall>(targetNode());
    if (!cell) return;
    // The cell loses its target mark and is enabled before it takes the ball.
    cell->setTarget(false);
    cell->setEnabled(true);
    cell->setBall(ball.get());
    if (!ball) return;
    // The position is zeroed before moveEnd, which for an artifact part may remove the ball at
    // once.
    ball->setPosition(CGPoint{0, 0});
    ball->moveEnd();
}
