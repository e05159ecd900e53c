// A grid of signed integers with its width and height (a board layer: cell
// kinds, plate levels, walls ...). A sized layer reads 0 everywhere. Its
// text form (a "layer string", Base64; layout in docs/formats/layer-string.md)
// round-trips the size and every value, negatives included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

// Largest width and largest height of a layer.
constexpr int QZBoardLayerMaxSide = 1024;
// The side clamped to 0 .. QZBoardLayerMaxSide (with a log line when it was
// outside); grids of layers and boards are sized through it.
int QZBoardClampSide(int side);

class QZBoardLayerDefinition : public QZObject {
    QZ_DECLARE_CLASS(QZBoardLayerDefinition)
public:
    // An empty layer: 0 x 0.
    QZBoardLayerDefinition() = default;
    // A layer of that size reading 0 everywhere (sides outside 0 to
    // QZBoardLayerMaxSide are clamped, with a log line).
    QZBoardLayerDefinition(int width, int height);

    static QZRef<QZBoardLayerDefinition> init() { return QZMake<QZBoardLayerDefinition>(); }
    static QZRef<QZBoardLayerDefinition> initWithWidthHeight(int width, int height) {
        return QZMake<QZBoardLayerDefinition>(width, height);
    }
    // The layer a layer string holds. An empty string (or one of blanks
    // only) gives an empty layer. A string that is not a valid layer (bad
    // Base64, truncated, sizes that disagree with the values, sides larger
    // than QZBoardLayerMaxSide) gives an empty layer and a log line; the
    // caller then sizes it (setWidth / setHeight), and it reads 0.
    static QZRef<QZBoardLayerDefinition> initWithBase64EncodedString(std::string_view text);
    // True when the value is none or an empty text: a layer that is not
    // stored at all.
    static bool isEmptyLayerString(const QZObject* value);

    // The layer string of this layer.
    std::string dumpAsBase64String() const;

    int width() const { return width_; }
    int height() const { return height_; }
    // Resize; cells kept in both sizes keep their value, new cells read 0.
    void setWidth(int width) { resize(width, height_); }
    void setHeight(int height) { resize(width_, height); }
    // No cell at all (a side is 0).
    bool isEmpty() const { return width_ == 0 || height_ == 0; }

    void fillWithNumber(int number);
    // The value at column x, row y; 0 outside the grid.
    int numberAtXAndY(int x, int y) const {
        return contains(x, y) ? values_[static_cast<std::size_t>(y) * width_ + x] : 0;
    }
    // Ignored outside the grid.
    void setNumberAtXAndY(int number, int x, int y) {
        if (contains(x, y)) values_[static_cast<std::size_t>(y) * width_ + x] = number;
    }

    std::string description() const override;

private:
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    void resize(int width, int height);

    int width_ = 0;
    int height_ = 0;
    std::vector<int32_t> values_;  // row by row, row 0 first
};
