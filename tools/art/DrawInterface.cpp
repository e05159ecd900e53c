// The interface: buttons, panels, the task slot, icons (gold, stars, lives,
// power-ups and the small symbols on round buttons), level-list items,
// achievement pictures and the power-up cursors.
#include <cmath>
#include <functional>

#include "Art.h"
#include "Shapes.h"

namespace art {

namespace {

// Draws the interface pictures and writes them under data/gfx/. The canvas helper gives each
// picture a fresh canvas of its own size, and a painting lambda draws into it. Shared painters
// build the looks: face for buttons and cards, panel, coin, star, heart, and the power-up icons.
// Each of these takes a centre and radius, so one painter serves several sizes. The power-up
// painters go through a function-pointer table for the small button pictures and cursors, and
// through roundButton for the scene's buttons. drawInterface calls each group once, and each group
// writes its own files.
const std::string kUi = "data/gfx/ui/";

Canvas canvas(int w, int h, const std::function<void(Canvas&)>& paint) {
    Canvas cv(w, h);
    paint(cv);
    return cv;
}

// The box of the whole canvas, used when a shape alone limits the fill.
Box whole(const Canvas& cv) { return Box{0, 0, cv.w, cv.h}; }

// A rounded face with a dark rim, a vertical gradient and a gloss.
void face(Canvas& cv, uint32_t colour, double radius, float pressed = 0.0f) {
    const double w = cv.w, h = cv.h;
    // pressed darkens the base colour: 0.25 for pressed faces, 0.1 for disabled ones, 0 for normal
    // ones.
    const RGBA base = darker(rgb(colour), pressed);
    // This is the shadow. It starts 3 pixels lower and 1 pixel further right than the rim, so it
    // shows only below and to the right of the face.
    fill(cv, rgb(0x000000, 0.3f), whole(cv), roundedRectShape(1, 3, w - 2, h - 3, radius));
    fill(cv, darker(base, 0.55f), whole(cv), roundedRectShape(0, 0, w - 1, h - 3, radius));
    // The inner face is inset 3 pixels, with its radius reduced by 2 so it stays concentric with
    // the rim. The fill and the gloss test against this shape.
    const Shape inner = roundedRectShape(3, 3, w - 7, h - 9, radius - 2);
    fillShaded(cv, 0, 0, cv.w, cv.h, inner, [=](double, double y) {
        // The gradient runs by y/h, from a lighter base at the top to a darker one at the bottom.
        return mix(lighter(base, 0.15f), darker(base, 0.2f), static_cast<float>(y / h));
    });
    // Only unpressed faces get the gloss. Pressed and disabled faces are flat.
    if (pressed == 0.0f) {
        // The gloss stays on the face: on a round face the band's corners
        // would reach past the circle.
        const Shape band = roundedRectShape(7, 5, w - 15, (h - 9) * 0.42, radius - 4);
        // The band covers the top 42 % of the inner face. It is intersected with the inner shape
        // so that it cannot spill past the rim.
        fill(cv, RGBA{1, 1, 1, 0.14f}, whole(cv), [=](double x, double y) { return band(x, y) && inner(x, y); });
    }
}

void buttons(Output& out) {
    const struct {
        const char* name;
        uint32_t colour;
    } kinds[] = {{"button", 0x1B5E20}, {"button_blue", 0x0D47A1}, {"button_orange", 0xA33A00}, {"button_red", 0x8E1616}};
    // Each colour gets a normal and a pressed picture of 220×64 with radius 18, named from the
    // table, for example button_red_pressed.png.
    for (const auto& k : kinds) {
        out.image(canvas(220, 64, [&](Canvas& cv) { face(cv, k.colour, 18); }), kUi + k.name + ".png");
        out.image(canvas(220, 64, [&](Canvas& cv) { face(cv, k.colour, 18, 0.25f); }), kUi + k.name + "_pressed.png");
    }
    out.image(canvas(220, 64, [](Canvas& cv) { face(cv, 0x4A4A4A, 18, 0.1f); }), kUi + "button_disabled.png");
    // A radius of 34 on a 72-pixel canvas is about half its height, so these round faces are
    // nearly circular.
    out.image(canvas(72, 72, [](Canvas& cv) { face(cv, 0x1E88E5, 34); }), kUi + "round.png");
    out.image(canvas(72, 72, [](Canvas& cv) { face(cv, 0x1E88E5, 34, 0.25f); }), kUi + "round_pressed.png");
    out.image(canvas(72, 72, [](Canvas& cv) { face(cv, 0x9E9E9E, 34, 0.1f); }), kUi + "round_disabled.png");
}

// A green disc with a white tick, size x size.
Canvas checkMark(int size) {
    return canvas(size, size, [size](Canvas& cv) {
        // The tick is laid out on a 36-unit grid and scaled by k. A size of 48 gives k≈1.33 and an
        // outer disc of radius about 22.7.
        const double k = size / 36.0;
        fill(cv, rgb(0x1B5E20), whole(cv), discShape(18 * k, 18 * k, 17 * k));
        fill(cv, rgb(0x43A047), whole(cv), discShape(18 * k, 18 * k, 15 * k));
        line(cv, rgb(0xFFFFFF), 10 * k, 18 * k, 16 * k, 25 * k, 4.5 * k);
        line(cv, rgb(0xFFFFFF), 16 * k, 25 * k, 27 * k, 11 * k, 4.5 * k);
    });
}

void panel(Canvas& cv) {
    const double w = cv.w, h = cv.h;
    // The shadow lies 4 pixels right and 8 pixels down from the body. Body and shadow are each 4
    // pixels narrower and 8 pixels shorter than the canvas.
    fill(cv, rgb(0x000000, 0.35f), whole(cv), roundedRectShape(4, 8, w - 4, h - 8, 26));
    fill(cv, rgb(0x4E342E), whole(cv), roundedRectShape(0, 0, w - 4, h - 8, 26));
    // The light inner face is inset 8 pixels, with a gradient from top to bottom.
    fillShaded(cv, 0, 0, cv.w, cv.h, roundedRectShape(8, 8, w - 20, h - 24, 20), [=](double, double y) {
        return mix(rgb(0xFFF3E0), rgb(0xF3D9B1), static_cast<float>(y / h));
    });
    // Subtracting two rounded rects 2 pixels apart leaves a thin inner trim line about 16 pixels
    // in from the edge.
    fill(cv, rgb(0xC8A27A), whole(cv), subtract(roundedRectShape(16, 16, w - 36, h - 40, 14), roundedRectShape(18, 18, w - 40, h - 44, 12)));
}

void panels(Output& out) {
    const int sizes[][2] = {{640, 440}, {480, 320}, {360, 220}};
    const char* names[] = {"panel_large", "panel", "panel_small"};
    // The three panels use the same painter at three sizes. panel takes the canvas size as it
    // finds it.
    for (int i = 0; i < 3; ++i) out.image(canvas(sizes[i][0], sizes[i][1], panel), kUi + names[i] + ".png");
    // dim.png is a flat, half-transparent dark sheet the size of the screen.
    out.image(canvas(1024, 768, [](Canvas& cv) { rect(cv, rgb(0x000000, 0.4f), 0, 0, 1024, 768); }), kUi + "dim.png");
    // The task slot and its "complete" mark.
    out.image(canvas(76, 76, [](Canvas& cv) {
                  fill(cv, rgb(0x3E2723, 0.85f), whole(cv), roundedRectShape(1, 1, 74, 74, 14));
                  // The light inset leaves a dark rim of 4 pixels around the slot.
                  fill(cv, rgb(0xFFF3E0, 0.9f), whole(cv), roundedRectShape(5, 5, 66, 66, 11));
              }),
              kUi + "task_slot.png");
    out.image(checkMark(36), kUi + "task_complete.png");
    // A bar behind counters, a progress track and its fill.
    out.image(canvas(240, 52, [](Canvas& cv) {
                  fill(cv, rgb(0x000000, 0.55f), whole(cv), roundedRectShape(0, 0, 240, 52, 24));
                  // A faint light strip across the top 18 pixels gives the bar a gloss.
                  fill(cv, rgb(0xFFFFFF, 0.12f), whole(cv), roundedRectShape(4, 4, 232, 18, 12));
              }),
              kUi + "bar.png");
    out.image(canvas(200, 20, [](Canvas& cv) { fill(cv, rgb(0x263238, 0.8f), whole(cv), roundedRectShape(0, 0, 200, 20, 9)); }),
              kUi + "progress_track.png");
    out.image(canvas(200, 20, [](Canvas& cv) {
                  // The fill is inset 1 pixel from the track with a slightly smaller radius, so it
                  // sits inside the track's outline.
                  fillShaded(cv, 0, 0, 200, 20, roundedRectShape(1, 1, 198, 18, 8), [](double, double y) {
                      return mix(rgb(0xFFF176), rgb(0xF9A825), static_cast<float>(y / 20));
                  });
              }),
              kUi + "progress_fill.png");
}

void coin(Canvas& cv, double cx, double cy, double r) {
    // The rim width is a tenth of the radius, but at least 1.5. r=21 gives 2.1, and r=13 gives
    // 1.5.
    shadedShape(cv, discShape(cx, cy, r), cx, cy, r, rgb(0xFFC107), std::max(1.5, r * 0.1));
    fill(cv, rgb(0xB8860B), boxAround(cx, cy, r), ringShape(cx, cy, r * 0.7, r * 0.1));
    fill(cv, rgb(0xB8860B), boxAround(cx, cy, r), starShape(cx, cy, r * 0.45, r * 0.2, 5, -M_PI / 2));
}

void star(Canvas& cv, double cx, double cy, double r, bool full) {
    // The star is moved down by 6 % of r so it looks centred in its box despite its point at the
    // top.
    const Shape s = starShape(cx, cy + r * 0.06, r, r * 0.48, 5, -M_PI / 2);
    if (full)
        shadedShape(cv, s, cx, cy, r, rgb(0xFFCA28), std::max(1.5, r * 0.1));
    else {
        // An empty star is a dark star with a lighter copy scaled to 0.8. The copy is scaled about
        // the same shifted centre, so it stays centred and leaves a dark outline.
        fill(cv, rgb(0x37474F, 0.9f), boxAround(cx, cy, r * 1.2), s);
        fill(cv, rgb(0x78909C, 0.7f), boxAround(cx, cy, r * 1.2), scaled(s, cx, cy + r * 0.06, 0.8));
    }
}

void heart(Canvas& cv, double cx, double cy, double r) {
    const Shape s = [=](double x, double y) {
        // u and v are coordinates scaled by r, with v flipped because canvas y grows downward. v
        // is shifted by 0.25 so the heart sits in the middle of its box.
        const double u = (x - cx) / r, v = -(y - cy) / r + 0.25;
        const double a = u * u + v * v - 0.6;
        // This is the implicit heart curve (u²+v²-k)³ - u²v³ ≤ 0 with k=0.6.
        return a * a * a - u * u * v * v * v <= 0;
    };
    shadedShape(cv, s, cx, cy, r, rgb(0xE53935), std::max(1.5, r * 0.1));
}

void hammer(Canvas& cv, double cx, double cy, double r) {
    // The handle is drawn twice, a wide dark line and then a narrower light line over it, so it
    // shows a dark outline.
    line(cv, rgb(0x4E342E), cx - r * 0.55, cy + r * 0.7, cx + r * 0.2, cy - r * 0.1, r * 0.3);
    line(cv, rgb(0xA1887F), cx - r * 0.55, cy + r * 0.7, cx + r * 0.2, cy - r * 0.1, r * 0.18);
    const Shape head = polygonShape({{cx - r * 0.15, cy - r * 0.55}, {cx + r * 0.35, cy - r * 1.0}, {cx + r * 0.95, cy - r * 0.35},
                                     {cx + r * 0.45, cy + r * 0.1}});
    shadedShape(cv, head, cx + r * 0.4, cy - r * 0.45, r * 0.6, rgb(0x90A4AE), std::max(1.2, r * 0.08));
}

void rocketIcon(Canvas& cv, double cx, double cy, double r) {
    // A rocket pointing up and to the right.
    const double a = -M_PI / 4, ux = std::cos(a), uy = std::sin(a), nx = -uy, ny = ux;
    // This maps a point given along the axis and to its side, in units of r, to canvas
    // coordinates. For example, p(0.95, 0) is the nose tip.
    auto p = [&](double along, double side) { return std::pair<double, double>{cx + ux * along * r + nx * side * r, cy + uy * along * r + ny * side * r}; };
    const Shape flame = polygonShape({p(-0.55, -0.18), p(-1.0, 0), p(-0.55, 0.18)});
    // Draw order matters. The flame and fins go first so that the body, painted after them, covers
    // their inner ends. The window goes on last.
    fill(cv, rgb(0xFF9800), boxAround(cx, cy, r * 1.2), flame);
    const Shape fins = unite(polygonShape({p(-0.35, -0.2), p(-0.7, -0.5), p(-0.55, -0.1)}), polygonShape({p(-0.35, 0.2), p(-0.7, 0.5), p(-0.55, 0.1)}));
    fill(cv, rgb(0xC62828), boxAround(cx, cy, r * 1.2), fins);
    const Shape body = polygonShape({p(0.95, 0), p(0.55, -0.26), p(-0.55, -0.22), p(-0.55, 0.22), p(0.55, 0.26)});
    shadedShape(cv, body, cx, cy, r * 0.7, rgb(0xECEFF1), std::max(1.2, r * 0.07));
    fill(cv, rgb(0x1E88E5), boxAround(cx, cy, r), discShape(p(0.25, 0).first, p(0.25, 0).second, r * 0.14));
}

void remcolorIcon(Canvas& cv, double cx, double cy, double r) {
    for (int i = 0; i < 6; ++i) {
        // Wedge i starts at the top (-π/2) and covers the next 60°, so the six wedges fill the
        // disc in ball colours 1–6.
        const double a = -M_PI / 2 + i * M_PI / 3;
        const Shape s = [=](double x, double y) {
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy > r * r) return false;
            // Adding 4π before fmod keeps the difference positive: atan2 ≥ -π and a ≤ 7π/6. A
            // pixel is in the wedge when its angle past a is under π/3.
            return std::fmod(std::atan2(dy, dx) - a + 4 * M_PI, 2 * M_PI) < M_PI / 3;
        };
        fill(cv, ballColour(i + 1), boxAround(cx, cy, r), s);
    }
    // A dark rim is drawn over the wedge edges, and a white star goes in the middle.
    fill(cv, rgb(0x212121), boxAround(cx, cy, r + 1), ringShape(cx, cy, r, std::max(1.2, r * 0.08)));
    fill(cv, rgb(0xFFFFFF), boxAround(cx, cy, r), starShape(cx, cy, r * 0.45, r * 0.2, 5, -M_PI / 2));
}

// White symbols for round buttons (48 × 48).
void symbol(Output& out, const std::string& name, const std::function<void(Canvas&)>& paint) {
    out.image(canvas(48, 48, paint), kUi + "icon_" + name + ".png");
}

void icons(Output& out) {
    out.image(canvas(48, 48, [](Canvas& cv) { coin(cv, 24, 24, 21); }), kUi + "gold.png");
    out.image(canvas(48, 48, [](Canvas& cv) { star(cv, 24, 24, 22, true); }), kUi + "star.png");
    out.image(canvas(48, 48, [](Canvas& cv) { star(cv, 24, 24, 22, false); }), kUi + "star_empty.png");
    out.image(canvas(48, 48, [](Canvas& cv) { heart(cv, 24, 25, 21); }), kUi + "heart.png");
    for (int n = 0; n <= 3; ++n)
        out.image(canvas(132, 44, [n](Canvas& cv) {
                      // stars<n>.png shows n full stars out of three, so stars0 is all empty and
                      // stars3 is all full. The stars are 44 pixels apart.
                      for (int i = 0; i < 3; ++i) star(cv, 22 + i * 44, 22, 19, i < n);
                  }),
                  kUi + "stars" + std::to_string(n) + ".png");
    const RGBA white = rgb(0xFFFFFF);
    symbol(out, "pause", [&](Canvas& cv) { rect(cv, white, 13, 11, 8, 26); rect(cv, white, 27, 11, 8, 26); });
    symbol(out, "play", [&](Canvas& cv) { triangle(cv, white, 15, 10, 15, 38, 38, 24); });
    symbol(out, "close", [&](Canvas& cv) { line(cv, white, 13, 13, 35, 35, 6); line(cv, white, 35, 13, 13, 35, 6); });
    symbol(out, "back", [&](Canvas& cv) { triangle(cv, white, 8, 24, 24, 10, 24, 38); rect(cv, white, 22, 19, 18, 10); });
    symbol(out, "next", [&](Canvas& cv) { triangle(cv, white, 40, 24, 24, 10, 24, 38); rect(cv, white, 8, 19, 18, 10); });
    symbol(out, "restart", [&](Canvas& cv) {
        // Cutting a wedge out of the ring opens a gap at the upper right. The triangle added next
        // is the arrowhead at that gap.
        fill(cv, white, whole(cv), subtract(ringShape(24, 25, 15, 5.5), polygonShape({{24, 25}, {44, 4}, {44, 20}})));
        triangle(cv, white, 30, 4, 42, 14, 29, 19);
    });
    symbol(out, "settings", [&](Canvas& cv) {
        // The gear is a disc joined with an eight-point star for the teeth, with a hole cut in the
        // middle.
        fill(cv, white, whole(cv), subtract(unite(discShape(24, 24, 14), starShape(24, 24, 20, 14, 8, 0)), discShape(24, 24, 6)));
    });
    symbol(out, "sound", [&](Canvas& cv) {
        fill(cv, white, whole(cv), polygonShape({{8, 18}, {16, 18}, {26, 9}, {26, 39}, {16, 30}, {8, 30}}));
        fill(cv, white, whole(cv), [](double x, double y) {
            const double d = std::hypot(x - 26, y - 24);
            // These are two arcs around (26, 24), between radii 8–11.5 and 15–18.5, kept only
            // right of x=30 so they open away from the speaker.
            return x > 30 && ((d > 8 && d < 11.5) || (d > 15 && d < 18.5));
        });
    });
    symbol(out, "music", [&](Canvas& cv) {
        circle(cv, white, 15, 35, 6);
        circle(cv, white, 33, 31, 6);
        rect(cv, white, 18, 10, 3.5, 25);
        rect(cv, white, 36, 6, 3.5, 25);
        // The beam is a slanted quad joining the tops of the two stems.
        fill(cv, white, whole(cv), polygonShape({{18, 10}, {39.5, 6}, {39.5, 12}, {18, 16}}));
    });
    symbol(out, "info", [&](Canvas& cv) { circle(cv, white, 24, 11, 4.5); rect(cv, white, 20, 19, 8, 20); });
    symbol(out, "map", [&](Canvas& cv) {
        fill(cv, white, whole(cv), polygonShape({{6, 12}, {17, 8}, {31, 13}, {42, 9}, {42, 37}, {31, 41}, {17, 36}, {6, 40}}));
        line(cv, rgb(0x1E88E5), 17, 9, 17, 35, 2);
        line(cv, rgb(0x1E88E5), 31, 14, 31, 40, 2);
    });
    symbol(out, "lock", [&](Canvas& cv) { padlock(cv, rgb(0xFFC107), 24, 24, 17); });
    symbol(out, "check", [&](Canvas& cv) { line(cv, white, 10, 25, 20, 35, 7); line(cv, white, 20, 35, 38, 13, 7); });
    symbol(out, "plus", [&](Canvas& cv) { rect(cv, white, 20, 8, 8, 32); rect(cv, white, 8, 20, 32, 8); });
    symbol(out, "trophy", [&](Canvas& cv) {
        fill(cv, rgb(0xFFC107), whole(cv), polygonShape({{12, 8}, {36, 8}, {33, 24}, {26, 30}, {22, 30}, {15, 24}}));
        fill(cv, rgb(0xFFC107), whole(cv), ringShape(12, 16, 7, 2.5));
        fill(cv, rgb(0xFFC107), whole(cv), ringShape(36, 16, 7, 2.5));
        rect(cv, rgb(0xFFC107), 21, 29, 6, 7);
        rect(cv, rgb(0xFFB300), 14, 36, 20, 6);
    });
    symbol(out, "gift", [&](Canvas& cv) {
        rect(cv, rgb(0xE53935), 8, 20, 32, 22);
        rect(cv, rgb(0xC62828), 6, 14, 36, 8);
        rect(cv, rgb(0xFFD54F), 21, 14, 6, 28);
        fill(cv, rgb(0xFFD54F), whole(cv), ringShape(18, 10, 5, 2.5));
        fill(cv, rgb(0xFFD54F), whole(cv), ringShape(30, 10, 5, 2.5));
    });
    symbol(out, "shop", [&](Canvas& cv) { coin(cv, 18, 28, 13); coin(cv, 30, 20, 13); });
    symbol(out, "edit", [&](Canvas& cv) { line(cv, white, 12, 36, 34, 14, 7); triangle(cv, white, 8, 40, 10, 31, 17, 38); });
    // Power-ups: button pictures (64 × 64) and the cursors that follow the mouse.
    const struct {
        const char* name;
        void (*paint)(Canvas&, double, double, double);
    } powerups[] = {{"hammer", hammer}, {"rocket", rocketIcon}, {"remcolor", remcolorIcon}};
    for (const auto& p : powerups) {
        // The button picture is 64×64, with the icon set 2 pixels below centre.
        out.image(canvas(64, 64, [&](Canvas& cv) { p.paint(cv, 32, 34, 24); }), kUi + "powerup_" + p.name + ".png");
        const std::string cursor = "data/gfx/" + std::string(p.name) + "_cursor.png";
        // The cursor is drawn at kCell×kCell with a smaller radius. Its sprite file names the one
        // picture for both the "default" and "cursor" animations.
        out.image(canvas(kCell, kCell, [&](Canvas& cv) { p.paint(cv, 27, 28, 20); }), cursor);
        out.text("data/gfx/" + std::string(p.name) + ".sprite.xml", spriteFile(kCell, kCell, {{"default", {cursor}}, {"cursor", {cursor}}}));
    }
}

// Level-list items (80 × 80): open, the next level, locked.
void levelItems(Output& out) {
    const struct {
        const char* name;
        uint32_t colour;
        bool locked;
    } items[] = {{"level_open", 0x124516, false}, {"level_next", 0xA33A00, false}, {"level_locked", 0x78909C, true}};
    for (const auto& it : items)
        out.image(canvas(80, 80, [&](Canvas& cv) {
                      // The rim width is 3 for all three items. Only the locked item gets a
                      // padlock on top.
                      shadedShape(cv, discShape(40, 40, 36), 40, 40, 36, rgb(it.colour), 3);
                      if (it.locked) padlock(cv, rgb(0xFFC107), 40, 40, 16);
                  }),
                  kUi + it.name + ".png");
    // A large triangle pointing down with a smaller half-transparent one inside it, both pointing
    // at the level below.
    out.image(canvas(48, 48, [](Canvas& cv) { triangle(cv, rgb(0xFFEB3B), 24, 44, 8, 14, 40, 14); triangle(cv, rgb(0xF57F17, 0.8f), 24, 38, 14, 18, 34, 18); }),
              kUi + "next_marker.png");
}

void achievements(Output& out) {
    auto medal = [](Canvas& cv, bool full) {
        const RGBA ribbon = full ? rgb(0x1E88E5) : rgb(0x90A4AE);
        // The two ribbon strips cross. The second is a darker shade of the first, which reads as
        // the back strip.
        fill(cv, ribbon, whole(cv), polygonShape({{20, 2}, {32, 2}, {40, 30}, {28, 30}}));
        fill(cv, darker(ribbon, 0.2f), whole(cv), polygonShape({{44, 2}, {32, 2}, {24, 30}, {36, 30}}));
        // A full medal gets a shaded disc, and an empty one gets a flat grey disc. Both get a star
        // at the same place.
        if (full)
            shadedShape(cv, discShape(32, 42, 19), 32, 42, 19, rgb(0xFFC107), 2);
        else
            fill(cv, rgb(0x78909C), whole(cv), discShape(32, 42, 19));
        fill(cv, full ? rgb(0xFFF59D) : rgb(0xB0BEC5), whole(cv), starShape(32, 43, 11, 5, 5, -M_PI / 2));
    };
    out.image(canvas(64, 64, [&](Canvas& cv) { medal(cv, true); }), "data/gfx/achievements/ach.png");
    out.image(canvas(64, 64, [&](Canvas& cv) { medal(cv, false); }), "data/gfx/achievements/ach_empty.png");
}


// A round button face with a picture on it (88 x 88 unless said).
void roundButton(Output& out, const std::string& name, uint32_t colour, int size,
                 const std::function<void(Canvas&, double cx, double cy, double r)>& picture) {
    // Each button is written twice, name.png and name_pressed.png.
    for (bool pressed : {false, true})
        out.image(canvas(size, size, [&](Canvas& cv) {
                      // A radius of size/2-2 makes the face nearly a circle. Pressed faces are
                      // darkened by 0.25.
                      face(cv, colour, size / 2.0 - 2, pressed ? 0.25f : 0.0f);
                      // The picture sits 1 pixel above centre, and moves down 1 pixel when pressed
                      // so it seems pushed in. Its radius is 0.3·size: 26.4 at 88, 8.4 at 28.
                      picture(cv, size / 2.0, size / 2.0 - 1 + (pressed ? 1 : 0), size * 0.3);
                  }),
                  kUi + name + (pressed ? "_pressed" : "") + ".png");
}

void questionMark(Canvas& cv, double cx, double cy, double r) {
    const RGBA white = rgb(0xFFFFFF);
    fill(cv, white, whole(cv), [=](double x, double y) {
        const double d = std::hypot(x - cx, y - (cy - r * 0.35));
        // The hook is part of a ring around a point 0.35r above centre, between radii 0.25r and
        // 0.55r. The lower-left quarter is cut away, leaving the curve open towards the stem.
        return d < r * 0.55 && d > r * 0.25 && !(x < cx && y > cy - r * 0.35);
    });
    // The stem slopes down from the end of the hook to just below centre, and the dot goes beneath
    // it.
    line(cv, white, cx + r * 0.05, cy - r * 0.05, cx, cy + r * 0.3, r * 0.3);
    circle(cv, white, cx, cy + r * 0.7, r * 0.17);
}

// The pictures the game scene's file names: power-up and round buttons,
// bars, the shade, hint pieces and the gold packs of the shop.
void sceneParts(Output& out) {
    // The hammer is moved down by a tenth of r to balance its head in the circle.
    roundButton(out, "hammer", 0x8E24AA, 88, [](Canvas& cv, double cx, double cy, double r) { hammer(cv, cx, cy + r * 0.1, r); });
    roundButton(out, "rocket", 0x8E24AA, 88, [](Canvas& cv, double cx, double cy, double r) { rocketIcon(cv, cx, cy, r); });
    roundButton(out, "remcolor", 0x8E24AA, 88, [](Canvas& cv, double cx, double cy, double r) { remcolorIcon(cv, cx, cy, r); });
    roundButton(out, "shop", 0x43A047, 88, [](Canvas& cv, double cx, double cy, double r) {
        coin(cv, cx - r * 0.35, cy + r * 0.25, r * 0.6);
        coin(cv, cx + r * 0.35, cy - r * 0.2, r * 0.6);
    });
    roundButton(out, "pause", 0x1E88E5, 72, [](Canvas& cv, double cx, double cy, double r) {
        rect(cv, rgb(0xFFFFFF), cx - r * 0.6, cy - r * 0.75, r * 0.42, r * 1.5);
        rect(cv, rgb(0xFFFFFF), cx + r * 0.18, cy - r * 0.75, r * 0.42, r * 1.5);
    });
    // help uses a 28-pixel button, so its question mark has r=8.4.
    roundButton(out, "help", 0x1E88E5, 28, questionMark);
    out.image(canvas(kCell, kCell, [](Canvas& cv) {
                  // The first fill is a white band from 1 to 53 pixels, with an inner edge at 5.
                  fill(cv, rgb(0xFFFFFF, 0.9f), whole(cv), subtract(roundedRectShape(1, 1, 52, 52, 10), roundedRectShape(5, 5, 44, 44, 7)));
                  // A gold band from 3 inward is painted over the white band. This leaves only the
                  // outer 2 pixels white, as a light edge around the gold.
                  fill(cv, rgb(0xFFD54F, 0.8f), whole(cv), subtract(roundedRectShape(3, 3, 48, 48, 8), roundedRectShape(5, 5, 44, 44, 7)));
              }),
              "data/gfx/board/selection.png");
    // Stretched over the field (918 x 648) at a low alpha.
    out.image(canvas(230, 162, [](Canvas& cv) { fill(cv, rgb(0x0D1B2A), whole(cv), roundedRectShape(0, 0, 230, 162, 8)); }),
              kUi + "board_back.png");
    out.image(checkMark(32), kUi + "check.png");
    auto bar = [&](const std::string& name, int w, int h, uint32_t top, uint32_t bottom) {
        out.image(canvas(w, h, [&](Canvas& cv) {
                      // A radius of h/2-0.5 gives each bar fully rounded ends.
                      fillShaded(cv, 0, 0, w, h, roundedRectShape(0, 0, w, h, h / 2.0 - 0.5), [=](double, double y) {
                          return mix(rgb(top), rgb(bottom), static_cast<float>(y / h));
                      });
                  }),
                  kUi + name + ".png");
    };
    bar("fill_bar", 80, 10, 0xFFF176, 0xF9A825);
    bar("time_bar", 118, 20, 0x81D4FA, 0x0288D1);
    out.image(canvas(32, 24, [](Canvas& cv) { rect(cv, rgb(0x000000, 0.4f), 0, 0, 32, 24); }), kUi + "shade.png");
    // Behind the count of a power-up: a dark chip, so the count reads on
    // the button and on whatever shows through a disabled one.
    out.image(canvas(38, 26, [](Canvas& cv) { fill(cv, rgb(0x3E2723, 0.9f), whole(cv), roundedRectShape(0, 0, 38, 26, 12.5)); }),
              kUi + "count_chip.png");
    out.image(canvas(48, 48, [](Canvas& cv) {
                  const Shape a = polygonShape({{4, 18}, {26, 18}, {26, 6}, {46, 24}, {26, 42}, {26, 30}, {4, 30}});
                  // The arrow is first filled in a dark colour, scaled by 1.08 about (25, 24). The
                  // gold arrow on top leaves that as an outline.
                  fill(cv, rgb(0x5D4037), whole(cv), scaled(a, 25, 24, 1.08));
                  fill(cv, rgb(0xFFD54F), whole(cv), a);
              }),
              kUi + "hint_arrow.png");
    out.image(canvas(480, 110, [](Canvas& cv) {
                  fill(cv, rgb(0x3E2723, 0.92f), whole(cv), roundedRectShape(0, 0, 480, 110, 18));
                  // Subtracting rects 3 pixels apart leaves a thin gold frame inside the dark
                  // panel.
                  fill(cv, rgb(0xFFD54F), whole(cv), subtract(roundedRectShape(4, 4, 472, 102, 15), roundedRectShape(7, 7, 466, 96, 13)));
              }),
              kUi + "hint_panel.png");
    out.image(canvas(1024, 104, [](Canvas& cv) {
                  // The gold edge at the very bottom: the task counts
                  // just above it stand on the dark bar.
                  fillShaded(cv, 0, 0, 1024, 104, [](double, double y) { return y < 101; }, [](double, double y) {
                      return mix(rgb(0x5D4037, 0.95f), rgb(0x3E2723, 0.95f), static_cast<float>(y / 101));
                  });
                  rect(cv, rgb(0xFFD54F), 0, 101, 1024, 3);
              }),
              kUi + "top_bar.png");
    // Gold packs 1..6: more coins for the bigger packs.
    for (int n = 1; n <= 6; ++n)
        out.image(canvas(80, 80, [n](Canvas& cv) {
                      // The seed n·13 differs for each pack, so each pack's coin pile is laid out
                      // differently.
                      Scatter sc{static_cast<uint32_t>(n * 13)};
                      // There are 1+2n coins: 3 for pack 1 and 13 for pack 6.
                      const int coins = 1 + n * 2;
                      for (int i = 0; i < coins; ++i) {
                          // Coins stack upward from y=56 in steps of 32/coins. The sideways spread
                          // is 12+7n wide: 19 pixels for pack 1, 54 for pack 6.
                          const double x = 40 + (sc.next() - 0.5) * (12 + n * 7), y = 56 - i * (32.0 / coins) + (sc.next() - 0.5) * 6;
                          // Coins get smaller in bigger packs: radius 14.4 for pack 1, 11.4 for
                          // pack 6.
                          coin(cv, x, y, 15 - n * 0.6);
                      }
                  }),
                  kUi + "gold_pack" + std::to_string(n) + ".png");
}

// Pieces of the welcome, main-menu and reward screens: the text field, the
// badge of waiting rewards, the episode markers on the map and the daily
// reward cards.
void menuParts(Output& out) {
    out.image(canvas(320, 52, [](Canvas& cv) {
                  fill(cv, rgb(0x5D4037), whole(cv), roundedRectShape(0, 0, 320, 52, 12));
                  fillShaded(cv, 0, 0, 320, 52, roundedRectShape(3, 3, 314, 46, 10), [](double, double y) {
                      return mix(rgb(0xEEEEEE), rgb(0xFFFFFF), static_cast<float>(y / 52));
                  });
              }),
              kUi + "input.png");
    out.image(canvas(32, 32, [](Canvas& cv) {
                  fill(cv, rgb(0xFFFFFF), whole(cv), discShape(16, 16, 15.5));
                  // The red disc is 2 pixels smaller than the white one, leaving a white rim.
                  fill(cv, rgb(0xE53935), whole(cv), discShape(16, 16, 13.5));
              }),
              kUi + "badge.png");
    // Around an episode picture (220 x 160): the current episode's golden glow.
    out.image(canvas(244, 184, [](Canvas& cv) {
                  // Rect i is inset by 2i, and all share the same hole. The 2-pixel band nearest
                  // the outside gets one layer at 0.25 alpha, and pixels next to the hole get all
                  // four, so the glow grows stronger towards the picture.
                  for (int i = 0; i < 4; ++i)
                      fill(cv, rgb(0xFFD54F, 0.25f), whole(cv),
                           subtract(roundedRectShape(i * 2, i * 2, 244 - i * 4, 184 - i * 4, 26 - i),
                                    roundedRectShape(12, 12, 220, 160, 20)));
              }),
              "data/gfx/map/episode_active.png");
    out.image(checkMark(48), "data/gfx/map/episode_done.png");
    // Daily reward cards (120 x 150): a day's gift, and the card once taken.
    for (bool taken : {false, true})
        out.image(canvas(120, 150, [taken](Canvas& cv) {
                      // A taken card is a light face darkened by 0.1. An open card has a bright
                      // face and a gloss.
                      face(cv, taken ? 0xD6D6D6 : 0xFFB300, 18, taken ? 0.1f : 0.0f);
                      coin(cv, 60, 80, 30);
                      if (taken) {
                          // Only the coin is dimmed: the card's texts stay on a light face.
                          fill(cv, rgb(0x000000, 0.35f), whole(cv), discShape(60, 80, 32));
                          line(cv, rgb(0xFFFFFF), 38, 80, 54, 96, 9);
                          line(cv, rgb(0xFFFFFF), 54, 96, 84, 62, 9);
                      }
                  }),
                  kUi + (taken ? "reward_taken.png" : "reward.png"));
}

}  // namespace

void drawInterface(Output& out) {
    buttons(out);
    panels(out);
    icons(out);
    levelItems(out);
    achievements(out);
    sceneParts(out);
    menuParts(out);
}

}  // namespace art
