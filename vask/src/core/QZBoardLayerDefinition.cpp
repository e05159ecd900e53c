/*
 * Holds a width by height grid of signed 32-bit numbers and moves it to and from a Base64 layer
 * string. Each side is clamped to 0..QZBoardLayerMaxSide, and values sit row by row, so cell (x,
 * y) is at y * width + x. initWithBase64EncodedString checks the header described below before
 * copying the values, and turns any fault into a logged empty layer.
 */
#include "vask/core/QZBoardLayerDefinition.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vask/core/QZBase64.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZBoardLayerDefinition, QZObject)

// Layer string bytes (before Base64), all numbers little-endian:
//   0..2  "QZL"
//   3     version, 1
//   4..5  width  (unsigned 16-bit, at most QZBoardLayerMaxSide)
//   6..7  height (unsigned 16-bit, at most QZBoardLayerMaxSide)
//   8..   width x height signed 32-bit values, row 0 first, column 0 first
// and nothing after them.
namespace {
constexpr uint8_t kMagic[3] = {'Q', 'Z', 'L'};
constexpr uint8_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 8;

// Reads two bytes as a little-endian number, e.g. {0x34, 0x12} gives 0x1234.
unsigned readU16(const uint8_t* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
// Appends the low 16 bits of v, low byte first, the order readU16 reads.
void writeU16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
}  // namespace

// A side outside the range is logged and pinned to the nearer end: -3 becomes 0, and anything
// above the maximum becomes the maximum.
int QZBoardClampSide(int side) {
    if (side >= 0 && side <= QZBoardLayerMaxSide) return side;
    QZLog("Grid side %i is outside 0 to %i; using %i", side, QZBoardLayerMaxSide,
          side < 0 ? 0 : QZBoardLayerMaxSide);
    return side < 0 ? 0 : QZBoardLayerMaxSide;
}

QZBoardLayerDefinition::QZBoardLayerDefinition(int width, int height) { resize(width, height); }

// Keeps the overlapping top-left corner and zero-fills the rest. A 3 x 2 layer resized to 2 x 4
// keeps columns 0..1 of rows 0..1, and rows 2..3 become zeros. Old values are read with the old
// width_ before it is replaced.
void QZBoardLayerDefinition::resize(int width, int height) {
    width = QZBoardClampSide(width);
    height = QZBoardClampSide(height);
    std::vector<int32_t> values(static_cast<std::size_t>(width) * height, 0);
    const int keepW = std::min(width, width_), keepH = std::min(height, height_);
    for (int y = 0; y < keepH; ++y)
        for (int x = 0; x < keepW; ++x)
            values[static_cast<std::size_t>(y) * width + x] = values_[static_cast<std::size_t>(y) * width_ + x];
    values_ = std::move(values);
    width_ = width;
    height_ = height;
}

void QZBoardLayerDefinition::fillWithNumber(int number) { std::fill(values_.begin(), values_.end(), number); }

// True for null or an empty QZString; any other object counts as non-empty.
bool QZBoardLayerDefinition::isEmptyLayerString(const QZObject* value) {
    auto* s = dynamic_cast<const QZString*>(value);
    return !value || (s && s->isEmpty());
}

// Each value is written as its two's-complement bits, low byte first, so -1 becomes FF FF FF FF.
std::string QZBoardLayerDefinition::dumpAsBase64String() const {
    std::vector<uint8_t> bytes(kMagic, kMagic + 3);
    bytes.reserve(kHeaderBytes + values_.size() * 4);
    bytes.push_back(kVersion);
    writeU16(bytes, static_cast<unsigned>(width_));
    writeU16(bytes, static_cast<unsigned>(height_));
    for (int32_t v : values_) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(u >> (8 * k)));
    }
    return QZBase64Encode(bytes);
}

QZRef<QZBoardLayerDefinition> QZBoardLayerDefinition::initWithBase64EncodedString(std::string_view text) {
    auto layer = QZMake<QZBoardLayerDefinition>();
    // Text made only of spaces, tabs, CR and LF gives an empty layer without a log line.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return layer;
    // Every failed check logs its reason and returns the same fresh empty layer, so callers never
    // get null.
    auto bad = [&](std::string_view why) {
        QZLog("Broken layer string (%@): read as an empty layer", why);
        return layer;
    };
    std::vector<uint8_t> bytes;
    if (!QZBase64Decode(text, bytes)) return bad("not Base64");
    if (bytes.size() < kHeaderBytes) return bad("truncated header");
    if (bytes[0] != kMagic[0] || bytes[1] != kMagic[1] || bytes[2] != kMagic[2]) return bad("not a layer");
    if (bytes[3] != kVersion) return bad("unknown version");
    const unsigned width = readU16(&bytes[4]), height = readU16(&bytes[6]);
    if (width > unsigned(QZBoardLayerMaxSide) || height > unsigned(QZBoardLayerMaxSide))
        return bad(QZFormat("size %u x %u too large", width, height));
    const std::size_t count = std::size_t(width) * height;
    // The length must match exactly: 2 x 3 needs 8 + 6 * 4 = 32 bytes, and extra bytes fail as
    // well as missing ones.
    if (bytes.size() != kHeaderBytes + count * 4)
        return bad(QZFormat("size %u x %u disagrees with %lu value bytes", width, height,
                            static_cast<unsigned long>(bytes.size() - kHeaderBytes)));
    layer->width_ = static_cast<int>(width);
    layer->height_ = static_cast<int>(height);
    layer->values_.resize(count);
    const uint8_t* p = bytes.data() + kHeaderBytes;
    int32_t* values = layer->values_.data();
    // On little-endian machines the stored bytes already match the memory layout, so one copy does
    // the job. Elsewhere each value is built byte by byte.
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0) std::memcpy(values, p, count * 4);  // the file's order is the processor's
    } else {
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            uint32_t u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
            values[i] = static_cast<int32_t>(u);
        }
    }
    return layer;
}

std::string QZBoardLayerDefinition::description() const {
    std::string s = QZFormat("<QZBoardLayerDefinition %i x %i>", width_, height_);
    for (int y = 0; y < height_; ++y) {
        s += "\n";
        for (int x = 0; x < width_; ++x) s += QZFormat(x ? " %i" : "%i", numberAtXAndY(x, y));
    }
    return s;
}
