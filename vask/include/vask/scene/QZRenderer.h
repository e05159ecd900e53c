// Drawing goes through this interface. Nodes draw in their parent's space:
// a node draws itself at its own position; the engine translates by the
// node's position before it draws the node's children.
//
// Back ends: a recording one for tests (QZRecordingRenderer), a software one
// that renders into an image, and the window's accelerated one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vask/core/QZGeometry.h"
#include "vask/core/QZObject.h"

// A loaded picture, or a sub-region of one (jigsaw pieces). Sizes in pixels.
class QZImageData : public QZObject {
public:
    QZImageData() = default;
    // RGBA8 pixels, row-major, width*height*4 bytes (may be empty for images
    // whose pixels live only on the graphics card).
    QZImageData(int width, int height, std::vector<uint8_t> rgba, std::string path = {})
        : width_(width), height_(height), rgba_(std::move(rgba)), path_(std::move(path)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    CGSize size() const { return CGSize{static_cast<float>(width_), static_cast<float>(height_)}; }
    const std::vector<uint8_t>& rgba() const { return rgba_; }
    const std::string& path() const { return path_; }

    // A region of this picture in pixels (may reach past its edges: the part
    // outside reads transparent). The region shares nothing mutable.
    QZRef<QZImageData> subImage(const CGRect& pixels) const;

    // Back ends may keep a texture here; freed with the image.
    void* backendHandle = nullptr;
    void (*backendRelease)(void*) = nullptr;
    ~QZImageData() override {
        if (backendHandle && backendRelease) backendRelease(backendHandle);
    }
    std::string description() const override { return "<QZImageData " + path_ + ">"; }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgba_;
    std::string path_;
};

class QZRenderer {
public:
    virtual ~QZRenderer() = default;

    // Saves / restores the transform, colour, image, mask and clip.
    virtual void push() = 0;
    virtual void pop() = 0;
    virtual void translate(CGPoint d) = 0;
    virtual void scale(float sx, float sy) = 0;
    // Narrows what the next draws may cover to the rectangle (current
    // space) within the clip already in force; nothing is drawn outside it.
    virtual void clipTo(const CGRect& r) = 0;
    // ARGB, multiplies the image (0xFFFFFFFF: unchanged).
    virtual void setColor(uint32_t argb) = 0;
    virtual uint32_t color() const = 0;
    // Current picture; none draws an untextured fill in the current colour.
    virtual void setImageData(QZImageData* image) = 0;
    // Alpha mask: the next draws show only where the mask is opaque, the mask
    // stretched over the drawn rectangle. None clears it.
    virtual void setMaskData(QZImageData* mask) = 0;
    // Draws the current image stretched over the rectangle.
    virtual void drawRect(const CGRect& r) = 0;
    // Draws the part texRect of the current image (fractions 0..1 of its size)
    // stretched over the rectangle.
    virtual void drawRectWithTexRect(const CGRect& r, const CGRect& texRect) = 0;
    // Text in the renderer's font at a size in points, top-left at the point.
    virtual void drawText(const std::string& utf8, CGPoint topLeft, float pointSize) = 0;
};

// Reads a PNG or JPEG file into RGBA pixels; none (with a log line) when the
// file is missing or not a picture. The resource manager caches the results
// (QZResourceManager::getImage).
QZRef<QZImageData> QZLoadImageFile(const std::string& fullPath);
