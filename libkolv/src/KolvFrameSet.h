// One position of the board's frame map: where it lies and which of the
// twelve frame pieces it draws. The frame images belong to the board; a
// frame set only points at them.
//
// Piece numbers: 0 top, 1 right, 2 bottom, 3 left; inner corners 4 top
// right, 5 bottom right, 6 bottom left, 7 top left; outer corners 8 top
// right, 9 bottom right, 10 bottom left, 11 top left.
#pragma once

#include <array>

#include "vask/core/QZGeometry.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/scene/QZRenderer.h"

constexpr unsigned KOLV_FRAME_PIECES = 12;

using KolvFrameImages = std::array<QZRef<QZImageData>, KOLV_FRAME_PIECES>;

class KolvFrameSet : public QZObject {
    QZ_DECLARE_CLASS(KolvFrameSet)
public:
    KolvFrameSet() = default;
    // `initWithRect:andImageDatas:`: both stored, every piece off. The
    // images are not owned (none draws nothing).
    KolvFrameSet(CGRect rect, const KolvFrameImages* images) : rect_(rect), images_(images) {}
    static QZRef<KolvFrameSet> initWithRectAndImageDatas(CGRect rect, const KolvFrameImages* images) {
        return QZMake<KolvFrameSet>(rect, images);
    }

    CGRect rect() const { return rect_; }
    // Turns piece i on; numbers from 12 up are ignored.
    void setFrame(unsigned i) {
        if (i < KOLV_FRAME_PIECES) frames_[i] = true;
    }
    // Piece i is on; NO from 12 up.
    bool frame(unsigned i) const { return i < KOLV_FRAME_PIECES && frames_[i]; }
    // Draws each piece that is on (image i over the rectangle), in piece
    // order; a missing image draws nothing.
    void draw(QZRenderer& r) const;

private:
    CGRect rect_;
    std::array<bool, KOLV_FRAME_PIECES> frames_{};
    const KolvFrameImages* images_ = nullptr;
};
