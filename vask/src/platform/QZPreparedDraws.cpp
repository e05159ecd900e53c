#include "QZPreparedDraws.h"

#include <algorithm>
#include <cstring>

#include "QZImageOps.h"

namespace qz_platform {
namespace {

// Draws of at most this many pixels keep their resampled picture; all kept
// pictures together hold at most kPreparedTexels texels (2 MB, and at most
// four times that in blocks weighed ahead), and at most kPreparedEntries
// draws are kept or noted. Past a limit the ones drawn longest ago go, so
// that the rest fill half of each limit. At most kAxes axes
// are remembered (then they are looked up anew), their maps at most
// kMapEntries texel numbers (then everything is forgotten and made again).
constexpr std::size_t kPreparedDrawPixels = 128 * 128;
constexpr std::size_t kPreparedTexels = std::size_t{1} << 19;
constexpr std::size_t kPreparedEntries = 16384;
constexpr std::size_t kAxes = 4096;
constexpr std::size_t kMapEntries = std::size_t{1} << 20;
constexpr std::size_t kMaxSpan = 16384;  // the longest map (a canvas side at most)

inline uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001B3ull; }

template <typename T>
uint64_t hashAll(const std::vector<T>& values) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (T v : values) h = mix(h, static_cast<uint32_t>(v));
    return h;
}

// A memo slot (of `slots`, a power of two) from a hash: its top bits after
// one more multiplication, so that every bit of the hash counts.
inline std::size_t memoSlot(uint64_t h, std::size_t slots) {
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> 40) & (slots - 1);
}

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

}  // namespace

std::vector<int> sampleAxis(const DrawAxis& a) {
    std::vector<int> map(static_cast<std::size_t>(a.p1 - a.p0));
    for (int p = a.p0; p < a.p1; ++p) {
        float f = (p + 0.5f - a.a0) / (a.a1 - a.a0);
        if (a.flip) f = 1.0f - f;
        map[static_cast<std::size_t>(p - a.p0)] = clampFloor((a.origin + f * a.size) * a.texels, 0, a.texels - 1);
    }
    return map;
}

struct PreparedDraws::Prepared {
    QZRef<QZImageData> image;       // kept, so its address names it
    std::vector<uint32_t> texels;   // rows × columns, tinted; empty until drawn twice
    std::vector<Run> runs;          // every row's runs, row after row
    std::vector<uint32_t> rowRuns;  // the first run of each row, and the end
    std::vector<uint16_t> wide;     // the blend blocks weighed ahead (wideBlocks)
    std::vector<uint32_t> wideRows; // where each row's blocks start in `wide`
    WholeBlocks whole;              // the whole blocks of the copy and blend runs
    uint64_t lastUse = 0;           // the owner's count of uses when last drawn or noted

    void make(const Tint& tint, const std::vector<int>& cols, const std::vector<int>& rows) {
        const int n = static_cast<int>(cols.size()), iw = image->width();
        const uint8_t* src = image->rgba().data();
        texels.resize(cols.size() * rows.size());
        rowRuns.push_back(0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            uint32_t* out = &texels[r * cols.size()];
            const uint8_t* row = src + static_cast<std::size_t>(rows[r]) * iw * 4;
            tintRow(out, row, cols.data(), n, tint);
            splitRow(out, n, runs);
            rowRuns.push_back(static_cast<uint32_t>(runs.size()));
        }
        wide = wideBlocks(picture(cols.size(), true), wideRows);
        whole = wholeBlocks(picture(cols.size(), true));
    }
    RunPicture picture(std::size_t n, bool opaqueCanvas) const {
        return RunPicture{texels.data(), n, runs.data(), rowRuns.data(), rowRuns.size() - 1, opaqueCanvas,
                          wide.empty() ? nullptr : wide.data(), wideRows.data(), &whole};
    }

    void draw(const Canvas& c, int px0, int py0, std::size_t n, const RunPart& part) const {
        uint8_t* dst = c.pixels + (static_cast<std::size_t>(py0) * c.width + px0) * 4;
        drawRuns(dst, static_cast<std::size_t>(c.width) * 4, picture(n, c.opaque), part);
    }
};

std::size_t PreparedDraws::KeyHash::operator()(const Key& k) const {
    return mix(mix(mix(mix(0xCBF29CE484222325ull, reinterpret_cast<uintptr_t>(k.image)), k.argb), k.cols), k.rows);
}
std::size_t PreparedDraws::AxisHash::operator()(const AxisBits& bits) const {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t v : bits) h = mix(h, v);
    return h;
}
std::size_t PreparedDraws::MapHash::operator()(const std::vector<int>& map) const { return hashAll(map); }

PreparedDraws::PreparedDraws() = default;
PreparedDraws::~PreparedDraws() = default;

void PreparedDraws::forget() {
    axes_.clear();
    mapIds_.clear();
    maps_.clear();
    mapEntries_ = 0;
    prepared_.clear();
    madeTexels_ = 0;
    for (AxisMemo& m : axisMemo_) m.used = false;
    preparedMemo_.fill({});
}

void PreparedDraws::makeRoom() {
    if (axes_.size() + 2 > kAxes) axes_.clear();  // the maps stay, found again by content
    if (mapEntries_ + 2 * kMaxSpan > kMapEntries) forget();
}

uint32_t PreparedDraws::axisId(const DrawAxis& a) {
    const AxisBits bits{bitsOf(a.a0), bitsOf(a.a1), bitsOf(a.origin), bitsOf(a.size), static_cast<uint32_t>(a.p0),
                        static_cast<uint32_t>(a.p1), static_cast<uint32_t>(a.texels), a.flip ? 1u : 0u};
    AxisMemo& memo = axisMemo_[memoSlot(AxisHash{}(bits), kAxisMemo)];
    if (memo.used && memo.bits == bits) return memo.id;
    uint32_t id;
    if (auto it = axes_.find(bits); it != axes_.end()) {
        id = it->second;
    } else {
        std::vector<int> map = sampleAxis(a);
        auto [m, added] = mapIds_.try_emplace(map, static_cast<uint32_t>(maps_.size()));
        if (added) {
            mapEntries_ += map.size();
            maps_.push_back(std::move(map));
        }
        axes_.emplace(bits, m->second);
        id = m->second;
    }
    memo = {bits, id, true};  // ids stay valid until forget()
    return id;
}

void PreparedDraws::evict() {
    // The most recently drawn first, as many as half the room holds.
    std::vector<std::pair<uint64_t, std::size_t>> byUse;  // last use, texels
    byUse.reserve(prepared_.size());
    for (const auto& [key, p] : prepared_) byUse.emplace_back(p->lastUse, p->texels.size());
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::size_t texels = 0, kept = 0;
    uint64_t oldestKept = UINT64_MAX;
    for (const auto& [use, size] : byUse) {
        if (texels + size > kPreparedTexels / 2 || kept + 1 > kPreparedEntries / 2) break;
        texels += size, ++kept, oldestKept = use;
    }
    preparedMemo_.fill({});
    for (auto it = prepared_.begin(); it != prepared_.end();) {
        if (it->second->lastUse >= oldestKept) {
            ++it;
            continue;
        }
        madeTexels_ -= it->second->texels.size();
        it = prepared_.erase(it);
    }
}

bool PreparedDraws::draw(QZImageData* image, uint32_t argb, const Tint& tint, uint32_t colId, uint32_t rowId,
                         const Canvas& canvas, int px0, int py0, const RunPart& part) {
    const std::vector<int>& cols = maps_[colId];
    const std::vector<int>& rows = maps_[rowId];
    const std::size_t pixels = cols.size() * rows.size();
    if (pixels > kPreparedDrawPixels) return false;
    const Key key{image, argb, colId, rowId};
    PreparedMemo& memo = preparedMemo_[memoSlot(KeyHash{}(key), kPreparedMemo)];
    if (memo.prepared && memo.key == key && !memo.prepared->texels.empty()) {
        memo.prepared->lastUse = ++uses_;
        memo.prepared->draw(canvas, px0, py0, cols.size(), part);
        ++drawn_;
        return true;
    }
    auto it = prepared_.find(key);
    if (it != prepared_.end() && it->second->texels.empty() && madeTexels_ + pixels > kPreparedTexels) {
        it->second->lastUse = ++uses_;  // the newest: it stays
        evict();
        it = prepared_.find(key);
    }
    if (it == prepared_.end()) {  // noted; drawn by the caller this time
        if (prepared_.size() >= kPreparedEntries) evict();
        auto& noted = prepared_[key];
        noted = std::make_unique<Prepared>();
        noted->image = image;
        noted->lastUse = ++uses_;
        return false;
    }
    Prepared& p = *it->second;
    memo = {key, &p};  // until evict() or forget() drops kept draws
    p.lastUse = ++uses_;
    if (p.texels.empty()) {
        p.make(tint, cols, rows);
        madeTexels_ += pixels;
    }
    p.draw(canvas, px0, py0, cols.size(), part);
    ++drawn_;
    return true;
}

void PreparedDraws::drawThroughMaps(const QZImageData& image, const Tint& tint, uint32_t colId, uint32_t rowId,
                                    const Canvas& c, int px0, int py0, const RunPart& part) {
    const int* cols = maps_[colId].data() + part.col0;
    const std::vector<int>& rows = maps_[rowId];
    const int n = part.col1 - part.col0;
    const uint8_t* src = image.rgba().data();
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
    int tinted = -1;  // the texel row in rowTexels_
    for (std::size_t r = part.row0; r < part.row1; ++r) {
        const int texRow = rows[r];
        const uint8_t* row = src + static_cast<std::size_t>(texRow) * rowBytes;
        uint8_t* dst = c.pixels + ((static_cast<std::size_t>(py0) + r) * c.width + px0 + part.col0) * 4;
        if (texRow != tinted && (r + 1 >= part.row1 || rows[r + 1] != texRow)) {
            blendRow(dst, row, cols, n, tint);
            continue;
        }
        if (texRow != tinted) {
            rowTexels_.resize(static_cast<std::size_t>(n));
            tintRow(rowTexels_.data(), row, cols, n, tint);
            rowRuns_.clear();
            splitRow(rowTexels_.data(), n, rowRuns_);
            tinted = texRow;
        }
        const uint32_t runs[2] = {0, static_cast<uint32_t>(rowRuns_.size())};
        drawRuns(dst, 0, RunPicture{rowTexels_.data(), static_cast<std::size_t>(n), rowRuns_.data(), runs, 1, c.opaque},
                 RunPart{0, 1, 0, n});
    }
}

}  // namespace qz_platform
