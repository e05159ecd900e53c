/*
 * Turns shape predicates into antialiased pixels: each pixel is sampled on a 4 × 4 grid, and the
 * colour is blended over it with the share of samples inside as coverage. The drawing helpers
 * (circle, rect, triangle, line) build a predicate and a padded bounding box and hand both to
 * fillShape. The *Shape functions return predicates that scaled, moved, unite and subtract can
 * combine before filling. Scatter gives a repeatable sequence for scenery, and writeImage turns
 * the float canvas into 8-bit PNG or JPEG.
 */
#include "Paint.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "vask/platform/QZSoftwareRenderer.h"

namespace paint {

// Each byte is divided by 255, so 0x5A3A22 gives r = 90/255 ≈ 0.353, g ≈ 0.227, b ≈ 0.133.
RGBA rgb(uint32_t hex, float a) {
    return RGBA{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, a};
}
RGBA mix(RGBA a, RGBA b, float t) {
    return RGBA{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
RGBA fade(RGBA c, float k) { return RGBA{c.r, c.g, c.b, c.a * k}; }

Canvas::Canvas(int width, int height)
    : w(width), h(height), px(static_cast<std::size_t>(width) * height * 4, 0.0f) {}

// Straight-alpha "over": the new colour weighs a, the old one p[3]·(1 − a), and dividing by the
// joint alpha keeps the result unpremultiplied. For example, a = 0.5 over opaque black gives outA
// = 1 and r = 0.5·c.r. Zero coverage returns early and leaves the pixel untouched; the outA check
// keeps the divisions off zero.
void blend(float* p, RGBA c, float coverage) {
    const float a = c.a * coverage;
    if (a <= 0) return;
    const float outA = a + p[3] * (1 - a);
    if (outA <= 0) return;
    p[0] = (c.r * a + p[0] * p[3] * (1 - a)) / outA;
    p[1] = (c.g * a + p[1] * p[3] * (1 - a)) / outA;
    p[2] = (c.b * a + p[2] * p[3] * (1 - a)) / outA;
    p[3] = outA;
}

namespace {
// Samples sit at offsets 0.125, 0.375, 0.625 and 0.875 inside the pixel, so the count is 0..16 and
// callers blend with hits / 16.
int coverage(const Shape& inside, int x, int y) {
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
            if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
    return hits;
}
}  // namespace

void fillShape(Canvas& cv, RGBA colour, int x0, int y0, int x1, int y1, const Shape& inside) {
    // Clipping the box to the canvas keeps at() from indexing outside px; a box wholly off the
    // canvas draws nothing.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, cv.w), y1 = std::min(y1, cv.h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (const int hits = coverage(inside, x, y)) blend(cv.at(x, y), colour, hits / 16.0f);
}

// The shader is called once per touched pixel, at its centre, and not once per sample.
void fillShaded(Canvas& cv, int x0, int y0, int x1, int y1, const Shape& inside, const Shader& colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, cv.w), y1 = std::min(y1, cv.h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (const int hits = coverage(inside, x, y)) blend(cv.at(x, y), colour(x + 0.5, y + 0.5), hits / 16.0f);
}

void fillAll(Canvas& cv, const Shape& inside, const Shader& colour) { fillShaded(cv, 0, 0, cv.w, cv.h, inside, colour); }

void circle(Canvas& cv, RGBA colour, double cx, double cy, double r) {
    // The box is padded by one pixel before and two after, because the int casts truncate. For
    // example, cx = 10.5 and r = 3 scan columns 6 to 14, wider than the disc's 7.5 to 13.5.
    fillShape(cv, colour, static_cast<int>(cx - r) - 1, static_cast<int>(cy - r) - 1, static_cast<int>(cx + r) + 2,
              static_cast<int>(cy + r) + 2,
              [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}
void rect(Canvas& cv, RGBA colour, double x, double y, double w, double h) {
    fillShape(cv, colour, static_cast<int>(x) - 1, static_cast<int>(y) - 1, static_cast<int>(x + w) + 2,
              static_cast<int>(y + h) + 2,
              [=](double px, double py) { return px >= x && py >= y && px < x + w && py < y + h; });
}
void ground(Canvas& cv, RGBA colour, const std::function<double(double)>& f) {
    // The same samples as fillShape, with the curve evaluated once per
    // sample column instead of once per sample.
    std::vector<double> top(static_cast<std::size_t>(cv.w) * 4);
    for (int x = 0; x < cv.w; ++x)
        for (int sx = 0; sx < 4; ++sx) top[static_cast<std::size_t>(x) * 4 + sx] = f(x + (sx + 0.5) / 4.0);
    // A sample counts when it lies at or below the curve's height in its column, since y grows
    // downwards.
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (y + (sy + 0.5) / 4.0 >= top[static_cast<std::size_t>(x) * 4 + sx]) ++hits;
            if (hits) blend(cv.at(x, y), colour, hits / 16.0f);
        }
}
// side gives the signed area of the point against one edge. A point is inside when no two edges
// disagree in sign, so either winding order works and points on an edge count.
void triangle(Canvas& cv, RGBA colour, double ax, double ay, double bx, double by, double cx, double cy) {
    auto side = [](double px, double py, double x1, double y1, double x2, double y2) {
        return (px - x2) * (y1 - y2) - (x1 - x2) * (py - y2);
    };
    fillShape(cv, colour, static_cast<int>(std::min({ax, bx, cx})) - 1, static_cast<int>(std::min({ay, by, cy})) - 1,
              static_cast<int>(std::max({ax, bx, cx})) + 2, static_cast<int>(std::max({ay, by, cy})) + 2,
              [=](double x, double y) {
                  const double d1 = side(x, y, ax, ay, bx, by), d2 = side(x, y, bx, by, cx, cy),
                               d3 = side(x, y, cx, cy, ax, ay);
                  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
                  return !(neg && pos);
              });
}
void verticalGradient(Canvas& cv, RGBA top, RGBA bottom, int y0, int y1) {
    for (int y = std::max(y0, 0); y < std::min(y1, cv.h); ++y) {
        // Dividing by y1 − y0 − 1 makes row y0 exactly `top` and row y1 − 1 exactly `bottom`. For
        // example, y0 = 0 and y1 = 11 give t = 1 on row 10. max(1, …) keeps a one-row range from
        // dividing by zero.
        const RGBA c = mix(top, bottom, static_cast<float>(y - y0) / std::max(1, y1 - y0 - 1));
        for (int x = 0; x < cv.w; ++x) blend(cv.at(x, y), c, 1.0f);
    }
}
void line(Canvas& cv, RGBA colour, double ax, double ay, double bx, double by, double thickness) {
    // The margin is half the thickness, for the round ends, plus 2 for truncation.
    const double m = thickness / 2 + 2;
    fillShape(cv, colour, static_cast<int>(std::min(ax, bx) - m), static_cast<int>(std::min(ay, by) - m),
              static_cast<int>(std::max(ax, bx) + m) + 1, static_cast<int>(std::max(ay, by) + m) + 1,
              segmentShape(ax, ay, bx, by, thickness));
}

Shape discShape(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
Shape ringShape(double cx, double cy, double r, double thickness) {
    return [=](double x, double y) {
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return d <= r && d >= r - thickness;
    };
}
// A point is inside when it is within `radius` of its clamp into the inner rectangle. Along the
// straight sides that distance is zero, and near a corner it is the distance to the corner arc's
// centre.
Shape roundedRectShape(double x0, double y0, double w, double h, double radius) {
    return [=](double x, double y) {
        if (x < x0 || y < y0 || x > x0 + w || y > y0 + h) return false;
        const double cx = std::clamp(x, x0 + radius, x0 + w - radius), cy = std::clamp(y, y0 + radius, y0 + h - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}
Shape polygonShape(std::vector<std::pair<double, double>> pts) {
    return [pts = std::move(pts)](double x, double y) {
        bool in = false;
        // j trails i, so each pass tests the edge pts[j]–pts[i]; the first pass tests the closing
        // edge from the last point to the first.
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const auto [xi, yi] = pts[i];
            const auto [xj, yj] = pts[j];
            // A ray to the right crosses an edge only when the edge straddles y. This excludes
            // horizontal edges, so yj − yi is never zero in the division.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
}
Shape regularShape(double cx, double cy, double r, int n, double start) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < n; ++i) {
        const double a = start + i * 2 * M_PI / n;
        pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return polygonShape(std::move(pts));
}
Shape starShape(double cx, double cy, double r, double ri, int n, double start) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 2 * n; ++i) {
        // Outer and inner points alternate every π/n, so n = 5 gives ten points 36° apart.
        const double a = start + i * M_PI / n, d = i % 2 ? ri : r;
        pts.emplace_back(cx + d * std::cos(a), cy + d * std::sin(a));
    }
    return polygonShape(std::move(pts));
}
Shape segmentShape(double ax, double ay, double bx, double by, double thickness) {
    return [=](double x, double y) {
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        // t is the projection of the point onto the segment, clamped to [0, 1], which gives the
        // segment's nearest point. A zero-length segment becomes a disc of diameter `thickness`.
        const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
        const double px = ax + t * dx - x, py = ay + t * dy - y;
        return px * px + py * py <= thickness * thickness / 4;
    };
}
Shape scaled(const Shape& s, double cx, double cy, double k) {
    // The sample is mapped back towards the centre by dividing by k, so k = 2 makes the shape
    // twice as large.
    return [=](double x, double y) { return s(cx + (x - cx) / k, cy + (y - cy) / k); };
}
Shape moved(const Shape& s, double dx, double dy) {
    return [=](double x, double y) { return s(x - dx, y - dy); };
}
Shape unite(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](double x, double y) { return a(x, y) || b(x, y); };
}
Shape subtract(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](double x, double y) { return a(x, y) && !b(x, y); };
}

// The multiply and add wrap modulo 2^32 in uint32_t. Bits 8..23 are divided by 65536, so the
// result lies in [0, 1).
double Scatter::next() {
    s = s * 1103515245u + 12345u;
    return ((s >> 8) & 0xFFFF) / 65536.0;
}

// The trunk is 0.16·size wide and half the size tall, under a crown centred at 0.75·size. The
// highlight disc is mixed 15% towards white and set up and to the left.
void tree(Canvas& cv, double x, double baseY, double size, RGBA leaves) {
    rect(cv, rgb(0x5A3A22), x - size * 0.08, baseY - size * 0.5, size * 0.16, size * 0.5);
    circle(cv, leaves, x, baseY - size * 0.75, size * 0.38);
    circle(cv, mix(leaves, rgb(0xFFFFFF), 0.15f), x - size * 0.12, baseY - size * 0.85, size * 0.18);
}

void stars(Canvas& cv, uint32_t seed, int count, double height) {
    Scatter sc{seed};
    for (int i = 0; i < count; ++i)
        circle(cv, rgb(0xFFFFFF, 0.6f + sc.next() * 0.4f), sc.next() * cv.w, sc.next() * height, 1.2 + sc.next() * 1.6);
}

// Each float is clamped to 0..1 and rounded to 0..255. Folder creation ignores its error; a folder
// that cannot be made shows up as a failed save.
bool writeImage(const Canvas& c, const std::filesystem::path& path, int jpegQuality) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::vector<uint8_t> rgba(c.px.size());
    for (std::size_t i = 0; i < c.px.size(); ++i)
        rgba[i] = static_cast<uint8_t>(std::lround(std::clamp(c.px[i], 0.0f, 1.0f) * 255.0f));
    if (path.extension() == ".png") {
        QZImageData image(c.w, c.h, std::move(rgba));
        return QZSaveImagePNG(&image, path.string());
    }
    // JPEG: drop the alpha channel.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    for (int y = 0; y < c.h; ++y) {
        // Rows are addressed through pitch, which may exceed w × 3 because of row padding.
        auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch;
        for (int x = 0; x < c.w; ++x)
            for (int k = 0; k < 3; ++k) row[x * 3 + k] = rgba[(static_cast<std::size_t>(y) * c.w + x) * 4 + k];
    }
    const bool ok = IMG_SaveJPG(s, path.string().c_str(), jpegQuality) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace paint
