// The software renderer's pixel loops: "source over" in exact integers
// (rounded to nearest) of picture rows onto canvas rows. Every path gives
// the numbers of the one-pixel blend (qz_platform::blendPixel) exactly; the
// wide paths only run where all the canvas pixels they cover are opaque.
// Internal to the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz_platform {

// The widest pixel loops in use. Every path gives the same bytes; the
// widest one this processor runs is used unless QZ_BLEND_PATH ("scalar",
// "sse2" or "avx2") asks for a narrower one or a test forces one, so that
// the picture tests can hold each path to the one-pixel blend.
enum class BlendPath : uint8_t { scalar, sse2, avx2 };
// The widest path this processor runs.
BlendPath widestBlendPath();
// The path in use.
BlendPath blendPath();
// Forces a path, narrowed to what this processor runs, and gives the one now
// in use. A renderer keeps pictures made for the path in use (the wide
// path's weighed blocks): set it before a renderer draws.
BlendPath setBlendPath(BlendPath path);

// The draw's colour, channel by channel (white leaves texels as they are).
struct Tint {
    uint32_t r, g, b, a;
    bool white;
};

// (v + 127) / 255 for v up to 65408, without a division.
inline uint32_t div255(uint32_t v) { return ((v + 127) * 0x8081u) >> 23; }

// A texel (RGBA bytes) times the colour, as one RGBA word in memory order.
uint32_t tintTexel(const uint8_t* s, const Tint& tint);

// The n texels of a picture row that `cols` names, tinted, into `out`.
void tintRow(uint32_t* out, const uint8_t* row, const int* cols, int n, const Tint& tint);

// One canvas row of a picture: `cols` gives the texel column of each of the
// n pixels in `row`; every texel is tinted first.
void blendRow(uint8_t* dst, const uint8_t* row, const int* cols, int n, const Tint& tint);

// n pixels from `dst` on set to one pixel word (RGBA bytes in memory order),
// stored 32 bytes at a time where the processor has AVX2.
void fillWords(uint8_t* dst, std::size_t n, uint32_t word);

// n tinted texels lying side by side onto n canvas pixels.
void blendSpan(uint8_t* dst, const uint32_t* texels, int n);

// A part of a row of tinted texels: left alone (all clear), copied (all
// opaque) or blended.
enum class RunKind : uint8_t { skip, copy, blend };
struct Run {
    uint16_t start, length;
    RunKind kind;
};

// Appends the runs of one row of n tinted texels, in whole blocks of eight:
// skip where every texel is clear, copy where every one is opaque, else blend.
void splitRow(const uint32_t* texels, int n, std::vector<Run>& out);

// Where the whole blocks of eight of a picture's copy and blend runs lie
// (row << 16 | first column), each kind in drawing order; the blend blocks
// in the order of wideBlocks.
struct WholeBlocks {
    std::vector<uint32_t> copies, blends;
};

// A picture of tinted texels (`texelStride` texels a row) split in runs:
// row r has runs[rowRuns[r]] up to runs[rowRuns[r + 1]]. Drawn onto the
// canvas from `dst` on, `dstStride` bytes a row; `opaqueCanvas` says every
// canvas pixel is opaque (nothing is checked per pixel then).
struct RunPicture {
    const uint32_t* texels;
    std::size_t texelStride;
    const Run* runs;
    const uint32_t* rowRuns;
    std::size_t rows;
    bool opaqueCanvas;
    // Optional (wideBlocks): the blend runs' whole blocks, weighed ahead,
    // and where each row's blocks start among them.
    const uint16_t* wide = nullptr;
    const uint32_t* wideRows = nullptr;
    // Optional (wholeBlocks): every whole block of eight of the copy runs and
    // of the blend runs as one list each, for drawing the whole picture onto
    // an opaque canvas without going through the runs.
    const WholeBlocks* whole = nullptr;
};
// The part of a picture to draw: rows row0 to row1 and columns col0 to
// col1 (exclusive), in texels of the picture.
struct RunPart {
    std::size_t row0, row1;
    int col0, col1;
};
// Draws the part of the picture whose top left texel lies at `dst`.
void drawRuns(uint8_t* dst, std::size_t dstStride, const RunPicture& picture, const RunPart& part);

// For the wide blend onto an opaque canvas, every whole block of eight in the
// blend runs (in drawing order) weighed ahead: per colour channel s·a + 127,
// and 255 − a in the alpha's place, in the lane order of the wide path; 32
// numbers a block. `rowStarts`
// gets where each row's blocks start (and the end). Empty when the processor
// has no wide path.
std::vector<uint16_t> wideBlocks(const RunPicture& picture, std::vector<uint32_t>& rowStarts);

// The whole blocks of the picture's copy and blend runs (see WholeBlocks).
WholeBlocks wholeBlocks(const RunPicture& picture);

}  // namespace qz_platform
