// Artifacts: the table "data/artifacts.plist" and every picture and effect
// the board names for an artifact: the whole artifact and its silhouette,
// each part and its silhouette (drawn in place, so that the parts laid on
// top of each other make the whole), the large picture hidden under snow,
// the part balls with their sprite files, the part's flight to the counter
// and the hidden picture's flight.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Art.h"
#include "Shapes.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace art {

namespace {

// Every shape, centre and radius in the tables below is in these design units; Xf scales them to
// each output size.
constexpr int kUnit = 128;  // artifacts are designed on a 128 x 128 square

// Maps the design square onto pixels: x' = ox + x * k.
struct Xf {
    // For example, Xf{0, 0, 216.0 / 128} maps design point (64, 64) to pixel (108, 108).
    double ox, oy, k;
};

// One layer of a part: a shape in design units, drawn lit and glossy or flat.
struct Layer {
    Shape shape;
    // The centre and radius are handed to shadedShape with the shape; a flat layer ignores them.
    double cx, cy, r;
    uint32_t colour;
    bool shaded = true;
};

struct Part {
    const char* name;
    std::vector<Layer> layers;
};

struct Artifact {
    const char* id;
    const char* name;
    std::vector<Part> parts;
};

// Shapes are tested per pixel, so each pixel is mapped back into design units. With t = {0, 0, 2},
// pixel (100, 40) tests design point (50, 20).
Shape inPixels(const Shape& s, Xf t) {
    return [=](double x, double y) { return s((x - t.ox) / t.k, (y - t.oy) / t.k); };
}

void paintPart(Canvas& cv, const Part& p, Xf t) {
    for (const Layer& l : p.layers) {
        const Shape s = inPixels(l.shape, t);
        // The centre and radius go forward through the same transform, so each layer's shading
        // stays on its scaled place.
        const double cx = t.ox + l.cx * t.k, cy = t.oy + l.cy * t.k, r = l.r * t.k;
        // The last argument grows with the scale but never drops below 1 pixel: at k = 1 it is
        // 2.5, and at the large picture's k = 1.6875 it is about 4.2.
        if (l.shaded)
            shadedShape(cv, s, cx, cy, r, rgb(l.colour), std::max(1.0, 2.5 * t.k));
        else
            fill(cv, rgb(l.colour), Box{0, 0, cv.w, cv.h}, s);
    }
}

// Every pixel that shows something becomes a flat dark shadow.
void silhouette(Canvas& cv) {
    // Every pixel gets the dark colour, even empty ones. Because alpha is only multiplied by 0.7,
    // transparent pixels stay at 0 and just the painted area shows, dimmed.
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            float* p = cv.at(x, y);
            p[0] = 0.16f, p[1] = 0.18f, p[2] = 0.22f, p[3] *= 0.7f;
        }
}

// The box of pixels a part covers on the design square.
void bounds(const Part& p, double* x0, double* y0, double* x1, double* y1) {
    // The part is painted alone at scale 1 on a scratch design-size canvas and measured there.
    Canvas cv(kUnit, kUnit);
    paintPart(cv, p, Xf{0, 0, 1});
    *x0 = kUnit, *y0 = kUnit, *x1 = 0, *y1 = 0;
    // The right and bottom edges are exclusive: a single covered pixel at (10, 20) gives x 10..11
    // and y 20..21.
    for (int y = 0; y < kUnit; ++y)
        for (int x = 0; x < kUnit; ++x)
            if (cv.at(x, y)[3] > 0.05f) {
                *x0 = std::min<double>(*x0, x), *y0 = std::min<double>(*y0, y);
                *x1 = std::max<double>(*x1, x + 1), *y1 = std::max<double>(*y1, y + 1);
            }
}

Shape quadrant(int q) {
    return [q](double x, double y) {
        const bool right = x >= 64, low = y >= 64;
        return (q == 0 && !right && !low) || (q == 1 && right && !low) || (q == 2 && right && low) || (q == 3 && !right && low);
    };
}

std::vector<Artifact> artifacts() {
    const Shape crownLeft = polygonShape({{18, 100}, {14, 38}, {40, 66}, {46, 100}});
    const Shape crownMiddle = polygonShape({{44, 100}, {40, 66}, {64, 24}, {88, 66}, {84, 100}});
    const Shape crownRight = polygonShape({{110, 100}, {114, 38}, {88, 66}, {82, 100}});
    const Shape scroll = roundedRectShape(22, 30, 84, 68, 4);
    std::vector<Part> compass;
    // The order matches the quadrant indices, so each part is named after the quarter it clips to.
    const char* quarters[] = {"north_west", "north_east", "south_east", "south_west"};
    // Each compass part clips the same three layers (outer disc, inner disc, star) to its own
    // quarter, so the four laid together make the whole compass.
    for (int q = 0; q < 4; ++q) {
        const Shape qs = quadrant(q);
        compass.push_back({quarters[q],
                           {{[=, d = discShape(64, 64, 54)](double x, double y) { return qs(x, y) && d(x, y); }, 64, 64, 54, 0xB87333},
                            {[=, d = discShape(64, 64, 44)](double x, double y) { return qs(x, y) && d(x, y); }, 64, 64, 44, 0xFFF3E0},
                            {[=, s = starShape(64, 64, 40, 10, 4, -M_PI / 2)](double x, double y) { return qs(x, y) && s(x, y); }, 64, 64, 40,
                             q % 2 ? 0x1E88E5u : 0xE53935u}}});
    }
    // This order is both the table's entry order and the writing order. A part's position in its
    // list becomes the "_p<i>" index in its ball and effect file names.
    return {
        {"amulet", "Amulet",
         {{"chain", {{[](double x, double y) { return y < 62 && ringShape(64, 54, 36, 6)(x, y); }, 64, 40, 36, 0xFFC107}}},
          {"gem", {{discShape(64, 88, 26), 64, 88, 26, 0xFFB300}, {regularShape(64, 88, 20, 6, M_PI / 6), 64, 88, 20, 0xD81B60}}}}},
        {"crown", "Crown",
         {{"left", {{crownLeft, 30, 70, 30, 0xFFC107}, {discShape(28, 84, 6), 28, 84, 6, 0x1E88E5}}},
          {"middle", {{crownMiddle, 64, 64, 36, 0xFFCA28}, {regularShape(64, 78, 10, 4, -M_PI / 2), 64, 78, 10, 0xE53935}}},
          {"right", {{crownRight, 98, 70, 30, 0xFFC107}, {discShape(100, 84, 6), 100, 84, 6, 0x43A047}}}}},
        {"vase", "Vase",
         {{"top", {{roundedRectShape(46, 10, 36, 40, 8), 64, 30, 20, 0x3949AB}, {roundedRectShape(40, 8, 48, 10, 5), 64, 13, 24, 0xFFC107}}},
          {"bottom", {{[](double x, double y) { const double u = (x - 64) / 44, v = (y - 82) / 38; return u * u + v * v <= 1; }, 64, 82, 42, 0x3949AB},
                      {[](double x, double y) { const double u = (x - 64) / 44, v = (y - 82) / 38; return u * u + v * v <= 1 && std::abs(y - 80) < 5; },
                       64, 80, 42, 0xFFC107, false}}}}},
        {"compass", "Compass", compass},
        {"lantern", "Lantern",
         {{"top", {{polygonShape({{36, 38}, {64, 14}, {92, 38}}), 64, 28, 28, 0x6D4C41}, {ringShape(64, 12, 8, 3), 64, 12, 8, 0x8D6E63}}},
          {"glass", {{roundedRectShape(42, 38, 44, 54, 6), 64, 64, 28, 0xFFE082}, {discShape(64, 64, 10), 64, 64, 10, 0xFF9800}}},
          {"base", {{roundedRectShape(32, 92, 64, 20, 6), 64, 102, 32, 0x6D4C41}}}}},
        {"scroll", "Scroll",
         {{"left", {{[=](double x, double y) { return x < 64 && scroll(x, y); }, 44, 64, 32, 0xF5E6C8},
                    {roundedRectShape(12, 24, 16, 80, 7), 20, 64, 14, 0x8D6E63}}},
          {"right", {{[=](double x, double y) { return x >= 64 && scroll(x, y); }, 84, 64, 32, 0xF5E6C8},
                     {roundedRectShape(100, 24, 16, 80, 7), 108, 64, 14, 0x8D6E63},
                     {[](double x, double y) { return x >= 70 && x < 96 && (std::abs(y - 50) < 1.5 || std::abs(y - 62) < 1.5 || std::abs(y - 74) < 1.5); },
                      80, 62, 16, 0x795548, false}}}}},
    };
}

// With withParts false the canvas of the given size is left empty. At size 128 the scale is
// exactly 1.
Canvas whole(const Artifact& a, int size, bool withParts = true) {
    Canvas cv(size, size);
    if (withParts)
        for (const Part& p : a.parts) paintPart(cv, p, Xf{0, 0, size / double(kUnit)});
    return cv;
}

// Writes an array with one dictionary per artifact, holding "ID", "name" and the part names in
// order.
void writeTable(Output& out, const std::vector<Artifact>& list) {
    auto root = QZMake<QZArray>();
    for (const Artifact& a : list) {
        auto entry = QZMake<QZDictionary>();
        entry->setObjectForKey(QZString::stringWithString(a.id).get(), "ID");
        entry->setObjectForKey(QZString::stringWithString(a.name).get(), "name");
        auto parts = QZMake<QZArray>();
        for (const Part& p : a.parts) parts->addObject(QZString::stringWithString(p.name).get());
        entry->setObjectForKey(parts.get(), "parts");
        root->addObject(entry.get());
    }
    const std::string rel = "data/artifacts.plist";
    // A failed write clears out.ok, but the path is still recorded in written.
    if (!QZPlistWriteFile((out.root / rel).string(), root.get())) out.ok = false;
    out.written.push_back(rel);
}

void writeArtifact(Output& out, const Artifact& a) {
    const std::string id = a.id;
    const std::string dir = "data/gfx/artifacts/";
    // The colour picture must be written before silhouette() darkens the same canvas in place; the
    // part pictures below follow the same order.
    Canvas full = whole(a, kUnit);
    out.image(full, dir + id + ".png");
    silhouette(full);
    out.image(full, dir + id + "_s.png");
    // The hidden picture: the artifact on a soft glow, 216 x 216 (four cells).
    Canvas large(216, 216);
    // The glow goes down first so the parts paint over it. The scale 216 / 128 makes the design
    // square fill the 216-pixel picture.
    glow(large, discShape(108, 108, 80), 108, 108, 80, rgb(0xFFF8E1, 0.6f), 0.25);
    for (const Part& p : a.parts) paintPart(large, p, Xf{0, 0, 216.0 / kUnit});
    out.image(large, "data/gfx/artifacts_large/" + id + ".png");

    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        const Part& p = a.parts[i];
        Canvas part(kUnit, kUnit);
        paintPart(part, p, Xf{0, 0, 1});
        out.image(part, dir + id + "_" + p.name + ".png");
        silhouette(part);
        out.image(part, dir + id + "_" + p.name + "_s.png");
        // The part as a ball: the part alone, fitted into the cell on a
        // golden disc, with the "bring me down" badge.
        double x0, y0, x1, y1;
        bounds(p, &x0, &y0, &x1, &y1);
        // The part's larger side is fitted into 36 pixels and its box centre is moved to (27, 26)
        // of the 54-pixel cell. For a box x 14..46, y 38..100: k = 36 / 62 ≈ 0.581, the centre is
        // (30, 69), ox ≈ 27 − 17.4 = 9.6 and oy ≈ 26 − 40.1 = −14.1.
        const double k = 36.0 / std::max(x1 - x0, y1 - y0);
        const Xf fit{27 - (x0 + x1) / 2 * k, 26 - (y0 + y1) / 2 * k, k};
        const std::string ball = "data/gfx/balls/artifacts/" + id + "_p" + std::to_string(i);
        // Two pictures come out for each part: the plain ball and a "_sel" one with a glow drawn
        // under the disc.
        for (bool selected : {false, true}) {
            Canvas cv(kCell, kCell);
            if (selected) glow(cv, discShape(27, 27, 20.5), 27, 27, 20.5, RGBA{1, 1, 0.85f, 1}, 0.24);
            shadedShape(cv, discShape(27, 27, 21), 27, 27, 21, rgb(0xFFE9A8), 2);
            paintPart(cv, p, fit);
            // The badge shapes are limited to a box in the cell's lower-right corner around the
            // badge disc at (44, 44), and they are drawn after the part so they sit on top of it.
            const Box b{30, 30, 54, 54};
            fill(cv, rgb(0x1B5E20), b, discShape(44, 44, 8.5));
            fill(cv, rgb(0x66BB6A), b, discShape(44, 44, 7));
            fill(cv, rgb(0xFFFFFF), b, polygonShape({{39, 42}, {49, 42}, {44, 49}}));
            fill(cv, rgb(0xFFFFFF), b, segmentShape(44, 38, 44, 43, 3.2));
            out.image(cv, ball + (selected ? "_sel" : "") + ".png");
        }
        // The default animation is listed first. "active" and "lightwave" alternate the selected
        // and plain pictures at 8 fps without looping.
        out.text(ball + ".sprite.xml",
                 spriteFile(kCell, kCell,
                            {{"default", {ball + ".png"}},
                             {"selected", {ball + "_sel.png"}},
                             {"active", {ball + "_sel.png", ball + ".png"}, 8, false},
                             {"lightwave", {ball + "_sel.png", ball + ".png"}, 8, false},
                             {"random", {ball + ".png"}}}));
        // The part's flight from its cell to the artifact counter.
        out.text("data/effects/items/remove_" + id + "_p" + std::to_string(i) + ".xml",
                 "<effect>\n  <sound file=\"data/sfx/ready.ogg\"/>\n"
                 "  <sprite file=\"data/gfx/effects/sparkle.sprite.xml\" x=\"-48\" y=\"-48\" width=\"96\" height=\"96\"/>\n"
                 "  <fly name=\"fly\" flyTime=\"1.0\">\n    <image image=\"" + ball + ".png\" x=\"-27\" y=\"-27\" width=\"54\" height=\"54\"/>\n"
                 "  </fly>\n</effect>\n");
    }
    // The opened hidden picture's flight to the counter.
    out.text("data/effects/hidden_artifacts/" + id + ".xml",
             "<effect>\n  <sound file=\"data/sfx/ready.ogg\"/>\n"
             "  <sprite file=\"data/gfx/effects/sparkle.sprite.xml\" x=\"-150\" y=\"-150\" width=\"300\" height=\"300\"/>\n"
             "  <fly name=\"fly\" flyTime=\"1.2\">\n    <image image=\"data/gfx/artifacts_large/" + id +
                 ".png\" x=\"-108\" y=\"-108\" width=\"216\" height=\"216\"/>\n  </fly>\n</effect>\n");
}

}  // namespace

// The table is written before any artifact's pictures, and both use the same list, so the IDs and
// part names in the table match the file names.
void drawArtifacts(Output& out) {
    const std::vector<Artifact> list = artifacts();
    writeTable(out, list);
    for (const Artifact& a : list) writeArtifact(out, a);
}

}  // namespace art
