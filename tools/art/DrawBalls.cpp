// Balls: the six plain colours (each its own shape, so that they are told
// apart without their colour), the typed bombs and rockets of each colour,
// and the special kinds, with one sprite file per type code.
#include <cmath>
#include <cstdio>
#include <functional>

#include "Art.h"
#include "Shapes.h"

namespace art {

namespace {

constexpr double kC = kCell / 2.0;  // the centre of a ball picture
constexpr double kR = 20.5;         // a ball's radius: room for the selection halo

// Formats n as at least two digits with a leading zero, so colour 3 gives "03", which names that
// colour's picture directory. Wider values such as 100 keep all their digits.
std::string two(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%02i", n);
    return b;
}

// How a frame differs from the ball at rest.
enum class Look { Rest, Selected, Shine, Squash };

// A shape squashed for the idle bounce: wider and lower, standing on its base.
Shape squash(const Shape& s, double cx, double cy, double r) {
    // The mapping runs from output pixel back to source shape, so dividing by 1.08 and 0.88 draws
    // the shape 8% wider and 12% lower. The point (cx, base) stays fixed, so the bottom does not
    // move. Example: the source top cy - r lands at cy + r - 1.76r, that is cy - 0.76r. With kR
    // 20.5 the top sinks by about 4.9 pixels.
    const double base = cy + r;
    return [=](double x, double y) { return s(cx + (x - cx) / 1.08, base + (y - base) / 0.88); };
}

}  // namespace

RGBA ballColour(int colour) {
    static const uint32_t kColours[] = {0xE53935, 0x43A047, 0x1E88E5, 0xFDD835, 0x8E24AA, 0xFB8C00};
    // (colour - 1 + 6) % 6 turns the type codes 1..6 into indices 0..5 and wraps nearby values.
    // Colour 7 gives index 0 and colour 0 gives index 5.
    return rgb(kColours[(colour - 1 + 6) % 6]);
}

// Uses the same index as ballColour, so each colour keeps one shape in every picture that calls
// this. The factors on r (0.86, 1.2, 1.05, 1.3) scale each shape differently against the same
// radius. The star and triangle centres are moved down by 0.08r and 0.22r.
Shape ballShape(int colour, double cx, double cy, double r) {
    switch ((colour - 1 + 6) % 6) {
        case 0: return discShape(cx, cy, r);
        case 1: return roundedRectShape(cx - r * 0.86, cy - r * 0.86, r * 1.72, r * 1.72, r * 0.32);
        case 2: return regularShape(cx, cy, r * 1.2, 4, -M_PI / 2);
        case 3: return starShape(cx, cy + r * 0.08, r * 1.2, r * 0.6, 5, -M_PI / 2);
        case 4: return regularShape(cx, cy, r * 1.05, 6, 0);
        default: return regularShape(cx, cy + r * 0.22, r * 1.3, 3, -M_PI / 2);
    }
}

void paintBall(Canvas& cv, int colour, double cx, double cy, double r) {
    // The last argument is 10% of r with a floor of 1.2. At r 20.5 it is 2.05; at r 8 the floor
    // gives 1.2.
    shadedShape(cv, ballShape(colour, cx, cy, r), cx, cy, r, ballColour(colour), std::max(1.2, r * 0.1));
}

namespace {

// Always drawn at the fixed centre kC and radius kR. The order matters. Squash replaces the shape
// before anything is painted. The selection glow is drawn before the body, so the body covers its
// inner part. Shine goes last, on top of the shaded body.
void paintBallLook(Canvas& cv, int colour, Look look) {
    Shape s = ballShape(colour, kC, kC, kR);
    if (look == Look::Squash) s = squash(s, kC, kC, kR);
    if (look == Look::Selected) glow(cv, s, kC, kC, kR, RGBA{1, 1, 0.85f, 1}, 0.24);
    RGBA base = ballColour(colour);
    if (look == Look::Selected) base = lighter(base, 0.2f);
    shadedShape(cv, s, kC, kC, kR, base, 2.0);
    if (look == Look::Shine) shine(cv, s, kC, kC, kR, -4);
}

// A picture drawn by `paint` into a fresh cell-sized canvas, written to rel.
void cellPicture(Output& out, const std::string& rel, const std::function<void(Canvas&)>& paint) {
    // Each picture gets a new canvas, so no earlier drawing shows through. paint runs before the
    // image is written, so lambdas that capture loop variables by reference are still valid when
    // they run.
    Canvas cv(kCell, kCell);
    paint(cv);
    out.image(cv, rel);
}

// Every ball file lives under this directory. rel carries the colour or "special/" subdirectory,
// as in "03/sel.png".
std::string ballPath(const std::string& rel) { return "data/gfx/balls/" + rel; }

// The usual animations of a ball with a rest and a selected picture.
std::vector<Animation> specialAnimations(const std::string& rest, const std::string& selected) {
    // Shared by the typed and special balls. "active" and "lightwave" alternate the selected and
    // rest pictures, with 8 and false as the Animation's further fields. "random" shows only the
    // rest picture.
    return {{"default", {rest}},
            {"selected", {selected}},
            {"active", {selected, rest}, 8, false},
            {"lightwave", {selected, rest}, 8, false},
            {"random", {rest}}};
}

void writeSprite(Output& out, int code, const std::vector<Animation>& animations) {
    // The file is named only by its numeric code; for example, code 203 writes
    // "data/gfx/balls/203.sprite.xml".
    out.text(ballPath(std::to_string(code) + ".sprite.xml"), spriteFile(kCell, kCell, animations));
}

// Colours 1..6 each get four pictures in directory "01/".."06/" and a sprite whose code is the
// colour itself.
void plainBalls(Output& out) {
    for (int colour = 1; colour <= 6; ++colour) {
        const std::string dir = two(colour) + "/";
        const struct {
            const char* name;
            Look look;
        } looks[] = {{"01", Look::Rest}, {"sel", Look::Selected}, {"lw", Look::Shine}, {"rnd", Look::Squash}};
        // The lambda captures colour and l by reference. This works because cellPicture calls it
        // before the loop moves on.
        for (const auto& l : looks)
            cellPicture(out, ballPath(dir + l.name + ".png"), [&](Canvas& cv) { paintBallLook(cv, colour, l.look); });
        const std::string rest = ballPath(dir + "01.png"), sel = ballPath(dir + "sel.png"),
                          lw = ballPath(dir + "lw.png"), rnd = ballPath(dir + "rnd.png");
        // Unlike specialAnimations, plain balls use the squash frame for "active" and repeat it
        // twice for "random", at 6 instead of 8. "lightwave" uses the shine frame.
        writeSprite(out, colour,
                    {{"default", {rest}},
                     {"selected", {sel}},
                     {"active", {rnd, rest}, 8, false},
                     {"lightwave", {lw, rest}, 8, false},
                     {"random", {rnd, rest, rnd, rest}, 6, false}});
    }
}

// Typed specials: the colour's ball carrying a bomb or a rocket emblem.
void typedBalls(Output& out) {
    // Direction 1 horizontal, 2 vertical, 3 diagonal (\), 4 anti-diagonal (/).
    const double dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    // Codes: a bomb is 100 + colour (101..106). Rocket direction d is 100 * (d + 1) + colour, so d
    // 1 gives 201..206 and d 4 gives 501..506.
    for (int colour = 1; colour <= 6; ++colour) {
        const std::string dir = two(colour) + "/";
        // Draws the colour's ball at rest and selected, then the emblem on top of each. It returns
        // the matching animations, for example for "02/rocket3.png" and "02/rocket3_sel.png".
        auto emblemed = [&](const std::string& name, const std::function<void(Canvas&)>& emblem) {
            for (bool selected : {false, true})
                cellPicture(out, ballPath(dir + name + (selected ? "_sel" : "") + ".png"), [&](Canvas& cv) {
                    paintBallLook(cv, colour, selected ? Look::Selected : Look::Rest);
                    emblem(cv);
                });
            return specialAnimations(ballPath(dir + name + ".png"), ballPath(dir + name + "_sel.png"));
        };
        writeSprite(out, 100 + colour, emblemed("bomb", [](Canvas& cv) { bombBody(cv, kC - 1, kC + 2, 9.5); }));
        for (int d = 1; d <= 4; ++d) {
            // The direction pairs are passed to arrow as given. The diagonals (1, 1) and (1, -1)
            // are not scaled to unit length here.
            const double dx = dirs[d - 1][0], dy = dirs[d - 1][1];
            writeSprite(out, 100 * (d + 1) + colour, emblemed("rocket" + std::to_string(d), [&](Canvas& cv) {
                            arrow(cv, rgb(0xFFFFFF), rgb(0x212121), kC, kC, dx, dy, 17, 4.5);
                        }));
        }
    }
}

// One special ball. code names its sprite file, name names its two pictures under "special/", and
// paint draws the rest picture.
struct Special {
    int code;
    const char* name;
    std::function<void(Canvas&)> paint;
};

// A plain disc at ball size in the given colour, used as a backdrop for the rockets, locks and
// keys.
void orb(Canvas& cv, uint32_t colour) { shadedShape(cv, discShape(kC, kC, kR), kC, kC, kR, rgb(colour), 2.0); }

// A small green arrow in the lower right corner: "bring me down".
void downBadge(Canvas& cv) {
    const Box b{30, 30, 54, 54};
    fill(cv, rgb(0x1B5E20), b, discShape(44, 44, 8.5));
    fill(cv, rgb(0x66BB6A), b, discShape(44, 44, 7));
    fill(cv, rgb(0xFFFFFF), b, polygonShape({{39, 42}, {49, 42}, {44, 49}}));
    fill(cv, rgb(0xFFFFFF), b, segmentShape(44, 38, 44, 43, 3.2));
}

// A dark disc of radius kR with six 60-degree wedges inside radius kR - 2, one per ball colour.
// This leaves a 2-pixel dark rim.
void remcolor(Canvas& cv) {
    const Box b = boxAround(kC, kC, kR + 2);
    fill(cv, rgb(0x212121), b, discShape(kC, kC, kR));
    for (int i = 0; i < 6; ++i) {
        // Wedge i starts at -pi/2 plus i sixths of a turn, so wedge 0 starts pointing straight up.
        const double a0 = -M_PI / 2 + i * M_PI / 3;
        fill(cv, ballColour(i + 1), b, [=](double x, double y) {
            const double dx = x - kC, dy = y - kC;
            if (dx * dx + dy * dy > (kR - 2) * (kR - 2)) return false;
            // Adding 4pi keeps the value positive before fmod, because atan2 - a0 can reach about
            // -13pi/6. The result is the angle from the wedge start in [0, 2pi). Example for wedge
            // 0: a point straight right gives pi/2 and lies outside. A point 30 degrees right of
            // straight up gives pi/6 and lies inside.
            const double a = std::fmod(std::atan2(dy, dx) - a0 + 4 * M_PI, 2 * M_PI);
            return a < M_PI / 3;
        });
    }
    // A translucent white disc, up and to the left of centre, over the wedges.
    fill(cv, RGBA{1, 1, 1, 0.35f}, b, discShape(kC - 6, kC - 8, 7));
    // A larger dark star under a smaller white one outlines the white star.
    fill(cv, rgb(0x212121), b, starShape(kC, kC, 11, 5, 5, -M_PI / 2));
    fill(cv, rgb(0xFFFFFF), b, starShape(kC, kC, 9, 4, 5, -M_PI / 2));
}

// The outline and cracks use fixed pixel coordinates, not kC or kR. Only the shading takes the
// ball centre and radius. The last crack segment is drawn 0.8 times as wide.
void rock(Canvas& cv, uint32_t colour, uint32_t crack, double crackWidth) {
    const Shape s = polygonShape({{10, 22}, {18, 9}, {33, 7}, {45, 16}, {47, 32}, {40, 45}, {24, 48}, {11, 39}});
    shadedShape(cv, s, kC, kC, kR, rgb(colour), 2.0);
    line(cv, rgb(crack), 20, 14, 27, 26, crackWidth);
    line(cv, rgb(crack), 27, 26, 22, 36, crackWidth);
    line(cv, rgb(crack), 27, 26, 39, 30, crackWidth);
    line(cv, rgb(crack), 39, 30, 42, 40, crackWidth * 0.8);
}

void diamond(Canvas& cv) {
    const Box b = boxAround(kC, kC, 26);
    const Shape gem = polygonShape({{15, 14}, {39, 14}, {48, 24}, {27, 48}, {6, 24}});
    // A dark copy of the gem, 8% larger about (kC, 28), is drawn first so it shows as an outline
    // around the shaded gem.
    fill(cv, rgb(0x01579B), b, scaled(gem, kC, 28, 1.08));
    fillShaded(cv, b.x0, b.y0, b.x1, b.y1, gem, [](double x, double y) {
        // t rises down the gem and a little to the right, then is clamped to 0..1. At the top edge
        // (y 14, x 27) t is 0; at the bottom tip (27, 48) t is 1.
        return mix(rgb(0xE1F5FE), rgb(0x29B6F6), static_cast<float>(std::clamp((y - 14) / 34.0 + (x - 27) / 80.0, 0.0, 1.0)));
    });
    // A lighter quadrilateral at the top, followed by translucent lines along the facet edges and
    // a small four-point star.
    fill(cv, rgb(0xB3E5FC), b, polygonShape({{15, 14}, {39, 14}, {33, 24}, {21, 24}}));
    for (const auto& l : {std::array<double, 4>{6, 24, 48, 24}, {21, 24, 27, 48}, {33, 24, 27, 48}, {15, 14, 21, 24}, {39, 14, 33, 24}})
        line(cv, rgb(0x0288D1, 0.7f), l[0], l[1], l[2], l[3], 1.2);
    fill(cv, rgb(0xFFFFFF), b, starShape(18, 18, 5, 1.5, 4, 0));
}

void acorn(Canvas& cv) {
    const Box b = boxAround(kC, kC, 26);
    shadedShape(cv, [](double x, double y) {
        // An ellipse centred at (25, 30) with half-axes 13 and 16, cut off above y 20. The cap
        // drawn next covers that cut.
        const double u = (x - 25) / 13.0, v = (y - 30) / 16.0;
        return u * u + v * v <= 1 && y > 20;
    }, 25, 30, 16, rgb(0xC8913E), 1.8);
    shadedShape(cv, roundedRectShape(9, 13, 32, 12, 6), 25, 19, 16, rgb(0x6D4C41), 1.6);
    line(cv, rgb(0x4E342E), 25, 13, 29, 6, 3);
    (void)b;
}

void mushroom(Canvas& cv) {
    // The stem is painted first, so the cap covers its top.
    shadedShape(cv, roundedRectShape(20, 24, 12, 20, 4), 26, 34, 12, rgb(0xF5E6CC), 1.6);
    const Shape cap = [](double x, double y) {
        const double u = (x - 26) / 19.0, v = (y - 26) / 16.0;
        // Only the upper part of the ellipse (y up to 27) forms the cap. White spots are drawn
        // over it afterwards.
        return u * u + v * v <= 1 && y <= 27;
    };
    shadedShape(cv, cap, 26, 18, 17, rgb(0xD32F2F), 1.8);
    for (const auto& d : {std::array<double, 3>{18, 19, 3}, {29, 15, 3.5}, {35, 22, 2.5}})
        circle(cv, rgb(0xFFFFFF), d[0], d[1], d[2]);
}

void vase(Canvas& cv) {
    const Shape s = [](double x, double y) {
        if (y < 8 || y > 46) return false;
        const double t = (y - 8) / 38.0;
        // t runs from 0 at y 8 to 1 at y 46. Below t 0.18 the neck half-width stays at 7.5. From
        // there it is 9 + 11 sin, which widens to 20 at t 0.59 and narrows back to 9 at the
        // bottom. The step from 7.5 to 9 at t 0.18 marks the neck.
        const double half = t < 0.18 ? 7.5 : 7 + 11 * std::sin((t - 0.18) / 0.82 * M_PI) + 2;
        return std::abs(x - 26) <= half;
    };
    shadedShape(cv, s, 26, 27, 19, rgb(0x3949AB), 1.8);
    line(cv, rgb(0xFFD54F), 12, 30, 40, 30, 2.5);
    line(cv, rgb(0xFFD54F), 15, 36, 37, 36, 1.5);
}

void coin(Canvas& cv) {
    // A shaded disc of radius 19, with a ring of radius 14 and a six-point star in a darker tone
    // drawn over it.
    shadedShape(cv, discShape(kC, kC, 19), kC, kC, 19, rgb(0xB87333), 2.2);
    const Box b = boxAround(kC, kC, 20);
    fill(cv, rgb(0x6D3A12), b, ringShape(kC, kC, 14, 1.6));
    fill(cv, rgb(0x6D3A12), b, starShape(kC, kC, 9, 4, 6, -M_PI / 2));
}

void bell(Canvas& cv) {
    const Shape s = [](double x, double y) {
        if (y < 9 || y > 41) return false;
        const double t = (y - 9) / 32.0;
        // The half-width grows from 6 at the top to 18 at the bottom, following t to the power
        // 0.7. The last 15% of the height adds 3 more. The circles below (y 44) and above (y 8)
        // lie outside the body's 9..41 range.
        const double half = 6 + 12 * std::pow(t, 0.7) + (t > 0.85 ? 3 : 0);
        return std::abs(x - 26) <= half;
    };
    shadedShape(cv, s, 26, 26, 18, rgb(0xFBC02D), 1.8);
    circle(cv, rgb(0x5D4037), 26, 44, 4);
    circle(cv, rgb(0x5D4037), 26, 8, 3);
}

void specialBalls(Output& out) {
    // The codes are 16, 52, 53, 56..59, 66..68 and 70..78. Each also names its two pictures.
    const Special specials[] = {
        {16, "remcolor", remcolor},
        {52, "bomb8", [](Canvas& cv) {
             bombBody(cv, kC - 1, kC + 2, 18);
             for (int i = 0; i < 4; ++i) {
                 // Four lines through the centre at 0, 45, 90 and 135 degrees, each 16 long, give
                 // eight rays.
                 const double a = i * M_PI / 4;
                 line(cv, rgb(0xFFFFFF), kC - 1 - 8 * std::cos(a), kC + 2 - 8 * std::sin(a), kC - 1 + 8 * std::cos(a),
                      kC + 2 + 8 * std::sin(a), 2.6);
             }
         }},
        {53, "bomb4", [](Canvas& cv) {
             bombBody(cv, kC - 1, kC + 2, 18);
             line(cv, rgb(0xFFFFFF), kC - 1 - 9, kC + 2, kC - 1 + 9, kC + 2, 3.4);
             line(cv, rgb(0xFFFFFF), kC - 1, kC + 2 - 9, kC - 1, kC + 2 + 9, 3.4);
         }},
        {56, "rocket_d", [](Canvas& cv) { orb(cv, 0x90A4AE); arrow(cv, rgb(0xE53935), rgb(0x212121), kC, kC, 1, 1, 18, 4.5); }},
        {57, "rocket_a", [](Canvas& cv) { orb(cv, 0x90A4AE); arrow(cv, rgb(0xE53935), rgb(0x212121), kC, kC, 1, -1, 18, 4.5); }},
        {58, "rocket_h", [](Canvas& cv) { orb(cv, 0x90A4AE); arrow(cv, rgb(0xE53935), rgb(0x212121), kC, kC, 1, 0, 18, 4.5); }},
        {59, "rocket_v", [](Canvas& cv) { orb(cv, 0x90A4AE); arrow(cv, rgb(0xE53935), rgb(0x212121), kC, kC, 0, 1, 18, 4.5); }},
        {66, "bad", [](Canvas& cv) { rock(cv, 0x757575, 0x263238, 2.2); }},
        {67, "lava", [](Canvas& cv) {
             // The glow goes under the dark rock, and the cracks use a bright colour at 2.8 width.
             glow(cv, discShape(kC, kC, kR - 2), kC, kC, kR, rgb(0xFF6F00), 0.12);
             rock(cv, 0x3E2723, 0xFF9100, 2.8);
         }},
        {68, "diamond", diamond},
        {70, "lock_gold", [](Canvas& cv) { orb(cv, 0x4E342E); padlock(cv, rgb(0xFFC107), kC, kC - 1, 15); }},
        {71, "key_gold", [](Canvas& cv) { orb(cv, 0xFFF8E1); keyShape(cv, rgb(0xFFC107), kC, kC, 19); }},
        {72, "lock_silver", [](Canvas& cv) { orb(cv, 0x263238); padlock(cv, rgb(0xCFD8DC), kC, kC - 1, 15); }},
        {73, "key_silver", [](Canvas& cv) { orb(cv, 0xE3F2FD); keyShape(cv, rgb(0xB0BEC5), kC, kC, 19); }},
        {74, "acorn", [](Canvas& cv) { acorn(cv); downBadge(cv); }},
        {75, "mushroom", [](Canvas& cv) { mushroom(cv); downBadge(cv); }},
        {76, "vase", [](Canvas& cv) { vase(cv); downBadge(cv); }},
        {77, "coin", [](Canvas& cv) { coin(cv); downBadge(cv); }},
        {78, "bell", [](Canvas& cv) { bell(cv); downBadge(cv); }},
    };
    for (const Special& s : specials) {
        const std::string rest = ballPath(std::string("special/") + s.name + ".png");
        const std::string sel = ballPath(std::string("special/") + s.name + "_sel.png");
        cellPicture(out, rest, s.paint);
        // The selected picture is the rest picture with the same glow the ball looks use, drawn
        // first so the special covers its inner part. s is captured by reference and used at once.
        cellPicture(out, sel, [&](Canvas& cv) {
            glow(cv, discShape(kC, kC, kR), kC, kC, kR, RGBA{1, 1, 0.85f, 1}, 0.24);
            s.paint(cv);
        });
        writeSprite(out, s.code, specialAnimations(rest, sel));
    }
    // The ghost a removed ball leaves shows nothing.
    writeSprite(out, 0, {{"default", {}}});
}

}  // namespace

void drawBalls(Output& out) {
    // Each step writes its own set of files, one after another.
    plainBalls(out);
    typedBalls(out);
    specialBalls(out);
}

}  // namespace art
