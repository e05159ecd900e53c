/*
 * Models one square of the level editor's board and edits it when clicked with the board's current
 * tool. The cell is built in board space from its grid position times the editor cell size. A
 * button-up goes to `applyTool` after the lone-ball shortcut, and the mode picks which setter
 * runs. Walls and vine are the only state that involves neighbours, which are found through the
 * weakly held board. Drawing has two passes: `draw` handles floor, hidden tile and snow, and
 * `drawAfterChildren` handles ice, lock and crate over the ball child.
 */
#include "KolvEditorCell.h"

#include <tuple>
#include <utility>

#include "KolvEditorBoard.h"
#include "kolv_config.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZWidgets.h"

QZ_DEFINE_CLASS(KolvEditorCell, KolvBaseCell)

namespace {
constexpr uint32_t kSnowColor = 0x80FFFFFF;
constexpr uint32_t kHiddenTint = 0xA0FF00FF;
constexpr uint32_t kCrateColor = 0xA0A0A0A0;
constexpr const char* kEmitterNode = "emitter";
constexpr const char* kEmitterImage = "data/gfx/gui/editor/emitter.png";
}  // namespace

// Delegates with plates −1, so `exists()` is false and the cell is not part of the level.
KolvEditorCell::KolvEditorCell() : KolvEditorCell(-1, 0, 0, nullptr) {}

KolvEditorCell::KolvEditorCell(int plates, int x, int y, KolvEditorBoard* board) : board_(board) {
    // Position is in the parent board's space, so cell (2, 3) sits at 2 cell widths and 3 cell
    // heights; `addWallsAt` relies on this.
    setPosition(CGPoint{x * KOLV_ED_CELL_W, y * KOLV_ED_CELL_H});
    setSize(CGSize{KOLV_ED_CELL_W, KOLV_ED_CELL_H});
    setBoardPosition(QZPosition{x, y});
    setPlates(plates);
}

KolvEditorCell::~KolvEditorCell() = default;

KolvEditorBoard* KolvEditorCell::board() const { return board_.get(); }

// Returns null when there is no board or when the board has no cell at that spot, as on the
// board's edge.
KolvEditorCell* KolvEditorCell::neighbour(int dx, int dy) const {
    KolvEditorBoard* b = board();
    return b ? b->editorCellAtXAndY(x() + dx, y() + dy) : nullptr;
}

// --- obstacles ------------------------------------------------------------------------

void KolvEditorCell::setCrateType(int type) {
    // Any type other than 1 or 2, such as 0 or 5, clears both the type and the level.
    const bool known = type == 1 || type == 2;
    crateType_ = known ? type : 0;
    crateLevel_ = known ? type : 0;
    updateCreateSprite();
}

// Only a cell whose level is already 0 loses its type, so changing the level of an existing crate
// keeps its wood or stone kind.
void KolvEditorCell::setCrateLevel(int level) {
    if (crateLevel_ == 0) crateType_ = 0;
    crateLevel_ = level;
    updateCreateSprite();
}

void KolvEditorCell::setBallType(unsigned type) {
    // The old ball sprite is detached before the reference is dropped, so a type of 0 leaves no
    // ball child.
    if (ball_) removeChild(ball_.get());
    ball_ = nullptr;
    ballType_ = type;
    if (type != 0) {
        ball_ = QZSprite::spriteWithFile(QZFormat("data/gfx/balls/%i.sprite.xml", type));
        ball_->setPosition(CGPoint{0.0f, 0.0f});
        ball_->setSize(CGSize{KOLV_ED_CELL_W, KOLV_ED_CELL_H});
        ball_->setState("default");
        ball_->setEnabled(false);
        addChild(ball_.get());
    }
    // The lock is shown again over the new ball.
    if (lockLevel_ > 0) {
        // The level is copied first so that the second call restores it, whatever
        // `setLockLevel(0)` leaves in `lockLevel_`.
        const int level = lockLevel_;
        setLockLevel(0);
        setLockLevel(level);
    }
}

void KolvEditorCell::setEmitter(bool emitter) {
    // Setting the same value again does nothing, so repeated clicks never add a second "emitter"
    // child.
    if (emitter == emitter_) return;
    emitter_ = emitter;
    if (!emitter) {
        removeChildByName(kEmitterNode);
        return;
    }
    QZRef<QZImage> mark = QZImage::imageWithFile(kEmitterImage);
    mark->setName(kEmitterNode);
    mark->setPosition(CGPoint{0.0f, 0.0f});
    mark->setSize(CGSize{KOLV_ED_CELL_W, KOLV_ED_CELL_H});
    addChild(mark.get());
}

void KolvEditorCell::setVine(bool vine) {
    vine_ = vine;
    syncVine();
}

void KolvEditorCell::syncVine() {
    // Only this cell's picture is recomputed; a neighbour's `vineState_` stays unchanged until its
    // own `syncVine` runs. Example: vine above and to the left gives TOP|LEFT, and the animation
    // is named by that number in decimal.
    vineState_ = 0;
    if (!vine_) return;
    const std::pair<unsigned, QZPosition> sides[] = {
        {KOLV_WALL_TOP, {0, -1}}, {KOLV_WALL_RIGHT, {1, 0}}, {KOLV_WALL_BOTTOM, {0, 1}}, {KOLV_WALL_LEFT, {-1, 0}}};
    for (const auto& [bit, d] : sides)
        if (KolvEditorCell* n = neighbour(d.x, d.y); n && n->vine()) vineState_ |= bit;
    vineSprite_->setAnimation(QZFormat("%i", vineState_));
}

void KolvEditorCell::syncWalls() {
    // Each side's bit, where its neighbour lies, and the bit it gains there.
    const std::tuple<unsigned, QZPosition, unsigned> mirrors[] = {
        {KOLV_WALL_TOP, {0, -1}, KOLV_WALL_BOTTOM},
        {KOLV_WALL_RIGHT, {1, 0}, KOLV_WALL_LEFT},
        {KOLV_WALL_BOTTOM, {0, 1}, KOLV_WALL_TOP},
        {KOLV_WALL_LEFT, {-1, 0}, KOLV_WALL_RIGHT}};
    // Only bits set here are pushed outward, and each neighbour's existing walls are ORed in.
    // Example: a RIGHT wall gives the cell at x+1 a LEFT wall.
    for (const auto& [bit, d, gained] : mirrors)
        if (walls_ & bit)
            if (KolvEditorCell* n = neighbour(d.x, d.y)) n->setWalls(n->walls() | gained);
}

// --- the click ------------------------------------------------------------------------

bool KolvEditorCell::removesLoneBall(unsigned button) const {
    // The shortcut applies to a right click in any tool mode, so it runs before the mode is
    // consulted.
    return button == kRightButton && ballType_ != 0 && lockLevel_ == 0 && crateLevel_ == 0 && !ice_ && !vine_ &&
           walls_ == 0;
}

void KolvEditorCell::buttonUpPoint(unsigned button, CGPoint p) {
    // Holds a reference to this cell for the length of the call, since the tool can change the
    // board that owns the cell.
    QZRef<KolvEditorCell> keep(this);
    if (removesLoneBall(button)) {
        setBallType(0);
        return;
    }
    QZRef<KolvEditorBoard> b(board());
    if (!b) return;
    // Any button other than left counts as not-left; only the board tool also checks for the right
    // button explicitly.
    applyTool(b->mode(), button == kLeftButton, button, p);
}

void KolvEditorCell::applyTool(unsigned mode, bool left, unsigned button, CGPoint p) {
    switch (mode) {
        case EMODE_BOARD:
            // Plates are clamped to −1..2: a left click on 2 and a right click on −1 change
            // nothing, and 1 becomes 2 on a left click.
            if (left && plates_ <= 1)
                setPlates(plates_ + 1);
            else if (button == kRightButton && plates_ >= 0)
                setPlates(plates_ - 1);
            break;
        case EMODE_LOCKS: left ? lock() : unlock(); break;
        case EMODE_EMITTERS: setEmitter(left); break;
        case EMODE_WOODEN_CRATES: setCrateType(left ? 1 : 0); break;
        case EMODE_STONE_CRATES: setCrateType(left ? 2 : 0); break;
        case EMODE_ICE: setIce(left); break;
        case EMODE_BALL:
            if (left)
                if (KolvEditorBoard* b = board()) setBallType(b->activeBallType());
            break;
        case EMODE_WALLS:
            if (left) {
                addWallsAt(p);
                syncWalls();
            } else {
                // The neighbours keep their copies.
                setWalls(0);
            }
            break;
        case EMODE_VINE: setVine(left); break;
        case EMODE_HIDDEN:
            setHidden(left ? 1 : 0);
            // The board is told after each change so it can recompute the hidden picture across
            // all its cells.
            if (KolvEditorBoard* b = board()) b->syncHidden();
            break;
        case EMODE_SNOW: setSnow(left); break;
        default: break;
    }
}

void KolvEditorCell::addWallsAt(CGPoint p) {
    // Offsets are taken from the cell's origin, so for a width of 64, dx 10 is under 16 and adds
    // LEFT, and dx 50 is over 48 and adds RIGHT. A corner click such as (5, 5) adds both LEFT and
    // TOP, and a click in the middle adds nothing.
    const float dx = p.x - position().x, dy = p.y - position().y;
    const float w = size().width, h = size().height;
    // Starts from the current walls, so clicks only ever add sides.
    unsigned walls = walls_;
    if (dx < 0.25f * w) walls |= KOLV_WALL_LEFT;
    if (dy < 0.25f * h) walls |= KOLV_WALL_TOP;
    if (dx > 0.75f * w) walls |= KOLV_WALL_RIGHT;
    if (dy > 0.75f * h) walls |= KOLV_WALL_BOTTOM;
    setWalls(walls);
}

// --- drawing --------------------------------------------------------------------------

void KolvEditorCell::draw(QZRenderer& r) {
    // A square with no cell draws no plate but can still show the hidden tile and snow.
    if (exists()) plateSprite_->visit(r);
    if (hidden_ != 0) drawHiddenTile(r);
    if (snow_) drawSnow(r);
}

void KolvEditorCell::drawSnow(QZRenderer& r) {
    // push and pop keep the snow colour from tinting whatever is drawn after it.
    r.push();
    r.setColor(kSnowColor);
    snowSprite_->visit(r);
    r.pop();
}

void KolvEditorCell::drawHiddenTile(QZRenderer& r) {
    if (!hiddenImage_) return;
    r.push();
    // With no image bound, the first rectangle is a flat tint; the colour is then reset so the
    // picture tile is not tinted again.
    r.setImageData(nullptr);
    r.setColor(kHiddenTint);
    r.drawRect(frame());
    r.setColor(0xFFFFFFFF);
    r.setImageData(hiddenImage_.get());
    r.drawRectWithTexRect(frame(), hiddenTRect_);
    r.pop();
}

void KolvEditorCell::drawAfterChildren(QZRenderer& r) {
    if (ice_) iceSprite_->visit(r);
    if (lockLevel_ > 0) lockSprite_->visit(r);
    // Crates with type 0 or level below 1 are skipped; type 1 draws the wooden sprite and any
    // other type draws the stone one.
    if (crateType_ == 0 || crateLevel_ < 1) return;
    r.push();
    r.setColor(kCrateColor);
    (crateType_ == 1 ? crateSprite_ : stoneCrateSprite_)->visit(r);
    r.pop();
}
