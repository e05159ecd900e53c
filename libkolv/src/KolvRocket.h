// A rocket in flight over the board: its grid position and its step.
#pragma once

#include "kolv_config.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class KolvRocket : public QZObject {
    QZ_DECLARE_CLASS(KolvRocket)
public:
    KolvRocket() = default;
    // `initWithX:andY:andVX:andVY:`.
    KolvRocket(int x, int y, int vx, int vy) : x_(x), y_(y), vx_(vx), vy_(vy) {}

    int x() const { return x_; }
    int y() const { return y_; }
    int vx() const { return vx_; }
    int vy() const { return vy_; }
    // One cell on.
    void step() {
        x_ += vx_;
        y_ += vy_;
    }
    // Off the grid.
    bool end() const { return x_ < 0 || y_ < 0 || x_ >= KOLV_SIZE_X || y_ >= KOLV_SIZE_Y; }

private:
    int x_ = 0, y_ = 0, vx_ = 0, vy_ = 0;
};
