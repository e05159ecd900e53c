// One square of the level editor's board (KolvEditorBoard): it shows what
// the level places there — floor and plates, crates, a lock, walls, vine,
// snow, a hidden-picture tile, the emitter mark, a preplaced ball and its
// ice — and changes it on a click with the board's current tool. Nothing
// moves, falls or matches here.
//
// `plates` also says whether the square is a cell: −1 no cell, 0 a cell
// without a plate, 1 a plate, 2 a double plate.
//
// Clicks come in the board's space (the cell's parent), the space of the
// cell's position: the walls tool measures the click against it.
#pragma once

#include "KolvBaseCell.h"
#include "vask/core/QZObject.h"

class KolvEditorBoard;

class KolvEditorCell : public KolvBaseCell {
    QZ_DECLARE_CLASS(KolvEditorCell)
public:
    // Left and right mouse buttons as the engine names them.
    static constexpr unsigned kLeftButton = 256;
    static constexpr unsigned kRightButton = 257;

    // No cell (plates −1) at (0, 0) of no board.
    KolvEditorCell();
    // `initWithPlates:x:y:andBoard:`: the cell sprites, position (x, y) ×
    // the editor cell size, that size, the plates (and their picture), no
    // crate, lock, emitter, ball or ice; the board is not owned.
    KolvEditorCell(int plates, int x, int y, KolvEditorBoard* board);
    ~KolvEditorCell() override;

    KolvEditorBoard* board() const;
    // A cell of the level (plates 0 or more).
    bool exists() const { return plates_ >= 0; }

    // 1 a wooden crate of level 1, 2 a stone crate of level 2, anything else
    // no crate (type and level 0).
    void setCrateType(int type) override;
    // A cell at level 0 loses its crate type; the level becomes the value.
    void setCrateLevel(int level) override;
    // Replaces the ball sprite (0 removes it); a lock on the cell is shown
    // again over the new ball.
    void setBallType(unsigned type);
    unsigned ballType() const { return ballType_; }
    QZSprite* ball() const { return ball_.get(); }
    bool ice() const { return ice_; }
    void setIce(bool ice) { ice_ = ice; }
    // Adds or removes the child named "emitter" (the emitter picture).
    void setEmitter(bool emitter) override;
    void setVine(bool vine) override;
    // vineState from the neighbours that have vine (0 without vine), and
    // the vine picture named after it.
    void syncVine();
    // Each wall is copied to the neighbour on that side (bits only added).
    void syncWalls();

    // Applies the board's tool (see KolvEditorBoard.h for the table).
    void buttonUpPoint(unsigned button, CGPoint p) override;
    // The plate of a cell, the hidden tile, the snow.
    void draw(QZRenderer& r) override;
    // Ice, lock and a translucent crate over the ball.
    void drawAfterChildren(QZRenderer& r) override;
    // Snow half transparent, so what lies under it shows.
    void drawSnow(QZRenderer& r);
    // The cell tinted, then its tile of the hidden picture over it.
    void drawHiddenTile(QZRenderer& r);

private:
    KolvEditorCell* neighbour(int dx, int dy) const;
    // A right click on a ball with nothing else on the cell removes it.
    bool removesLoneBall(unsigned button) const;
    void applyTool(unsigned mode, bool left, unsigned button, CGPoint p);
    void addWallsAt(CGPoint p);

    QZWeak<KolvEditorBoard> board_;
    unsigned ballType_ = 0;
    QZRef<QZSprite> ball_;
    bool ice_ = false;
};
