/*
 * Implements jigsaw pieces and their groups. A piece holds its group strongly while the group
 * holds its members weakly, so a group lives as long as any member refers to it. A drag runs
 * buttonDownPoint, then mouseMove, then buttonUpPoint. The press lifts the piece and its group
 * into the scene and off the grid. The release tries placeAtBoard on the piece and then on each
 * member. If that fails, the piece goes back to its palette slot, into the palette, or back to its
 * old cell. holdOnGrid and leaveGrid keep the board's grid in step with currentPosition_, which
 * placeAt and placeRelativelyTo change without touching the grid.
 */
#include "JigsawPiece.h"

#include <cmath>

#include "JigsawBoard.h"
#include "vask/core/QZFormat.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZScene.h"

QZ_DEFINE_CLASS(JigsawPieceGroup, QZObject)
QZ_DEFINE_CLASS(JigsawPiece, QZNode)
QZ_OP(JigsawPiece, "placeAtBoard", placeAtBoard)
QZ_OP(JigsawPiece, "onOwnPlace", onOwnPlace)

// ---------------------------------------------------------------------------
// JigsawPieceGroup

std::vector<JigsawPiece*> JigsawPieceGroup::pieces() const {
    // Members that no longer exist are skipped.
    std::vector<JigsawPiece*> out;
    for (const auto& m : members_)
        if (JigsawPiece* p = m.get()) out.push_back(p);
    return out;
}

bool JigsawPieceGroup::contains(const JigsawPiece* piece) const {
    for (const auto& m : members_)
        if (m.get() == piece) return true;
    return false;
}

void JigsawPieceGroup::append(JigsawPiece* piece) {
    // A piece already in the group is not added twice.
    if (piece && !contains(piece)) members_.emplace_back(piece);
}

void JigsawPieceGroup::remove(const JigsawPiece* piece) {
    // Also drops the entries of members that no longer exist.
    std::erase_if(members_, [piece](const QZWeak<JigsawPiece>& m) { return !m.get() || m.get() == piece; });
}

// ---------------------------------------------------------------------------
// JigsawPiece

namespace {

// Edges count as inside, so a centre exactly on the border is accepted.
bool rectContainsInclusive(CGPoint origin, CGSize size, CGPoint p) {
    return p.x >= origin.x && p.y >= origin.y && p.x <= origin.x + size.width && p.y <= origin.y + size.height;
}

JigsawPieceHost* hostOf(QZNode* scene) { return dynamic_cast<JigsawPieceHost*>(scene); }

}  // namespace

JigsawPiece::JigsawPiece() = default;

JigsawPiece::~JigsawPiece() {
    // Leaves the group's list, so the group never reports this piece after it is gone.
    if (group_) group_->remove(this);
}

JigsawBoard* JigsawPiece::board() const { return board_.get(); }
void JigsawPiece::setBoard(JigsawBoard* board) { board_ = board; }

void JigsawPiece::setGroup(JigsawPieceGroup* group) {
    // Setting the same group again returns at once, so the piece keeps its place in the member
    // order.
    if (group_.get() == group) return;
    QZRef<JigsawPiece> keep(this);
    if (group_) group_->remove(this);
    group_ = group;
    if (group_) group_->append(this);
}

// The piece's own size serves as the cell size; reset gives every piece the cell size. A 140 × 140
// piece at (2,1) goes to (280, 140).
CGPoint JigsawPiece::cellOrigin(QZPosition p) const {
    return CGPoint{static_cast<float>(p.x) * size().width, static_cast<float>(p.y) * size().height};
}

void JigsawPiece::placeAt(QZPosition p) {
    currentPosition_ = p;
    setPosition(cellOrigin(p));
}

// Offsets by the difference in picture cells. If this piece's original is (3,1) and q's is (2,1),
// q at (300, 100) with width 140 puts this piece at (440, 100).
void JigsawPiece::moveRelativelyTo(JigsawPiece* q) {
    if (!q) return;
    const float dx = static_cast<float>(originalPosition_.x - q->originalPosition_.x);
    const float dy = static_cast<float>(originalPosition_.y - q->originalPosition_.y);
    setPosition(CGPoint{q->position().x + dx * size().width, q->position().y + dy * size().height});
}

void JigsawPiece::placeRelativelyTo(JigsawPiece* q) {
    if (!q) return;
    moveRelativelyTo(q);
    // This piece's current cell is q's current cell plus their offset in the picture, keeping a
    // group's layout intact.
    currentPosition_ = QZPosition{q->currentPosition_.x + originalPosition_.x - q->originalPosition_.x,
                                  q->currentPosition_.y + originalPosition_.y - q->originalPosition_.y};
}

void JigsawPiece::holdOnGrid() {
    // Overwrites whatever the cell held. This does nothing when the board is gone or has no grid
    // yet.
    if (JigsawBoard* b = board(); b && b->cells())
        b->cells()->setObjectAtXAndY(this, currentPosition_.x, currentPosition_.y);
}

void JigsawPiece::leaveGrid() {
    JigsawBoard* b = board();
    // The cell is cleared only while it still holds this piece, so a stale currentPosition_ never
    // removes another piece.
    if (b && b->pieceAt(currentPosition_.x, currentPosition_.y) == this)
        b->cells()->setObjectAtXAndY(nullptr, currentPosition_.x, currentPosition_.y);
}

void JigsawPiece::becomeTopmostChildOf(QZNode* parent) {
    if (!parent) return;
    if (this->parent() == parent)
        bringToFront();
    else
        parent->addChild(this);
}

// Tests the centre against the board, then rounds the offset of the piece's top-left corner to
// whole cells. With 140-point cells, an offset of 200 gives 1.43, which rounds to 1, and 220 gives
// 1.57, which rounds to 2.
bool JigsawPiece::placeAtBoard() {
    JigsawBoard* b = board();
    if (!b || !b->cells() || size().width <= 0 || size().height <= 0) return false;
    const CGPoint boardOrigin = b->absolutePosition();
    if (!rectContainsInclusive(boardOrigin, b->size(), absoluteCenter())) return false;
    // The nearest cell, halves away from zero. A centre exactly on the
    // board's left or top edge rounds to -1, on its right or bottom edge to
    // the count: both lie outside the grid and are refused.
    const CGPoint d = CGPointSub(absolutePosition(), boardOrigin);
    const QZPosition cell{static_cast<int>(std::lround(d.x / size().width)),
                          static_cast<int>(std::lround(d.y / size().height))};
    if (cell.x < 0 || cell.y < 0 || cell.x >= b->w() || cell.y >= b->h()) return false;
    // In a group drop the released piece is tested again in the loop; the cell holds that same
    // piece, so it passes.
    if (JigsawPiece* other = b->pieceAt(cell.x, cell.y); other && other != this) return false;

    QZRef<JigsawPiece> keep(this);
    setPosition(cellOrigin(cell));
    becomeTopmostChildOf(b);
    // The old cell is freed while currentPosition_ still names it, and only then is the new cell
    // taken.
    leaveGrid();
    currentPosition_ = cell;
    holdOnGrid();
    return true;
}

void JigsawPiece::groupWithPiece(JigsawPiece* q) {
    if (!q || q == this) return;
    // Neither piece is grouped: a new group is shared between them. Only q is grouped: the roles
    // swap so this piece joins q's group. Only this piece is grouped: q joins it. Both are grouped
    // differently: every member of q's group moves into this piece's group.
    if (!group_ && !q->group_) {
        auto g = QZMake<JigsawPieceGroup>();
        setGroup(g.get());
        q->setGroup(g.get());
    } else if (!group_) {
        q->groupWithPiece(this);
    } else if (!q->group_) {
        q->setGroup(group_.get());
    } else if (group_ != q->group_) {
        // Holds q's old group while its members leave it; the last member to switch would
        // otherwise release it mid-loop.
        QZRef<JigsawPieceGroup> old = q->group_;
        for (JigsawPiece* p : old->pieces()) p->setGroup(group_.get());
    }
}

void JigsawPiece::draw(QZRenderer& r) {
    if (!image_) return;
    r.setImageData(image_.get());
    r.setMaskData(mask_.get());
    const bool scaled = scale_ != 1.0f;
    // The scale is applied around the node's centre, so a palette piece shrinks in place.
    if (scaled) {
        const CGPoint centre{position().x + size().width / 2, position().y + size().height / 2};
        r.push();
        r.translate(centre);
        r.scale(scale_, scale_);
        r.translate(CGPoint{-centre.x, -centre.y});
    }
    // The drawn rectangle is the cell moved by the overhang displacement and enlarged by sizeAdd,
    // so the knobs drawn through the mask reach past the cell.
    r.drawRect(CGRect{CGPointAdd(position(), positionDisplacement_),
                      CGSize{size().width + sizeAdd_.width, size().height + sizeAdd_.height}});
    if (scaled) r.pop();
    // Clears the mask so later drawing with this renderer is not masked.
    r.setMaskData(nullptr);
}

void JigsawPiece::buttonDownPoint(unsigned button, CGPoint p) {
    (void)button;
    QZScene* sc = scene();
    if (!sc) return;
    QZRef<JigsawPiece> keep(this);
    scale_ = 1.0f;
    // Taken first: the palette lays out its nodes again when the placeholder
    // joins it, which moves the piece one slot along.
    const CGPoint absolute = absolutePosition();
    const CGPoint local = position();
    // A palette piece leaves a node of its own size at its index, so the palette keeps the slot
    // for a return. An index below zero means the piece was not found, and the placeholder goes at
    // the end.
    if (!onBoard_ && !placeholder_ && parent()) {
        placeholder_ = QZNode::node();
        placeholder_->setSize(size());
        const long index = parent()->indexOfChild(this);
        parent()->insertChild(placeholder_.get(), index < 0 ? parent()->childCount() : static_cast<std::size_t>(index));
    }
    positionBeforeDrag_ = local;
    // The grab offset is kept in the parent's coordinates, before the piece is lifted into the
    // scene.
    dragPoint_ = CGPointSub(p, local);
    sc->setMouseFocus(this);
    becomeTopmostChildOf(sc);
    setPosition(absolute);
    leaveGrid();
    if (!group_) return;
    QZRef<JigsawPieceGroup> group = group_;
    // Each member keeps its absolute position while it is lifted into the scene and off the grid,
    // so nothing jumps on screen.
    for (JigsawPiece* m : group->pieces()) {
        m->positionBeforeDrag_ = m->position();
        m->leaveGrid();
        const CGPoint at = m->absolutePosition();
        m->becomeTopmostChildOf(sc);
        m->setPosition(at);
    }
}

void JigsawPiece::mouseMove(CGPoint p) {
    QZScene* sc = scene();
    // Only the piece holding the focus moves; the other members follow it through
    // moveRelativelyTo.
    if (!sc || sc->mouseFocus() != this) return;
    setPosition(CGPointSub(p, dragPoint_));
    if (!group_) return;
    for (JigsawPiece* m : group_->pieces())
        if (m != this) m->moveRelativelyTo(this);
}

void JigsawPiece::startPlaceEffect(QZNode* scene) {
    QZRef<QZNode> effects = scene ? scene->getChildByName(kEffectsNode) : QZRef<QZNode>();
    if (!effects) return;
    // The effect point is given relative to the effects node, at this piece's centre.
    effects->startEffectAt(kPlaceEffect, CGPointSub(absoluteCenter(), effects->absolutePosition()));
}

void JigsawPiece::dropPlaceholder() {
    if (placeholder_) placeholder_->removeFromParent();
    placeholder_ = nullptr;
}

void JigsawPiece::returnToPalette(QZNode* palette) {
    scale_ = kPaletteScale;
    QZNode* slotParent = placeholder_ ? placeholder_->parent() : nullptr;
    if (slotParent) {
        // Inserted at the placeholder's index, the piece pushes the placeholder one place along;
        // dropping the placeholder then leaves the piece in its old slot.
        slotParent->insertChild(this, static_cast<std::size_t>(slotParent->indexOfChild(placeholder_.get())));
    } else if (palette) {
        // The slot was taken away under the drag (a restart): the piece goes
        // to the end of the palette.
        palette->addChild(this);
    } else if (JigsawBoard* b = board()) {
        removeFromParent();
        b->returnPiece(this);
    }
    dropPlaceholder();
}

void JigsawPiece::returnToCell(QZPosition cellBeforeDrag) {
    JigsawBoard* b = board();
    // Takes a snapshot of the members. Every old cell is freed before any piece is placed, so no
    // leaveGrid erases a cell that was just retaken.
    std::vector<JigsawPiece*> members = group_ ? group_->pieces() : std::vector<JigsawPiece*>{};
    leaveGrid();
    for (JigsawPiece* m : members) m->leaveGrid();
    placeAt(cellBeforeDrag);
    holdOnGrid();
    becomeTopmostChildOf(b);
    for (JigsawPiece* m : members) {
        if (m == this) continue;
        m->placeRelativelyTo(this);
        m->holdOnGrid();
        m->becomeTopmostChildOf(b);
    }
}

void JigsawPiece::buttonUpPoint(unsigned button, CGPoint p) {
    (void)button, (void)p;
    QZScene* sc = scene();
    if (!sc || sc->mouseFocus() != this) return;
    QZRef<JigsawPiece> keep(this);
    // The drag never changes currentPosition_, so this is still the cell the piece was lifted
    // from.
    const QZPosition cellBeforeDrag = currentPosition_;

    // The piece is tried first and then every member, stopping at the first member that does not
    // fit.
    bool placed = placeAtBoard();
    if (placed && group_) {
        QZRef<JigsawPieceGroup> group = group_;
        for (JigsawPiece* m : group->pieces()) {
            if (!m->placeAtBoard()) {
                placed = false;
                break;
            }
            m->startPlaceEffect(sc);
        }
    }

    if (placed) {
        startPlaceEffect(sc);
        if (!onBoard_) {
            onBoard_ = true;
            dropPlaceholder();
        }
        // Rebuilds the groups from the new layout, which may merge the dropped piece with new
        // neighbours.
        if (JigsawBoard* b = board()) b->updateGroups();
        sc->setMouseFocus(nullptr);
        // Scenes without this interface get no palette refill or win test.
        if (JigsawPieceHost* host = hostOf(sc)) {
            host->popPieces();
            host->checkWin();
        }
        return;
    }

    QZRef<QZNode> palette = sc->getChildByName(kPaletteNode);
    if (!onBoard_) {
        returnToPalette(palette.get());
    } else if (palette && !group_ && palette->childCount() < kPaletteCapacity &&
               rectContainsInclusive(palette->absolutePosition(), palette->size(), absoluteCenter())) {
        scale_ = kPaletteScale;
        onBoard_ = false;
        leaveGrid();
        palette->addChild(this);
    } else {
        returnToCell(cellBeforeDrag);
    }
    sc->setMouseFocus(nullptr);
}

std::string JigsawPiece::description() const {
    return QZFormat("<JigsawPiece (%i,%i) on (%i,%i)>", originalPosition_.x, originalPosition_.y, currentPosition_.x,
                    currentPosition_.y);
}
