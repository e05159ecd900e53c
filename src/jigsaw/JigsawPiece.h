// One piece of a jigsaw picture: a node the size of one board cell that
// draws its region of the picture through a mask (its knobs and notches),
// is dragged from the palette or the board and dropped on a cell, and moves
// together with the pieces of its group.
//
// Where a piece lives:
// - in its board's queue (in no node) until the scene hands it out;
// - in the palette (the scene's node "jigsawQueue"): scale 0.6, not onBoard,
//   no group;
// - dragged: a child of the scene, scale 1.0, holding the scene's mouse focus;
// - on the board: a child of the board, held by the board's grid at its
//   `currentPosition`, positioned at (currentPosition × cell size).
//
// A release sends a dragged piece to the board, back to its palette slot,
// into the palette, or back to the cell it left (see buttonUpPoint).
#pragma once

#include <vector>

#include "vask/core/QZGeometry.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/scene/QZNode.h"
#include "vask/scene/QZRenderer.h"

class JigsawBoard;
class JigsawPiece;

// What a piece needs of the scene it is dragged in: after a successful drop
// the scene refills its palette and tests for the win.
class JigsawPieceHost {
public:
    virtual ~JigsawPieceHost() = default;
    virtual void popPieces() = 0;
    virtual void checkWin() = 0;
};

// The pieces that lie together in their true arrangement and move as one.
// Each member refers to the group (strongly); the group refers to its
// members weakly, so a piece and its group never keep each other alive.
class JigsawPieceGroup : public QZObject {
    QZ_DECLARE_CLASS(JigsawPieceGroup)
public:
    // The living members in the group's order.
    std::vector<JigsawPiece*> pieces() const;
    std::size_t count() const { return pieces().size(); }
    bool contains(const JigsawPiece* piece) const;
    void append(JigsawPiece* piece);
    void remove(const JigsawPiece* piece);

private:
    std::vector<QZWeak<JigsawPiece>> members_;
};

class JigsawPiece : public QZNode {
    QZ_DECLARE_CLASS(JigsawPiece)
public:
    // Drawing scale of a piece in the palette (1.0 elsewhere).
    static constexpr float kPaletteScale = 0.6f;
    // The most nodes the palette holds.
    static constexpr std::size_t kPaletteCapacity = 6;
    static constexpr const char* kPaletteNode = "jigsawQueue";
    static constexpr const char* kEffectsNode = "jigsawEffects";
    static constexpr const char* kPlaceEffect = "data/effects/jigsaw_place.xml";

    JigsawPiece();
    ~JigsawPiece() override;

    // --- accessors -------------------------------------------------------
    // The board is not owned: a piece outlived by its board has none.
    JigsawBoard* board() const;
    void setBoard(JigsawBoard* board);
    QZPosition originalPosition() const { return originalPosition_; }
    void setOriginalPosition(QZPosition p) { originalPosition_ = p; }
    QZPosition currentPosition() const { return currentPosition_; }
    void setCurrentPosition(QZPosition p) { currentPosition_ = p; }
    QZImageData* image() const { return image_.get(); }
    void setImage(QZImageData* image) { image_ = image; }
    QZImageData* mask() const { return mask_.get(); }
    void setMask(QZImageData* mask) { mask_ = mask; }
    // Offset of the drawn rectangle from the node's position, and what it
    // adds to the node's size (the knobs' overhang on both sides together).
    CGPoint positionDisplacement() const { return positionDisplacement_; }
    void setPositionDisplacement(CGPoint d) { positionDisplacement_ = d; }
    CGSize sizeAdd() const { return sizeAdd_; }
    void setSizeAdd(CGSize s) { sizeAdd_ = s; }
    CGPoint positionBeforeDrag() const { return positionBeforeDrag_; }
    void setPositionBeforeDrag(CGPoint p) { positionBeforeDrag_ = p; }
    CGPoint dragPoint() const { return dragPoint_; }
    // The group, or none. Setting another group (or none) takes the piece
    // out of the old group's members.
    JigsawPieceGroup* group() const { return group_.get(); }
    void setGroup(JigsawPieceGroup* group);
    bool onBoard() const { return onBoard_; }
    void setOnBoard(bool on) { onBoard_ = on; }
    QZNode* placeholder() const { return placeholder_.get(); }
    float scale() const { return scale_; }
    void setScale(float s) { scale_ = s; }

    // --- placing ---------------------------------------------------------
    // currentPosition equals originalPosition.
    bool onOwnPlace() const { return currentPosition_ == originalPosition_; }
    // currentPosition := p and the node goes to p's cell; the grid is not touched.
    void placeAt(QZPosition p);
    // Takes the place that this piece has next to q in the picture
    // (position and currentPosition); the grid is not touched.
    void placeRelativelyTo(JigsawPiece* q);
    // The same position, currentPosition unchanged (a dragged group).
    void moveRelativelyTo(JigsawPiece* q);
    // The drop rule: when the piece's centre lies over its board (edges
    // included), the piece lands on the nearest cell of the grid unless
    // another piece holds it: it becomes the board's topmost child, the grid
    // holds it there, and the answer is true. Nothing changes otherwise.
    bool placeAtBoard();
    // Puts the two pieces into one group (merging groups).
    void groupWithPiece(JigsawPiece* q);

    // The grid of the board holds this piece at currentPosition / no longer
    // does (a cell holding another piece is left alone).
    void holdOnGrid();
    void leaveGrid();

    // --- hooks -----------------------------------------------------------
    void draw(QZRenderer& r) override;
    // A press with any button starts a drag: the piece (and its group)
    // becomes the scene's topmost child and takes the scene's mouse focus; a
    // palette piece leaves a placeholder in its slot.
    void buttonDownPoint(unsigned button, CGPoint p) override;
    // While dragged, the piece follows the pointer at its grab offset and its
    // group follows it.
    void mouseMove(CGPoint p) override;
    // Ends the drag of the piece holding the scene's mouse focus; a release
    // that reaches any other piece does nothing.
    void buttonUpPoint(unsigned button, CGPoint p) override;

    std::string description() const override;

private:
    CGPoint cellOrigin(QZPosition p) const;
    void becomeTopmostChildOf(QZNode* parent);
    void startPlaceEffect(QZNode* scene);
    void returnToPalette(QZNode* palette);
    void returnToCell(QZPosition cellBeforeDrag);
    void dropPlaceholder();

    QZWeak<JigsawBoard> board_;
    QZPosition originalPosition_;
    QZPosition currentPosition_;
    QZRef<QZImageData> image_;
    QZRef<QZImageData> mask_;
    CGPoint positionDisplacement_;
    CGSize sizeAdd_;
    CGPoint positionBeforeDrag_;
    CGPoint dragPoint_;
    QZRef<JigsawPieceGroup> group_;
    bool onBoard_ = false;
    QZRef<QZNode> placeholder_;
    float scale_ = kPaletteScale;
};
