// What the software renderer keeps between draws: the texel map of each
// draw span (which texel column or row every canvas pixel samples), and for
// small draws made again with the same picture, colour and map, the picture
// resampled and tinted, each row split in runs to skip, copy or blend.
// Internal to the platform layer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "QZBlendSpans.h"
#include "vask/scene/QZRenderer.h"

namespace qz_platform {

// One axis of a draw: the rectangle from a0 to a1 on the canvas, pixels p0
// to p1 (exclusive) inside it, the texture part origin..origin+size
// (fractions) of a picture `texels` long, mirrored or not.
struct DrawAxis {
    float a0, a1, origin, size;
    int p0, p1, texels;
    bool flip;
};

// The texel each pixel of an axis samples: at its centre, nearest texel.
std::vector<int> sampleAxis(const DrawAxis& axis);

class PreparedDraws {
public:
    PreparedDraws();
    ~PreparedDraws();

    // Called before each draw's two axisId calls: ids stay valid until the
    // next call (past the limit of kept maps, everything is forgotten here).
    void makeRoom();
    // The id of an axis's texel map (computed once per axis; two axes with
    // the same map share an id) and the map itself.
    uint32_t axisId(const DrawAxis& axis);
    const std::vector<int>& axisMap(uint32_t id) const { return maps_[id]; }

    // The canvas: RGBA rows of `width` pixels; `opaque` when every pixel is.
    struct Canvas {
        uint8_t* pixels;
        int width;
        bool opaque;
    };
    // Draws the part of the picture (rows and columns of the maps) through
    // the maps onto the canvas, the maps' first pixel at (px0, py0), when it
    // was drawn so before; false (the draw noted) when the caller must blend
    // it itself. Parts of one draw share what is kept.
    bool draw(QZImageData* image, uint32_t argb, const Tint& tint, uint32_t colId, uint32_t rowId, const Canvas& canvas,
              int px0, int py0, const RunPart& part);

    // Draws the part of the picture through the maps without keeping it (a
    // first sighting, or a draw too large to keep): a texel row that the
    // next canvas row samples too (a picture scaled up) is tinted once and
    // drawn in runs, a row sampled once blends straight from the picture.
    void drawThroughMaps(const QZImageData& image, const Tint& tint, uint32_t colId, uint32_t rowId,
                         const Canvas& canvas, int px0, int py0, const RunPart& part);

    uint64_t preparedDraws() const { return drawn_; }

private:
    struct Prepared;
    struct Key {
        const QZImageData* image;
        uint32_t argb, cols, rows;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    using AxisBits = std::array<uint32_t, 8>;
    struct AxisHash {
        std::size_t operator()(const AxisBits& bits) const;
    };
    struct MapHash {
        std::size_t operator()(const std::vector<int>& map) const;
    };
    void forget();
    // Makes room: keeps the draws drawn or noted most recently, as many as
    // fill half of the limits, and drops the others.
    void evict();

    // The axes and kept draws looked up lately, each in the slot a few bits
    // of its hash name: a board's draws repeat the last frame's, and one
    // comparison here is cheaper than the tables below.
    static constexpr std::size_t kAxisMemo = 1024, kPreparedMemo = 64;
    struct AxisMemo {
        AxisBits bits;
        uint32_t id;
        bool used;
    };
    struct PreparedMemo {
        Key key;
        Prepared* prepared;
    };
    std::vector<AxisMemo> axisMemo_ = std::vector<AxisMemo>(kAxisMemo);
    std::array<PreparedMemo, kPreparedMemo> preparedMemo_{};
    std::unordered_map<AxisBits, uint32_t, AxisHash> axes_;  // an axis's numbers → map id
    std::unordered_map<std::vector<int>, uint32_t, MapHash> mapIds_;
    std::vector<std::vector<int>> maps_;
    std::size_t mapEntries_ = 0;  // ints in maps_
    std::unordered_map<Key, std::unique_ptr<Prepared>, KeyHash> prepared_;
    std::size_t madeTexels_ = 0;  // texels of the pictures made
    uint64_t uses_ = 0;           // draws looked up so far
    uint64_t drawn_ = 0;
    // drawThroughMaps' row of tinted texels and its runs.
    std::vector<uint32_t> rowTexels_;
    std::vector<Run> rowRuns_;
};

}  // namespace qz_platform
