#include "vask/core/QZBoard.h"

#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZFormat.h"

QZ_DEFINE_CLASS(QZBoard, QZObject)

QZBoard::QZBoard(int width, int height)
    : width_(QZBoardClampSide(width)),
      height_(QZBoardClampSide(height)),
      cells_(static_cast<std::size_t>(width_) * height_) {}

void QZBoard::setObjectAtXAndY(QZObject* object, int x, int y) {
    if (!contains(x, y)) return;
    // The old object goes only after the cell holds the new one, so whatever
    // its release sets off sees the board as it now is.
    QZRef<QZObject> old = std::move(cells_[index(x, y)]);
    cells_[index(x, y)] = object;
}

void QZBoard::removeAllObjects() {
    // Same: the board is already empty when the objects are released.
    std::vector<QZRef<QZObject>> old(cells_.size());
    old.swap(cells_);
}

std::string QZBoard::description() const {
    std::size_t held = 0;
    for (auto& c : cells_) held += c ? 1 : 0;
    return QZFormat("<QZBoard %i x %i, %lu objects>", width_, height_, static_cast<unsigned long>(held));
}
