// KolvBoard: the frame around the playing field, and KolvFrameSet.
#include <cmath>

#include "KolvBoard.h"
#include "KolvCell.h"
#include "vask/services/QZResourceManager.h"

// KolvFrameSet draws the frame pieces of one square around the field.
QZ_DEFINE_CLASS(KolvFrameSet, QZObject)

namespace {

// The order must match the piece indices in the enum below: index 0 is the top edge, 4 to 7 are
// inner corners and 8 to 11 are outer corners.
constexpr const char* kFrameImages[KOLV_FRAME_PIECES] = {
    "data/gfx/board/frame/top.png",
    "data/gfx/board/frame/right.png",
    "data/gfx/board/frame/bottom.png",
    "data/gfx/board/frame/left.png",
    "data/gfx/board/frame/corner_in_top_right.png",
    "data/gfx/board/frame/corner_in_bottom_right.png",
    "data/gfx/board/frame/corner_in_bottom_left.png",
    "data/gfx/board/frame/corner_in_top_left.png",
    "data/gfx/board/frame/corner_out_top_right.png",
    "data/gfx/board/frame/corner_out_bottom_right.png",
    "data/gfx/board/frame/corner_out_bottom_left.png",
    "data/gfx/board/frame/corner_out_top_left.png",
};

enum : unsigned {
    kTop = 0,
    kRight = 1,
    kBottom = 2,
    kLeft = 3,
    kInTopRight = 4,
    kInBottomRight = 5,
    kInBottomLeft = 6,
    kInTopLeft = 7,
    kOutTopRight = 8,
    kOutBottomRight = 9,
    kOutBottomLeft = 10,
    kOutTopLeft = 11,
};

}  // namespace

// Every piece that is switched on is drawn into the same rectangle, so one square can show several
// edges and corners layered on top of each other.
void KolvFrameSet::draw(QZRenderer& r) const {
    if (!images_) return;
    for (unsigned i = 0; i < KOLV_FRAME_PIECES; ++i) {
        if (!frames_[i] || !(*images_)[i]) continue;
        r.setImageData((*images_)[i].get());
        r.drawRect(rect_);
    }
}

// Fills the board's frame_ array, which the frame sets read through the pointer they hold. Images
// must be loaded before the sets can draw anything.
void KolvBoard::loadData() {
    for (unsigned i = 0; i < KOLV_FRAME_PIECES; ++i)
        frame_[i] = QZResourceManager::sharedManager()->getImage(kFrameImages[i]);
}

KolvFrameSet* KolvBoard::frameSetAt(int fx, int fy) const {
    // Takes frame-map coordinates, which run one square larger than the grid on each side.
    // Anything that is not a KolvFrameSet gives nullptr.
    return framemap_ ? dynamic_cast<KolvFrameSet*>(framemap_->objectAtXAndY(fx, fy).get()) : nullptr;
}

void KolvBoard::fillFrameMap() {
    // Map square f sits one cell up and left of grid position f. For example, f = (0, 0) gets its
    // origin at (-w, -h). Positions use truncated cell sizes, while the size uses the exact cell
    // size.
    const float w = std::trunc(KOLV_CELL_W), h = std::trunc(KOLV_CELL_H);
    for (const QZPosition f : kFrameMapSquares)
        framemap_->setObjectAtXAndY(
            QZMake<KolvFrameSet>(CGRect{{w * (f.x - 1), h * (f.y - 1)}, {KOLV_CELL_W, KOLV_CELL_H}}, &frame_), f.x,
            f.y);
}

void KolvBoard::buildFrameSet() {
    if (!framemap_) return;
    // A position is filled when it holds a cell that is not an emitter.
    auto filled = [this](int x, int y) {
        QZRef<KolvCell> cell = gridCellAtXAndY(x, y);
        return cell && cell->exists();
    };
    // Grid positions one square beyond the cells on every side.
    for (const QZPosition p : kFrameMapSquares) {
        const int x = p.x - 1, y = p.y - 1;
        // Frame pieces go only on squares without a playing cell. Grid position (x, y) maps to
        // frame square (x + 1, y + 1).
        if (filled(x, y)) continue;
        KolvFrameSet* set = frameSetAt(x + 1, y + 1);
        if (!set) continue;
        const bool R = filled(x + 1, y), L = filled(x - 1, y), B = filled(x, y + 1), T = filled(x, y - 1);
        // A filled cell on one side gets the edge piece facing it: a cell to the right gives the
        // left piece, a cell below gives the top piece, and so on. Two filled sides at right
        // angles also add the inner corner between them.
        if (R) set->setFrame(kLeft);
        if (L) set->setFrame(kRight);
        if (B) set->setFrame(kTop);
        if (T) set->setFrame(kBottom);
        if (T && R) set->setFrame(kInTopRight);
        if (T && L) set->setFrame(kInTopLeft);
        if (B && R) set->setFrame(kInBottomRight);
        if (B && L) set->setFrame(kInBottomLeft);
    }
    // Outer corners, where two edges meet diagonally; they read only the
    // edge pieces set above.
    const int mapW = KOLV_SIZE_X + 2, mapH = KOLV_SIZE_Y + 2;
    auto has = [this](int fx, int fy, unsigned piece) {
        const KolvFrameSet* s = frameSetAt(fx, fy);  // none outside the map
        return s && s->frame(piece);
    };
    for (const QZPosition f : kFrameMapSquares) {
        const int fx = f.x, fy = f.y;
        // filled() takes grid coordinates, so (fx - 1, fy - 1) is the grid position under this map
        // square.
        if (filled(fx - 1, fy - 1)) continue;
        KolvFrameSet* set = frameSetAt(fx, fy);
        if (!set) continue;
        // An outer corner goes where two neighbouring squares carry edges that meet at a right
        // angle. For example, a top edge to the right and a left edge below give the top-left
        // outer corner. The bounds checks keep the probes inside the map.
        if (fx + 1 < mapW && fy + 1 < mapH && has(fx + 1, fy, kTop) && has(fx, fy + 1, kLeft))
            set->setFrame(kOutTopLeft);
        if (fx + 1 < mapW && fy >= 1 && has(fx, fy - 1, kLeft) && has(fx + 1, fy, kBottom))
            set->setFrame(kOutBottomLeft);
        if (fx >= 1 && fy + 1 < mapH && has(fx - 1, fy, kTop) && has(fx, fy + 1, kRight))
            set->setFrame(kOutTopRight);
        if (has(fx - 1, fy, kBottom) && has(fx, fy - 1, kRight)) set->setFrame(kOutBottomRight);
    }
}
