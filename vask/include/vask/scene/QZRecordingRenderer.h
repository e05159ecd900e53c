// A renderer that records what is drawn (tests, headless director). Each
// draw is kept with the rectangle it covers in the renderer's base space
// (the transform stack applied), the colour and the image in force, and the
// clip in force; a draw wholly outside the clip is not kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vask/scene/QZRenderer.h"

struct QZDrawOp {
    enum Kind { Rect, TexRect, Text };
    Kind kind = Rect;
    CGRect rect;                        // after the transform
    CGRect texRect{{0, 0}, {1, 1}};
    uint32_t color = 0xFFFFFFFF;
    QZRef<QZImageData> image;           // none: untextured fill
    QZRef<QZImageData> mask;
    std::string text;
    float pointSize = 0.0f;
    std::optional<CGRect> clip;         // base space; none: unclipped
};

class QZRecordingRenderer : public QZRenderer {
public:
    QZRecordingRenderer();

    void push() override;
    void pop() override;
    void translate(CGPoint d) override;
    void scale(float sx, float sy) override;
    void clipTo(const CGRect& r) override;
    void setColor(uint32_t argb) override;
    uint32_t color() const override { return state_.color; }
    void setImageData(QZImageData* image) override { state_.image = image; }
    void setMaskData(QZImageData* mask) override { state_.mask = mask; }
    void drawRect(const CGRect& r) override;
    void drawRectWithTexRect(const CGRect& r, const CGRect& texRect) override;
    void drawText(const std::string& utf8, CGPoint topLeft, float pointSize) override;

    const std::vector<QZDrawOp>& ops() const { return ops_; }
    // Draws whose image came from that path.
    std::vector<QZDrawOp> drawsOfImage(const std::string& path) const;
    // Forgets the draws and resets the state (the director does this at the
    // start of every frame).
    void clear();
    int depth() const { return static_cast<int>(stack_.size()); }
    // A point of the current space in base space.
    CGPoint toBase(CGPoint p) const;

private:
    struct State {
        float tx = 0, ty = 0, sx = 1, sy = 1;
        uint32_t color = 0xFFFFFFFF;
        QZRef<QZImageData> image;
        QZRef<QZImageData> mask;
        std::optional<CGRect> clip;
    };
    CGRect toBase(const CGRect& r) const;
    // Keeps the draw unless it lies wholly outside the clip.
    void keep(QZDrawOp op);
    State state_;
    std::vector<State> stack_;
    std::vector<QZDrawOp> ops_;
};
