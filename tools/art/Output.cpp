/*
 * Writes the generated pictures and text files under `root` and builds sprite description text.
 * `image` and `text` each report a failed write on stderr and clear `ok` rather than stopping, so
 * one bad file does not end the run. Both record the relative path in `written` whether or not the
 * write succeeded. `image` first passes the canvas through `packable`, so every stored picture has
 * 6-bit colour channels. `spriteFile` only builds a string; a caller hands it to `text` to write
 * it.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Art.h"

namespace art {

namespace {
// Colour channels rounded to 6 bits and fully clear pixels made black: no
// visible change, and the PNG packer finds far more repeats.
Canvas packable(const Canvas& c) {
    // The copy is changed, leaving the caller's canvas as it was.
    Canvas out = c;
    for (std::size_t i = 0; i < out.px.size(); i += 4) {
        float* p = &out.px[i];
        // Alpha below half of one 8-bit step counts as clear, and all four channels become 0.
        if (p[3] < 0.5f / 255.0f) {
            p[0] = p[1] = p[2] = p[3] = 0.0f;
            continue;
        }
        // Clamped to 0..1, each channel is rounded to 64 levels. For example, 0.5 becomes
        // round(31.5) = 32, then 32/63 ≈ 0.508.
        for (int k = 0; k < 3; ++k) p[k] = std::round(std::clamp(p[k], 0.0f, 1.0f) * 63.0f) / 63.0f;
    }
    return out;
}
}  // namespace

void Output::image(const Canvas& c, const std::string& rel, int jpegQuality) {
    if (!writeImage(packable(c), root / rel, jpegQuality)) {
        std::fprintf(stderr, "art: cannot write %s\n", rel.c_str());
        ok = false;
    }
    // The path is recorded even on failure, so `written` counts attempts.
    written.push_back(rel);
}

void Output::text(const std::string& rel, const std::string& content) {
    const auto path = root / rel;
    std::error_code ec;
    // Errors are caught in `ec` and not checked; a directory that cannot be made shows up as the
    // stream failing below.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary);
    f << content;
    if (!f) {
        std::fprintf(stderr, "art: cannot write %s\n", rel.c_str());
        ok = false;
    }
    written.push_back(rel);
}

std::string spriteFile(int width, int height, const std::vector<Animation>& animations) {
    std::ostringstream s;
    s << "<sprite width=\"" << width << "\" height=\"" << height << "\"";
    // The first animation becomes the default; with no animations, no default is written.
    if (!animations.empty()) s << " default=\"" << animations.front().name << "\"";
    s << ">\n";
    for (const Animation& a : animations) {
        s << "  <animation name=\"" << a.name << "\" fps=\"" << a.fps << "\"";
        if (!a.loop) s << " loop=\"false\"";
        // An animation with no frames is written as a self-closing element.
        if (a.frames.empty()) {
            s << "/>\n";
            continue;
        }
        s << ">\n";
        for (const std::string& f : a.frames) s << "    <frame image=\"" << f << "\"/>\n";
        s << "  </animation>\n";
    }
    s << "</sprite>\n";
    return s.str();
}

}  // namespace art
