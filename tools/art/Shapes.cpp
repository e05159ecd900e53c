// Shading and the emblems that several groups draw (balls, icons, effects).
#include <algorithm>
#include <cmath>

#include "Art.h"
#include "Shapes.h"

namespace art {

// Both keep the colour's alpha and mix k of the way toward black or white.
RGBA darker(RGBA c, float k) { return mix(c, RGBA{0, 0, 0, c.a}, k); }
RGBA lighter(RGBA c, float k) { return mix(c, RGBA{1, 1, 1, c.a}, k); }

// A margin of 1 pixel is added low and 2 high, because x1 and y1 are exclusive. For cx = 10.5 and
// r = 3 this gives x0 = 6 and x1 = 16.
Box boxAround(double cx, double cy, double r) {
    return Box{static_cast<int>(std::floor(cx - r)) - 1, static_cast<int>(std::floor(cy - r)) - 1,
               static_cast<int>(std::ceil(cx + r)) + 2, static_cast<int>(std::ceil(cy + r)) + 2};
}

void fill(Canvas& cv, RGBA colour, const Box& b, const Shape& s) { fillShape(cv, colour, b.x0, b.y0, b.x1, b.y1, s); }

// The whole shape is painted dark first. A copy scaled by (r − outline)/r about the centre is then
// shaded over it, so the outline is the uncovered rim. The box reaches 1.4·r, so anything past
// that is cut off.
void shadedShape(Canvas& cv, const Shape& s, double cx, double cy, double r, RGBA base, double outline) {
    const Box b = boxAround(cx, cy, r * 1.4);
    fill(cv, darker(base, 0.55f), b, s);
    const Shape inner = scaled(s, cx, cy, (r - outline) / r);
    const RGBA light = lighter(base, 0.5f), dark = darker(base, 0.3f);
    const double lx = cx - 0.35 * r, ly = cy - 0.4 * r;
    fillShaded(cv, b.x0, b.y0, b.x1, b.y1, inner, [=](double x, double y) {
        // The distance from the light spot at the upper left, divided by 1.7·r, runs light→base up
        // to 0.4 and base→dark from 0.4 to 1. With r = 20, a point 34 away is fully dark.
        const double d = std::sqrt((x - lx) * (x - lx) + (y - ly) * (y - ly)) / (1.7 * r);
        const double t = std::clamp(d, 0.0, 1.0);
        return t < 0.4 ? mix(light, base, static_cast<float>(t / 0.4)) : mix(base, dark, static_cast<float>((t - 0.4) / 0.6));
    });
    // The gloss is an ellipse with half axes 0.42·r and 0.22·r, clipped to the inner shape.
    const double gx = cx - 0.22 * r, gy = cy - 0.45 * r, ga = 0.42 * r, gb = 0.22 * r;
    fill(cv, RGBA{1, 1, 1, 0.45f}, b, [=](double x, double y) {
        const double u = (x - gx) / ga, v = (y - gy) / gb;
        return u * u + v * v <= 1 && inner(x, y);
    });
}

void glow(Canvas& cv, const Shape& s, double cx, double cy, double r, RGBA colour, double grow) {
    const Box b = boxAround(cx, cy, r * (1.4 + grow));
    // Copies grown by `grow`, 2/3 of it and 1/3 of it are drawn largest first, each at 0.3, so the
    // layers build up toward the shape.
    for (int i = 3; i >= 1; --i)
        fill(cv, fade(colour, 0.3f), b, scaled(s, cx, cy, 1.0 + grow * i / 3.0));
}

void shine(Canvas& cv, const Shape& s, double cx, double cy, double r, double offset) {
    const Box b = boxAround(cx, cy, r * 1.4);
    fill(cv, RGBA{1, 1, 1, 0.6f}, b, [=](double x, double y) {
        // Points where (x − cx) + (y − cy) is within 0.28·r of `offset` form a 45° band, clipped
        // to the shape.
        const double d = (x - cx) + (y - cy) - offset;
        return std::abs(d) < r * 0.28 && s(x, y);
    });
}

void arrow(Canvas& cv, RGBA colour, RGBA edge, double cx, double cy, double dx, double dy, double half, double width) {
    const double len = std::sqrt(dx * dx + dy * dy);
    // (ux, uy) points along the arrow and (nx, ny) across it.
    const double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
    const double head = width * 1.9, tip = half;
    // `shape(grow)` builds the shaft between the two head bases, plus a triangle at each end
    // reaching to ±tip. The edge is drawn with grow 3, then the colour over it.
    auto shape = [=](double grow) {
        Shape body = segmentShape(cx - ux * (tip - head), cy - uy * (tip - head), cx + ux * (tip - head),
                                  cy + uy * (tip - head), width + grow);
        for (int sgn : {-1, 1}) {
            const double tx = cx + sgn * ux * (tip + grow * 0.6), ty = cy + sgn * uy * (tip + grow * 0.6);
            const double bx = cx + sgn * ux * (tip - head * 1.1), by = cy + sgn * uy * (tip - head * 1.1);
            const double w = head * 0.75 + grow * 0.6;
            body = unite(body, polygonShape({{tx, ty}, {bx + nx * w, by + ny * w}, {bx - nx * w, by - ny * w}}));
        }
        return body;
    };
    const Box b = boxAround(cx, cy, half + width * 2);
    fill(cv, edge, b, shape(3.0));
    fill(cv, colour, b, shape(0.0));
}

void bombBody(Canvas& cv, double cx, double cy, double r) {
    // The fuse and its spark first, then the body over the fuse's root.
    line(cv, rgb(0x8D6E63), cx + r * 0.45, cy - r * 0.55, cx + r * 0.85, cy - r * 0.95, r * 0.22);
    // The spark sits at the fuse's far end, about (cx + 0.9r, cy − r).
    const Box b = boxAround(cx + r * 0.9, cy - r, r * 0.5);
    fill(cv, rgb(0xFFB300), b, starShape(cx + r * 0.9, cy - r * 1.0, r * 0.42, r * 0.18, 6, 0.2));
    fill(cv, rgb(0xFFF59D), b, discShape(cx + r * 0.9, cy - r * 1.0, r * 0.14));
    // The outline is at least 1.2 pixels, so small bombs keep a visible edge.
    shadedShape(cv, discShape(cx, cy, r), cx, cy, r, rgb(0x37474F), std::max(1.2, r * 0.1));
}

void keyShape(Canvas& cv, RGBA metal, double cx, double cy, double size) {
    // A key lying diagonally: its ring at the top left, the bit at the bottom right.
    const double s = size;
    const RGBA edge = darker(metal, 0.55f);
    auto draw = [&](RGBA c, double grow) {
        const Box b = boxAround(cx, cy, s);
        fill(cv, c, b, ringShape(cx - s * 0.42, cy - s * 0.42, s * 0.36 + grow, s * 0.17 + grow * 2));
        fill(cv, c, b, segmentShape(cx - s * 0.2, cy - s * 0.2, cx + s * 0.62, cy + s * 0.62, s * 0.16 + grow * 2));
        fill(cv, c, b, segmentShape(cx + s * 0.38, cy + s * 0.38, cx + s * 0.2, cy + s * 0.56, s * 0.14 + grow * 2));
        fill(cv, c, b, segmentShape(cx + s * 0.56, cy + s * 0.56, cx + s * 0.38, cy + s * 0.74, s * 0.14 + grow * 2));
    };
    // The same parts are drawn twice: thickened in the edge colour, then in the metal colour over
    // them.
    draw(edge, 1.2);
    draw(metal, 0.0);
    fill(cv, lighter(metal, 0.6f), boxAround(cx, cy, s), discShape(cx - s * 0.55, cy - s * 0.55, s * 0.06));
}

void padlock(Canvas& cv, RGBA metal, double cx, double cy, double size) {
    const double s = size;
    const RGBA edge = darker(metal, 0.55f);
    const Box b = boxAround(cx, cy, s * 1.2);
    // Shackle: a thick half ring above the body.
    auto shackle = [=](double grow) {
        return [=](double x, double y) {
            const double dx = x - cx, dy = y - (cy - s * 0.15);
            const double d = std::sqrt(dx * dx + dy * dy);
            return y <= cy && d <= s * 0.55 + grow && d >= s * 0.33 - grow;
        };
    };
    fill(cv, edge, b, shackle(1.2));
    fill(cv, lighter(metal, 0.15f), b, shackle(0.0));
    const Shape body = roundedRectShape(cx - s * 0.75, cy - s * 0.15, s * 1.5, s * 1.05, s * 0.22);
    // The body is scaled 1.08 about its own centre, cy − 0.15·s + 1.05·s/2 ≈ cy + 0.37·s, so the
    // edge shows evenly all round.
    fill(cv, edge, b, scaled(body, cx, cy + s * 0.37, 1.08));
    fillShaded(cv, b.x0, b.y0, b.x1, b.y1, body, [=](double, double y) {
        // t runs from 0 at the body's top to 1 at s below it, going from light to dark metal.
        return mix(lighter(metal, 0.35f), darker(metal, 0.2f), static_cast<float>(std::clamp((y - cy + s * 0.15) / s, 0.0, 1.0)));
    });
    // A disc and a short slot under it form the keyhole.
    fill(cv, darker(metal, 0.7f), b, discShape(cx, cy + s * 0.25, s * 0.13));
    fill(cv, darker(metal, 0.7f), b, segmentShape(cx, cy + s * 0.3, cx, cy + s * 0.6, s * 0.1));
}

}  // namespace art
