// What a cell and its ball ask of the board they belong to.
//
// The board node (KolvBoard) implements it beside its node class; cells and
// balls hold the board node weakly and reach this side with a cast, so a
// board that is gone (or is being torn down) is simply not asked.
//
// The board lets its cells go with KolvCell::setBoard(nullptr) before it
// drops them (in reset and when it is freed): a ball that leaves its board
// that way reports nothing, so no end-of-move handling runs on a board that
// is being destroyed.
#pragma once

#include "KolvGameBoardController.h"
#include "vask/core/QZObject.h"

class KolvArtifactPart;
class KolvCell;
class KolvKeyBall;

class KolvCellBoard {
public:
    virtual ~KolvCellBoard() = default;

    // --- moving count ---------------------------------------------------
    // One more ball in motion.
    virtual void incMoving() = 0;
    // One ball less in motion; at 0 the end-of-move handling runs. The count
    // never goes below 0.
    virtual void decMoving() = 0;

    // --- cells ------------------------------------------------------------
    // The playing cell at the position: none off the grid, at holes and at
    // emitters.
    virtual QZRef<KolvCell> cellAtXAndY(int x, int y) const = 0;
    // The raw grid entry (emitter cells included); none off the grid.
    virtual QZRef<KolvCell> gridCellAtXAndY(int x, int y) const = 0;

    // --- selection and moves ----------------------------------------------
    virtual KolvCell* selected() const = 0;
    // Makes the cell the selection (none clears it).
    virtual void setSelected(KolvCell* cell) = 0;
    // Starts the swap of the selected cell's ball with this cell's.
    virtual void startSwapWith(KolvCell* cell) = 0;
    // The board's clock stands still and it takes no clicks.
    virtual bool pause() const = 0;
    // A timer level: detonating a selected ball counts no move.
    virtual bool useTimer() const = 0;
    // Counts one move.
    virtual void decMoves() = 0;
    // A selected ball detonated by a second click: the move counts (outside
    // timer levels) and ends with the same outcome test as a kept swap.
    virtual void moveCountedByDetonation() {
        if (!useTimer()) decMoves();
    }
    // The click of a power-up mode (hammer, rocket, remove-colour) on a cell.
    virtual void powerupClickAtCell(KolvCell* cell, ClickMode mode) = 0;

    // --- removal and reports ------------------------------------------------
    // One removal of the cell's ball; YES only when a task took the ball.
    virtual bool removeBallAtForced(KolvCell* cell, bool forced) = 0;
    // A key ball left the board at the bottom: its locks open.
    virtual void reportKeyRemove(KolvKeyBall* key) = 0;
    // An artifact part reached the artifact counter.
    virtual void reportArtifactPartRemove(KolvArtifactPart* part) = 0;
    // A plate of the cell was cleared; the level it had before the hit.
    virtual void reportRemovePlateFromCellPlateLevel(KolvCell* cell, int plateLevel) = 0;

    // --- vine ----------------------------------------------------------------
    virtual void setHasVine(bool hasVine) = 0;
    // Every cell's vine picture follows its neighbours again.
    virtual void syncVine() = 0;

    // --- level -----------------------------------------------------------------
    // Grows with every reset: a delayed report of a ball from before the last
    // reset (an artifact part still in flight) is dropped.
    virtual unsigned resetCount() const { return 0; }

    // --- drawing ---------------------------------------------------------------
    // Moving balls and ghosts draw a marker square.
    virtual bool debugRender() const = 0;
};
