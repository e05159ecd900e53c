// A renderer that draws into an RGBA picture in memory: for tests, for
// screenshots and for machines without a display. Pixels are sampled at
// their centres from the nearest texel; blending is "source over" in exact
// integers (rounded to nearest), several pixels at a time where the canvas
// is opaque. A small picture drawn again with the same colour and texel map
// is drawn from a resampled copy kept by the renderer (same pixels, less work).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vask/platform/QZStateRenderer.h"

namespace qz_platform {
class PreparedDraws;
}

class QZSoftwareRenderer : public QZStateRenderer {
public:
    // A canvas of width × height pixels, cleared to transparent black. One
    // point is one pixel until the caller scales.
    QZSoftwareRenderer(int width, int height);
    ~QZSoftwareRenderer() override;

    int width() const { return width_; }
    int height() const { return height_; }
    // Fills the whole canvas with an ARGB colour (ignores the transform).
    void clear(uint32_t argb = 0xFF000000u);
    // Replaces the pixels of [x0, x1) × [y0, y1) (kept inside the canvas)
    // with an ARGB colour: no blending, transform or clip.
    void fill(int x0, int y0, int x1, int y1, uint32_t argb);
    // The pixel at (x, y) as ARGB; 0 outside the canvas.
    uint32_t pixelAt(int x, int y) const;
    const std::vector<uint8_t>& rgba() const { return pixels_; }
    // A copy of the canvas as an image.
    QZRef<QZImageData> snapshot() const;
    // Writes the canvas as a PNG file; false (with a log line) on failure.
    bool savePNG(const std::string& path) const;

    void drawRect(const CGRect& r) override;
    void drawRectWithTexRect(const CGRect& r, const CGRect& texRect) override;
    void drawText(const std::string& utf8, CGPoint topLeft, float pointSize) override;

    // Draws so far (for measurements).
    uint64_t drawCount() const { return draws_; }
    // Draws answered from a kept resampled picture: a small picture drawn
    // again with the same colour and texel map (for tests and measurements).
    uint64_t preparedDrawCount() const;

private:
    void blit(const CGRect& r, QZImageData* image, const CGRect& texRect, uint32_t argb);

    int width_, height_;
    std::vector<uint8_t> pixels_;
    std::vector<int> cols_;  // a colour fill's texel columns (all the same)
    std::vector<uint32_t> fillRow_;  // one row of `fill`'s colour
    std::unique_ptr<qz_platform::PreparedDraws> kept_;
    bool opaque_ = false;  // every canvas pixel is opaque (cleared so)
    uint64_t draws_ = 0;
};

// Writes an image as a PNG file; false (with a log line) when it cannot.
bool QZSaveImagePNG(const QZImageData* image, const std::string& path);
