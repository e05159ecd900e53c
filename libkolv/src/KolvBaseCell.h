// What a level file places on one square of the board: plates, crates,
// locks, walls, vine, snow, a tile of the hidden picture and the emitter
// mark, with the sprites that show them. Shared by the game cell and the
// level editor's cell.
//
// The sprites are owned by the cell and drawn by it (not children), each in
// the cell's parent space at the cell's position.
#pragma once

#include <string>

#include "vask/core/QZGeometry.h"
#include "vask/scene/QZNode.h"
#include "vask/scene/QZRenderer.h"
#include "vask/scene/QZSprite.h"

// Wall bits (also the neighbour bits of `vineState`).
constexpr unsigned KOLV_WALL_TOP = 1;     // towards y − 1
constexpr unsigned KOLV_WALL_RIGHT = 2;   // towards x + 1
constexpr unsigned KOLV_WALL_BOTTOM = 4;  // towards y + 1
constexpr unsigned KOLV_WALL_LEFT = 8;    // towards x − 1

class KolvBaseCell : public QZNode {
    QZ_DECLARE_CLASS(KolvBaseCell)
public:
    // Every field cleared (texture rectangle (0, 0, 1, 1)), then loadSprites.
    KolvBaseCell();
    ~KolvBaseCell() override;

    // --- position -------------------------------------------------------------
    int x() const { return boardPosition_.x; }
    int y() const { return boardPosition_.y; }
    QZPosition boardPosition() const { return boardPosition_; }
    void setBoardPosition(QZPosition p) { boardPosition_ = p; }

    // --- obstacles ------------------------------------------------------------
    bool emitter() const { return emitter_; }
    // YES also shows no plate and hides and disables the cell.
    virtual void setEmitter(bool emitter);
    // −1 or below no floor, 0 plain floor, 1 and 2 plates.
    int plates() const { return plates_; }
    // "plate1", "plate2", "default" for 0, "none" below 0; above 2 the plate
    // sprite keeps its animation.
    virtual void setPlates(int plates);
    // 0 none, 1 wooden, 2 stone.
    int crateType() const { return crateType_; }
    // Outside 0 to 2 reads as none (with a log line).
    virtual void setCrateType(int type);
    int crateLevel() const { return crateLevel_; }
    virtual void setCrateLevel(int level) { crateLevel_ = level; }
    // The crate picture: wooden "1"; stone "2" at level 2, else "1";
    // restarted. Without a crate nothing changes.
    void updateCreateSprite();
    int lockLevel() const { return lockLevel_; }
    // Above 0 restarts the lock sprite, else stops it; then updateLock.
    // Outside 0 to 2 reads as none (with a log line).
    virtual void setLockLevel(int level);
    bool locked() const { return lockLevel_ > 0; }
    // One lock more unless already above 1.
    virtual void lock();
    // One lock less unless at 0.
    virtual void unlock();
    // "default" at 0 or below, "1" for 1, "2" above.
    void updateLock();
    unsigned walls() const { return walls_; }
    void setWalls(unsigned walls) { walls_ = walls; }
    bool vine() const { return vine_; }
    virtual void setVine(bool vine) { vine_ = vine; }
    unsigned vineState() const { return vineState_; }
    void setVineState(unsigned state) { vineState_ = state; }
    unsigned hidden() const { return hidden_; }
    void setHidden(unsigned hidden) { hidden_ = hidden; }
    bool snow() const { return snow_; }
    void setSnow(bool snow) { snow_ = snow; }
    QZImageData* hiddenImage() const { return hiddenImage_.get(); }
    void setHiddenImage(QZImageData* image) { hiddenImage_ = image; }
    CGRect hiddenTRect() const { return hiddenTRect_; }
    void setHiddenTRect(CGRect rect) { hiddenTRect_ = rect; }
    // Sets the plate sprite's animation.
    void setAnimation(const std::string& name);

    // --- sprites ----------------------------------------------------------------
    QZSprite* plateSprite() const { return plateSprite_.get(); }
    QZSprite* crateSprite() const { return crateSprite_.get(); }
    QZSprite* stoneCrateSprite() const { return stoneCrateSprite_.get(); }
    QZSprite* lockSprite() const { return lockSprite_.get(); }
    QZSprite* iceSprite() const { return iceSprite_.get(); }
    QZSprite* wallBottomSprite() const { return wallBottomSprite_.get(); }
    QZSprite* wallRightSprite() const { return wallRightSprite_.get(); }
    QZSprite* vineSprite() const { return vineSprite_.get(); }
    QZSprite* snowSprite() const { return snowSprite_.get(); }
    // Loads every sprite from its file.
    void loadSprites();

    // --- drawing ------------------------------------------------------------------
    // Places, sizes and restarts the sprites.
    void onEnterStage() override;
    // The plate (with a floor), the hidden tile, the snow.
    void draw(QZRenderer& r) override;
    // The hidden picture's tile over the cell's rectangle.
    void drawHidden(QZRenderer& r);
    // The right wall (bit 2) and the bottom wall (bit 4); the board's pass.
    void drawWalls(QZRenderer& r);
    // The vine sprite when the cell has vine; the board's pass.
    void drawVine(QZRenderer& r);

protected:
    QZPosition boardPosition_;
    bool emitter_ = false;
    int plates_ = 0;
    int crateType_ = 0;
    int crateLevel_ = 0;
    int lockLevel_ = 0;
    unsigned walls_ = 0;
    bool vine_ = false;
    unsigned vineState_ = 0;
    unsigned hidden_ = 0;
    QZRef<QZSprite> plateSprite_;
    QZRef<QZSprite> crateSprite_;
    QZRef<QZSprite> stoneCrateSprite_;
    QZRef<QZSprite> lockSprite_;
    QZRef<QZSprite> iceSprite_;
    QZRef<QZSprite> wallBottomSprite_;
    QZRef<QZSprite> wallRightSprite_;
    QZRef<QZSprite> vineSprite_;
    QZRef<QZSprite> snowSprite_;
    bool snow_ = false;
    QZRef<QZImageData> hiddenImage_;
    CGRect hiddenTRect_{{0, 0}, {1, 1}};
};
