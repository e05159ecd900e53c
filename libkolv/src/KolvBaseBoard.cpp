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
    int minX = KOLV_SIZE_X, minY = KOLV_SIZE_Y, maxX = -1, maxY = -1;
    for (int y = 0; y < KOLV_SIZE_Y; ++y) {
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            KolvBaseCell* cell = baseCellAtXAndY(x, y);
            if (!cell || cell->hidden() == 0) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return;
    hasHiddenObject_ = true;
    const float w = static_cast<float>(maxX - minX + 1);
    const float h = static_cast<float>(maxY - minY + 1);
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            KolvBaseCell* cell = baseCellAtXAndY(x, y);
            if (!cell) continue;
            cell->setHiddenImage(hiddenImage_.get());
            cell->setHiddenTRect(CGRect{{(x - minX) / w, (y - minY) / h}, {1.0f / w, 1.0f / h}});
        }
    }
}

bool KolvBaseBoard::hiddenObjectOpened() const {
    for (int y = 0; y < KOLV_SIZE_Y; ++y) {
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            const KolvBaseCell* cell = baseCellAtXAndY(x, y);
            if (cell && cell->hidden() != 0 && cell->snow()) return false;
        }
    }
    return true;
}
