#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstring>

#include "vask/QZLog.h"
#include "vask/QZRenderer.h"

QZRef<QZImageData> QZLoadImageFile(const std::string& fullPath) {
    SDL_Surface* loaded = IMG_Load(fullPath.c_str());
    if (!loaded) {
        QZLog("QZImage: cannot read %@: %@", fullPath, IMG_GetError());
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        QZLog("QZImage: cannot convert %@: %@", fullPath, SDL_GetError());
        return nullptr;
    }
    std::vector<uint8_t> pixels(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    auto img = QZMake<QZImageData>(rgba->w, rgba->h, std::move(pixels), fullPath);
    SDL_FreeSurface(rgba);
    return img;
}
