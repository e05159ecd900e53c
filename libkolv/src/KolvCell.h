// The game cell: one square of the board with its obstacles and at most one
// ball, which it owns. It takes the player's clicks and drags and carries
// out the hits that obstacles take (crate, lock, plate, vine).
//
// The board is held weakly (KolvCellBoard through a cast); a cell whose
// board is gone, or that the board has let go (setBoard with none), takes
// no clicks and reports nothing.
#pragma once

#include "KolvBaseCell.h"
#include "KolvBoardLink.h"
#include "vask/core/QZObject.h"

class KolvBall;
class KolvCellBoard;

class KolvCell : public KolvBaseCell {
    QZ_DECLARE_CLASS(KolvCell)
public:
    // The plain initialiser: no board, no ball, no highlight.
    KolvCell();
    // `initWithRect:andBoard:andX:andY:`: position and size from the
    // rectangle (board space), the board and the grid position, plate
    // animation "default".
    KolvCell(CGRect rect, QZNode* board, int x, int y);
    ~KolvCell() override;
    static QZRef<KolvCell> initWithRectAndBoardAndXAndY(CGRect rect, QZNode* board, int x, int y) {
        return QZMake<KolvCell>(rect, board, x, y);
    }

    // --- board ------------------------------------------------------------------
    QZNode* board() const { return board_.node(); }
    KolvCellBoard* boardHooks() const;
    // Lets the cell (and its ball) belong to the board; none lets them go
    // without a report to the old board.
    void setBoard(QZNode* board);

    // --- state ----------------------------------------------------------------------
    // Not an emitter.
    bool exists() const { return !emitter_; }
    // A crate with hits left.
    bool crate() const { return crateType_ != 0 && crateLevel_ > 0; }
    // Enabled, no ball, not a target, no crate, no vine.
    bool walkable() const { return enabled() && !ball_ && !target_ && !crate() && !vine_; }
    bool target() const { return target_; }
    // Enabled exactly when not a target; a new target loses the mouse focus;
    // either way the board's selection is cleared when it is this cell.
    void setTarget(bool target);
    CGPoint dragPoint() const { return dragPoint_; }
    QZSprite* highlight() const { return highlight_.get(); }
    void setHighlight(QZSprite* sprite) { highlight_ = sprite; }

    // --- ball -------------------------------------------------------------------------
    KolvBall* ball() const { return ball_.get(); }
    // Replaces the ball (none empties the cell; the old ball's actions stop
    // when it is moving). The new ball becomes a child at (0, 0), learns its
    // cell, size and board; a new ball that is moving and not a ghost stops
    // moving.
    void setBall(KolvBall* ball);
    // Taking the ball out as a child empties the cell.
    void removeChild(QZNode* child) override;
    void removeAllChildren() override;

    // --- obstacles ----------------------------------------------------------------
    void setEmitter(bool emitter) override;
    // One plate level less; the board hears of it with the level before.
    void removePlate();
    // Starts the unlock effect at the cell's centre in the board, then one
    // lock less.
    void unlock() override;
    // Level 1 first, then the type, then the sprite.
    void setCrateType(int type) override;
    void setCrateLevel(int level) override;
    // One hit on the crate.
    void removeCrate();
    // Stores, syncVine; with vine tells the board, and a new vine or a
    // changed picture grows with an effect.
    void setVine(bool vine) override;
    void removeVine();
    // The vine picture from the neighbours that have vine.
    void syncVine();
    // Mirrors each wall onto the neighbour on that side.
    void syncWalls();

    // --- moves ----------------------------------------------------------------------
    // May a ball swap from this cell into the other (the other's state and
    // this cell's walls; callers ask both ways): the other accepts a swap
    // and the path to it is open.
    bool canMoveToCell(const KolvCell* other) const;
    // The other's side of canMoveToCell: a playing, enabled cell without a
    // lock, crate or vine whose ball is neither frozen nor a ghost, lava or lock.
    bool acceptsSwap() const;
    // This cell's side: the other is a direct neighbour and no wall of this
    // cell stands towards it.
    bool swapPathTo(const KolvCell* other) const;

    // --- input and drawing ------------------------------------------------------------
    void buttonDownPoint(unsigned button, CGPoint p) override;
    void buttonUpPoint(unsigned button, CGPoint p) override;
    void mouseMove(CGPoint p) override;
    void mouseEnter() override;
    void drawAfterChildren(QZRenderer& r) override;

private:
    bool isSelection() const;
    void clearMouseFocus();
    void startEffectInBoard(const std::string& file);
    void startEffectInScene(const std::string& file);

    KolvBoardLink board_;
    QZRef<KolvBall> ball_;
    bool target_ = false;
    CGPoint dragPoint_;
    QZRef<QZSprite> highlight_;
};
