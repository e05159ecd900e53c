// Sprites: named animations of image frames, looping or played once.
//
// Animation time comes from the global animation clock (advanced by the
// director at the start of every frame), not from the tree's update, so a
// sprite that its owner draws by hand (kept outside the tree) still
// animates. The sprite file loader fills a sprite through addAnimation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vask/scene/QZNode.h"
#include "vask/scene/QZRenderer.h"

// The global animation clock in seconds.
double QZAnimationTime();
void QZAdvanceAnimationTime(double dt);

// Drawing that moves with the animation clock (a sprite animation running,
// a bolt) counts itself here, so that the main loop never keeps a frame
// that the clock alone would change (QZDirector::run).
void QZNoteClockDrivenDraw();
uint64_t QZClockDrivenDraws();

struct QZSpriteFrame {
    QZRef<QZImageData> image;
    CGRect texRect{{0, 0}, {1, 1}};  // part of the image, fractions 0..1
};

struct QZSpriteAnimation {
    std::string name;
    std::vector<QZSpriteFrame> frames;
    float fps = 10.0f;
    bool loop = true;
    float duration() const { return fps > 0 ? static_cast<float>(frames.size()) / fps : 0.0f; }
};
using QZSpriteAnimations = std::vector<QZSpriteAnimation>;

class QZSprite : public QZNode {
    QZ_DECLARE_CLASS(QZSprite)
public:
    QZSprite() = default;
    static QZRef<QZSprite> sprite() { return QZMake<QZSprite>(); }
    // A sprite built from a sprite file (through the installed loader); an
    // empty sprite (and a log line) when the file cannot be loaded.
    static QZRef<QZSprite> spriteWithFile(const std::string& path);

    // Adds (or replaces) a named animation. The first one added becomes the
    // current one; a sprite with no size takes the size of the first frame.
    void addAnimation(QZSpriteAnimation animation);
    void addAnimation(std::string name, std::vector<QZRef<QZImageData>> frames, float fps, bool loop);
    // Takes a ready list (names unique, no negative speed) as its animations
    // when it has none: the same as adding each in order, but the list is
    // shared, not copied (the sprite file loader hands every sprite of a
    // file the one list it keeps). The sprite copies it the first time its
    // own animations change. A sprite that already has animations adds them
    // one by one.
    void adoptAnimations(std::shared_ptr<const QZSpriteAnimations> list);
    bool hasAnimation(std::string_view name) const;
    const QZSpriteAnimation* animationNamed(std::string_view name) const;
    std::size_t animationCount() const { return animations_ ? animations_->size() : 0; }

    // Switches to the named animation from its first frame; an unknown name
    // logs and keeps the current one. Setting the current animation again
    // restarts it.
    void setAnimation(const std::string& name);
    // Plays the named animation once, then returns to the current one.
    void saveAndSetAnimation(const std::string& name);
    // The current animation's name (after a one-shot has returned).
    const std::string& animation();
    // The frame shown now (none when the sprite has no frames).
    const QZSpriteFrame* currentFrame();
    long currentFrameIndex();
    // A one-shot animation still running.
    bool isPlaying() const override;

    // Restart / stop the animation (also called by owners directly).
    void onEnterStage() override;
    void onExitStage() override;
    // Draws the current frame over the box at its position (parent space).
    void draw(QZRenderer& r) override;

private:
    void refresh();
    // Will the frame shown change as the clock runs on?
    bool movesWithClock() const;
    // Sets the size from the animation's first frame while the sprite has none.
    void takeSizeFrom(const QZSpriteAnimation& animation);
    // The animations as this sprite's own list, copied from a shared one first.
    QZSpriteAnimations& ownAnimations();
    // None until the first animation; possibly shared (see adoptAnimations).
    std::shared_ptr<const QZSpriteAnimations> animations_;
    // animations_ when this sprite made the list itself (it may change it).
    QZSpriteAnimations* own_ = nullptr;
    // The animation named current_ (none when there is no such one), found
    // first where it was found last.
    const QZSpriteAnimation* currentAnimation() const;
    std::string current_;
    mutable std::size_t currentAt_ = 0;  // where current_ was found last
    std::string saved_;  // where a one-shot returns; empty when none
    double start_ = 0.0;
    bool stopped_ = false;
    double stoppedAt_ = 0.0;
};
