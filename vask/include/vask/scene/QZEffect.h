// Effects: a node tree that plays and then removes itself.
//
// An effect plays for at least its `lifetime` (seconds, 0 unless the file
// sets one) and until none of its descendants `isPlaying` (a flight, a
// one-shot animation); then it takes itself out of its parent. It is driven
// by the scheduler, so it also plays off stage; emptying the scheduler
// (removeAllTargets) does not stop it or its flights.
#pragma once

#include <string>

#include "vask/scene/QZNode.h"
#include "vask/scene/QZRenderer.h"

class QZEffect : public QZNode {
    QZ_DECLARE_CLASS(QZEffect)
public:
    QZEffect();
    ~QZEffect() override;
    static QZRef<QZEffect> effect() { return QZMake<QZEffect>(); }
    // An effect loaded from an effect file; empty (with a log line) when the
    // file cannot be loaded.
    static QZRef<QZEffect> effectWithFile(const std::string& path);

    float lifetime() const { return lifetime_; }
    void setLifetime(float seconds) { lifetime_ = seconds; }
    double elapsed() const { return elapsed_; }
    bool isFinished() const { return finished_; }
    // Effect text: passed to every descendant (text nodes show it).
    void setText(QZString* text) override;

    void update(float dt) override;
    // Removes the effect when it has finished (parts call it as they end).
    void checkFinished();
    bool isPlaying() const override { return !finished_; }

private:
    bool partsPlaying(const QZNode* n) const;
    float lifetime_ = 0.0f;
    double elapsed_ = 0.0;
    bool finished_ = false;
};

// Flies its content (its children) from where it starts to a destination in
// `flyTime` seconds. The destination is in scene coordinates: the point the
// fly's position (top-left) reaches. An anchor node, or else a node named by
// the anchor name (looked up in the scene), gives the destination instead:
// its absolute centre when the flight starts. `onEnterStage` (re)starts the
// flight from the fly's starting position.
class QZFly : public QZNode {
    QZ_DECLARE_CLASS(QZFly)
public:
    QZFly();
    ~QZFly() override;

    CGPoint destination() const { return destination_; }
    void setDestination(CGPoint scenePoint) { destination_ = scenePoint; }
    float flyTime() const { return flyTime_; }
    void setFlyTime(float seconds) { flyTime_ = seconds; }
    const std::string& anchorName() const { return anchorName_; }
    void setAnchorName(std::string name) { anchorName_ = std::move(name); }
    QZNode* anchor() const { return anchor_.get(); }
    void setAnchor(QZNode* node) { anchor_ = node; }

    bool isFlying() const { return flying_; }
    bool isPlaying() const override { return flying_ || !started_; }
    void onEnterStage() override;
    void update(float dt) override;

private:
    CGPoint target() const;
    CGPoint destination_;
    float flyTime_ = 0.5f;
    std::string anchorName_;
    QZWeak<QZNode> anchor_;
    bool started_ = false;
    bool flying_ = false;
    bool resolved_ = false;
    CGPoint home_;   // where every flight starts (parent space)
    CGPoint to_;     // where this flight ends (parent space)
    double elapsed_ = 0.0;
};

// A bolt drawn from one scene point to another.
class QZLightning : public QZNode {
    QZ_DECLARE_CLASS(QZLightning)
public:
    QZLightning() = default;
    static QZRef<QZLightning> lightning();
    // Both points in scene coordinates.
    void setFromTo(CGPoint from, CGPoint to);
    CGPoint from() const { return from_; }
    CGPoint to() const { return to_; }
    // The bolt's look: an image stretched along each segment (none: plain
    // colour), its colour and width in points.
    void setBoltImage(QZImageData* image);
    void setBoltColor(uint32_t argb) { color_ = argb; }
    void setBoltWidth(float w) { width_ = w; }
    void draw(QZRenderer& r) override;

private:
    CGPoint from_, to_;
    QZRef<QZImageData> image_;
    uint32_t color_ = 0xFFC0E0FF;
    float width_ = 4.0f;
};
