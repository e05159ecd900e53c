// A move from the click to the resting board: the swap, the removal of the
// line, the ghosts, the falls, the emitters' refill and the cascade's end.
#include "KolvTask.h"
#include "play_support.h"
#include "vask/scene/QZEffect.h"

namespace {

class SwapCascadeTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        start("cascade");
        step();
        ASSERT_TRUE(settle());
    }
    // The times (from now) at which the balls start to fall: a hidden ball
    // shows itself when it leaves, a visible one leaves its place.
    std::vector<double> departures(const std::vector<QZRef<KolvBall>>& balls) {
        std::vector<CGPoint> at;
        for (const auto& b : balls) at.push_back(b->position());
        std::vector<double> left(balls.size(), -1.0);
        const double t0 = now;
        for (int frame = 0; frame < 40; ++frame) {
            step();
            for (std::size_t i = 0; i < balls.size(); ++i)
                if (left[i] < 0 && balls[i]->visible() &&
                    (balls[i]->position().x != at[i].x || balls[i]->position().y != at[i].y))
                    left[i] = now - t0;
        }
        return left;
    }
    // Four refill colours in turn (the bag holds ten entries of each).
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

// Effects still playing anywhere under the node.
int playingEffects(const QZNode* node) {
    int n = 0;
    for (const QZRef<QZNode>& child : node->children()) {
        if (auto* e = dynamic_cast<const QZEffect*>(child.get()); e && !e->isFinished()) ++n;
        n += playingEffects(child.get());
    }
    return n;
}

TEST_F(SwapCascadeTest, KeptSwapRemovesTheLineThenTheBoardRefillsAndRests) {
    ASSERT_EQ(typeAt(2, 4), 1u);
    ASSERT_EQ(typeAt(2, 5), 1u);
    ASSERT_EQ(typeAt(3, 6), 1u);
    QZRef<KolvBall> above(cell(2, 3)->ball());
    EXPECT_EQ(board->movingCount(), 0);

    click(2, 6);
    step();
    EXPECT_EQ(board->selected(), cell(2, 6));
    click(3, 6);
    step();
    const double t0 = now - kStep;  // the swap started in that frame
    EXPECT_EQ(board->selected(), nullptr);
    EXPECT_EQ(board->movingCount(), 2);

    runTo(t0 + 0.25 - kStep);
    EXPECT_EQ(board->score(), 0u) << "the line goes when the swap ends";
    runTo(t0 + 0.25);
    EXPECT_EQ(board->score(), 30u);
    EXPECT_EQ(board->movesMade(), 1u);
    EXPECT_EQ(movesLeft(), 29);
    for (int y = 4; y <= 6; ++y) ASSERT_TRUE(cell(2, y)->ball() && cell(2, y)->ball()->isGhost()) << y;
    EXPECT_EQ(typeAt(3, 6), 2u) << "the other ball stays where it was swapped to";

    // The ghosts stand 0.6 s; the balls above wait for them.
    // (A ghost counts its life from the frame it is made in.)
    runTo(t0 + 0.85 - 2 * kStep);
    ASSERT_TRUE(cell(2, 6)->ball());
    EXPECT_TRUE(cell(2, 6)->ball()->isGhost());
    EXPECT_EQ(cell(2, 3)->ball(), above.get());
    runTo(t0 + 0.85);
    EXPECT_FALSE(anyGhost());
    EXPECT_TRUE(board->moving());
    ASSERT_EQ(above->parent(), board.get()) << "the ball above is falling";

    // It left in the frame the last ghost went; three cells at 0.125 s each.
    const double fall = now - kStep;
    runTo(fall + 0.375 - kStep);
    EXPECT_NE(cell(2, 6)->ball(), above.get());
    runTo(fall + 0.375);
    EXPECT_EQ(cell(2, 6)->ball(), above.get());

    ASSERT_TRUE(settle());
    for (int x = 0; x < 6; ++x)
        for (int y = 1; y <= 6; ++y) {
            KolvBall* b = cell(x, y)->ball();
            ASSERT_TRUE(b) << x << "," << y;
            EXPECT_FALSE(b->isGhost());
            EXPECT_FALSE(b->moving());
            EXPECT_TRUE(cell(x, y)->enabled());
            EXPECT_FALSE(cell(x, y)->target());
        }
    EXPECT_TRUE(allRestingNoLine());
    EXPECT_EQ(board->movingCount(), 0);
    EXPECT_FALSE(board->delayedRemoveLinesDue());
    EXPECT_EQ(board->rockets()->count(), 0u);
    // Once the removal and landing effects have played out, none is left.
    EXPECT_GT(playingEffects(scene.get()), 0) << "the cascade's last effects still play";
    runTo(now + 1.0);
    EXPECT_EQ(playingEffects(scene.get()), 0);
}

TEST_F(SwapCascadeTest, EmitterReleasesATrainOfBallsAnEighthOfASecondApart) {
    KolvCell* emitter = cell(2, 0);
    ASSERT_TRUE(emitter->emitter());
    ASSERT_TRUE(emitter->ball()) << "a ball waits in the full column's emitter";
    struct Case {
        bool waitingBall;  // the emitter holds a ball when the refill starts
        std::vector<double> leaves;
    };
    const Case cases[] = {
        // An empty emitter over five free cells: five balls, the first after
        // 0.125 s, and a sixth that waits.
        {false, {0.125, 0.25, 0.375, 0.5, 0.625}},
        // The waiting ball leaves at once; four new ones follow it.
        {true, {0.0, 0.125, 0.25, 0.375, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waitingBall);
        for (int y = 1; y <= 5; ++y) cell(2, y)->setBall(nullptr);
        QZRef<KolvBall> waiting(emitter->ball());
        if (!c.waitingBall) emitter->setBall(nullptr);
        if (c.waitingBall)
            EXPECT_TRUE(board->generateWithDiagonals(false));
        else
            EXPECT_EQ(board->generateBallsInEmitter(emitter), 5u);
        std::vector<QZRef<KolvBall>> train;
        if (c.waitingBall) train.push_back(waiting);
        for (const QZRef<QZNode>& child : board->children())
            if (auto* b = dynamic_cast<KolvBall*>(child.get()); b && !b->visible()) train.emplace_back(b);
        ASSERT_EQ(train.size(), 5u);
        const std::vector<double> left = departures(train);
        for (std::size_t i = 0; i < left.size(); ++i)
            EXPECT_NEAR(left[i], c.leaves[i] + kStep / 2, kStep * 0.6) << "ball " << i;
        ASSERT_TRUE(emitter->ball()) << "the last ball made waits in the emitter";
        EXPECT_FALSE(emitter->ball()->moving());
        ASSERT_TRUE(settle());
        for (int y = 1; y <= 6; ++y) EXPECT_TRUE(cell(2, y)->ball()) << y;
    }
}

TEST_F(SwapCascadeTest, SwapWithoutLineSwingsBackAndCountsNoMove) {
    QZRef<KolvBall> a(cell(0, 1)->ball()), b(cell(1, 1)->ball());
    click(0, 1);
    step();
    click(1, 1);
    step();
    const double t0 = now - kStep;
    runTo(t0 + 0.5 - kStep);
    EXPECT_TRUE(board->moving());
    runTo(t0 + 0.5);
    EXPECT_FALSE(board->moving());
    EXPECT_EQ(cell(0, 1)->ball(), a.get());
    EXPECT_EQ(cell(1, 1)->ball(), b.get());
    EXPECT_TRUE(cell(0, 1)->enabled());
    EXPECT_TRUE(cell(1, 1)->enabled());
    EXPECT_EQ(board->movesMade(), 0u);
    EXPECT_EQ(board->score(), 0u);
    EXPECT_EQ(movesLeft(), 30);
}

TEST_F(SwapCascadeTest, StartingASwapWhileABallMovesDoesNothing) {
    click(2, 6);
    step();
    click(3, 6);
    step();
    runTo(now + 0.3);  // the ghosts stand
    click(1, 1);
    step();
    click(1, 2);
    step();
    EXPECT_EQ(board->movesMade(), 1u);
    runTo(now + 0.6);  // the balls above the ghosts fall
    QZRef<KolvBall> falling(cell(2, 0)->ball());
    board->setSelected(cell(1, 1));
    board->startSwapWith(cell(2, 1));
    EXPECT_EQ(board->movesMade(), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(board->movesMade(), 1u);
}

TEST_F(SwapCascadeTest, AMotionEndingUncountedLeavesTheCountAtZeroAndIsCounted) {
    EXPECT_EQ(board->movingUnderflows(), 0u) << "a whole move and refill balance";
    board->decMoving();
    EXPECT_EQ(board->movingCount(), 0);
    EXPECT_EQ(board->movingUnderflows(), 1u);
    board->reset();
    EXPECT_EQ(board->movingUnderflows(), 0u);
}

TEST_F(SwapCascadeTest, RestartInTheMiddleOfACascadeLeavesNothingStale) {
    click(2, 6);
    step();
    click(3, 6);
    step();
    runTo(now + 0.5);
    ASSERT_TRUE(anyGhost());
    board->reset();
    board->unscheduleUpdate();
    EXPECT_EQ(board->score(), 0u);
    EXPECT_EQ(board->movingCount(), 0);
    EXPECT_EQ(board->movesMade(), 0u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(board->score(), 0u);
    EXPECT_EQ(board->movesMade(), 0u);
    EXPECT_EQ(typeAt(2, 4), 1u);
    EXPECT_EQ(typeAt(2, 6), 2u);
    EXPECT_TRUE(allRestingNoLine());
}

TEST_F(SwapCascadeTest, RestartWhileTakenBallsFlyLeavesTheTaskUntouched) {
    start("cascade_task");
    KolvTaskManager* tasks = KolvTaskManager::sharedManager();
    tasks->fillActiveTasks();
    step();
    ASSERT_TRUE(settle());
    click(2, 6);
    step();
    click(3, 6);
    step();
    runTo(now + 0.3);
    start("cascade_task");
    tasks->fillActiveTasks();
    step();
    ASSERT_TRUE(settle());
    runTo(now + 5.0);
    bool any = false;
    for (unsigned slot = 0; slot < tasks->slotCount(); ++slot) {
        KolvTask* task = tasks->taskAtSlot(slot);
        if (!task) continue;
        any = true;
        EXPECT_EQ(task->collected(), 0u) << slot;
        EXPECT_EQ(task->preCollected(), 0u) << slot;
    }
    EXPECT_TRUE(any);
    EXPECT_FALSE(tasks->allComplete());
    EXPECT_EQ(board->score(), 0u);
    EXPECT_EQ(board->movesMade(), 0u);
    EXPECT_EQ(board->movingCount(), 0);
    EXPECT_TRUE(delegate->calls.empty());
}

}  // namespace
