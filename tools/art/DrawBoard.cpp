// The board: cell pieces and plates, obstacles (crates, stone, locks, ice,
// snow, vine, walls), highlights and hints, the task pictures and the
// twelve frame pieces, with their sprite files.
#include <cmath>
#include <functional>

#include "Art.h"
#include "Shapes.h"

namespace art {

namespace {

// The root of every board file. Sprite files refer to pictures by this full path through pic.
const std::string kDir = "data/gfx/board/";

Canvas cellCanvas(const std::function<void(Canvas&)>& paint) {
    Canvas cv(kCell, kCell);
    paint(cv);
    return cv;
}

void picture(Output& out, const std::string& name, const std::function<void(Canvas&)>& paint) {
    out.image(cellCanvas(paint), kDir + name + ".png");
}
// This must build the same path that picture writes, because sprites list frames by these strings.
std::string pic(const std::string& name) { return kDir + name + ".png"; }
// The sprite size defaults to one cell. Only the walls pass their larger canvas sizes.
void sprite(Output& out, const std::string& name, const std::vector<Animation>& animations, int w = kCell, int h = kCell) {
    out.text(kDir + name + ".sprite.xml", spriteFile(w, h, animations));
}

// The clip box for fills that may cover the whole cell.
const Box kWhole{0, 0, kCell, kCell};

void cellBase(Canvas& cv) {
    // A translucent dark rounded square inset by 1, with a faint light band over its upper half (y
    // 3..27).
    fill(cv, rgb(0x0D1B2A, 0.62f), kWhole, roundedRectShape(1, 1, 52, 52, 6));
    fill(cv, rgb(0xFFFFFF, 0.07f), kWhole, roundedRectShape(3, 3, 48, 24, 5));
}

// A plate drawn on top of the empty-cell base: an edge square (3..51), then a face (5..49) with a
// diagonal gradient.
void plate(Canvas& cv, uint32_t face, uint32_t edge, bool doubled) {
    cellBase(cv);
    fill(cv, rgb(edge), kWhole, roundedRectShape(3, 3, 48, 48, 7));
    fillShaded(cv, 0, 0, kCell, kCell, roundedRectShape(5, 5, 44, 44, 6), [=](double x, double y) {
        // (x + y) / 108 is 0 at the top-left corner and 1 at the bottom-right (54 + 54), which
        // gives a diagonal gradient.
        return mix(lighter(rgb(face), 0.25f), darker(rgb(face), 0.15f), static_cast<float>((x + y) / 108.0));
    });
    if (doubled) {
        // A doubled plate shows two rings (radius 17 and 9); a single plate shows one ring (radius
        // 15).
        fill(cv, rgb(edge, 0.8f), kWhole, ringShape(27, 27, 17, 2.5));
        fill(cv, rgb(edge, 0.8f), kWhole, ringShape(27, 27, 9, 2.5));
    } else {
        fill(cv, rgb(edge, 0.6f), kWhole, ringShape(27, 27, 15, 2));
    }
}

// A light band sweeping over an obstacle picture.
void lightBand(Canvas& cv, const Shape& where) {
    // A stripe where x + y lies between 42 and 58, passing just above-left of the cell centre. It
    // is drawn only inside `where`, so it stays within the obstacle. It has one fixed position;
    // the sprites alternate it with the plain picture.
    fill(cv, RGBA{1, 1, 1, 0.45f}, kWhole, [=](double x, double y) { return std::abs(x + y - 50) < 8 && where(x, y); });
}

void woodenCrate(Canvas& cv, int variant) {
    const uint32_t tones[] = {0xB7793F, 0xA66A32, 0xC28A4E};
    // variant picks tones[variant - 1], so variants 1..3 are used here.
    const RGBA wood = rgb(tones[variant - 1]);
    fill(cv, darker(wood, 0.6f), kWhole, roundedRectShape(1, 1, 52, 52, 4));
    fill(cv, wood, kWhole, roundedRectShape(3, 3, 48, 48, 3));
    // The seed depends only on variant, so each variant gets the same grain every run, and the
    // variants differ from each other.
    Scatter sc{static_cast<uint32_t>(variant * 97)};
    for (int i = 0; i < 4; ++i) {
        // Four planks 12 pixels high from y 5, each with a dark seam near its bottom and two grain
        // strokes at scattered positions.
        const double y = 5 + i * 12;
        rect(cv, darker(wood, 0.35f), 4, y + 10.5, 46, 1.2);
        for (int k = 0; k < 2; ++k) {
            const double gx = 8 + sc.next() * 36;
            line(cv, darker(wood, 0.2f), gx, y + 3, gx + 6, y + 3 + sc.next() * 2, 1);
        }
    }
    const RGBA frame = darker(wood, 0.45f);
    // The frame is four 6-pixel borders, then a diagonal brace and four corner nails on top.
    for (const auto& b : {std::array<double, 4>{3, 3, 48, 6}, {3, 45, 48, 6}, {3, 3, 6, 48}, {45, 3, 6, 48}})
        rect(cv, frame, b[0], b[1], b[2], b[3]);
    line(cv, frame, 8, 8, 46, 46, 6);
    for (const auto& p : {std::array<double, 2>{6, 6}, {48, 6}, {6, 48}, {48, 48}}) circle(cv, rgb(0x424242), p[0], p[1], 1.8);
}

void stoneCrate(Canvas& cv, bool cracked) {
    fill(cv, rgb(0x37474F), kWhole, roundedRectShape(1, 1, 52, 52, 5));
    fillShaded(cv, 0, 0, kCell, kCell, roundedRectShape(3, 3, 48, 48, 4), [](double x, double y) {
        return mix(rgb(0xB0BEC5), rgb(0x78909C), static_cast<float>((x + y) / 108.0));
    });
    // The horizontal joints at y 18 and 35 make three rows. The vertical joints move between rows,
    // so no two rows share one.
    for (const auto& b : {std::array<double, 4>{3, 18, 48, 1.5}, {3, 35, 48, 1.5}, {20, 3, 1.5, 15}, {33, 19.5, 1.5, 15.5}, {14, 36.5, 1.5, 14.5}, {38, 36.5, 1.5, 14.5}})
        rect(cv, rgb(0x546E7A), b[0], b[1], b[2], b[3]);
    // The picture "stone_1" is drawn with cracked true, and "stone_2" without.
    if (cracked) {
        const RGBA c = rgb(0x263238);
        line(cv, c, 12, 6, 22, 20, 2.2);
        line(cv, c, 22, 20, 18, 31, 2.2);
        line(cv, c, 22, 20, 34, 26, 2.0);
        line(cv, c, 34, 26, 42, 44, 2.0);
        line(cv, c, 18, 31, 9, 40, 1.6);
    }
}

void chains(Canvas& cv, bool doubled) {
    const RGBA metal = doubled ? rgb(0x78909C) : rgb(0xB0BEC5);
    // Draws 9 links evenly spaced from (ax, ay) to (bx, by); ux and uy are the unit direction of
    // the chain.
    auto chain = [&](double ax, double ay, double bx, double by) {
        const int links = 9;
        const double len = std::hypot(bx - ax, by - ay), ux = (bx - ax) / len, uy = (by - ay) / len;
        for (int i = 0; i < links; ++i) {
            // The link centres sit at (i + 0.5) / 9 of the way along. On the full diagonal of
            // about 70.7 that is about 7.9 apart. Links reach 11 lengthwise, so neighbours
            // overlap.
            const double t = (i + 0.5) / links;
            const double x = ax + (bx - ax) * t, y = ay + (by - ay) * t;
            // An oval link along the chain, every other one seen edge-on.
            const double along = 5.5, across = i % 2 ? 1.8 : 3.6;
            // link(grow, hole) is the outer ellipse grown by grow, minus an inner ellipse shrunk
            // by hole. For a flat link (across 3.6) the hole's half-axes are 3.9 and 2.0. For an
            // edge-on link (across 1.8) the hole would be 0.2 thick, which is 0.3 or less, so the
            // link is solid. std::max keeps the division away from zero.
            auto link = [=](double grow, double hole) {
                return [=](double px, double py) {
                    // u is the distance along the chain and v the distance across it, both
                    // measured from the link centre.
                    const double u = ((px - x) * ux + (py - y) * uy), v = (-(px - x) * uy + (py - y) * ux);
                    const double o = (u * u) / ((along + grow) * (along + grow)) + (v * v) / ((across + grow) * (across + grow));
                    const double in = (u * u) / ((along - hole) * (along - hole)) + (v * v) / std::max(0.01, (across - hole) * (across - hole));
                    return o <= 1 && (hole <= 0 || across - hole <= 0.3 || in > 1);
                };
            };
            // A box of radius 8 holds the grown outline, whose half-length is 6.5.
            const Box b = boxAround(x, y, 8);
            // The darker, larger link is drawn first, so it shows as an outline around the metal
            // one.
            fill(cv, darker(metal, 0.6f), b, link(1.0, 1.6));
            fill(cv, metal, b, link(0.0, 1.6));
        }
    };
    chain(2, 2, 52, 52);
    chain(52, 2, 2, 52);
    // Doubled chains add a vertical and a horizontal chain through the middle and use a different
    // metal and padlock colour.
    if (doubled) {
        chain(27, 0, 27, 54);
        chain(0, 27, 54, 27);
    }
    padlock(cv, doubled ? rgb(0x8D6E63) : rgb(0xFFC107), 27, 28, 9);
}

void ice(Canvas& cv, int variant) {
    const Shape block = roundedRectShape(2, 2, 50, 50, 8);
    fillShaded(cv, 0, 0, kCell, kCell, block, [](double x, double y) {
        return mix(rgb(0xE1F5FE, 0.55f), rgb(0x4FC3F7, 0.45f), static_cast<float>((x + y) / 108.0));
    });
    // Subtracting the inner rounded square (4..50) from the block (2..52) leaves a thin white rim.
    fill(cv, rgb(0xFFFFFF, 0.8f), kWhole, subtract(block, roundedRectShape(4, 4, 46, 46, 7)));
    // The seed depends only on variant, so each variant's three streaks are the same every run.
    Scatter sc{static_cast<uint32_t>(variant * 31 + 5)};
    for (int i = 0; i < 3; ++i) {
        const double x = 8 + sc.next() * 30, y = 8 + sc.next() * 30;
        line(cv, rgb(0xFFFFFF, 0.75f), x, y, x + 6 + sc.next() * 8, y + 3 + sc.next() * 8, 1.5);
    }
    // A small white glint near the top-left corner.
    fill(cv, rgb(0xFFFFFF, 0.55f), kWhole, roundedRectShape(8, 7, 16, 5, 2.5));
}

void snow(Canvas& cv) {
    // A rounded body joined with three discs gives a lumpy top edge. It is shaded from top to
    // bottom, and its dots use a fixed seed.
    const Shape s = unite(roundedRectShape(1, 6, 52, 47, 10),
                          unite(discShape(12, 12, 11), unite(discShape(27, 9, 9), discShape(42, 12, 11))));
    fillShaded(cv, 0, 0, kCell, kCell, s, [](double, double y) {
        return mix(rgb(0xFFFFFF), rgb(0xCFD8DC), static_cast<float>(y / 54.0));
    });
    Scatter sc{77};
    for (int i = 0; i < 7; ++i) circle(cv, rgb(0xB3E5FC, 0.8f), 6 + sc.next() * 42, 16 + sc.next() * 32, 1.4);
}

// Vine: a leafy knot in the middle with stems towards the neighbours that
// have vine (mask bits: top 1, right 2, bottom 4, left 8).
void vine(Canvas& cv, unsigned mask) {
    const RGBA stem = rgb(0x33691E), leaf = rgb(0x7CB342);
    // Bit i of mask selects ends[i], in the order top, right, bottom, left. Mask 5 (top and
    // bottom) gives a vertical stem through the middle. Stems are drawn first, so the ring and
    // leaves cover their inner ends.
    const double ends[4][2] = {{27, 0}, {54, 27}, {27, 54}, {0, 27}};
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) line(cv, stem, 27, 27, ends[i][0], ends[i][1], 5);
    // A ring of stems round the ball so that a vine cell reads as caught.
    fill(cv, stem, kWhole, ringShape(27, 27, 22, 4));
    for (int i = 0; i < 8; ++i) {
        // Eight leaves at 45-degree steps, turned by 0.3, sit on the ring of radius 22. Each is
        // moved 5 further at angle a + 1.2.
        const double a = i * M_PI / 4 + 0.3, x = 27 + 22 * std::cos(a), y = 27 + 22 * std::sin(a);
        const double lx = x + 5 * std::cos(a + 1.2), ly = y + 5 * std::sin(a + 1.2);
        const Box b = boxAround(lx, ly, 7);
        // A darker ellipse (half-axes 6 by 3.2) is drawn under a smaller leaf ellipse (4.8 by
        // 2.2), both turned to angle a, so the dark one shows as an outline.
        fill(cv, darker(leaf, 0.3f), b, [=](double px, double py) {
            const double u = ((px - lx) * std::cos(a) + (py - ly) * std::sin(a)) / 6.0;
            const double v = (-(px - lx) * std::sin(a) + (py - ly) * std::cos(a)) / 3.2;
            return u * u + v * v <= 1;
        });
        fill(cv, leaf, b, [=](double px, double py) {
            const double u = ((px - lx) * std::cos(a) + (py - ly) * std::sin(a)) / 4.8;
            const double v = (-(px - lx) * std::sin(a) + (py - ly) * std::cos(a)) / 2.2;
            return u * u + v * v <= 1;
        });
    }
}

void wall(Canvas& cv, bool horizontal) {
    // The wall lies on the shared edge: the middle of the long side.
    const double w = 8;
    // The canvases are 62 by 108 or 108 by 62. The bar covers 50..58 across the long side, centred
    // on 54, and spans the whole 62 of the short side.
    const Shape bar = horizontal ? roundedRectShape(0, 54 - w / 2, 62, w, 3) : roundedRectShape(54 - w / 2, 0, w, 62, 3);
    const Box b{0, 0, cv.w, cv.h};
    // A translucent copy moved 1.5 pixels down and right is drawn first as a shadow.
    fill(cv, rgb(0x000000, 0.35f), b, moved(bar, 1.5, 1.5));
    fill(cv, rgb(0x3E2723), b, bar);
    fillShaded(cv, 0, 0, cv.w, cv.h, horizontal ? roundedRectShape(1, 54 - w / 2 + 1, 60, w - 2, 2.5)
                                                : roundedRectShape(54 - w / 2 + 1, 1, w - 2, 60, 2.5),
               [=](double x, double y) {
                   // t runs from 0 to 1 across the bar's 8-pixel thickness (50..58), so the
                   // shading lies across the bar.
                   const double t = horizontal ? (y - 50) / 8 : (x - 50) / 8;
                   return mix(rgb(0xBCAAA4), rgb(0x6D4C41), static_cast<float>(std::clamp(t, 0.0, 1.0)));
               });
}

void halo(Canvas& cv, RGBA colour, double inset, double width) {
    // A frame between an outer rounded square inset by inset and an inner one inset by inset +
    // width. Example: inset 2 and width 3 give an outer 2..52 and an inner 5..49. The size 54 is
    // written out here.
    fill(cv, colour, kWhole,
         subtract(roundedRectShape(inset, inset, 54 - 2 * inset, 54 - 2 * inset, 8),
                  roundedRectShape(inset + width, inset + width, 54 - 2 * (inset + width), 54 - 2 * (inset + width), 6)));
}

void obstacles(Output& out) {
    picture(out, "cell", cellBase);
    picture(out, "plate1", [](Canvas& cv) { plate(cv, 0xD9B86C, 0x8D6E2F, false); });
    picture(out, "plate2", [](Canvas& cv) { plate(cv, 0xA77B3C, 0x5D4017, true); });
    // One "grid" sprite holds the empty cell, both plates and a "none" animation with no frames.
    sprite(out, "grid", {{"default", {pic("cell")}}, {"plate1", {pic("plate1")}}, {"plate2", {pic("plate2")}}, {"none", {}}});

    for (int v = 1; v <= 3; ++v) {
        const std::string n = "crate_" + std::to_string(v);
        picture(out, n, [v](Canvas& cv) { woodenCrate(cv, v); });
        picture(out, n + "_lw", [v](Canvas& cv) { woodenCrate(cv, v); lightBand(cv, roundedRectShape(1, 1, 52, 52, 4)); });
        sprite(out, n, {{"1", {pic(n)}}, {"lightwave", {pic(n + "_lw"), pic(n)}, 8, false}});
    }
    // The light band is limited to the crate's outer rounded square, so it does not spill into the
    // cell corners.
    const Shape stoneArea = roundedRectShape(1, 1, 52, 52, 5);
    picture(out, "stone_2", [](Canvas& cv) { stoneCrate(cv, false); });
    picture(out, "stone_1", [](Canvas& cv) { stoneCrate(cv, true); });
    picture(out, "stone_2_lw", [&](Canvas& cv) { stoneCrate(cv, false); lightBand(cv, stoneArea); });
    picture(out, "stone_1_lw", [&](Canvas& cv) { stoneCrate(cv, true); lightBand(cv, stoneArea); });
    // Both stone states share the sprite file named "stone_1". Animations "2" and "1" select the
    // uncracked and the cracked picture.
    sprite(out, "stone_1", {{"2", {pic("stone_2")}}, {"1", {pic("stone_1")}},
                            {"lightwave2", {pic("stone_2_lw"), pic("stone_2")}, 8, false},
                            {"lightwave1", {pic("stone_1_lw"), pic("stone_1")}, 8, false}});

    // Two diagonal strips 12 pixels wide, along the cell's diagonals, limit the lock's light band.
    const Shape lockArea = [](double x, double y) { return std::abs(x - y) < 6 || std::abs(x + y - 54) < 6; };
    picture(out, "lock_1", [](Canvas& cv) { chains(cv, false); });
    picture(out, "lock_2", [](Canvas& cv) { chains(cv, true); });
    picture(out, "lock_1_lw", [&](Canvas& cv) { chains(cv, false); lightBand(cv, lockArea); });
    picture(out, "lock_2_lw", [&](Canvas& cv) { chains(cv, true); lightBand(cv, lockArea); });
    // "default" has no frames, so an unlocked cell shows nothing from this sprite.
    sprite(out, "lock", {{"default", {}}, {"1", {pic("lock_1")}}, {"2", {pic("lock_2")}},
                         {"lightwave1", {pic("lock_1_lw"), pic("lock_1")}, 8, false},
                         {"lightwave2", {pic("lock_2_lw"), pic("lock_2")}, 8, false}});

    for (int v = 1; v <= 3; ++v) {
        const std::string n = "ice_" + std::to_string(v);
        picture(out, n, [v](Canvas& cv) { ice(cv, v); });
        picture(out, n + "_lw", [v](Canvas& cv) { ice(cv, v); lightBand(cv, roundedRectShape(2, 2, 50, 50, 8)); });
        sprite(out, n, {{"default", {pic(n)}}, {"lightwave", {pic(n + "_lw"), pic(n)}, 8, false}});
    }
    picture(out, "snow", snow);
    sprite(out, "snow", {{"default", {pic("snow")}}});

    std::vector<Animation> vines;
    // All 16 combinations of the four neighbour bits get their own picture. The animation is named
    // by the mask number, from "0" to "15".
    for (unsigned m = 0; m < 16; ++m) {
        const std::string n = "vine_" + std::to_string(m);
        picture(out, n, [m](Canvas& cv) { vine(cv, m); });
        vines.push_back({std::to_string(m), {pic(n)}});
    }
    sprite(out, "vine", vines);

    // The wall canvases are larger than a cell, and their sprites pass the same sizes.
    Canvas wb(62, 108), wr(108, 62);
    wall(wb, true);
    wall(wr, false);
    out.image(wb, pic("wall_bottom"));
    out.image(wr, pic("wall_right"));
    sprite(out, "wall_bottom", {{"default", {pic("wall_bottom")}}}, 62, 108);
    sprite(out, "wall_right", {{"default", {pic("wall_right")}}}, 108, 62);
}

void highlights(Output& out) {
    for (int i = 1; i <= 3; ++i) {
        picture(out, "hint_" + std::to_string(i), [i](Canvas& cv) {
            // The three hint frames grow from inset 2, width 3 and alpha 0.55 to inset 4, width 5
            // and alpha 0.95. The frame order 1, 2, 3, 2 makes the loop swell and shrink.
            halo(cv, rgb(0xFFFFFF, 0.35f + 0.2f * i), 1 + i, 2 + i);
        });
    }
    sprite(out, "hint", {{"default", {pic("hint_1"), pic("hint_2"), pic("hint_3"), pic("hint_2")}, 6}});
    for (int i = 1; i <= 2; ++i) {
        // Frame 1 has alpha 0.45 and width 4; frame 2 has alpha 0.75 and width 5. The artifact
        // glow rises in the same way, from alpha 0.5 to 0.8.
        picture(out, "plate_hl_" + std::to_string(i), [i](Canvas& cv) { halo(cv, rgb(0xFFD54F, 0.45f + 0.3f * (i - 1)), 1, 3 + i); });
        picture(out, "artifact_hl_" + std::to_string(i), [i](Canvas& cv) {
            glow(cv, discShape(27, 27, 20), 27, 27, 20, rgb(0xFFEB3B, 0.5f + 0.3f * (i - 1)), 0.2 + 0.05 * i);
        });
    }
    sprite(out, "plate_hl", {{"default", {pic("plate_hl_1"), pic("plate_hl_2")}, 4}});
    sprite(out, "artifact_hl", {{"default", {pic("artifact_hl_1"), pic("artifact_hl_2")}, 4}});
    // The same picture as "plate1", written again under the task name.
    picture(out, "plate_task", [](Canvas& cv) { plate(cv, 0xD9B86C, 0x8D6E2F, false); });
    picture(out, "score_task", [](Canvas& cv) {
        const Box b = boxAround(27, 27, 27);
        // A larger dark star drawn under a smaller shaded one makes a star with an outline.
        fill(cv, rgb(0x8D6E2F), b, starShape(27, 29, 25, 11, 5, -M_PI / 2));
        fillShaded(cv, 0, 0, kCell, kCell, starShape(27, 29, 21, 9, 5, -M_PI / 2), [](double, double y) {
            return mix(rgb(0xFFF59D), rgb(0xFFB300), static_cast<float>(y / 54.0));
        });
    });
}

// The frame: a wooden band along the field's edge, drawn in the empty
// positions beside it; corners join the bands.
constexpr double kBand = 10;

void band(Canvas& cv, double x, double y, double w, double h, bool horizontal, bool lightFirst) {
    fillShaded(cv, 0, 0, kCell, kCell, [=](double px, double py) { return px >= x && py >= y && px < x + w && py < y + h; },
               [=](double px, double py) {
                   // t runs from 0 to 1 across the band's thickness. lightFirst false reverses it,
                   // so opposite sides get mirrored shading.
                   double t = horizontal ? (py - y) / h : (px - x) / w;
                   if (!lightFirst) t = 1 - t;
                   return mix(rgb(0xE8C27A), rgb(0x6B4423), static_cast<float>(t));
               });
}

void framePieces(Output& out) {
    const std::string dir = kDir + "frame/";
    auto piece = [&](const std::string& name, const std::function<void(Canvas&)>& paint) {
        out.image(cellCanvas(paint), dir + name + ".png");
    };
    // Straight pieces: the band lies against the filled neighbour.
    piece("top", [](Canvas& cv) { band(cv, 0, kCell - kBand, kCell, kBand, true, true); });
    piece("bottom", [](Canvas& cv) { band(cv, 0, 0, kCell, kBand, true, false); });
    piece("left", [](Canvas& cv) { band(cv, kCell - kBand, 0, kBand, kCell, false, true); });
    piece("right", [](Canvas& cv) { band(cv, 0, 0, kBand, kCell, false, false); });
    // Inner corners: a rounded fillet where two bands meet.
    const struct {
        const char* name;
        double cx, cy;
    } inner[] = {{"corner_in_top_right", kCell, 0}, {"corner_in_bottom_right", kCell, kCell},
                 {"corner_in_bottom_left", 0, kCell}, {"corner_in_top_left", 0, 0}};
    for (const auto& c : inner)
        piece(c.name, [&](Canvas& cv) {
            // A disc of radius 15 centred on one corner of the cell, so only a quarter of it falls
            // inside the picture. The shading changes with the distance from that corner.
            fillShaded(cv, 0, 0, kCell, kCell, discShape(c.cx, c.cy, kBand * 1.5), [&](double x, double y) {
                const double d = std::sqrt((x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy)) / (kBand * 1.5);
                return mix(rgb(0x6B4423), rgb(0xE8C27A), static_cast<float>(std::clamp(d, 0.0, 1.0)));
            });
        });
    // Outer corners: a quarter disc closing the gap between two bands.
    const struct {
        const char* name;
        double cx, cy;
    } outer[] = {{"corner_out_top_right", 0, kCell}, {"corner_out_bottom_right", 0, 0},
                 {"corner_out_bottom_left", kCell, 0}, {"corner_out_top_left", kCell, kCell}};
    for (const auto& c : outer)
        piece(c.name, [&](Canvas& cv) {
            // A disc of radius 10 centred on the corner opposite the name, so
            // "corner_out_top_right" is centred at (0, kCell), the bottom-left.
            fillShaded(cv, 0, 0, kCell, kCell, discShape(c.cx, c.cy, kBand), [&](double x, double y) {
                const double d = std::sqrt((x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy)) / kBand;
                return mix(rgb(0x6B4423), rgb(0xE8C27A), static_cast<float>(std::clamp(d, 0.0, 1.0)));
            });
        });
}

// The level editor's mark of an emitter square: an arrow pointing down into
// the board, in a frame.
void editorMarks(Output& out) {
    // Written to the editor's own directory rather than kDir, with no sprite file.
    Canvas cv(kCell, kCell);
    const RGBA blue = rgb(0x1E88E5, 0.85f);
    halo(cv, blue, 2, 3);
    // A shaft (x 22..32, y 10..28) ends in a triangle whose tip is at y 45.
    rect(cv, blue, 22, 10, 10, 18);
    triangle(cv, blue, 12, 28, 42, 28, 27, 45);
    out.image(cv, "data/gfx/gui/editor/emitter.png");
}

}  // namespace

void drawBoard(Output& out) {
    // Each step writes its own files, in this order.
    obstacles(out);
    highlights(out);
    framePieces(out);
    editorMarks(out);
}

}  // namespace art
