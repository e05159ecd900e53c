/*
 * Keeps the renderer's transform (scale sx, sy and offset tx, ty) and its clip in state_, which
 * pop restores from a stack, and maps rectangles and points from drawing coordinates to canvas
 * pixels.
 */
#include "vask/platform/QZStateRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vask/core/QZLog.h"

void QZStateRenderer::pop() {
    if (stack_.empty()) {
        QZLogFault("QZRenderer: pop without push");
        return;
    }
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

bool QZStateRenderer::toBox(const CGRect& r, Box& out) const {
    out.x0 = state_.tx + state_.sx * r.origin.x;
    out.x1 = state_.tx + state_.sx * (r.origin.x + r.size.width);
    out.y0 = state_.ty + state_.sy * r.origin.y;
    out.y1 = state_.ty + state_.sy * (r.origin.y + r.size.height);
    out.flip = 0;
    // A negative scale yields a reversed box. With sx = -1, x 0..10 becomes -10..0 after the swap,
    // and flip bit 1 (x) or 2 (y) tells the caller to mirror the texture.
    if (out.x1 < out.x0) std::swap(out.x0, out.x1), out.flip |= 1;
    if (out.y1 < out.y0) std::swap(out.y0, out.y1), out.flip |= 2;
    return out.x1 - out.x0 > 0.0f && out.y1 - out.y0 > 0.0f;  // also rejects NaN
}

CGPoint QZStateRenderer::onPixelGrid(CGPoint p) const {
    auto snap = [](float at, float offset, float scale) {
        const float base = offset + scale * at;
        // A zero or non-finite scale leaves the point unsnapped rather than dividing by zero.
        if (!std::isfinite(base) || scale == 0.0f) return at;
        return (std::round(base) - offset) / scale;
    };
    return CGPoint{snap(p.x, state_.tx, state_.sx), snap(p.y, state_.ty, state_.sy)};
}

void QZStateRenderer::clipTo(const CGRect& r) {
    Box b;
    if (!toBox(r, b)) b = Box{0, 0, 0, 0, 0};  // an empty clip: nothing drawn
    if (state_.clipped) {
        b.x0 = std::max(b.x0, state_.cx0), b.y0 = std::max(b.y0, state_.cy0);
        // Intersects with the earlier clip; the max keeps x1 ≥ x0, so disjoint clips give an empty
        // box instead of an inverted one.
        b.x1 = std::max(b.x0, std::min(b.x1, state_.cx1)), b.y1 = std::max(b.y0, std::min(b.y1, state_.cy1));
    }
    state_.clipped = true;
    state_.cx0 = b.x0, state_.cy0 = b.y0, state_.cx1 = b.x1, state_.cy1 = b.y1;
}

void QZStateRenderer::resetState(float scale, float offsetX, float offsetY) {
    // Saved states are dropped, so a pop that follows a reset without a new push logs a fault.
    stack_.clear();
    state_ = State{};
    state_.sx = state_.sy = scale;
    state_.tx = offsetX;
    state_.ty = offsetY;
}
