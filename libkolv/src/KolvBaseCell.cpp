/*
 * Builds a cell's sprites and keeps them in step with its obstacle fields. Setters for plates,
 * crates and locks choose sprite animations. onEnterStage places, sizes and restarts every sprite
 * at the cell's position. The draw methods visit only the sprites whose fields ask for them. Walls
 * and vine have their own draw calls, which draw does not make.
 */
#include "KolvBaseCell.h"

#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRandom.h"
#include "vask/services/QZResourceManager.h"

QZ_DEFINE_CLASS(KolvBaseCell, QZNode)
QZ_OP(KolvBaseCell, "lock", lock)
QZ_OP(KolvBaseCell, "unlock", unlock)

namespace {
QZRef<QZSprite> loadSprite(const std::string& file) {
    return QZSprite::spriteWithFile(QZResourceManager::sharedManager()->getPath(file));
}
}  // namespace

KolvBaseCell::KolvBaseCell() { loadSprites(); }

KolvBaseCell::~KolvBaseCell() = default;

void KolvBaseCell::loadSprites() {
    plateSprite_ = loadSprite("data/gfx/board/grid.sprite.xml");
    // Crate and ice variant files are picked at random when the sprites load, so neighbouring
    // cells can look different.
    crateSprite_ = loadSprite(QZFormat("data/gfx/board/crate_%i.sprite.xml", QZRandI(1, 3)));
    stoneCrateSprite_ = loadSprite(QZFormat("data/gfx/board/stone_%i.sprite.xml", QZRandI(1, 1)));
    lockSprite_ = loadSprite("data/gfx/board/lock.sprite.xml");
    iceSprite_ = loadSprite(QZFormat("data/gfx/board/ice_%i.sprite.xml", QZRandI(1, 3)));
    wallBottomSprite_ = loadSprite("data/gfx/board/wall_bottom.sprite.xml");
    wallRightSprite_ = loadSprite("data/gfx/board/wall_right.sprite.xml");
    // Only the right-wall sprite is started here; onEnterStage starts all sprites again later.
    wallRightSprite_->onEnterStage();
    vineSprite_ = loadSprite("data/gfx/board/vine.sprite.xml");
    snowSprite_ = loadSprite("data/gfx/board/snow.sprite.xml");
}

void KolvBaseCell::setEmitter(bool emitter) {
    emitter_ = emitter;
    // Clearing the flag does not undo the hiding or disabling done by an earlier true.
    if (!emitter) return;
    plateSprite_->setAnimation("none");
    setVisible(false);
    setEnabled(false);
}

void KolvBaseCell::setPlates(int plates) {
    plates_ = plates;
    if (plates == 1)
        plateSprite_->setAnimation("plate1");
    else if (plates == 2)
        plateSprite_->setAnimation("plate2");
    else if (plates == 0)
        plateSprite_->setAnimation("default");
    else if (plates < 0)
        plateSprite_->setAnimation("none");
}

void KolvBaseCell::setCrateType(int type) {
    if (type < 0 || type > 2) {
        QZLog("KolvCell (%i, %i): crate type %i is none", x(), y(), type);
        type = 0;
    }
    // Only the type is stored; the sprite changes only when updateCreateSprite is called.
    crateType_ = type;
}

// With type 0 neither crate sprite is touched, so whatever animation it had stays.
void KolvBaseCell::updateCreateSprite() {
    if (crateType_ == 1) {
        crateSprite_->setAnimation("1");
        crateSprite_->onEnterStage();
    } else if (crateType_ == 2) {
        stoneCrateSprite_->setAnimation(crateLevel_ == 2 ? "2" : "1");
        stoneCrateSprite_->onEnterStage();
    }
}

void KolvBaseCell::setLockLevel(int level) {
    if (level < 0 || level > 2) {
        QZLog("KolvCell (%i, %i): lock level %i is none", x(), y(), level);
        level = 0;
    }
    lockLevel_ = level;
    // The sprite is started or stopped first, then updateLock picks its animation.
    if (level > 0)
        lockSprite_->onEnterStage();
    else
        lockSprite_->onExitStage();
    updateLock();
}

void KolvBaseCell::lock() {
    // Caps at 2: two calls from 0 give 2, and a third leaves 2. Unlike setLockLevel, this never
    // starts or stops the lock sprite.
    if (lockLevel_ <= 1) ++lockLevel_;
    updateLock();
}

void KolvBaseCell::unlock() {
    // Reaching 0 here leaves the lock sprite running; updateLock switches it to "default".
    if (lockLevel_ > 0) --lockLevel_;
    updateLock();
}

void KolvBaseCell::updateLock() {
    lockSprite_->setAnimation(lockLevel_ <= 0 ? "default" : lockLevel_ == 1 ? "1" : "2");
}

void KolvBaseCell::setAnimation(const std::string& name) { plateSprite_->setAnimation(name); }

void KolvBaseCell::onEnterStage() {
    QZNode::onEnterStage();
    const CGPoint p = position();
    const CGSize s = size();
    // The walls overlap their neighbours. For a 40×40 cell, the bottom wall is 48×80 and placed 4
    // to the left; the right wall is 80×48 and placed 4 up.
    wallBottomSprite_->setSize(CGSize{s.width + 8, 2 * s.height});
    wallRightSprite_->setSize(CGSize{2 * s.width, s.height + 8});
    vineSprite_->setSize(s);
    for (QZSprite* sprite : {plateSprite_.get(), crateSprite_.get(), stoneCrateSprite_.get(), lockSprite_.get(),
                             iceSprite_.get(), vineSprite_.get(), snowSprite_.get()})
        sprite->setPosition(p);
    wallBottomSprite_->setPosition(CGPoint{p.x - 4, p.y});
    wallRightSprite_->setPosition(CGPoint{p.x, p.y - 4});
    for (QZSprite* sprite : {plateSprite_.get(), crateSprite_.get(), stoneCrateSprite_.get(), lockSprite_.get(),
                             iceSprite_.get(), wallBottomSprite_.get(), wallRightSprite_.get(), vineSprite_.get(),
                             snowSprite_.get()})
        sprite->onEnterStage();
}

void KolvBaseCell::draw(QZRenderer& r) {
    if (plates_ >= 0) plateSprite_->visit(r);
    // Only hidden cells draw a tile, although syncHidden gives tiles to every cell in its box.
    // Snow is drawn afterwards, over the tile.
    if (hidden_ != 0) drawHidden(r);
    if (snow_) snowSprite_->visit(r);
}

void KolvBaseCell::drawHidden(QZRenderer& r) {
    // A hidden cell shows no tile until the board hands it a picture.
    if (!hiddenImage_) return;
    // push and pop bracket the colour and image changes, so the renderer's earlier state is
    // restored for later drawing.
    r.push();
    r.setColor(0xFFFFFFFF);
    r.setImageData(hiddenImage_.get());
    r.drawRectWithTexRect(frame(), hiddenTRect_);
    r.pop();
}

void KolvBaseCell::drawWalls(QZRenderer& r) {
    // Only the right and bottom bits have sprites; the top and left bits are not drawn by this
    // cell.
    if (walls_ & KOLV_WALL_RIGHT) wallRightSprite_->visit(r);
    if (walls_ & KOLV_WALL_BOTTOM) wallBottomSprite_->visit(r);
}

void KolvBaseCell::drawVine(QZRenderer& r) {
    if (vine_) vineSprite_->visit(r);
}
