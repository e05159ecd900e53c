// Pixel work shared by the software renderer and the window's renderer:
// mask compositing (done once per image, mask and texture rectangle, then
// kept), and PNG writing. Internal to the platform layer.
#pragma once

#include <cmath>
#include <cstdint>

#include "vask/core/QZGeometry.h"
#include "vask/scene/QZRenderer.h"

namespace qz_platform {

// The part texRect (fractions) of the image with its alpha multiplied by the
// mask stretched over it. No image: a white picture shaped by the mask.
// Kept while both inputs live; the same inputs give the same object back.
QZRef<QZImageData> maskedImage(QZImageData* image, QZImageData* mask, const CGRect& texRect);
// Drops every kept composite (renderer shutdown, tests).
void clearMaskCache();
std::size_t maskCacheSize();

// Whole numbers from coordinates that may be huge or NaN (NaN gives lo).
inline int clampFloor(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(std::floor(v));
}
inline int clampRound(double v, int lo, int hi) { return clampFloor(v + 0.5, lo, hi); }
inline int clampCeil(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(std::ceil(v));
}

// Straight-alpha "source over" of one RGBA pixel onto another.
inline void blendPixel(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 0) return;
    if (a == 255) {
        dst[0] = static_cast<uint8_t>(r);
        dst[1] = static_cast<uint8_t>(g);
        dst[2] = static_cast<uint8_t>(b);
        dst[3] = 255;
        return;
    }
    const uint32_t da = dst[3];
    const uint32_t inv = 255 - a;
    // Resulting alpha a + da(1-a), all in 0..255.
    const uint32_t outA = a + (da * inv + 127) / 255;
    if (outA == 0) return;
    auto mix = [&](uint32_t s, uint32_t d) {
        return static_cast<uint8_t>((s * a * 255 + d * da * inv + outA * 127) / (outA * 255));
    };
    dst[0] = mix(r, dst[0]);
    dst[1] = mix(g, dst[1]);
    dst[2] = mix(b, dst[2]);
    dst[3] = static_cast<uint8_t>(outA);
}

}  // namespace qz_platform
