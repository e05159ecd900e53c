// The board clock (time limit and warning, pause, hints, the no-turn repair,
// vine growth) and the end of a level (win once with the running totals
// written back, loss on the last move).
#include "play_support.h"
#include "vask/services/QZUser.h"
#include "vask/services/QZUserManager.h"

namespace {

class ClockTest : public PlayTest {
protected:
    // Colours without a line and without a turn (seven colours in a slant).
    void fillWithoutTurns() {
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y) put(x, y, static_cast<unsigned>((x + 3 * y) % 7 + 1));
        ASSERT_TRUE(allRestingNoLine());
        ASSERT_FALSE(board->checkTurns());
    }
    int vineCells() const {
        int n = 0;
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y) n += cell(x, y) && cell(x, y)->vine();
        return n;
    }
    std::size_t hints() const { return scene->getChildByName("turns")->childCount(); }
};

TEST_F(ClockTest, TimeLimitWarnsAtTwentySecondsLeftAndLosesAtTheEnd) {
    start("open_timer", 30, 60.0f);
    step();
    fillWithoutTurns();
    put(0, 0, 52);  // a turn, so that the no-turn repair stays out of the way
    ASSERT_TRUE(board->useTimer());
    while (!board->lowTimer() && now < 45) step();
    EXPECT_NEAR(board->playTime(), 40.0, kStep / 2);
    while (delegate->calls.empty() && now < 70) step();
    EXPECT_NEAR(board->playTime(), 60.0, kStep / 2);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
    EXPECT_TRUE(board->pause());
    EXPECT_TRUE(board->gameOver());
    step(10);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(ClockTest, AddedTimeEndsTheWarningAndPauseStopsTheClock) {
    start("open_timer", 30, 60.0f);
    step();
    fillWithoutTurns();
    put(0, 0, 52);
    runTo(45.0);
    EXPECT_TRUE(board->lowTimer()) << board->playTime();
    board->addTime(30.0f);
    step();
    EXPECT_FALSE(board->lowTimer());
    board->setPause(true);
    const float at = board->playTime();
    step(200);
    EXPECT_EQ(board->playTime(), at);
    EXPECT_TRUE(delegate->calls.empty());
    board->setPause(false);
    step();
    EXPECT_GT(board->playTime(), at);
}

TEST_F(ClockTest, VineGrowsEveryFiveSecondsInATimerLevel) {
    start("open_timer", 30, 600.0f);
    step();
    fillWithoutTurns();
    put(16, 11, 52);
    cell(5, 5)->setVine(true);
    ASSERT_TRUE(board->hasVine());
    const double t0 = now;
    runTo(t0 + 5.0 - 2 * kStep);
    EXPECT_EQ(vineCells(), 1);
    runTo(t0 + 5.0 + kStep);
    EXPECT_EQ(vineCells(), 2);
    runTo(t0 + 10.0 + kStep);
    EXPECT_EQ(vineCells(), 3);
    board->setPause(true);
    step(400);
    EXPECT_EQ(vineCells(), 3);
}

TEST_F(ClockTest, HintAfterEightSecondsAtRest) {
    start("open", 30);
    step();
    fillWithoutTurns();
    put(4, 4, 52);
    const double t0 = now;
    runTo(t0 + 8.0 - kStep);
    EXPECT_EQ(hints(), 0u);
    runTo(t0 + 8.0 + 2 * kStep);
    EXPECT_EQ(hints(), 2u) << "the lone bomb marked twice";
    EXPECT_EQ(board->score(), 0u);
}

TEST_F(ClockTest, BoardWithoutTurnsLosesOnePlainBallTwoSecondsAfterComingToRest) {
    start("open", 30);
    step();
    fillWithoutTurns();
    const double t0 = now;
    runTo(t0 + 2.0 - kStep);
    EXPECT_EQ(board->score(), 0u);
    runTo(t0 + 2.0 + 2 * kStep);
    EXPECT_EQ(board->score(), 10u);
    EXPECT_TRUE(anyGhost());
}

TEST_F(ClockTest, ArmedHammerStopsHintsAndTurnChecks) {
    start("open", 30);
    step();
    fillWithoutTurns();
    KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_HAMMER);
    runTo(now + 10.0);
    EXPECT_EQ(board->score(), 0u);
    EXPECT_EQ(hints(), 0u);
}

class OutcomeTest : public PlayTest {
protected:
    void swapLine() {
        click(2, 6);
        step();
        click(3, 6);
        step();
    }
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

TEST_F(OutcomeTest, VineGrowsOneSecondAfterACountedMove) {
    start("cascade");
    step();
    ASSERT_TRUE(settle());
    cell(5, 1)->setVine(true);
    swapLine();
    const double t0 = now - kStep + 0.25;
    runTo(t0 + 1.0 - kStep);
    int n = 0;
    for (int x = 0; x < 6; ++x)
        for (int y = 1; y <= 6; ++y) n += cell(x, y)->vine();
    EXPECT_EQ(n, 1);
    runTo(t0 + 1.0 + kStep);
    n = 0;
    for (int x = 0; x < 6; ++x)
        for (int y = 1; y <= 6; ++y) n += cell(x, y)->vine();
    EXPECT_EQ(n, 2);
}

TEST_F(OutcomeTest, TasksCompletedByTakenBallsWinOnceAndWriteTheTotals) {
    player->addAmountOfResource(10, "bombsExploded");
    player->addAmountOfResource(4, "match4Count");
    player->addAmountOfResource(2, "match6Count");
    start("cascade_task");
    KolvTaskManager::sharedManager()->fillActiveTasks();
    step();
    ASSERT_TRUE(settle());
    ASSERT_FALSE(KolvTaskManager::sharedManager()->allComplete());
    EXPECT_EQ(board->bombsExploded(), 10);
    board->setBombsExploded(13);
    board->setRocketsLaunched(5);
    swapLine();
    runTo(now + 5.0);
    EXPECT_TRUE(KolvTaskManager::sharedManager()->allComplete());
    EXPECT_EQ(board->score(), 30u);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
    EXPECT_TRUE(board->gameOver());
    // The five totals are in the stored record.
    QZUserManager::sharedManager()->reload();
    QZRef<QZUser> stored = QZUserManager::selectedUser();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->amountOfResource("bombsExploded"), 13);
    EXPECT_EQ(stored->amountOfResource("rocketsLaunched"), 5);
    EXPECT_EQ(stored->amountOfResource("match4Count"), 4);
    EXPECT_EQ(stored->amountOfResource("match5Count"), 0);
    EXPECT_EQ(stored->amountOfResource("match6Count"), 2);
    // Nothing sends it again: not a late check, not a direct call.
    board->checkWin();
    board->win();
    runTo(now + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(OutcomeTest, TooFewMovesLosesOnTheLastMoveAndWritesNothing) {
    start("cascade", 1);
    step();
    ASSERT_TRUE(settle());
    board->setBombsExploded(7);
    swapLine();
    runTo(now + 0.25);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
    EXPECT_EQ(player->amountOfResource("bombsExploded"), 0);
    runTo(now + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(OutcomeTest, MovesLeftBelowZeroAlsoLoses) {
    start("cascade", 0);
    step();
    ASSERT_TRUE(settle());
    swapLine();
    runTo(now + 0.25);
    EXPECT_LT(movesLeft(), 0);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
}

TEST_F(OutcomeTest, LevelWithoutTasksLeftIsWonTwoSecondsAfterARemoval) {
    start("cascade");
    step();
    ASSERT_TRUE(settle());
    KolvTaskManager::sharedManager()->removeAll();
    click(0, 1);
    step();
    click(1, 1);
    step();
    runTo(now + 0.5);
    EXPECT_TRUE(delegate->calls.empty()) << "a swing-back removes nothing";
    swapLine();
    // The move itself wins at once: no artifact and nothing left to do.
    runTo(now + 0.25);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
    runTo(now + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

}  // namespace
