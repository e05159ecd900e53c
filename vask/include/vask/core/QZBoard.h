// A grid of objects by column and row that holds (retains) its objects.
// Nothing lies outside the grid: reads there give none, writes are ignored.
#pragma once

#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZBoard : public QZObject {
    QZ_DECLARE_CLASS(QZBoard)
public:
    QZBoard() = default;  // 0 x 0
    // Sides below 0 read as 0; sides above QZBoardLayerMaxSide are clamped
    // (both with a log line).
    QZBoard(int width, int height);
    ~QZBoard() override { removeAllObjects(); }
    static QZRef<QZBoard> initWithWidthHeight(int width, int height) { return QZMake<QZBoard>(width, height); }

    int width() const { return width_; }
    int height() const { return height_; }

    // The object at column x, row y; none when empty or outside the grid.
    QZRef<QZObject> objectAtXAndY(int x, int y) const {
        return contains(x, y) ? cells_[index(x, y)] : QZRef<QZObject>();
    }
    // Holds the object there (none clears the cell); ignored outside the grid.
    void setObjectAtXAndY(QZObject* object, int x, int y);
    // Empties every cell.
    void removeAllObjects();

    std::string description() const override;

private:
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

    int width_ = 0;
    int height_ = 0;
    std::vector<QZRef<QZObject>> cells_;
};
