// Shading and emblems shared by the art tool's groups.
#pragma once

#include "Art.h"

namespace art {

RGBA darker(RGBA c, float k);
RGBA lighter(RGBA c, float k);

// A pixel box [x0, x1) × [y0, y1).
struct Box {
    int x0, y0, x1, y1;
};
Box boxAround(double cx, double cy, double r);
void fill(Canvas& cv, RGBA colour, const Box& b, const Shape& s);

// A shape of radius about r around (cx, cy) drawn as a lit, glossy body in
// `base` with a dark outline of the given width.
void shadedShape(Canvas& cv, const Shape& s, double cx, double cy, double r, RGBA base, double outline = 2.0);
// A soft halo: the shape grown by up to `grow` (a fraction of its size).
void glow(Canvas& cv, const Shape& s, double cx, double cy, double r, RGBA colour, double grow);
// A diagonal band of light across the shape, `offset` along the diagonal.
void shine(Canvas& cv, const Shape& s, double cx, double cy, double r, double offset);
// A double-headed arrow through (cx, cy) along (dx, dy), `half` long each way.
void arrow(Canvas& cv, RGBA colour, RGBA edge, double cx, double cy, double dx, double dy, double half, double width);
// A round bomb with a lit fuse.
void bombBody(Canvas& cv, double cx, double cy, double r);
void keyShape(Canvas& cv, RGBA metal, double cx, double cy, double size);
void padlock(Canvas& cv, RGBA metal, double cx, double cy, double size);

}  // namespace art
