/*
 * Records draw calls as `QZDrawOp` values instead of drawing them. Each op carries its rectangle
 * mapped into base space, the current colour, image and mask, and the current clip. The state
 * holds a scale, a translation, a colour, an image, a mask and an optional clip; `push` and `pop`
 * save and restore it on a stack. Ops lying wholly outside the clip are dropped when recorded, and
 * `clear` resets everything.
 */
#include "vask/scene/QZRecordingRenderer.h"

#include <algorithm>

#include "vask/core/QZLog.h"

QZRecordingRenderer::QZRecordingRenderer() = default;

void QZRecordingRenderer::push() { stack_.push_back(state_); }

void QZRecordingRenderer::pop() {
    if (stack_.empty()) {
        QZLogFault("QZRecordingRenderer: pop without push");
        return;
    }
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

void QZRecordingRenderer::translate(CGPoint d) {
    // The translation is scaled by the current scale: with `sx` 2, translating by (10,0) adds 20
    // to `tx`.
    state_.tx += d.x * state_.sx;
    state_.ty += d.y * state_.sy;
}

void QZRecordingRenderer::scale(float sx, float sy) {
    state_.sx *= sx;
    state_.sy *= sy;
}

void QZRecordingRenderer::setColor(uint32_t argb) { state_.color = argb; }

CGPoint QZRecordingRenderer::toBase(CGPoint p) const {
    // The mapping scales first, then translates.
    return CGPoint{p.x * state_.sx + state_.tx, p.y * state_.sy + state_.ty};
}

CGRect QZRecordingRenderer::toBase(const CGRect& r) const {
    return CGRect{toBase(r.origin), CGSize{r.size.width * state_.sx, r.size.height * state_.sy}};
}

void QZRecordingRenderer::drawRect(const CGRect& r) {
    QZDrawOp op;
    op.kind = QZDrawOp::Rect;
    op.rect = toBase(r);
    op.color = state_.color;
    op.image = state_.image;
    op.mask = state_.mask;
    keep(std::move(op));
}

void QZRecordingRenderer::drawRectWithTexRect(const CGRect& r, const CGRect& texRect) {
    QZDrawOp op;
    op.kind = QZDrawOp::TexRect;
    op.rect = toBase(r);
    op.texRect = texRect;
    op.color = state_.color;
    op.image = state_.image;
    op.mask = state_.mask;
    keep(std::move(op));
}

void QZRecordingRenderer::drawText(const std::string& utf8, CGPoint topLeft, float pointSize) {
    QZDrawOp op;
    op.kind = QZDrawOp::Text;
    // A text op has zero width and the scaled point size as its height; it carries no image.
    op.rect = CGRect{toBase(topLeft), CGSize{0, pointSize * state_.sy}};
    op.color = state_.color;
    op.text = utf8;
    op.pointSize = pointSize;
    keep(std::move(op));
}

namespace {
// Rectangles with their sizes made positive (a mirrored draw).
CGRect ordered(CGRect r) {
    if (r.size.width < 0) r.origin.x += r.size.width, r.size.width = -r.size.width;
    if (r.size.height < 0) r.origin.y += r.size.height, r.size.height = -r.size.height;
    return r;
}
// Does the span [a0, a0 + aw] reach into [c0, c0 + cw)? A span of no
// width (a text's left edge) counts when it lies inside.
bool spanMeets(float a0, float aw, float c0, float cw) {
    // For example, the span [5,15] meets [10,30) because 5 < 30 and 15 > 10; a zero-width span at
    // 30 does not.
    return aw > 0 ? a0 < c0 + cw && a0 + aw > c0 : a0 >= c0 && a0 < c0 + cw;
}
}  // namespace

void QZRecordingRenderer::clipTo(const CGRect& r) {
    CGRect c = ordered(toBase(r));
    // A clip with non-positive size is replaced by a zero-size rectangle.
    if (!(c.size.width > 0 && c.size.height > 0)) c = CGRect{};  // nothing drawn
    if (state_.clip) {
        const CGRect& o = *state_.clip;
        float x0 = std::max(c.origin.x, o.origin.x), y0 = std::max(c.origin.y, o.origin.y);
        float x1 = std::min(c.origin.x + c.size.width, o.origin.x + o.size.width);
        float y1 = std::min(c.origin.y + c.size.height, o.origin.y + o.size.height);
        // The intersection with the current clip is used; disjoint clips give zero width or
        // height.
        c = CGRect{{x0, y0}, {std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
    }
    state_.clip = c;
}

void QZRecordingRenderer::keep(QZDrawOp op) {
    if (state_.clip) {
        const CGRect r = ordered(op.rect), &c = *state_.clip;
        if (!spanMeets(r.origin.x, r.size.width, c.origin.x, c.size.width) ||
            !spanMeets(r.origin.y, r.size.height, c.origin.y, c.size.height))
            return;
        // Kept ops are not cut to the clip; they keep the clip rectangle alongside.
        op.clip = c;
    }
    ops_.push_back(std::move(op));
}

std::vector<QZDrawOp> QZRecordingRenderer::drawsOfImage(const std::string& path) const {
    std::vector<QZDrawOp> out;
    for (const QZDrawOp& op : ops_)
        if (op.image && op.image->path() == path) out.push_back(op);
    return out;
}

void QZRecordingRenderer::clear() {
    ops_.clear();
    stack_.clear();
    state_ = State{};
}
