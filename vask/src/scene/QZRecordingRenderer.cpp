#include "vask/scene/QZRecordingRenderer.h"

#include <algorithm>

#include "vask/core/QZLog.h"

QZRecordingRenderer::QZRecordingRenderer() = default;

void QZRecordingRenderer::push() { stack_.push_back(state_); }

void QZRecordingRenderer::pop() {
    if (stack_.empty()) {
        QZLog("QZRecordingRenderer: pop without push");
        return;
    }
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

void QZRecordingRenderer::translate(CGPoint d) {
    state_.tx += d.x * state_.sx;
    state_.ty += d.y * state_.sy;
}

void QZRecordingRenderer::scale(float sx, float sy) {
    state_.sx *= sx;
    state_.sy *= sy;
}

void QZRecordingRenderer::setColor(uint32_t argb) { state_.color = argb; }

CGPoint QZRecordingRenderer::toBase(CGPoint p) const {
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
    ops_.push_back(std::move(op));
}

void QZRecordingRenderer::drawRectWithTexRect(const CGRect& r, const CGRect& texRect) {
    QZDrawOp op;
    op.kind = QZDrawOp::TexRect;
    op.rect = toBase(r);
    op.texRect = texRect;
    op.color = state_.color;
    op.image = state_.image;
    op.mask = state_.mask;
    ops_.push_back(std::move(op));
}

void QZRecordingRenderer::drawText(const std::string& utf8, CGPoint topLeft, float pointSize) {
    QZDrawOp op;
    op.kind = QZDrawOp::Text;
    op.rect = CGRect{toBase(topLeft), CGSize{0, pointSize * state_.sy}};
    op.color = state_.color;
    op.text = utf8;
    op.pointSize = pointSize;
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
