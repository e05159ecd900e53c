/*
 * Decodes image files with SDL_image into tightly packed RGBA bytes and cuts rectangular regions
 * out of an existing image. Both return new shared QZImageData objects that carry the source path
 * along.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QZImageOps.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/scene/QZRenderer.h"

QZRef<QZImageData> QZLoadImageFile(const std::string& fullPath) {
    // Each load counts as one file lookup, whether or not it succeeds.
    QZCountFileLookup();
    SDL_Surface* loaded = IMG_Load(fullPath.c_str());
    if (!loaded) {
        QZLog("QZImage: cannot read %@: %@", fullPath, IMG_GetError());
        return nullptr;
    }
    // Converted so the bytes lie as R, G, B, A whatever the file's own format was.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        QZLog("QZImage: cannot convert %@: %@", fullPath, SDL_GetError());
        return nullptr;
    }
    // Row-by-row copy drops any surface padding, leaving a stride of exactly w*4.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    auto img = QZMake<QZImageData>(rgba->w, rgba->h, std::move(pixels), fullPath);
    SDL_FreeSurface(rgba);
    return img;
}

QZRef<QZImageData> QZImageData::subImage(const CGRect& pixels) const {
    // Far-away or invalid (NaN) regions read as transparent.
    const int x0 = qz_platform::clampFloor(pixels.origin.x, -(1 << 24), 1 << 24);
    const int y0 = qz_platform::clampFloor(pixels.origin.y, -(1 << 24), 1 << 24);
    const int w = qz_platform::clampRound(pixels.size.width, 0, 8192);
    const int h = qz_platform::clampRound(pixels.size.height, 0, 8192);
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 4, 0);
    // A buffer shorter than width*height*4 yields an all-transparent region of the asked size.
    const bool hasPixels = rgba_.size() >= static_cast<std::size_t>(width_) * height_ * 4;
    for (int y = 0; y < h && hasPixels; ++y) {
        const int sy = y0 + y;
        // Rows and columns outside the source keep their zero bytes, so partly outside regions
        // come back padded with transparency.
        if (sy < 0 || sy >= height_) continue;
        for (int x = 0; x < w; ++x) {
            const int sx = x0 + x;
            if (sx < 0 || sx >= width_) continue;
            std::memcpy(&out[(static_cast<std::size_t>(y) * w + x) * 4],
                        &rgba_[(static_cast<std::size_t>(sy) * width_ + sx) * 4], 4);
        }
    }
    return QZMake<QZImageData>(w, h, std::move(out), path_);
}
