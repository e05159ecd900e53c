// The main loop keeps the last frame when nothing ran that could change it:
// the scene is not walked again. Run on a back end with a fixed clock; every
// kept frame is checked against what drawing the scene would give then.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime_support.h"
#include "vask/scene/QZInput.h"
#include "vask/scene/QZSprite.h"
#include "vask/scene/QZWidgets.h"

namespace {

// A filled box at its frame.
class Box : public QZNode {
public:
    void draw(QZRenderer& r) override {
        QZNode::draw(r);
        r.setImageData(nullptr);
        r.drawRect(frame());
    }
};

std::string describe(const std::vector<QZDrawOp>& ops) {
    std::ostringstream out;
    for (const QZDrawOp& op : ops)
        out << op.kind << ' ' << op.rect.origin.x << ',' << op.rect.origin.y << ' ' << op.rect.size.width << 'x'
            << op.rect.size.height << " tex " << op.texRect.origin.x << ',' << op.texRect.origin.y << ' ' << op.color
            << ' ' << op.image.get() << ' ' << op.text << '|';
    return out.str();
}

// Runs the director's loop for `limit` frames on a clock of exactly 1/60 s
// a frame; `during` runs where window events would be read.
class LoopBackend : public QZPlatformBackend {
public:
    long limit = 0;
    std::function<void(long frame, QZDirector&)> during;
    std::vector<bool> kept;               // per step
    std::vector<long> keptButDifferent;  // kept frames a drawing would change

    bool createWindow(CGSize, CGSize) override { return true; }
    void pollEvents(QZDirector& d) override {
        const long frame = static_cast<long>(kept.size());
        if (frame >= limit) {
            d.close();
            return;
        }
        if (during) during(frame, d);
    }
    QZRenderer* renderer() override { return nullptr; }  // the director's recording renderer
    void beginFrame() override {}
    void present() override { kept.push_back(false); }
    void presentUnchanged() override {
        QZRecordingRenderer fresh;
        if (QZScene* s = getDirector()->scene()) s->drawScene(fresh);
        if (describe(fresh.ops()) != describe(getDirector()->recordingRenderer().ops()))
            keptButDifferent.push_back(static_cast<long>(kept.size()));
        kept.push_back(true);
    }
    double now() override { return clock_; }
    void sleep(double seconds) override { clock_ += seconds; }

private:
    double clock_ = 100.0;
};

QZRef<QZImageData> picture(uint8_t shade) {
    return QZMake<QZImageData>(2, 2, std::vector<uint8_t>(16, shade));
}

class KeptFramesTest : public RuntimeTest {
protected:
    void TearDown() override {
        getDirector()->setBackend(nullptr);
        RuntimeTest::TearDown();
    }
    // Runs the loop on the shown scene; the frames drawn (not kept).
    std::vector<long> runFrames(long limit, std::function<void(long, QZDirector&)> during = {}) {
        auto owned = std::make_unique<LoopBackend>();
        LoopBackend* backend = owned.get();
        backend->limit = limit;
        backend->during = std::move(during);
        getDirector()->setBackend(std::move(owned));
        getDirector()->run();
        EXPECT_TRUE(backend->keptButDifferent.empty())
            << "first kept frame that drawing would change: " << backend->keptButDifferent.front();
        std::vector<long> drawn;
        for (std::size_t i = 0; i < backend->kept.size(); ++i)
            if (!backend->kept[i]) drawn.push_back(static_cast<long>(i));
        return drawn;
    }
    QZRef<Box> box(RtScene* s) {
        auto b = QZMake<Box>();
        b->setPosition({10, 10});
        b->setSize({20, 20});
        s->addChild(b.get());
        return b;
    }
};

std::vector<long> range(long from, long to) {
    std::vector<long> out;
    for (long i = from; i < to; ++i) out.push_back(i);
    return out;
}

}  // namespace

TEST_F(KeptFramesTest, AStillSceneIsDrawnOnceAndThenKept) {
    RtScene* s = show();
    box(s);
    auto field = QZMake<QZTextInput>();  // waits for keys every frame
    s->addChild(field.get());
    EXPECT_EQ(runFrames(60), (std::vector<long>{0}));
    EXPECT_EQ(s->keyFocus(), field.get());
    EXPECT_EQ(getDirector()->framesKept(), 59);
}

TEST_F(KeptFramesTest, WhatRunsOrMovesWithTheClockIsDrawnEveryFrame) {
    struct Case {
        const char* what;
        std::function<void(RtScene&, Box&)> start;
        std::vector<long> drawn;  // of 40 frames
    };
    const Case cases[] = {
        {"an action of 20 frames, then nothing",
         [](RtScene&, Box& b) { b.runAction(QZMoveTo::actionWithDuration(20.0f / 60.0f, {200, 10}).get()); },
         range(0, 21)},
        {"a scheduled call",
         [](RtScene&, Box& b) {
             QZScheduler::sharedScheduler()->schedule(&b, [&b](float) { b.setPosition({b.position().x + 1, 10}); });
         },
         range(0, 40)},
        {"a scheduled call that says it changed nothing",
         [](RtScene&, Box& b) {
             QZScheduler::sharedScheduler()->schedule(
                 &b, [](float) { QZScheduler::sharedScheduler()->callChangedNothing(); });
         },
         {0}},
        {"a call every 10 frames",
         [](RtScene&, Box& b) {
             QZScheduler::sharedScheduler()->schedule(
                 &b, [&b](float) { b.setPosition({b.position().x + 1, 10}); }, 10.0f / 60.0f);
         },
         {0, 10, 20, 30}},
        {"a looping animation",
         [](RtScene& s, Box&) {
             auto sprite = QZSprite::sprite();
             sprite->addAnimation("loop", {picture(10), picture(20)}, 12.0f, true);
             s.addChild(sprite.get());
         },
         range(0, 40)},
        {"an animation played once over 10 frames",
         [](RtScene& s, Box&) {
             auto sprite = QZSprite::sprite();
             sprite->addAnimation("still", {picture(10)}, 12.0f, true);
             sprite->addAnimation("once", {picture(20), picture(30)}, 12.0f, false);
             s.addChild(sprite.get());
             sprite->saveAndSetAnimation("once");
         },
         range(0, 11)},
        {"a sprite of one frame", [](RtScene& s, Box&) {
             auto sprite = QZSprite::sprite();
             sprite->addAnimation("still", {picture(10)}, 12.0f, true);
             s.addChild(sprite.get());
         },
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RtScene* s = show();
        auto b = box(s);
        c.start(*s, *b);
        EXPECT_EQ(runFrames(40), c.drawn);
        QZActionManager::sharedManager()->stopAllActions();
        QZScheduler::sharedScheduler()->removeAllTargets();
    }
}

TEST_F(KeptFramesTest, InputEventsAndANewSceneAreDrawnInTheFrameTheyArrive) {
    RtScene* s = show();
    auto b = box(s);
    auto next = QZMake<RtScene>();
    const std::vector<long> drawn = runFrames(60, [&](long frame, QZDirector& d) {
        if (frame == 10) d.clickAt({15, 15});
        if (frame == 20) d.key(kbA);
        if (frame == 30) d.onDeactivate();
        if (frame == 40) d.setScene(next.get());
        if (frame == 50) d.setNeedsDraw();
    });
    EXPECT_EQ(drawn, (std::vector<long>{0, 10, 20, 30, 40, 50}));
}

TEST_F(KeptFramesTest, StepsDrivenFromOutsideTheLoopAlwaysDraw) {
    RtScene* s = show();
    auto b = box(s);
    runFrames(5);
    const long kept = getDirector()->framesKept();
    // Code between such steps may change the scene without telling.
    for (int i = 0; i < 5; ++i) {
        b->setPosition({static_cast<float>(20 + i), 10});
        getDirector()->step(1.0f / 60.0f);
        ASSERT_FALSE(getDirector()->recordingRenderer().ops().empty());
        EXPECT_FLOAT_EQ(getDirector()->recordingRenderer().ops().back().rect.origin.x, static_cast<float>(20 + i));
    }
    EXPECT_EQ(getDirector()->framesKept(), kept);
}

namespace {
// A back end that can wait for events: a wait moves the clock on by its
// whole length (no event comes).
class WaitingBackend : public LoopBackend {
public:
    std::vector<double> waits;
    bool waitForEvents(double seconds) override {
        waits.push_back(seconds);
        sleep(seconds);
        return true;
    }
};
}  // namespace

// A still screen sleeps until the next scheduled call (at most a quarter of
// a second at a time) instead of waking every frame; the call still comes
// on time. A running action, or a call that runs every frame, keeps the
// loop on its frames.
TEST_F(KeptFramesTest, AStillSceneWaitsForTheNextScheduledCall) {
    struct Case {
        const char* what;
        bool everyFrameCall;  // a call each frame that changed nothing (but may at any frame)
        bool expectWaits;
    } const cases[] = {{"still, a field waiting for keys", false, true}, {"a call every frame", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RtScene* s = show();
        box(s);
        auto field = QZMake<QZTextInput>();  // waits for a change every frame
        s->addChild(field.get());
        std::vector<double> calledAt;
        QZScheduler::sharedScheduler()->schedule(
            s, [&](float) {
                calledAt.push_back(getDirector()->time());
                QZScheduler::sharedScheduler()->callChangedNothing();
            },
            1.0f, "second");
        if (c.everyFrameCall)
            QZScheduler::sharedScheduler()->schedule(
                s, [](float) { QZScheduler::sharedScheduler()->callChangedNothing(); }, 0.0f, "frame");
        auto owned = std::make_unique<WaitingBackend>();
        WaitingBackend* backend = owned.get();
        backend->limit = c.everyFrameCall ? 200 : 24;
        getDirector()->setBackend(std::move(owned));
        getDirector()->run();
        if (!c.expectWaits) {
            EXPECT_TRUE(backend->waits.empty());
            EXPECT_EQ(calledAt.size(), 3u);  // 200 frames: 3.3 s
        } else {
            ASSERT_FALSE(backend->waits.empty());
            for (double w : backend->waits) EXPECT_LE(w, QZDirector::kMaxStillWait);
            // 24 steps of at most a quarter second each, most of them waits.
            EXPECT_GE(backend->waits.size(), 18u);
            EXPECT_GE(calledAt.size(), 4u);
        }
        // Each call came within a frame of its second.
        for (std::size_t i = 0; i < calledAt.size(); ++i)
            EXPECT_NEAR(calledAt[i] - calledAt.front(), static_cast<double>(i), 1.5 / 60.0) << "call " << i;
        EXPECT_TRUE(backend->keptButDifferent.empty());
        QZScheduler::sharedScheduler()->unscheduleAllForTarget(s);
        getDirector()->setBackend(nullptr);
    }
}

TEST_F(KeptFramesTest, ARunningActionKeepsTheLoopOnItsFrames) {
    RtScene* s = show();
    QZRef<Box> b = box(s);
    auto owned = std::make_unique<WaitingBackend>();
    WaitingBackend* backend = owned.get();
    backend->limit = 40;
    long movedAt = -1;
    std::size_t waitsBefore = 0;
    backend->during = [&](long frame, QZDirector&) {
        if (frame == 10) {
            waitsBefore = backend->waits.size();
            b->runAction(QZMoveTo::actionWithDuration(20.0f / 60.0f, {200, 10}).get());
            movedAt = frame;
        }
        if (frame == 30) {
            EXPECT_EQ(backend->waits.size(), waitsBefore) << "no wait while the action ran";
        }
    };
    getDirector()->setBackend(std::move(owned));
    getDirector()->run();
    EXPECT_GE(waitsBefore, 5u) << "the still box waited before the action";
    EXPECT_GT(backend->waits.size(), waitsBefore) << "and waits again once it ended";
    EXPECT_EQ(b->position().x, 200.0f);
    EXPECT_EQ(movedAt, 10);
}
