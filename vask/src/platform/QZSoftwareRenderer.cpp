#include "vask/platform/QZSoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QZBlendSpans.h"
#include "QZPreparedDraws.h"
#include "QZImageOps.h"
#include "vask/platform/QZFont.h"
#include "vask/core/QZLog.h"

namespace {
constexpr int kMaxSide = 16384;
const CGRect kWholeTexture{{0.0f, 0.0f}, {1.0f, 1.0f}};

using qz_platform::Tint;
}  // namespace

QZSoftwareRenderer::~QZSoftwareRenderer() = default;

uint64_t QZSoftwareRenderer::preparedDrawCount() const { return kept_->preparedDraws(); }

QZSoftwareRenderer::QZSoftwareRenderer(int width, int height)
    : width_(std::clamp(width, 0, kMaxSide)),
      height_(std::clamp(height, 0, kMaxSide)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0),
      kept_(std::make_unique<qz_platform::PreparedDraws>()) {}

namespace {
// An ARGB colour as one pixel word in canvas byte order (R, G, B, A).
uint32_t canvasWord(uint32_t argb) {
    const uint8_t px[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                           static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    uint32_t word;
    std::memcpy(&word, px, 4);
    return word;
}
}  // namespace

void QZSoftwareRenderer::fill(int x0, int y0, int x1, int y1, uint32_t argb) {
    x0 = std::clamp(x0, 0, width_), x1 = std::clamp(x1, x0, width_);
    y0 = std::clamp(y0, 0, height_), y1 = std::clamp(y1, y0, height_);
    if ((argb >> 24) != 0xFF) opaque_ = false;
    if (x1 <= x0) return;
    fillRow_.assign(static_cast<std::size_t>(x1 - x0), canvasWord(argb));
    for (int y = y0; y < y1; ++y)
        std::memcpy(&pixels_[(static_cast<std::size_t>(y) * width_ + x0) * 4], fillRow_.data(), fillRow_.size() * 4);
}

void QZSoftwareRenderer::clear(uint32_t argb) {
    // No draw makes an opaque pixel less so: an opaque canvas stays opaque
    // until the next clear.
    opaque_ = (argb >> 24) == 0xFF;
    if (pixels_.empty()) return;
    qz_platform::fillWords(pixels_.data(), pixels_.size() / 4, canvasWord(argb));  // whole 32-bit pixels
}

uint32_t QZSoftwareRenderer::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

QZRef<QZImageData> QZSoftwareRenderer::snapshot() const {
    return QZMake<QZImageData>(width_, height_, pixels_);
}

bool QZSoftwareRenderer::savePNG(const std::string& path) const {
    auto image = snapshot();
    return QZSaveImagePNG(image.get(), path);
}

void QZSoftwareRenderer::drawRect(const CGRect& r) { drawRectWithTexRect(r, kWholeTexture); }

void QZSoftwareRenderer::drawRectWithTexRect(const CGRect& r, const CGRect& texRect) {
    ++draws_;
    if (state_.mask) {
        QZRef<QZImageData> masked = qz_platform::maskedImage(state_.image.get(), state_.mask.get(), texRect);
        blit(r, masked.get(), kWholeTexture, state_.color);
    } else {
        blit(r, state_.image.get(), texRect, state_.color);
    }
}

void QZSoftwareRenderer::drawText(const std::string& utf8, CGPoint topLeft, float pointSize) {
    ++draws_;
    // Rasterised at the size it covers on the canvas, so scaled text stays sharp.
    const float pixelSize = pointSize * std::fabs(state_.sy);
    if (utf8.empty() || !(pixelSize >= 1.0f)) return;
    QZRef<QZImageData> text = QZRenderTextImage(utf8, qz_platform::clampRound(pixelSize, 1, 512));
    if (!text) return;
    // Back to points: the picture covers its own pixels on the canvas.
    const float k = 1.0f / std::fabs(state_.sy);
    const CGRect r{onPixelGrid(topLeft), {text->width() * k, text->height() * k}};
    blit(r, text.get(), kWholeTexture, state_.color);
}

void QZSoftwareRenderer::blit(const CGRect& r, QZImageData* image, const CGRect& tex, uint32_t argb) {
    Box box;
    if (!toBox(r, box)) return;
    const float x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
    const bool flipX = box.flip & 1, flipY = box.flip & 2;

    // Pixels whose centres lie inside the rectangle (the draw's span, whose
    // texel maps are kept), and of those the ones inside the clip.
    const int qx0 = qz_platform::clampCeil(x0 - 0.5, 0, width_), qx1 = qz_platform::clampCeil(x1 - 0.5, 0, width_);
    const int qy0 = qz_platform::clampCeil(y0 - 0.5, 0, height_), qy1 = qz_platform::clampCeil(y1 - 0.5, 0, height_);
    int px0 = qx0, px1 = qx1, py0 = qy0, py1 = qy1;
    if (state_.clipped) {
        px0 = std::max(px0, qz_platform::clampCeil(state_.cx0 - 0.5, 0, width_));
        px1 = std::min(px1, qz_platform::clampCeil(state_.cx1 - 0.5, 0, width_));
        py0 = std::max(py0, qz_platform::clampCeil(state_.cy0 - 0.5, 0, height_));
        py1 = std::min(py1, qz_platform::clampCeil(state_.cy1 - 0.5, 0, height_));
    }
    if (px0 >= px1 || py0 >= py1) return;

    const uint32_t ca = argb >> 24, cr = (argb >> 16) & 0xFF, cg = (argb >> 8) & 0xFF, cb = argb & 0xFF;
    const bool textured = image && image->width() > 0 && image->height() > 0 &&
                          image->rgba().size() >= static_cast<std::size_t>(image->width()) * image->height() * 4;
    if (image && !textured) return;  // a picture without pixels draws nothing here
    if (!textured) {
        if (ca == 0) return;
        // A white texel tinted by the colour is the colour itself.
        const uint8_t white[4] = {255, 255, 255, 255};
        cols_.assign(static_cast<std::size_t>(px1 - px0), 0);
        const Tint tint{cr, cg, cb, ca, false};
        for (int py = py0; py < py1; ++py)
            qz_platform::blendRow(&pixels_[(static_cast<std::size_t>(py) * width_ + px0) * 4], white, cols_.data(),
                                  px1 - px0, tint);
        return;
    }

    const int iw = image->width(), ih = image->height();
    // The texel column and row of every canvas column and row of the
    // rectangle, worked out once per span and kept.
    // A clipped draw uses the maps of its whole span (so its parts share them
    // and what is kept) from the clip's first pixel on.
    kept_->makeRoom();
    const uint32_t colId = kept_->axisId({x0, x1, tex.origin.x, tex.size.width, qx0, qx1, iw, flipX});
    const uint32_t rowId = kept_->axisId({y0, y1, tex.origin.y, tex.size.height, qy0, qy1, ih, flipY});
    const Tint tint{cr, cg, cb, ca, argb == 0xFFFFFFFFu};
    const qz_platform::RunPart part{static_cast<std::size_t>(py0 - qy0), static_cast<std::size_t>(py1 - qy0),
                                    px0 - qx0, px1 - qx0};
    const qz_platform::PreparedDraws::Canvas canvas{pixels_.data(), width_, opaque_};
    if (!kept_->draw(image, argb, tint, colId, rowId, canvas, qx0, qy0, part))
        kept_->drawThroughMaps(*image, tint, colId, rowId, canvas, qx0, qy0, part);
}
