#include "vask/platform/QZSoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QZImageOps.h"
#include "vask/platform/QZFont.h"
#include "vask/core/QZLog.h"

namespace {
constexpr int kMaxSide = 16384;
const CGRect kWholeTexture{{0.0f, 0.0f}, {1.0f, 1.0f}};

// (v + 127) / 255 for v up to 65408, without a division.
inline uint32_t div255(uint32_t v) { return ((v + 127) * 0x8081u) >> 23; }

// "Source over" onto an opaque pixel: the general blend comes down to one
// weighted mean per channel and an opaque result, with the same numbers.
inline void blendOntoOpaque(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const uint32_t inv = 255 - a;
    dst[0] = static_cast<uint8_t>(div255(r * a + dst[0] * inv));
    dst[1] = static_cast<uint8_t>(div255(g * a + dst[1] * inv));
    dst[2] = static_cast<uint8_t>(div255(b * a + dst[2] * inv));
}

// One texel (tinted already) onto one canvas pixel.
inline void blendTexel(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 0) return;
    if (dst[3] == 255)
        blendOntoOpaque(dst, r, g, b, a);
    else
        qz_platform::blendPixel(dst, r, g, b, a);
}

// A texel times the colour, channel by channel (white leaves it as it is).
struct Tint {
    uint32_t r, g, b, a;
    bool white;
    void blend(uint8_t* dst, const uint8_t* s) const {
        if (s[3] == 0) return;
        if (white)
            blendTexel(dst, s[0], s[1], s[2], s[3]);
        else
            blendTexel(dst, div255(s[0] * r), div255(s[1] * g), div255(s[2] * b), div255(s[3] * a));
    }
};

#if defined(__SSE2__)
// Four pixels at once, in 16-bit lanes: two pixels per register.
struct Blend4 {
    __m128i zero = _mm_setzero_si128();
    __m128i k127 = _mm_set1_epi16(127);
    __m128i k255 = _mm_set1_epi16(255);
    __m128i kDiv = _mm_set1_epi16(static_cast<short>(0x8081));
    __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i tint;  // the colour's channels, twice

    explicit Blend4(const Tint& t)
        : tint(_mm_setr_epi16(static_cast<short>(t.r), static_cast<short>(t.g), static_cast<short>(t.b),
                              static_cast<short>(t.a), static_cast<short>(t.r), static_cast<short>(t.g),
                              static_cast<short>(t.b), static_cast<short>(t.a))) {}

    __m128i div255(__m128i v) const { return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(v, k127), kDiv), 7); }
    // s over the opaque d, two pixels.
    __m128i over(__m128i s, __m128i d, bool white) const {
        if (!white) s = div255(_mm_mullo_epi16(s, tint));
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        return div255(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(k255, a))));
    }
    // Four texels over four opaque canvas pixels; the result is opaque.
    __m128i over4(__m128i s, __m128i d, bool white) const {
        const __m128i lo = over(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), white);
        const __m128i hi = over(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), white);
        return _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
    }
    bool allOpaque(__m128i d) const {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, opaque), opaque)) == 0xFFFF;
    }
    bool allClear(__m128i s) const {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), zero)) == 0xFFFF;
    }
};

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
#endif

// Draws one canvas row of a picture: `cols` gives the texel column of each
// of the n pixels.
void blendRow(uint8_t* dst, const uint8_t* row, const int* cols, int n, const Tint& tint) {
    int i = 0;
#if defined(__SSE2__)
    const Blend4 b4(tint);
    for (; i + 4 <= n; i += 4, dst += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        __m128i s;
        if (cols[i + 3] - cols[i] == 3)  // four texels side by side (an unscaled draw)
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + cols[i] * 4));
        else
            s = _mm_setr_epi32(static_cast<int>(load32(row + cols[i] * 4)), static_cast<int>(load32(row + cols[i + 1] * 4)),
                               static_cast<int>(load32(row + cols[i + 2] * 4)), static_cast<int>(load32(row + cols[i + 3] * 4)));
        if (b4.allClear(s)) continue;
        if (b4.allOpaque(d)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), b4.over4(s, d, tint.white));
        } else {
            for (int k = 0; k < 4; ++k) tint.blend(dst + k * 4, row + cols[i + k] * 4);
        }
    }
#endif
    for (; i < n; ++i, dst += 4) tint.blend(dst, row + cols[i] * 4);
}
}  // namespace

QZSoftwareRenderer::QZSoftwareRenderer(int width, int height)
    : width_(std::clamp(width, 0, kMaxSide)),
      height_(std::clamp(height, 0, kMaxSide)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0) {}

void QZSoftwareRenderer::clear(uint32_t argb) {
    if (pixels_.empty()) return;
    // One pixel in canvas byte order, then whole 32-bit pixels.
    const uint8_t px[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                           static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    uint32_t word;
    std::memcpy(&word, px, 4);
    const std::size_t n = pixels_.size() / 4;
    std::vector<uint32_t> row(std::min<std::size_t>(n, 4096), word);
    for (std::size_t done = 0; done < n; done += row.size()) {
        const std::size_t count = std::min(row.size(), n - done);
        std::memcpy(pixels_.data() + done * 4, row.data(), count * 4);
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
        if (ca == 0) return;
        for (int py = py0; py < py1; ++py)
            for (int px = px0; px < px1; ++px)
                blendTexel(&pixels_[(static_cast<std::size_t>(py) * width_ + px) * 4], cr, cg, cb, ca);
        return;
    }

    const int iw = image->width(), ih = image->height();
    const uint8_t* src = image->rgba().data();
    // Texel column for every canvas column of the rectangle (kept between
    // draws, so a draw allocates nothing).
    cols_.resize(static_cast<std::size_t>(px1 - px0));
    for (int px = px0; px < px1; ++px) {
        float f = (px + 0.5f - x0) / (x1 - x0);
        if (flipX) f = 1.0f - f;
        cols_[static_cast<std::size_t>(px - px0)] =
            qz_platform::clampFloor((tex.origin.x + f * tex.size.width) * iw, 0, iw - 1);
    }
    const Tint tint{cr, cg, cb, ca, argb == 0xFFFFFFFFu};
    for (int py = py0; py < py1; ++py) {
        float f = (py + 0.5f - y0) / (y1 - y0);
        if (flipY) f = 1.0f - f;
        const int iy = qz_platform::clampFloor((tex.origin.y + f * tex.size.height) * ih, 0, ih - 1);
        const uint8_t* row = src + static_cast<std::size_t>(iy) * iw * 4;
        uint8_t* dst = &pixels_[(static_cast<std::size_t>(py) * width_ + px0) * 4];
        blendRow(dst, row, cols_.data(), px1 - px0, tint);
    }
}
