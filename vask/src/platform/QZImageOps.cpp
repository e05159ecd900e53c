/*
 * Builds masked copies of images and keeps them in a process-wide map keyed by the raw image and
 * mask pointers plus the texture rectangle. Weak references beside each entry tell whether the
 * keyed objects still exist, since a freed address can be reused by a new object. maskedImage
 * looks an entry up, composites on a miss and stores the result. Pruning happens only when the map
 * is full and clears it entirely if it is still full. QZSaveImagePNG wraps an image's bytes in an
 * SDL surface without copying them and writes a PNG.
 */
#include "QZImageOps.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "vask/core/QZLog.h"
#include "vask/platform/QZSoftwareRenderer.h"

namespace qz_platform {
namespace {

// Ordered by all six fields, so the same image and mask with a different texture rectangle are
// separate entries.
struct MaskKey {
    const QZImageData* image;
    const QZImageData* mask;
    float x, y, w, h;
    auto tie() const { return std::tie(image, mask, x, y, w, h); }
    bool operator<(const MaskKey& o) const { return tie() < o.tie(); }
};
struct MaskEntry {
    QZWeak<QZImageData> image;  // the entry is stale once either is gone
    QZWeak<QZImageData> mask;
    QZRef<QZImageData> result;
};
std::map<MaskKey, MaskEntry>& maskCache() {
    static auto* cache = new std::map<MaskKey, MaskEntry>;
    return *cache;
}
constexpr std::size_t kMaskCacheLimit = 1024;
constexpr int kMaxCompositeSide = 4096;

void pruneMaskCache() {
    auto& cache = maskCache();
    for (auto it = cache.begin(); it != cache.end();) {
        // An entry whose mask is gone is stale; an entry keyed with a null image stays as long as
        // its mask lives, since it had no image to lose.
        bool stale = !it->second.mask || (it->first.image && !it->second.image);
        it = stale ? cache.erase(it) : std::next(it);
    }
    // If removing stale entries left 1024 or more, everything is dropped.
    if (cache.size() >= kMaskCacheLimit) cache.clear();
}

// The output takes the larger of the mask's size and the image region's pixel size, each side
// clamped to 1..4096; a 100x50 image with a texRect of 0.5 by 1 gives a 50x50 region, and a 64x64
// mask makes the result 64x64.
QZRef<QZImageData> composite(QZImageData* image, QZImageData* mask, const CGRect& tex) {
    const int mw = mask->width(), mh = mask->height();
    int rw = 0, rh = 0;
    if (image) {
        rw = clampRound(std::fabs(tex.size.width) * image->width(), 0, kMaxCompositeSide);
        rh = clampRound(std::fabs(tex.size.height) * image->height(), 0, kMaxCompositeSide);
    }
    const int w = std::clamp(std::max(rw, mw), 1, kMaxCompositeSide);
    const int h = std::clamp(std::max(rh, mh), 1, kMaxCompositeSide);
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 4, 0);
    const bool maskHasPixels = !mask->rgba().empty();
    const bool imageHasPixels = image && !image->rgba().empty();
    for (int y = 0; y < h; ++y) {
        // Both mask and image are sampled nearest-neighbour at pixel centres, and the mask is
        // stretched over the whole output.
        const float fy = (y + 0.5f) / h;
        const int my = std::min(mh - 1, static_cast<int>(fy * mh));
        int iy = 0;
        if (imageHasPixels) {
            // The source row is clamped, so texRect values outside 0..1 repeat the image's edge
            // pixels.
            iy = clampFloor((tex.origin.y + fy * tex.size.height) * image->height(), 0, image->height() - 1);
        }
        for (int x = 0; x < w; ++x) {
            const float fx = (x + 0.5f) / w;
            uint8_t* d = &out[(static_cast<std::size_t>(y) * w + x) * 4];
            uint32_t maskA = 0;
            if (maskHasPixels && mw > 0 && mh > 0) {
                const int mx = std::min(mw - 1, static_cast<int>(fx * mw));
                maskA = mask->rgba()[(static_cast<std::size_t>(my) * mw + mx) * 4 + 3];
            }
            if (imageHasPixels) {
                const int ix = clampFloor((tex.origin.x + fx * tex.size.width) * image->width(), 0, image->width() - 1);
                const uint8_t* s = &image->rgba()[(static_cast<std::size_t>(iy) * image->width() + ix) * 4];
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                // Image alpha times mask alpha over 255, rounded: alpha 200 under mask alpha 128
                // gives (25600 + 127) / 255 = 100.
                d[3] = static_cast<uint8_t>((s[3] * maskA + 127) / 255);
            } else if (!image) {
                d[0] = d[1] = d[2] = 255;
                d[3] = static_cast<uint8_t>(maskA);
            }
        }
    }
    return QZMake<QZImageData>(w, h, std::move(out));
}

}  // namespace

QZRef<QZImageData> maskedImage(QZImageData* image, QZImageData* mask, const CGRect& texRect) {
    // Without a mask the image itself comes back, not a copy.
    if (!mask) return image;
    MaskKey key{image, mask, texRect.origin.x, texRect.origin.y, texRect.size.width, texRect.size.height};
    auto& cache = maskCache();
    auto it = cache.find(key);
    // A hit counts only while both weak references still resolve to the same objects; a key whose
    // addresses were freed and reused falls through and is rebuilt.
    if (it != cache.end() && it->second.mask.get() == mask && it->second.image.get() == image)
        return it->second.result;
    // Pruning runs only when the map is full, so stale entries can sit there until then.
    if (cache.size() >= kMaskCacheLimit) pruneMaskCache();
    MaskEntry entry{QZWeak<QZImageData>(image), QZWeak<QZImageData>(mask), composite(image, mask, texRect)};
    QZRef<QZImageData> result = entry.result;
    cache[key] = std::move(entry);
    return result;
}

void clearMaskCache() { maskCache().clear(); }
std::size_t maskCacheSize() { return maskCache().size(); }

}  // namespace qz_platform

// Refuses a null image, a zero or negative size, or a buffer shorter than width*height*4.
bool QZSaveImagePNG(const QZImageData* image, const std::string& path) {
    if (!image || image->width() <= 0 || image->height() <= 0 ||
        image->rgba().size() < static_cast<std::size_t>(image->width()) * image->height() * 4) {
        QZLog("QZImage: nothing to save to %@", path);
        return false;
    }
    // The surface borrows the image's bytes without copying; SDL's signature takes a non-const
    // pointer, hence the cast, and the surface is freed before returning.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image->rgba().data()), image->width(),
                                                        image->height(), 32, image->width() * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        QZLog("QZImage: cannot save %@: %@", path, SDL_GetError());
        return false;
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) QZLog("QZImage: cannot save %@: %@", path, IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}
