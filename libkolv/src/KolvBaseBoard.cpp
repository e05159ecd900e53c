/*
 * Keeps the board's grid and spreads the hidden picture over it. syncHidden finds the bounding box
 * of the cells whose hidden number is not 0 and gives every cell in that box the picture and a
 * texture rectangle. KolvBaseCell::drawHidden later draws those rectangles. hiddenObjectOpened
 * checks the same hidden numbers against snow.
 */
#include "KolvBaseBoard.h"

#include <algorithm>

#include "KolvBaseCell.h"

QZ_DEFINE_CLASS(KolvBaseBoard, QZNode)
QZ_OP(KolvBaseBoard, "syncHidden", syncHidden)

KolvBaseBoard::KolvBaseBoard() { replaceCells(); }

KolvBaseBoard::~KolvBaseBoard() = default;

void KolvBaseBoard::replaceCells() { cells_ = QZMake<QZBoard>(KOLV_SIZE_X, KOLV_SIZE_Y); }

KolvBaseCell* KolvBaseBoard::baseCellAtXAndY(int x, int y) const {
    if (!cells_) return nullptr;
    return dynamic_cast<KolvBaseCell*>(cells_->objectAtXAndY(x, y).get());
}

void KolvBaseBoard::setHiddenImage(QZImageData* image) {
    hiddenImage_ = image;
    syncHidden();
}

void KolvBaseBoard::syncHidden() {
    // The box starts inverted so the first hidden cell sets all four edges; maxX still at -1
    // afterwards means no hidden cell was found.
    int minX = KOLV_SIZE_X, minY = KOLV_SIZE_Y, maxX = -1, maxY = -1;
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::RowsFromTop)) {
        const KolvBaseCell* cell = baseCellAtXAndY(p.x, p.y);
        if (!cell || cell->hidden() == 0) continue;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // With no hidden cell, the cells' earlier pictures and rectangles and hasHiddenObject_ stay as
    // they were.
    if (maxX < 0) return;
    hasHiddenObject_ = true;
    const float w = static_cast<float>(maxX - minX + 1);
    const float h = static_cast<float>(maxY - minY + 1);
    const KolvGridSquares box(KolvGridOrder::RowsFromTop, minX, minY, maxX - minX + 1, maxY - minY + 1);
    for (const QZPosition p : box) {
        KolvBaseCell* cell = baseCellAtXAndY(p.x, p.y);
        if (!cell) continue;
        cell->setHiddenImage(hiddenImage_.get());
        // For a box 4 wide and 2 high, the cell at (minX+1, minY+1) gets origin (0.25, 0.5) and
        // size (0.25, 0.5).
        cell->setHiddenTRect(CGRect{{(p.x - minX) / w, (p.y - minY) / h}, {1.0f / w, 1.0f / h}});
    }
}

bool KolvBaseBoard::hiddenObjectOpened() const {
    // With no hidden cells at all this loop finds nothing and the result is true.
    for (const KolvBaseCell* cell : baseCells())
        if (cell->hidden() != 0 && cell->snow()) return false;
    return true;
}
