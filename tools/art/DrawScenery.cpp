// Backgrounds (1024 x 768, with the node files that levels name), the map
// with its episode pictures, the splash and logo pictures and the window
// icon.
#include <cmath>
#include <functional>

#include "Art.h"
#include "Shapes.h"

namespace art {

namespace {

// The full background size. Every scenery picture except the episode pictures, the logo and the
// icon is drawn at this size, and `clouds`, `menu` and `splash` spread their random x (and `menu`
// and `splash` their y) over it.
constexpr int kW = 1024, kH = 768;

// The ridge line passed to `ground` is two sines: one of period 2π·wave and amplitude `amp`, and a
// faster one at 0.37 of that period with 0.4 of the amplitude, so the ridge does not repeat
// plainly. With base 420 and amp 30 the line stays between y 378 and 462.
void hills(Canvas& cv, uint32_t colour, double base, double amp, double wave, double phase) {
    ground(cv, rgb(colour), [=](double x) { return base + amp * std::sin(x / wave + phase) + amp * 0.4 * std::sin(x / (wave * 0.37) + phase * 2); });
}

// A trunk 0.1·size wide and 0.2·size tall stands on baseY, with three tiers above it. Each tier is
// 0.28·size higher than the last, with half-widths 0.36, 0.27 and 0.18·size, and the top tier is
// lightened. For size 160 the top apex sits 1.13·160 ≈ 181 pixels above baseY.
void pine(Canvas& cv, double x, double baseY, double size, RGBA colour) {
    rect(cv, rgb(0x4E342E), x - size * 0.05, baseY - size * 0.2, size * 0.1, size * 0.2);
    for (int i = 0; i < 3; ++i) {
        const double y = baseY - size * (0.15 + 0.28 * i), half = size * (0.36 - 0.09 * i);
        triangle(cv, i == 2 ? lighter(colour, 0.1f) : colour, x - half, y, x + half, y, x, y - size * 0.42);
    }
}

// Each cloud is four circles spaced 0.9·s apart around x, at offsets −1.5 to 1.5. The odd ones are
// lowered by 0.25·s and are larger. Here s is 22 plus up to 20 times `next()`.
void clouds(Canvas& cv, uint32_t seed, int count, double top, double bottom) {
    Scatter sc{seed};
    for (int i = 0; i < count; ++i) {
        const double x = sc.next() * kW, y = top + sc.next() * (bottom - top), s = 22 + sc.next() * 20;
        for (int k = 0; k < 4; ++k) circle(cv, rgb(0xFFFFFF, 0.8f), x + (k - 1.5) * s * 0.9, y + (k % 2) * s * 0.25, s * (0.8 + 0.2 * (k % 2)));
    }
}

// Layers are painted back to front, so each later ridge, with its larger base, covers the foot of
// the one before. Nine trees stand 120 apart from x = 40, each moved right by up to 40·`next()`.
Canvas meadow() {
    Canvas cv(kW, kH);
    verticalGradient(cv, rgb(0x64B5F6), rgb(0xE3F2FD), 0, 460);
    clouds(cv, 3, 7, 40, 220);
    hills(cv, 0x81C784, 420, 30, 150, 0.5);
    hills(cv, 0x66BB6A, 520, 26, 110, 2.0);
    hills(cv, 0x43A047, 640, 20, 90, 4.1);
    Scatter sc{8};
    for (int i = 0; i < 9; ++i) tree(cv, 40 + i * 120 + sc.next() * 40, 560 + sc.next() * 40, 110 + sc.next() * 50, rgb(0x2E7D32));
    return cv;
}

Canvas forest() {
    Canvas cv(kW, kH);
    verticalGradient(cv, rgb(0x1B5E20), rgb(0xA5D6A7), 0, 500);
    Scatter sc{12};
    // There are three rows of 14 pines, 80 apart. Row 0 (y 380, size 160) is drawn first and row 2
    // (y 680, size 240) last, so nearer rows cover farther ones.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 14; ++i)
            pine(cv, i * 80 + sc.next() * 40 - 20, 380 + row * 150 + sc.next() * 30, 160 + row * 40, rgb(row == 2 ? 0x1B5E20 : row == 1 ? 0x2E7D32 : 0x388E3C));
    hills(cv, 0x33691E, 700, 12, 80, 1.0);
    return cv;
}

Canvas coast() {
    Canvas cv(kW, kH);
    verticalGradient(cv, rgb(0xFF8A65), rgb(0xFFE0B2), 0, 400);
    circle(cv, rgb(0xFFF59D), 760, 300, 80);
    verticalGradient(cv, rgb(0x0277BD), rgb(0x01579B), 400, kH);
    // Sixteen strips under the sun's centre x make its reflection. Strip i starts at x = 660 + 4i
    // with width 200 − 8i, so every strip is centred on 760. It sits at y = 410 + 1.3·i², with
    // alpha 0.45 − 0.02·i. For example, i = 15 gives y ≈ 702, width 80 and alpha 0.15.
    for (int i = 0; i < 16; ++i) rect(cv, rgb(0xFFF59D, 0.45f - i * 0.02f), 760 - 100 + i * 4, 410 + i * i * 1.3, 200 - i * 8, 3);
    hills(cv, 0xFFE082, 620, 24, 130, 3.3);
    hills(cv, 0xFFCA28, 700, 16, 90, 0.7);
    return cv;
}

Canvas snowfield() {
    Canvas cv(kW, kH);
    verticalGradient(cv, rgb(0x90CAF9), rgb(0xE3F2FD), 0, 460);
    // Each peak is {apex x, apex y, half base width}, with every base on y = 470.
    const double peaks[][3] = {{150, 160, 300}, {450, 110, 340}, {760, 150, 320}, {980, 200, 260}};
    for (const auto& p : peaks) {
        triangle(cv, rgb(0x78909C), p[0] - p[2], 470, p[0] + p[2], 470, p[0], p[1]);
        // The snow cap is a similar triangle 90 pixels tall. k = 90 / (470 − apex y) scales the
        // half width to that height. For {450, 110, 340}, k is 0.25, giving a cap 85 wide each way
        // at y 200.
        const double capY = p[1] + 90, k = 90 / (470 - p[1]);
        triangle(cv, rgb(0xFFFFFF), p[0] - p[2] * k, capY, p[0] + p[2] * k, capY, p[0], p[1]);
    }
    hills(cv, 0xECEFF1, 520, 24, 140, 1.1);
    hills(cv, 0xFFFFFF, 640, 18, 100, 2.9);
    Scatter sc{44};
    for (int i = 0; i < 8; ++i) pine(cv, sc.next() * kW, 600 + sc.next() * 120, 120 + sc.next() * 40, rgb(0x2E7D32));
    return cv;
}

Canvas night() {
    Canvas cv(kW, kH);
    verticalGradient(cv, rgb(0x0B1026), rgb(0x3949AB), 0, 560);
    stars(cv, 31, 110, 420);
    circle(cv, rgb(0xFFF9C4), 820, 140, 60);
    // A disc in the gradient's top colour, shifted up and right, covers most of the moon and
    // leaves a crescent.
    circle(cv, rgb(0x0B1026), 845, 125, 54);
    hills(cv, 0x283593, 520, 30, 160, 0.9);
    hills(cv, 0x1A237E, 640, 22, 110, 2.4);
    return cv;
}

Canvas menu() {
    Canvas cv(kW, kH);
    verticalGradient(cv, rgb(0x4A148C), rgb(0x1A237E), 0, kH);
    Scatter sc{50};
    for (int i = 0; i < 40; ++i) {
        // Ball kinds cycle through 1..6 with i, so the 40 shapes use each kind six or seven times.
        const int colour = 1 + i % 6;
        const double x = sc.next() * kW, y = sc.next() * kH, r = 10 + sc.next() * 22;
        fill(cv, fade(ballColour(colour), 0.25f), boxAround(x, y, r * 1.4), ballShape(colour, x, y, r));
    }
    return cv;
}

// The map: a landscape crossed by a winding road through three lands.
Canvas map() {
    Canvas cv(kW, kH);
    verticalGradient(cv, rgb(0x81D4FA), rgb(0xE1F5FE), 0, 200);
    clouds(cv, 61, 5, 30, 150);
    hills(cv, 0x9CCC65, 180, 20, 140, 0.4);
    // The field runs from y 260 for 508 rows, down to kH.
    rect(cv, rgb(0x7CB342), 0, 260, kW, 508);
    // The three lands: meadow (left), coast (middle bottom), mountains (right).
    fill(cv, rgb(0xFFE082), Box{300, 510, 761, kH}, [](double x, double y) { return y > 560 + 40 * std::sin(x / 120.0) && x > 300 && x < 760; });
    // The water sits inside the sand, below 660 ± 20 and between x 330 and 730.
    fill(cv, rgb(0x4FC3F7), Box{330, 630, 731, kH}, [](double x, double y) { return y > 660 + 20 * std::sin(x / 70.0) && x > 330 && x < 730; });
    for (int i = 0; i < 4; ++i) {
        // Four peaks stand 70 apart from x 760, every second one 40 lower. Each white cap shares
        // its peak's apex.
        const double px = 760 + i * 70, py = 330 + (i % 2) * 40;
        triangle(cv, rgb(0x78909C), px - 80, py + 120, px + 80, py + 120, px, py - 40);
        triangle(cv, rgb(0xFFFFFF), px - 25, py + 10, px + 25, py + 10, px, py - 40);
    }
    Scatter sc{70};
    for (int i = 0; i < 12; ++i) tree(cv, 30 + sc.next() * 260, 300 + sc.next() * 420, 60 + sc.next() * 30, rgb(0x2E7D32));
    // The road.
    const double pts[][2] = {{170, 560}, {260, 420}, {420, 360}, {560, 470}, {640, 560}, {760, 520}, {860, 420}, {900, 300}};
    // The eight points give seven segments. The wide pass is drawn first and the 14-wide pass over
    // it, leaving a 4-pixel border on each side.
    for (int i = 0; i + 1 < 8; ++i) line(cv, rgb(0xBCAAA4), pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 22);
    for (int i = 0; i + 1 < 8; ++i) line(cv, rgb(0xD7CCC8), pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 14);
    return cv;
}

// An episode picture (220 x 160): a framed view of its land.
Canvas episode(int n, bool locked) {
    Canvas cv(220, 160);
    // This inner shape, inset 8 from the frame, clips the view so the frame shows around it.
    const Shape inner = roundedRectShape(8, 8, 204, 144, 14);
    fill(cv, rgb(0x4E342E), Box{0, 0, 220, 160}, roundedRectShape(0, 0, 220, 160, 20));
    // The land is drawn on its own canvas and then copied through `inner`, which lets the locked
    // version recolour it pixel by pixel.
    Canvas view(220, 160);
    // n = 1 draws the meadow and n = 2 the coast; any other n draws the mountains.
    if (n == 1) {
        verticalGradient(view, rgb(0x64B5F6), rgb(0xE3F2FD), 0, 160);
        ground(view, rgb(0x66BB6A), [](double x) { return 95 + 10 * std::sin(x / 30); });
        tree(view, 60, 130, 70, rgb(0x2E7D32));
        tree(view, 160, 135, 60, rgb(0x388E3C));
    } else if (n == 2) {
        verticalGradient(view, rgb(0xFF8A65), rgb(0xFFE0B2), 0, 90);
        circle(view, rgb(0xFFF59D), 150, 80, 26);
        verticalGradient(view, rgb(0x0277BD), rgb(0x01579B), 90, 160);
        ground(view, rgb(0xFFE082), [](double x) { return 125 + 8 * std::sin(x / 25); });
    } else {
        verticalGradient(view, rgb(0x90CAF9), rgb(0xE3F2FD), 0, 160);
        triangle(view, rgb(0x78909C), 20, 120, 180, 120, 100, 30);
        triangle(view, rgb(0xFFFFFF), 70, 60, 130, 60, 100, 30);
        ground(view, rgb(0xFFFFFF), [](double x) { return 118 + 6 * std::sin(x / 20); });
    }
    fillShaded(cv, 0, 0, 220, 160, inner, [&](double x, double y) {
        // Both coordinates are capped at the view's last column and row, so a sample at x = 220 or
        // y = 160 still reads inside `view`.
        const float* p = view.at(std::min(219, static_cast<int>(x)), std::min(159, static_cast<int>(y)));
        RGBA c{p[0], p[1], p[2], 1};
        if (locked) {
            // Grey is taken from weights 0.3, 0.59 and 0.11 and then mixed 45% toward a dark
            // slate. A white pixel becomes grey 1 before that mix.
            const float g = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            c = mix(RGBA{g, g, g, 1}, rgb(0x263238), 0.45f);
        }
        return c;
    });
    if (locked) padlock(cv, rgb(0xFFC107), 110, 78, 26);
    return cv;
}

// The logo: six balls round a ring (512 x 256); the game's name is a text
// node over it in the scenes.
Canvas logo() {
    Canvas cv(512, 256);
    // The shadow is the body's shape moved 6 right and 10 down.
    fill(cv, rgb(0x000000, 0.3f), Box{0, 0, 512, 256}, roundedRectShape(12, 20, 492, 226, 60));
    fillShaded(cv, 0, 0, 512, 256, roundedRectShape(6, 10, 492, 226, 60), [](double, double y) {
        return mix(rgb(0x7E57C2), rgb(0x4527A0), static_cast<float>(y / 256));
    });
    // Subtracting a rect inset 6 pixels from the outer one leaves a 6-pixel ring.
    fill(cv, rgb(0xFFD54F), Box{0, 0, 512, 256}, subtract(roundedRectShape(14, 18, 476, 210, 54), roundedRectShape(20, 24, 464, 198, 48)));
    for (int i = 0; i < 6; ++i) {
        // Six balls 72 apart run from x 76 to 436, alternately 10 above and 10 below y 123.
        const double x = 76 + i * 72, y = 123 + (i % 2 ? 10 : -10);
        paintBall(cv, i + 1, x, y, 28);
    }
    return cv;
}

Canvas splash() {
    Canvas cv(kW, kH);
    verticalGradient(cv, rgb(0x311B92), rgb(0x000000), 0, kH);
    Scatter sc{90};
    for (int i = 0; i < 70; ++i) circle(cv, rgb(0xFFFFFF, 0.3f + 0.5f * sc.next()), sc.next() * kW, sc.next() * kH, 1 + sc.next() * 2);
    for (int i = 0; i < 6; ++i) {
        // The angles start at −π/2, the top, and step 60°, placing the six balls 150 from the
        // canvas centre (512, 384).
        const double a = -M_PI / 2 + i * M_PI / 3;
        paintBall(cv, i + 1, 512 + 150 * std::cos(a), 384 + 150 * std::sin(a), 44);
    }
    return cv;
}

Canvas icon(int size) {
    Canvas cv(size, size);
    // The design is laid out on a 64-unit grid; k scales it to `size`. For icon(256), k is 4, so
    // the first ball sits at (88, 88) with radius 48.
    const double k = size / 64.0;
    fillShaded(cv, 0, 0, size, size, roundedRectShape(1 * k, 1 * k, 62 * k, 62 * k, 14 * k), [=](double, double y) {
        return mix(rgb(0x7E57C2), rgb(0x4527A0), static_cast<float>(y / size));
    });
    paintBall(cv, 1, 22 * k, 22 * k, 12 * k);
    paintBall(cv, 4, 43 * k, 22 * k, 11 * k);
    paintBall(cv, 3, 22 * k, 43 * k, 11 * k);
    paintBall(cv, 2, 43 * k, 43 * k, 11 * k);
    return cv;
}

// The same name builds both the JPEG path (quality 80) and the node file, whose image points back
// at that JPEG, so the two always match.
void background(Output& out, const std::string& name, const Canvas& cv) {
    out.image(cv, "data/gfx/backgrounds/" + name + ".jpg", 80);
    out.text("data/partials/backgrounds/" + name + ".xml",
             "<node fill=\"parent\">\n  <image name=\"picture\" image=\"data/gfx/backgrounds/" + name +
                 ".jpg\" fill=\"parent\"/>\n</node>\n");
}

}  // namespace

void drawScenery(Output& out) {
    background(out, "meadow", meadow());
    background(out, "forest", forest());
    background(out, "coast", coast());
    background(out, "snow", snowfield());
    background(out, "night", night());
    out.image(menu(), "data/gfx/backgrounds/menu.jpg", 80);
    out.image(map(), "data/gfx/map/map.jpg", 80);
    for (int n = 1; n <= 3; ++n) {
        // Each episode writes two PNGs, plain and `_locked`, with no JPEG quality given.
        out.image(episode(n, false), "data/gfx/map/episode" + std::to_string(n) + ".png");
        out.image(episode(n, true), "data/gfx/map/episode" + std::to_string(n) + "_locked.png");
    }
    out.image(logo(), "data/gfx/splash/logo.png");
    out.image(splash(), "data/gfx/splash/splash.jpg", 80);
    out.image(icon(64), "data/gfx/icon.png");
    out.image(icon(256), "data/gfx/icon_256.png");
}

}  // namespace art
