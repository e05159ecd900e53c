// The drawing kit of the content tools. A canvas holds straight (not
// premultiplied) RGBA floats; shapes are predicates sampled 4 × 4 times per
// pixel, so their edges are antialiased; colours blend "source over".
// Everything is deterministic: the same calls give the same pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace paint {

struct RGBA {
    float r, g, b, a = 1.0f;
};
// 0xRRGGBB with an alpha of a.
RGBA rgb(uint32_t hex, float a = 1.0f);
// a + (b − a) × t, alpha included.
RGBA mix(RGBA a, RGBA b, float t);
// The colour with its alpha multiplied by k.
RGBA fade(RGBA c, float k);

struct Canvas {
    int w, h;
    std::vector<float> px;  // RGBA rows, 0..1
    Canvas(int width, int height);
    float* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
    const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

// Blends c over the pixel p with the given coverage (0..1).
void blend(float* p, RGBA c, float coverage);

using Shape = std::function<bool(double x, double y)>;
using Shader = std::function<RGBA(double x, double y)>;

// Covers the pixels of [x0, x1) × [y0, y1) (clipped to the canvas) where
// `inside` holds, in one colour or in the colour a shader gives per pixel
// centre.
void fillShape(Canvas& cv, RGBA colour, int x0, int y0, int x1, int y1, const Shape& inside);
void fillShaded(Canvas& cv, int x0, int y0, int x1, int y1, const Shape& inside, const Shader& colour);
// The same over the whole canvas.
void fillAll(Canvas& cv, const Shape& inside, const Shader& colour);

void circle(Canvas& cv, RGBA colour, double cx, double cy, double r);
void rect(Canvas& cv, RGBA colour, double x, double y, double w, double h);
void triangle(Canvas& cv, RGBA colour, double ax, double ay, double bx, double by, double cx, double cy);
// Everything below the curve y = f(x).
void ground(Canvas& cv, RGBA colour, const std::function<double(double)>& f);
// Rows y0 .. y1 − 1 from `top` to `bottom`.
void verticalGradient(Canvas& cv, RGBA top, RGBA bottom, int y0, int y1);
// A segment of the given thickness with round ends.
void line(Canvas& cv, RGBA colour, double ax, double ay, double bx, double by, double thickness);

// Shape predicates, for fillShape / fillShaded and for combining.
Shape discShape(double cx, double cy, double r);
Shape ringShape(double cx, double cy, double r, double thickness);
Shape roundedRectShape(double x, double y, double w, double h, double radius);
// A convex or concave polygon (even-odd rule) through the points.
Shape polygonShape(std::vector<std::pair<double, double>> points);
// A regular polygon of n corners, the first at angle `start` (radians,
// 0 = right, y down).
Shape regularShape(double cx, double cy, double r, int n, double start);
// A star of n points, outer radius r, inner radius ri.
Shape starShape(double cx, double cy, double r, double ri, int n, double start);
Shape segmentShape(double ax, double ay, double bx, double by, double thickness);
// The shape scaled by k about (cx, cy) (k > 1 grows it).
Shape scaled(const Shape& s, double cx, double cy, double k);
Shape moved(const Shape& s, double dx, double dy);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);

// A small deterministic sequence for scattered details: next() in [0, 1).
struct Scatter {
    uint32_t s;
    double next();
};

// Scenery pieces shared by the tools' pictures.
// A round tree standing at (x, baseY), `size` tall.
void tree(Canvas& cv, double x, double baseY, double size, RGBA leaves);
// `count` white stars of the sequence `seed` scattered over the top `height`
// rows of the canvas.
void stars(Canvas& cv, uint32_t seed, int count, double height);

// Writes the canvas as PNG (with alpha) or, for a ".jpg" path, as JPEG
// (alpha dropped, quality q). Creates the folder. False when it cannot.
bool writeImage(const Canvas& c, const std::filesystem::path& path, int jpegQuality = 92);

}  // namespace paint
