// The node that the running board (KolvBoard) and the level editor's board
// share: the KOLV_SIZE_X × KOLV_SIZE_Y grid of cells and the hidden picture,
// which is cut into one tile per cell over the cells that hide it.
//
// Grid entry (x, y) holds the cell of column x and row y; row 0 is the top
// row. An entry is empty where the level has no cell.
#pragma once

#include "KolvGridRange.h"
#include "kolv_config.h"
#include "vask/core/QZBoard.h"
#include "vask/scene/QZNode.h"
#include "vask/scene/QZRenderer.h"

class KolvBaseCell;

class KolvBaseBoard : public QZNode {
    QZ_DECLARE_CLASS(KolvBaseBoard)
public:
    // An empty grid, no hidden picture.
    KolvBaseBoard();
    ~KolvBaseBoard() override;

    QZBoard* cells() const { return cells_.get(); }
    // The grid entry as a cell (emitters included); none off the grid and
    // where the level has no cell.
    KolvBaseCell* baseCellAtXAndY(int x, int y) const;
    // The grid's cells (emitters included), empty entries skipped, in the
    // walking order (KolvGridRange.h).
    auto baseCells(KolvGridOrder order = KolvGridOrder::ColumnsFromLeft) const {
        return KolvCellRange(KolvGridSquares(order), [this](int x, int y) { return baseCellAtXAndY(x, y); });
    }

    QZImageData* hiddenImage() const { return hiddenImage_.get(); }
    // Keeps the picture (none drops it), then syncHidden.
    void setHiddenImage(QZImageData* image);
    // Cuts the hidden picture over the bounding box of the cells whose
    // `hidden` number is not 0: every cell in the box gets the picture and
    // its part of it as a texture rectangle (fractions of the picture).
    // Without hidden cells nothing changes.
    void syncHidden();
    // YES once the picture has been cut over at least one hidden cell.
    bool hasHiddenObject() const { return hasHiddenObject_; }
    // YES when no hidden cell still has snow.
    bool hiddenObjectOpened() const;

protected:
    // A new empty grid of the board's size in place of the old one.
    void replaceCells();

    QZRef<QZBoard> cells_;
    QZRef<QZImageData> hiddenImage_;
    bool hasHiddenObject_ = false;
};
