// The state part shared by the drawing back ends: the transform (translate
// and scale), colour, image, mask and clip, with a stack for push and pop. A back
// end adds the three draw calls.
#pragma once

#include <string_view>
#include <vector>

#include "vask/scene/QZRenderer.h"

class QZStateRenderer : public QZRenderer {
public:
    void push() override { stack_.push_back(state_); }
    void pop() override;
    void translate(CGPoint d) override {
        state_.tx += state_.sx * d.x;
        state_.ty += state_.sy * d.y;
    }
    void scale(float sx, float sy) override {
        state_.sx *= sx;
        state_.sy *= sy;
    }
    void clipTo(const CGRect& r) override;
    void setColor(uint32_t argb) override { state_.color = argb; }
    uint32_t color() const override { return state_.color; }
    void setImageData(QZImageData* image) override { state_.image = image; }
    void setMaskData(QZImageData* mask) override { state_.mask = mask; }

protected:
    struct State {
        float sx = 1.0f, sy = 1.0f, tx = 0.0f, ty = 0.0f;
        uint32_t color = 0xFFFFFFFFu;
        QZRef<QZImageData> image;
        QZRef<QZImageData> mask;
        // The clip in base space; none: the whole canvas.
        bool clipped = false;
        float cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    };
    // A rectangle of the current space in base space, ordered so that
    // x0 <= x1 and y0 <= y1; `flip` tells which axes were mirrored (1: x,
    // 2: y). False for an empty or invalid (NaN) rectangle.
    struct Box {
        float x0, y0, x1, y1;
        uint8_t flip;
    };
    bool toBox(const CGRect& r, Box& out) const;
    // The point of the current space nearest to the given one that falls on
    // a whole pixel of the base space. Text pictures are rasterised for the
    // pixels they cover and drawn from there: a picture placed between
    // pixels is resampled, and a one-pixel stem (the "l", the "i") spread
    // over two columns shows fainter than the wider strokes beside it.
    CGPoint onPixelGrid(CGPoint p) const;
    // Back to the state of a fresh renderer with the given base transform.
    void resetState(float scale = 1.0f, float offsetX = 0.0f, float offsetY = 0.0f);

    State state_;
    std::vector<State> stack_;
};
