/*
 * Finds a TrueType font file once, reads it into memory and opens it through SDL_ttf at each pixel
 * size asked for, keeping every opened font in one process-wide state. QZRenderTextImage turns
 * UTF-8 text into a white RGBA image and QZMeasureText reports its size, each with a cache keyed
 * by text and clamped pixel size. When a cache reaches its limit it is emptied whole rather than
 * losing single entries. fontForSize calls ensureFontPath itself, so callers need no set order,
 * and QZClearTextCache drops both caches but keeps the opened fonts.
 */
#include "vask/platform/QZFont.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"

namespace {

// Where the font is looked for, in order.
const char* const kFontCandidates[] = {
    "data/fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
};

// Requested sizes are clamped into 1..512 before they serve as cache keys or font sizes, so 0 and
// -3 both become 1 and 900 becomes 512.
constexpr int kMinPixelSize = 1;
constexpr int kMaxPixelSize = 512;
// Entry counts at which the text-image cache and the measured-size cache are cleared entirely
// before the next insert.
constexpr std::size_t kTextCacheLimit = 512;
constexpr std::size_t kSizeCacheLimit = 8192;

// Shared by every function here through state(); looked records that the search ran even when it
// failed, so a missing font is searched for and logged only once.
struct FontState {
    bool looked = false;
    bool ttfReady = false;
    std::string path;
    std::string bytes;  // the font file, read once: every size opens from memory
    std::map<int, TTF_Font*> fonts;  // by pixel size; kept for the process
    // Rendered images by (text, clamped pixel size); a hit hands back the same shared image object
    // each time.
    std::map<std::pair<std::string, int>, QZRef<QZImageData>> texts;
    // Measured sizes in pixels by text and pixel size: labels wrap their
    // text every frame, and shaping it again each time is most of what a
    // still screen costs.
    std::map<std::pair<std::string, int>, std::pair<int, int>> sizes;
};

FontState& state() {
    static auto* s = new FontState;  // outlives every static user
    return *s;
}

// Searches only on the first call; later calls answer from whether path is still set. A failure at
// any step (no candidate, an unreadable or empty file, the font engine not starting) leaves path
// empty, so every later call returns false and QZFontPath returns an empty string.
bool ensureFontPath() {
    FontState& s = state();
    if (s.looked) return !s.path.empty();
    s.looked = true;
    for (const char* candidate : kFontCandidates) {
        std::error_code ec;
        // Counted once per candidate probed: a font found at the first candidate costs one lookup,
        // and finding none costs five.
        QZCountFileLookup();
        if (std::filesystem::is_regular_file(candidate, ec)) {
            s.path = candidate;
            break;
        }
    }
    if (s.path.empty()) {
        QZLog("QZFont: no font found (install fonts-dejavu-core); text is not drawn");
        return false;
    }
    // The whole file is kept in bytes because every size is opened from this buffer, which must
    // stay alive as long as the fonts do.
    if (!getPlatform()->readTextFile(s.path, s.bytes) || s.bytes.empty()) {
        s.path.clear();
        return false;
    }
    // TTF_Init runs only when the engine is not already started elsewhere.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        QZLog("QZFont: cannot start the font engine: %@", TTF_GetError());
        s.path.clear();
        return false;
    }
    s.ttfReady = true;
    return true;
}

TTF_Font* fontForSize(int pixelSize) {
    if (!ensureFontPath()) return nullptr;
    pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    FontState& s = state();
    auto it = s.fonts.find(pixelSize);
    if (it != s.fonts.end()) return it->second;
    // Each size gets its own read-only stream over the same bytes; passing 1 to TTF_OpenFontRW
    // makes the font close that stream when the font itself is closed.
    SDL_RWops* data = SDL_RWFromConstMem(s.bytes.data(), static_cast<int>(s.bytes.size()));
    TTF_Font* f = data ? TTF_OpenFontRW(data, 1, pixelSize) : nullptr;
    if (!f) QZLog("QZFont: cannot open %@ at %i: %@", s.path, pixelSize, TTF_GetError());
    // A failed open is stored as nullptr too, so that size is not tried again and later requests
    // for it get nullptr straight away.
    s.fonts[pixelSize] = f;
    return f;
}

}  // namespace

std::string QZFontPath() {
    ensureFontPath();
    return state().path;
}

QZRef<QZImageData> QZRenderTextImage(const std::string& utf8, int pixelSize) {
    // Empty text draws nothing and is never cached.
    if (utf8.empty()) return nullptr;
    pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    FontState& s = state();
    auto key = std::make_pair(utf8, pixelSize);
    auto it = s.texts.find(key);
    if (it != s.texts.end()) return it->second;
    TTF_Font* font = fontForSize(pixelSize);
    if (!font) return nullptr;
    // Drawn in opaque white, so a draw colour multiplied over it gives the final colour; blended
    // rendering gives antialiased alpha edges.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) {
        QZLog("QZFont: cannot draw text: %@", TTF_GetError());
        return nullptr;
    }
    // Converted to RGBA32 so the bytes lie as R, G, B, A in memory, whatever surface format
    // SDL_ttf produced.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!rgba) return nullptr;
    // Copied row by row because the surface pitch may include padding beyond w*4; the image gets a
    // tight stride of w*4 bytes.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    auto image = QZMake<QZImageData>(rgba->w, rgba->h, std::move(pixels));
    SDL_FreeSurface(rgba);
    // At 512 entries the whole cache is cleared before inserting, so the 513th distinct text
    // starts a fresh cache of one entry.
    if (s.texts.size() >= kTextCacheLimit) s.texts.clear();
    s.texts[key] = image;
    return image;
}

CGSize QZMeasureText(const std::string& utf8, float pointSize) {
    if (utf8.empty()) return {};
    // Catches zero, negative and NaN sizes, which all measure as an empty size.
    if (!(pointSize > 0.0f)) return {};
    // Capped at 1e6 before rounding so the int conversion cannot overflow, then clamped to 1..512;
    // 12.4 points measure at 12 pixels, and 0.3 rounds to 0 and measures at 1.
    const int px = std::clamp(static_cast<int>(std::lround(std::min(pointSize, 1e6f))), kMinPixelSize, kMaxPixelSize);
    FontState& s = state();
    auto key = std::make_pair(utf8, px);
    auto it = s.sizes.find(key);
    if (it == s.sizes.end()) {
        TTF_Font* font = fontForSize(px);
        if (!font) return {};
        int w = 0, h = 0;
        if (TTF_SizeUTF8(font, utf8.c_str(), &w, &h) != 0) return {};
        if (s.sizes.size() >= kSizeCacheLimit) s.sizes.clear();
        it = s.sizes.emplace(std::move(key), std::make_pair(w, h)).first;
    }
    const auto [w, h] = it->second;
    // Measured at a whole pixel size; scale to the asked size.
    const float k = pointSize / static_cast<float>(std::clamp(px, kMinPixelSize, kMaxPixelSize));
    return CGSize{w * k, h * k};
}

bool QZFontHasGlyph(char32_t c) {
    // Any opened size serves this question; 16 reuses that one cached font.
    TTF_Font* font = fontForSize(16);
    return font && TTF_GlyphIsProvided32(font, static_cast<Uint32>(c)) != 0;
}

// Opened fonts and the font bytes stay loaded.
void QZClearTextCache() {
    state().texts.clear();
    state().sizes.clear();
}
