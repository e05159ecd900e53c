#include "vask/platform/QZSoftwareRenderer.h"

#include <algorithm>
#include <cmath>

#include "QZImageOps.h"
#include "vask/platform/QZFont.h"
#include "vask/core/QZLog.h"

namespace {
constexpr int kMaxSide = 16384;
const CGRect kWholeTexture{{0.0f, 0.0f}, {1.0f, 1.0f}};
}  // namespace

QZSoftwareRenderer::QZSoftwareRenderer(int width, int height)
    : width_(std::clamp(width, 0, kMaxSide)),
      height_(std::clamp(height, 0, kMaxSide)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0) {}

void QZSoftwareRenderer::clear(uint32_t argb) {
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = static_cast<uint8_t>(argb >> 16);
        pixels_[i + 1] = static_cast<uint8_t>(argb >> 8);
        pixels_[i + 2] = static_cast<uint8_t>(argb);
        pixels_[i + 3] = static_cast<uint8_t>(argb >> 24);
    }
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
    const CGRect r{topLeft, {text->width() * k, text->height() * k}};
    blit(r, text.get(), kWholeTexture, state_.color);
}

void QZSoftwareRenderer::blit(const CGRect& r, QZImageData* image, const CGRect& tex, uint32_t argb) {
    Box box;
    if (!toBox(r, box)) return;
    const float x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
    const bool flipX = box.flip & 1, flipY = box.flip & 2;

    // Pixels whose centres lie inside the rectangle.
    int px0 = qz_platform::clampCeil(x0 - 0.5, 0, width_);
    int px1 = qz_platform::clampCeil(x1 - 0.5, 0, width_);
    int py0 = qz_platform::clampCeil(y0 - 0.5, 0, height_);
    int py1 = qz_platform::clampCeil(y1 - 0.5, 0, height_);
    if (state_.clipped) {  // pixels whose centres lie inside the clip, too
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
        for (int py = py0; py < py1; ++py)
            for (int px = px0; px < px1; ++px)
                qz_platform::blendPixel(&pixels_[(static_cast<std::size_t>(py) * width_ + px) * 4], cr, cg, cb, ca);
        return;
    }

    const int iw = image->width(), ih = image->height();
    const uint8_t* src = image->rgba().data();
    // Texel column for every canvas column of the rectangle.
    std::vector<int> cols(static_cast<std::size_t>(px1 - px0));
    for (int px = px0; px < px1; ++px) {
        float f = (px + 0.5f - x0) / (x1 - x0);
        if (flipX) f = 1.0f - f;
        cols[static_cast<std::size_t>(px - px0)] =
            qz_platform::clampFloor((tex.origin.x + f * tex.size.width) * iw, 0, iw - 1);
    }
    for (int py = py0; py < py1; ++py) {
        float f = (py + 0.5f - y0) / (y1 - y0);
        if (flipY) f = 1.0f - f;
        const int iy = qz_platform::clampFloor((tex.origin.y + f * tex.size.height) * ih, 0, ih - 1);
        const uint8_t* row = src + static_cast<std::size_t>(iy) * iw * 4;
        uint8_t* dst = &pixels_[(static_cast<std::size_t>(py) * width_ + px0) * 4];
        for (int px = px0; px < px1; ++px, dst += 4) {
            const uint8_t* s = row + cols[static_cast<std::size_t>(px - px0)] * 4;
            if (s[3] == 0) continue;
            if (argb == 0xFFFFFFFFu) {
                qz_platform::blendPixel(dst, s[0], s[1], s[2], s[3]);
            } else {
                qz_platform::blendPixel(dst, (s[0] * cr + 127) / 255, (s[1] * cg + 127) / 255,
                                        (s[2] * cb + 127) / 255, (s[3] * ca + 127) / 255);
            }
        }
    }
}
