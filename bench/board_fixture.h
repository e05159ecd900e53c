// Pictures for the board-sized drawing measurements: sprite sheets of round
// balls, `frames` frames of side × side pixels side by side.
#pragma once

#include <cstdint>
#include <vector>

#include "vask/scene/QZRenderer.h"

constexpr int kBoardCols = 17, kBoardRows = 12, kBoardCell = 56;

inline QZRef<QZImageData> boardSheet(int frames, int side, int seed) {
    const int w = side * frames, h = side;
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const int dx = x % side - side / 2, dy = y - side / 2;
            const int d2 = dx * dx + dy * dy;
            p[0] = static_cast<uint8_t>(seed * 40 + x);
            p[1] = static_cast<uint8_t>(seed * 90 + y);
            p[2] = static_cast<uint8_t>(x / side * 60);
            p[3] = d2 < side * side / 5 ? 255 : (d2 < side * side / 4 ? 128 : 0);
        }
    return QZMake<QZImageData>(w, h, std::move(px));
}
