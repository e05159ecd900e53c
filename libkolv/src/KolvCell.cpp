/*
 * A board cell that holds at most one ball as a child and carries obstacles: plates, a lock, a
 * crate, a vine and walls. It turns presses and drags into selections, swaps, detonations and
 * power-up clicks. The board is held through a KolvBoardLink, whose rules side (KolvCellBoard)
 * supplies selection, pause, grid lookups and swap starts, and takes reports. Every use of that
 * side is guarded because it reads null once the board is gone. setBall and the removeChild
 * overrides keep ball_ in step with the child list. A press records the drag start and takes mouse
 * focus, a move past a fifth of the cell swaps with a neighbour, and a release drops focus.
 */
#include "KolvCell.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "KolvBall.h"
#include "KolvCellBoard.h"
#include "KolvGameBoardController.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZFormat.h"
#include "vask/scene/QZScene.h"

QZ_DEFINE_CLASS(KolvCell, KolvBaseCell)
QZ_OP(KolvCell, "removePlate", removePlate)
QZ_OP(KolvCell, "removeCrate", removeCrate)
QZ_OP(KolvCell, "removeVine", removeVine)
QZ_OP(KolvCell, "syncVine", syncVine)
QZ_OP(KolvCell, "syncWalls", syncWalls)

namespace {
// A drag further than this part of a cell towards a neighbour swaps with it.
constexpr float kDragThreshold = 0.2f;

// A null ball counts as not being of any kind.
bool isKind(const KolvBall* ball, KolvBallKindId kind) { return ball && ball->kind().kind() == kind; }
}  // namespace

KolvCell::KolvCell() = default;

// Assigning board_ goes through KolvBoardLink, which works out the board's rules side once here.
KolvCell::KolvCell(CGRect rect, QZNode* board, int x, int y) {
    setPosition(rect.origin);
    setSize(rect.size);
    board_ = board;
    boardPosition_ = QZPosition{x, y};
    plateSprite_->setAnimation("default");
}

KolvCell::~KolvCell() {
    // A ball freed with its cell reports nothing to the board.
    if (ball_) ball_->setBoard(nullptr);
}

namespace {
// The rules side of a board node. Every ball made for a board links to it:
// the last board whose rules side was found is kept with it, held weakly so
// that a node made later at the same address is looked at anew. Only a found
// side is kept (a board still being built has none yet).
KolvCellBoard* rulesSideOf(QZNode* board) {
    static auto* last = new std::pair<QZWeak<QZNode>, KolvCellBoard*>();  // lives until exit
    // Hits only while a side was found and the weak node still resolves to this address. A freed
    // board reads null and misses.
    if (last->second && last->first.get() == board) return last->second;
    KolvCellBoard* hooks = dynamic_cast<KolvCellBoard*>(board);
    if (hooks) {
        // The weak reference is pointed at the board in place: no temporary
        // reference shares the old board's control block while it is let go.
        last->first = board;
        last->second = hooks;
    }
    return hooks;
}
}  // namespace

KolvBoardLink& KolvBoardLink::operator=(QZNode* board) {
    // The same board again (a ball put into each cell it lands in): its
    // rules side is the one found when it was set.
    if (board && board == node_.get()) return *this;
    node_ = board;
    // A node that is not a KolvCellBoard leaves hooks_ null while node_ still holds it.
    hooks_ = board ? rulesSideOf(board) : nullptr;
    return *this;
}

KolvCellBoard* KolvCell::boardHooks() const { return board_.hooks(); }

void KolvCell::setBoard(QZNode* board) {
    // The ball is relinked as well, so its board always follows its cell's.
    board_ = board;
    if (ball_) ball_->setBoard(board);
}

bool KolvCell::isSelection() const {
    KolvCellBoard* hooks = boardHooks();
    return hooks && hooks->selected() == this;
}

void KolvCell::clearMouseFocus() {
    if (QZScene* s = scene(); s && s->mouseFocus() == this) s->setMouseFocus(nullptr);
}

void KolvCell::startEffectInBoard(const std::string& file) {
    if (QZNode* b = board())
        b->startEffectAt(file, CGPoint{position().x + size().width / 2, position().y + size().height / 2});
}

void KolvCell::startEffectInScene(const std::string& file) {
    if (QZScene* s = scene()) s->startEffectAt(file, absoluteCenter());
}

// A target cell is disabled and dropped from focus and selection, so no input acts on it.
void KolvCell::setTarget(bool target) {
    target_ = target;
    setEnabled(!target);
    if (target) clearMouseFocus();
    if (isSelection()) boardHooks()->setSelected(nullptr);
}

// ---------------------------------------------------------------------------
// Ball

void KolvCell::setBall(KolvBall* ball) {
    // The cell, the incoming ball and the old ball are held for the whole call, so dropping focus,
    // selection or the child cannot free any of them partway through.
    QZRef<KolvCell> keepCell(this);
    QZRef<KolvBall> incoming(ball);
    QZRef<KolvBall> old = ball_;
    if (QZScene* s = scene(); s && s->mouseFocus() == this) s->setMouseFocus(nullptr);
    if (isSelection()) boardHooks()->setSelected(nullptr);
    // Only clearing the cell stops a moving old ball's actions; a replaced ball is removed as it
    // is.
    if (!ball && old && old->moving()) old->stopAllActions();
    // Setting the same ball again skips removal. ball_ is cleared before the base removeChild
    // runs, so the override's bookkeeping is bypassed without ball_ ever naming a removed child.
    if (old && old != incoming) {
        ball_ = nullptr;
        if (old->parent() == this) QZNode::removeChild(old.get());
    }
    ball_ = incoming;
    if (!ball) return;
    // A ball that is already a child, such as the same ball set again, is not added twice.
    if (ball->parent() != this) addChild(ball);
    ball->setPosition(CGPoint{0, 0});
    ball->setCell(this);
    ball->setSize(size());
    ball->setBoard(board());
    // A landed real ball stops counting as moving; a ghost keeps its flag.
    if (ball->moving() && !ball->isGhost()) ball->setMoving(false);
}

void KolvCell::removeChild(QZNode* child) {
    // keep holds the ball alive through the base removal after ball_ has been cleared.
    QZRef<KolvBall> keep = ball_;
    if (child && child == ball_.get()) ball_ = nullptr;
    QZNode::removeChild(child);
}

void KolvCell::removeAllChildren() {
    QZRef<KolvBall> keep = ball_;
    ball_ = nullptr;
    QZNode::removeAllChildren();
}

// ---------------------------------------------------------------------------
// Obstacles

void KolvCell::setEmitter(bool emitter) { KolvBaseCell::setEmitter(emitter); }

// Without plates, nothing happens. The report gets the level from before the removal. With 3
// plates the count drops to 2 and "plate2" shows, 2 gives "plate1", and 1 gives "default".
void KolvCell::removePlate() {
    if (plates_ <= 0) return;
    const int before = plates_;
    --plates_;
    if (KolvCellBoard* hooks = boardHooks()) hooks->reportRemovePlateFromCellPlateLevel(this, before);
    plateSprite_->setAnimation(plates_ == 1 ? "plate1" : plates_ == 2 ? "plate2" : "default");
}

void KolvCell::unlock() {
    // The effect is chosen from the lock level before the base unlock runs.
    startEffectInBoard(lockLevel_ == 2 ? "data/effects/unlock2.xml" : "data/effects/unlock.xml");
    KolvBaseCell::unlock();
}

void KolvCell::setCrateType(int type) {
    // A newly typed crate always starts at level 1.
    crateLevel_ = 1;
    KolvBaseCell::setCrateType(type);
    updateCreateSprite();
}

void KolvCell::setCrateLevel(int level) {
    crateLevel_ = level;
    updateCreateSprite();
}

void KolvCell::removeCrate() {
    if (crateLevel_ <= 0) return;
    QZRef<KolvCell> keep(this);
    const int before = crateLevel_;
    --crateLevel_;
    // A type-1 crate goes in one step, and its sprite leaves at level 0. A type-2 crate goes in
    // two steps: from level 2 only an effect plays, and from level 1 a second effect plays and the
    // stone sprite leaves.
    if (crateType_ == 1) {
        if (crateLevel_ == 0) {
            crateSprite_->onExitStage();
            startEffectInScene("data/effects/remove_crate_w.xml");
        }
    } else if (crateType_ == 2) {
        if (before == 2) {
            startEffectInScene("data/effects/remove_crate_s.xml");
        } else {
            startEffectInScene("data/effects/remove_crate_s2.xml");
            stoneCrateSprite_->onExitStage();
        }
    }
    updateCreateSprite();
    // Once the crate is gone, the held ball is told to finish its move, through a reference that
    // keeps it alive during the call.
    if (crateLevel_ == 0 && ball_) QZRef<KolvBall>(ball_)->moveEnd();
}

void KolvCell::setVine(bool vine) {
    const bool had = vine_;
    const unsigned oldState = vineState_;
    vine_ = vine;
    syncVine();
    if (!vine_) return;
    if (KolvCellBoard* hooks = boardHooks()) hooks->setHasVine(true);
    // The grow effect plays only when the vine is new or its neighbour mask changed.
    if (!had || vineState_ != oldState) startEffectInScene("data/effects/grow_vine.xml");
}

void KolvCell::removeVine() {
    const bool had = vine_;
    vine_ = false;
    syncVine();
    if (!had) return;
    startEffectInScene("data/effects/remove_vine.xml");
    // The board resyncs vines so that neighbours drop the side facing this cell.
    if (KolvCellBoard* hooks = boardHooks()) hooks->syncVine();
}

void KolvCell::syncVine() {
    if (!vine_) return;
    KolvCellBoard* hooks = boardHooks();
    if (!hooks) return;
    const int cx = x(), cy = y();
    auto hasVine = [hooks](int nx, int ny) {
        QZRef<KolvCell> n = hooks->gridCellAtXAndY(nx, ny);
        return n && n->vine();
    };
    // Each neighbour with a vine sets its side's bit; for example, vines above and to the left
    // give TOP|LEFT. The animation is named by the mask in decimal.
    unsigned mask = 0;
    if (hasVine(cx, cy - 1)) mask |= KOLV_WALL_TOP;
    if (hasVine(cx + 1, cy)) mask |= KOLV_WALL_RIGHT;
    if (hasVine(cx, cy + 1)) mask |= KOLV_WALL_BOTTOM;
    if (hasVine(cx - 1, cy)) mask |= KOLV_WALL_LEFT;
    vineState_ = mask;
    vineSprite_->setAnimation(QZFormat("%i", mask));
}

void KolvCell::syncWalls() {
    KolvCellBoard* hooks = boardHooks();
    if (!hooks || walls_ == 0) return;
    struct Side {
        unsigned bit;
        int dx, dy;
        unsigned mirrored;
    };
    static constexpr Side sides[] = {
        {KOLV_WALL_TOP, 0, -1, KOLV_WALL_BOTTOM},
        {KOLV_WALL_RIGHT, 1, 0, KOLV_WALL_LEFT},
        {KOLV_WALL_BOTTOM, 0, 1, KOLV_WALL_TOP},
        {KOLV_WALL_LEFT, -1, 0, KOLV_WALL_RIGHT},
    };
    for (const Side& s : sides) {
        if (!(walls_ & s.bit)) continue;
        // Mirrors each wall onto the neighbour's facing side, so that swapPathTo, which reads only
        // its own cell's walls, is blocked from either direction. Bits are only added here, never
        // cleared.
        if (QZRef<KolvCell> n = hooks->gridCellAtXAndY(x() + s.dx, y() + s.dy)) n->setWalls(n->walls() | s.mirrored);
    }
}

// ---------------------------------------------------------------------------
// Moves

bool KolvCell::canMoveToCell(const KolvCell* other) const {
    // Only this cell's walls are checked, so callers test both directions, as buttonDownPoint and
    // mouseMove do.
    return other && other != this && other->acceptsSwap() && swapPathTo(other);
}

bool KolvCell::acceptsSwap() const {
    if (!exists() || locked() || crate() || !enabled() || vine()) return false;
    const KolvBall* b = ball();
    return b && !b->frozen() && !b->isGhost() && !isKind(b, KolvBallKindId::LavaBall) &&
           !isKind(b, KolvBallKindId::LockBall);
}

bool KolvCell::swapPathTo(const KolvCell* other) const {
    const int dx = other->x() - x();
    const int dy = other->y() - y();
    // Exactly one orthogonal step is allowed: dx=1, dy=1 (a diagonal) or dx=2 (a distance of two)
    // is refused.
    if (!((dx == 0 && std::abs(dy) == 1) || (dy == 0 && std::abs(dx) == 1))) return false;
    if (dx == 1 && (walls_ & KOLV_WALL_RIGHT)) return false;
    if (dx == -1 && (walls_ & KOLV_WALL_LEFT)) return false;
    if (dy == 1 && (walls_ & KOLV_WALL_BOTTOM)) return false;
    if (dy == -1 && (walls_ & KOLV_WALL_TOP)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Input

void KolvCell::buttonDownPoint(unsigned button, CGPoint p) {
    (void)button;
    KolvCellBoard* hooks = boardHooks();
    if (!hooks) return;
    QZRef<KolvCell> keep(this);
    QZRef<KolvBall> ball = ball_;
    if (hooks->pause() || target_ || emitter_) return;
    // An empty cell is ignored unless it has a crate, which can still take a hammer or rocket.
    if (!ball && !crate()) return;
    if (ball && (ball->isGhost() || isKind(ball, KolvBallKindId::LockBall))) return;

    const ClickMode mode = KolvGameBoardController::sharedController()->clickMode();
    if (mode == CLICK_MODE_HAMMER || mode == CLICK_MODE_ROCKET) {
        // Hammer and rocket go to the board for any ball or crate, bypassing the lock, vine and
        // frozen checks below.
        hooks->powerupClickAtCell(this, mode);
        return;
    }
    if (mode == CLICK_MODE_REMCOLOR) {
        // Remove-colour takes only a plain ball that is not under a crate.
        if (isKind(ball, KolvBallKindId::Plain) && !crate()) hooks->powerupClickAtCell(this, mode);
        return;
    }
    if (mode != CLICK_MODE_DEFAULT) return;

    if (!ball || isKind(ball, KolvBallKindId::LavaBall)) return;
    if (locked()) {
        startEffectInBoard("data/effects/click_lock.xml");
        return;
    }
    if (crate() || vine_ || ball->frozen()) return;

    // The press point is stored so that mouseMove can measure the drag from it.
    dragPoint_ = p;
    if (QZScene* s = scene()) s->setMouseFocus(this);

    // A second press on the selected cell deselects it and detonates its ball if that ball can
    // detonate, which counts as a move. A press on a mutually movable neighbour of the selection
    // starts a swap; any other press selects this cell. The click effect plays in all three cases.
    if (isSelection()) {
        hooks->setSelected(nullptr);
        if (ball->canDetonate()) {
            ball->detonate();
            hooks->moveCountedByDetonation();
        }
    } else if (KolvCell* sel = hooks->selected(); sel && sel->canMoveToCell(this) && canMoveToCell(sel)) {
        hooks->startSwapWith(this);
    } else {
        hooks->setSelected(this);
    }
    startEffectInBoard("data/effects/click.xml");
}

void KolvCell::buttonUpPoint(unsigned button, CGPoint p) {
    (void)button, (void)p;
    KolvCellBoard* hooks = boardHooks();
    // With no board, focus is still released; only a pause or an emitter keeps it.
    if ((hooks && hooks->pause()) || emitter_) return;
    if (QZScene* s = scene()) s->setMouseFocus(nullptr);
}

void KolvCell::mouseMove(CGPoint p) {
    KolvCellBoard* hooks = boardHooks();
    QZScene* s = scene();
    // Only the focused, selected cell reacts to a drag.
    if (emitter_ || !hooks || !s || s->mouseFocus() != this || !isSelection()) return;
    const float dx = p.x - dragPoint_.x;
    const float dy = p.y - dragPoint_.y;
    int nx = x(), ny = y();
    // With a width of 50, the threshold is 10. A drag of dx 12, dy 4 moves one cell right, while
    // dx 4, dy 12 is tested against the height threshold and moves one cell down.
    if (std::fabs(dx) > std::fabs(dy) && std::fabs(dx) > kDragThreshold * size().width)
        nx += dx > 0 ? 1 : -1;
    else if (std::fabs(dy) > kDragThreshold * size().height)
        ny += dy > 0 ? 1 : -1;
    else
        return;
    QZRef<KolvCell> neighbour = hooks->cellAtXAndY(nx, ny);
    // A refused move keeps the selection: a later move of the same press is
    // tried again.
    if (neighbour && canMoveToCell(neighbour.get()) && neighbour->canMoveToCell(this))
        hooks->startSwapWith(neighbour.get());
}

void KolvCell::mouseEnter() {
    KolvBaseCell::mouseEnter();
    // Hovering animates the ball unless the cell is locked or vined.
    if (!locked() && !vine_ && ball_) ball_->setAnimation("active");
}

void KolvCell::drawAfterChildren(QZRenderer& r) {
    KolvBaseCell::drawAfterChildren(r);
    // The lock and crate are drawn after the children, so they cover the ball.
    if (locked()) lockSprite_->visit(r);
    if (crate()) {
        if (crateType_ == 1)
            crateSprite_->visit(r);
        else if (crateType_ == 2)
            stoneCrateSprite_->visit(r);
    }
}
