// jigsawmasks: draws the jigsaw's content from code and writes it under a
// data folder:
//   data/jigsaw/masks/840x560-2x/piece_<row>_<column>.png   24 piece masks
//   data/jigsaw/masks/840x560-2x/piece_data.plist           their overhangs
//   data/backgrounds/06/06_static.jpg                       the default picture
//   data/jigsaw/pictures/*.jpg                              the journey's pictures
//   data/jigsaw/background.jpg, data/jigsaw/ui/*.png, data/jigsaw/fx/*.png
//
// Usage: jigsawmasks <data root>   (the folder that holds "data/")
//
// Everything is deterministic: the same program writes the same pixels. The
// mask geometry is described in docs/formats/jigsaw-masks.md.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Paint.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {

using namespace paint;

// --- piece geometry (mask pixels: the 840 x 560 board at double size) -------
constexpr int kColumns = 6;
constexpr int kRows = 4;
constexpr int kCell = 280;         // one cell's side
constexpr double kNeckHalf = 22;   // half the width of a knob's neck
constexpr double kHeadCentre = 44; // distance of the knob's round head beyond the edge
constexpr double kHeadRadius = 38;
constexpr int kReach = 82;         // how far a knob reaches beyond its edge
static_assert(kReach == static_cast<int>(kHeadCentre + kHeadRadius));

// Which way the knob of each inner edge points. Vertical edges lie between
// column c and c + 1 (true: the knob belongs to the left piece and points
// right); horizontal edges between row r and r + 1 (true: it belongs to the
// upper piece and points down). A fixed linear congruential sequence, so the
// cut looks irregular and is always the same.
struct Cut {
    bool vertical[kRows][kColumns - 1];
    bool horizontal[kRows - 1][kColumns];
};

Cut makeCut() {
    Cut cut{};
    uint32_t state = 20241217u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 16) & 1u;
    };
    for (auto& row : cut.vertical)
        for (bool& b : row) b = next() != 0;
    for (auto& row : cut.horizontal)
        for (bool& b : row) b = next() != 0;
    return cut;
}

// A point of a knob: s is the distance beyond the edge (outward from the
// knob's owner), t along the edge from its middle.
bool inKnob(double s, double t) {
    if (s >= 0 && s <= kHeadCentre && std::abs(t) <= kNeckHalf) return true;
    const double ds = s - kHeadCentre;
    return ds * ds + t * t <= kHeadRadius * kHeadRadius;
}

// Does the point (x, y), relative to the top-left of the piece's cell, belong
// to the piece of column c and row r?
bool inPiece(const Cut& cut, int c, int r, double x, double y) {
    const double mid = kCell / 2.0;
    bool inside = x >= 0 && y >= 0 && x < kCell && y < kCell;
    // Right edge.
    if (c < kColumns - 1) {
        if (cut.vertical[r][c])
            inside = inside || inKnob(x - kCell, y - mid);
        else
            inside = inside && !inKnob(kCell - x, y - mid);
    }
    // Left edge.
    if (c > 0) {
        if (cut.vertical[r][c - 1])
            inside = inside && !inKnob(x, y - mid);
        else
            inside = inside || inKnob(-x, y - mid);
    }
    // Bottom edge.
    if (r < kRows - 1) {
        if (cut.horizontal[r][c])
            inside = inside || inKnob(y - kCell, x - mid);
        else
            inside = inside && !inKnob(kCell - y, x - mid);
    }
    // Top edge.
    if (r > 0) {
        if (cut.horizontal[r - 1][c])
            inside = inside && !inKnob(y, x - mid);
        else
            inside = inside || inKnob(-y, x - mid);
    }
    return inside;
}

// The mask's edges relative to the cell: left, top (0 or -kReach), right,
// bottom beyond the cell (0 or kReach): the four numbers of the piece data.
std::array<int, 4> overhang(const Cut& cut, int c, int r) {
    std::array<int, 4> a{0, 0, 0, 0};
    if (c > 0 && !cut.vertical[r][c - 1]) a[0] = -kReach;
    if (r > 0 && !cut.horizontal[r - 1][c]) a[1] = -kReach;
    if (c < kColumns - 1 && cut.vertical[r][c]) a[2] = kReach;
    if (r < kRows - 1 && cut.horizontal[r][c]) a[3] = kReach;
    return a;
}

// --- the pictures (840 x 560) ------------------------------------------------
constexpr int kPictureW = 840;
constexpr int kPictureH = 560;

Canvas meadow() {
    Canvas cv(kPictureW, kPictureH);
    verticalGradient(cv, rgb(0x3B7FD4), rgb(0xBFE3FF), 0, 330);
    circle(cv, rgb(0xFFF3B0), 660, 95, 58);
    circle(cv, rgb(0xFFE066), 660, 95, 44);
    for (double cx : {150.0, 190.0, 230.0}) circle(cv, rgb(0xFFFFFF, 0.9f), cx, 80 + (cx - 190) * 0.1, 30);
    for (double cx : {420.0, 455.0}) circle(cv, rgb(0xFFFFFF, 0.85f), cx, 150, 24);
    ground(cv, rgb(0x6FBF4A), [](double x) { return 300 + 40 * std::sin(x / 130.0); });
    ground(cv, rgb(0x3F9A3A), [](double x) { return 380 + 30 * std::sin(x / 90.0 + 1.3); });
    tree(cv, 120, 330, 150, rgb(0x2E7D32));
    tree(cv, 560, 395, 120, rgb(0x388E3C));
    tree(cv, 760, 410, 170, rgb(0x1B5E20));
    rect(cv, rgb(0xB5651D), 330, 400, 120, 80);
    triangle(cv, rgb(0xC62828), 315, 402, 465, 402, 390, 340);
    rect(cv, rgb(0x6D4C41), 375, 440, 30, 40);
    Scatter sc{7};
    const uint32_t petals[] = {0xFFFFFF, 0xFFEB3B, 0xE91E63, 0xBA68C8};
    for (int i = 0; i < 70; ++i) {
        const double x = sc.next() * kPictureW, y = 470 + sc.next() * 85;
        circle(cv, rgb(petals[i % 4]), x, y, 5 + sc.next() * 3);
    }
    return cv;
}

Canvas sunset() {
    Canvas cv(kPictureW, kPictureH);
    verticalGradient(cv, rgb(0x3A1C71), rgb(0xFF8C42), 0, 300);
    circle(cv, rgb(0xFFD166), 420, 300, 90);
    verticalGradient(cv, rgb(0x1B3A6B), rgb(0x081A33), 300, kPictureH);
    for (int i = 0; i < 14; ++i) {
        const double y = 310 + i * i * 1.4, half = 110 - i * 6;
        rect(cv, rgb(0xFFD166, 0.55f - i * 0.03f), 420 - half, y, half * 2, 3 + i * 0.3);
    }
    triangle(cv, rgb(0x2B2D42), 40, 300, 260, 300, 150, 220);
    triangle(cv, rgb(0x2B2D42), 600, 300, 820, 300, 720, 250);
    rect(cv, rgb(0x4A2C2A), 650, 430, 130, 22);
    triangle(cv, rgb(0xF4F1DE), 700, 428, 700, 340, 760, 428);
    Scatter sc{19};
    for (int i = 0; i < 9; ++i) {
        const double x = 80 + sc.next() * 680, y = 60 + sc.next() * 150;
        triangle(cv, rgb(0x1A1423), x - 14, y, x, y + 6, x + 14, y);
    }
    return cv;
}

Canvas nightMountains() {
    Canvas cv(kPictureW, kPictureH);
    verticalGradient(cv, rgb(0x0B1026), rgb(0x2C3E73), 0, 360);
    stars(cv, 30, 120, 300);
    circle(cv, rgb(0xF5F3CE), 150, 110, 48);
    circle(cv, rgb(0x0B1026), 172, 98, 44);
    const double peaks[][3] = {{120, 170, 260}, {330, 120, 300}, {560, 150, 280}, {760, 190, 240}};
    for (const auto& p : peaks) {
        triangle(cv, rgb(0x3D4A6B), p[0] - p[2] / 1.2, 380, p[0] + p[2] / 1.2, 380, p[0], p[1]);
        const double capY = p[1] + 55, capHalf = 55 / (380 - p[1]) * (p[2] / 1.2);
        triangle(cv, rgb(0xE8F1FF), p[0] - capHalf, capY, p[0] + capHalf, capY, p[0], p[1]);
    }
    verticalGradient(cv, rgb(0x1C2F5A), rgb(0x0E1A35), 380, kPictureH);
    for (int i = 0; i < 10; ++i) rect(cv, rgb(0xF5F3CE, 0.35f), 130 + (i % 3) * 8, 400 + i * 14, 40 - i * 3, 3);
    for (double x : {40.0, 90.0, 700.0, 780.0}) triangle(cv, rgb(0x0F2A1D), x - 26, 560, x + 26, 560, x, 440);
    return cv;
}

Canvas lanterns() {
    Canvas cv(kPictureW, kPictureH);
    verticalGradient(cv, rgb(0x5B2A86), rgb(0xF29E4C), 0, kPictureH);
    ground(cv, rgb(0x7A3E1D), [](double x) { return 470 + 18 * std::sin(x / 70.0); });
    const uint32_t colours[] = {0xE63946, 0xFFB703, 0x06D6A0, 0x118AB2, 0xF15BB5, 0xFB8500};
    Scatter sc{41};
    for (int i = 0; i < 24; ++i) {
        const double x = 40 + (i % 6) * 140 + sc.next() * 60, y = 60 + (i / 6) * 105 + sc.next() * 40;
        const RGBA c = rgb(colours[(i * 5) % 6]);
        rect(cv, rgb(0x3D2B1F), x - 1, y - 60, 2, 40);
        circle(cv, c, x, y, 26 + sc.next() * 8);
        circle(cv, rgb(0xFFF6D5, 0.45f), x - 8, y - 8, 9);
        rect(cv, rgb(0x3D2B1F), x - 8, y + 24, 16, 6);
    }
    for (int i = 0; i < 12; ++i) tree(cv, 35 + i * 72, 500 + (i % 2) * 20, 70 + (i % 3) * 18, rgb(0xC0392B + (i % 2) * 0x200800));
    return cv;
}

// --- scene pictures ----------------------------------------------------------
// The scene background (1024 x 768): the board's 6 x 4 cells (840 x 560 at
// 20, 188) and the palette row (840 x 140 at 20, 16) drawn as shallow trays.
Canvas background() {
    Canvas cv(1024, 768);
    verticalGradient(cv, rgb(0x3E2A1E), rgb(0x24170F), 0, 768);
    Scatter sc{5};
    for (int i = 0; i < 60; ++i) rect(cv, rgb(0x000000, 0.06f), 0, sc.next() * 768, 1024, 1 + sc.next() * 3);
    rect(cv, rgb(0x000000, 0.35f), 14, 10, 852, 152);
    rect(cv, rgb(0x000000, 0.40f), 14, 182, 852, 572);
    rect(cv, rgb(0x5C4433), 20, 188, 840, 560);
    for (int c = 0; c <= 6; ++c) rect(cv, rgb(0x3A2A1F), 20 + c * 140 - 1, 188, 2, 560);
    for (int r = 0; r <= 4; ++r) rect(cv, rgb(0x3A2A1F), 20, 188 + r * 140 - 1, 840, 2);
    rect(cv, rgb(0x000000, 0.30f), 878, 182, 132, 572);
    return cv;
}

// A rounded button face (180 x 56) in the given colour.
Canvas button(uint32_t face) {
    Canvas cv(180, 56);
    const double r = 14;
    auto rounded = [r](double w, double h, double inset) {
        return [=](double x, double y) {
            const double cx = std::clamp(x, r + inset, w - r - inset), cy = std::clamp(y, r + inset, h - r - inset);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= (r - 0.0) * (r - 0.0) && x >= inset && y >= inset &&
                   x <= w - inset && y <= h - inset;
        };
    };
    fillShape(cv, rgb(0x1E120B), 0, 0, 180, 56, rounded(180, 56, 0));
    fillShape(cv, rgb(face), 0, 0, 180, 56, rounded(180, 56, 3));
    fillShape(cv, rgb(0xFFFFFF, 0.18f), 0, 0, 180, 26, [&](double x, double y) { return rounded(180, 56, 6)(x, y) && y < 24; });
    return cv;
}

// A popup panel (520 x 300).
Canvas panel() {
    Canvas cv(520, 300);
    fillShape(cv, rgb(0x1E120B, 0.95f), 0, 0, 520, 300, [](double x, double y) {
        const double cx = std::clamp(x, 24.0, 496.0), cy = std::clamp(y, 24.0, 276.0);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 24 * 24;
    });
    fillShape(cv, rgb(0x6B4A32), 0, 0, 520, 300, [](double x, double y) {
        const double cx = std::clamp(x, 28.0, 492.0), cy = std::clamp(y, 28.0, 272.0);
        return x > 4 && y > 4 && x < 516 && y < 296 && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 24 * 24;
    });
    return cv;
}

// The placement sparkle (96 x 96) and the win star (160 x 160).
Canvas sparkle() {
    Canvas cv(96, 96);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        circle(cv, rgb(0xFFF3B0, 0.9f), 48 + 34 * std::cos(a), 48 + 34 * std::sin(a), 7);
    }
    circle(cv, rgb(0xFFFFFF, 0.35f), 48, 48, 20);
    return cv;
}
Canvas star() {
    Canvas cv(160, 160);
    auto inStar = [](double x, double y) {
        const double dx = x - 80, dy = y - 80, a = std::atan2(dy, dx) + M_PI / 2, d = std::sqrt(dx * dx + dy * dy);
        const double k = std::fmod(a + 4 * M_PI, 2 * M_PI / 5) / (2 * M_PI / 5);
        const double edge = 30 + 44 * std::abs(1 - 2 * k);
        return d <= edge;
    };
    fillShape(cv, rgb(0xB8860B), 0, 0, 160, 160, inStar);
    fillShape(cv, rgb(0xFFD54F), 0, 0, 160, 160, [&](double x, double y) { return inStar(80 + (x - 80) * 1.12, 80 + (y - 80) * 1.12); });
    return cv;
}

bool writeMasks(const std::filesystem::path& root) {
    const Cut cut = makeCut();
    const auto dir = root / "data/jigsaw/masks/840x560-2x";
    auto data = QZMake<QZDictionary>();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const auto a = overhang(cut, c, r);
            Canvas mask(kCell + a[2] - a[0], kCell + a[3] - a[1]);
            for (int y = 0; y < mask.h; ++y)
                for (int x = 0; x < mask.w; ++x) {
                    int hits = 0;
                    for (int sy = 0; sy < 4; ++sy)
                        for (int sx = 0; sx < 4; ++sx)
                            if (inPiece(cut, c, r, a[0] + x + (sx + 0.5) / 4.0, a[1] + y + (sy + 0.5) / 4.0)) ++hits;
                    float* p = mask.at(x, y);
                    p[0] = p[1] = p[2] = 1.0f;
                    p[3] = hits / 16.0f;
                }
            char name[64];
            std::snprintf(name, sizeof name, "piece_%i_%i.png", r, c);
            if (!writeImage(mask, dir / name)) return false;
            auto entry = QZMake<QZArray>();
            for (int v : a) entry->addObject(QZNumber::numberWithInt(v).get());
            std::snprintf(name, sizeof name, "piece_%i_%i", r, c);
            data->setObjectForKey(entry.get(), name);
        }
    return QZPlistWriteFile((dir / "piece_data.plist").string(), data.get());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jigsawmasks <data root>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    bool ok = writeMasks(root);
    ok = ok && writeImage(meadow(), root / "data/backgrounds/06/06_static.jpg");
    ok = ok && writeImage(sunset(), root / "data/jigsaw/pictures/sunset.jpg");
    ok = ok && writeImage(nightMountains(), root / "data/jigsaw/pictures/mountains.jpg");
    ok = ok && writeImage(lanterns(), root / "data/jigsaw/pictures/lanterns.jpg");
    ok = ok && writeImage(background(), root / "data/jigsaw/background.jpg");
    ok = ok && writeImage(button(0x6E431E), root / "data/jigsaw/ui/button.png");
    ok = ok && writeImage(button(0x55331A), root / "data/jigsaw/ui/button_pressed.png");
    ok = ok && writeImage(panel(), root / "data/jigsaw/ui/panel.png");
    ok = ok && writeImage(sparkle(), root / "data/jigsaw/fx/place.png");
    ok = ok && writeImage(star(), root / "data/jigsaw/fx/star.png");
    if (!ok) {
        std::fprintf(stderr, "jigsawmasks: could not write the content\n");
        IMG_Quit();
        return 1;
    }
    IMG_Quit();
    return 0;
}
