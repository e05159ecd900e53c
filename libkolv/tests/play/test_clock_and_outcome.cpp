// The board clock (time limit and warning with its jingle, pause, hints, the
// no-turn repair, vine growth) and the end of a level (win once with the
// running totals written back, loss on the last move, moves taken away, the
// win tests that no move decides).
#include "../../../vask/tests/core/qz_test_wav.h"
#include "KolvLevelObjective.h"
#include "play_support.h"
#include "vask/services/QZUser.h"
#include "vask/services/QZUserManager.h"

namespace {

// ClockTest adds a field that has neither a line nor a turn, a vine counter and a hint counter to
// the play fixture.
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
    // Hint sprites are the children of the scene's "turns" node.
    std::size_t hints() const { return scene->getChildByName("turns")->childCount(); }
};

TEST_F(ClockTest, TimeLimitWarnsAtTwentySecondsLeftAndLosesAtTheEnd) {
    start("open_timer", 30, 60.0f);
    step();
    fillWithoutTurns();
    put(0, 0, KOLV_BALL_BOMB);  // a turn, so that the no-turn repair stays out of the way
    ASSERT_TRUE(board->useTimer());
    while (!board->lowTimer() && now < 45) step();
    EXPECT_NEAR(board->playTime(), 40.0, kStep / 2);
    while (delegate->calls.empty() && now < 70) step();
    EXPECT_NEAR(board->playTime(), 60.0, kStep / 2);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
    // After the loss the board is paused and over, and the ten extra steps prove no second call
    // follows.
    EXPECT_TRUE(board->pause());
    EXPECT_TRUE(board->gameOver());
    step(10);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(ClockTest, AddedTimeEndsTheWarningAndPauseStopsTheClock) {
    start("open_timer", 30, 60.0f);
    step();
    fillWithoutTurns();
    put(0, 0, KOLV_BALL_BOMB);
    // Running to 45 s of 60 is past the 40 s mark, so the warning is on.
    runTo(45.0);
    EXPECT_TRUE(board->lowTimer()) << board->playTime();
    // Adding 30 s leaves 45 s, above the 20 s warning mark.
    board->addTime(30.0f);
    step();
    EXPECT_FALSE(board->lowTimer());
    board->setPause(true);
    const float at = board->playTime();
    step(200);
    // While paused, the play time does not move at all, not even by one step.
    EXPECT_EQ(board->playTime(), at);
    EXPECT_TRUE(delegate->calls.empty());
    board->setPause(false);
    step();
    EXPECT_GT(board->playTime(), at);
}

TEST_F(ClockTest, LowTimeJingleIsMadeOnceAndKeptUntilTheBoardIsFreed) {
    QZTestTempDir sounds;
    // The sound is written under a folder placed first on the data paths, so the board finds it
    // before the fixtures'.
    qzWriteTestWav(sounds.path() / "data/sfx/jingles/low_timer.ogg", 100);
    QZResourceManager::sharedManager()->setDataPaths(
        std::vector<std::string>{sounds.path().string() + "/", playFixture(""), fixturePath("")});
    // With a 25 s limit the warning starts after 5 s of play; the two extra steps pass that mark
    // safely.
    start("open_timer", 30, 25.0f);
    step();
    fillWithoutTurns();
    put(0, 0, KOLV_BALL_BOMB);
    runTo(now + 5.0 + 2 * kStep);
    ASSERT_TRUE(board->lowTimer());
    QZRef<QZSample> jingle(board->lowTimerJingle());
    ASSERT_TRUE(jingle);
    EXPECT_TRUE(jingle->isPlaying());

    // The level's end stops the sample but keeps the same object on the board.
    board->instantLose();
    EXPECT_FALSE(jingle->isPlaying()) << "the level's end stops it";
    EXPECT_EQ(board->lowTimerJingle(), jingle.get());
    board->reset();
    EXPECT_FALSE(board->lowTimer());
    EXPECT_EQ(board->lowTimerJingle(), jingle.get()) << "a new level keeps the board's jingle";
    fillWithoutTurns();
    put(0, 0, KOLV_BALL_BOMB);
    runTo(now + 5.0 + 2 * kStep);
    EXPECT_TRUE(board->lowTimer());
    EXPECT_EQ(board->lowTimerJingle(), jingle.get());
    EXPECT_TRUE(jingle->isPlaying());
    QZRef<QZNode> container = scene->getChildByName("low_timer_container");
    // The container is set to "low" by hand so the next call has a state to put back.
    container->setState("low");
    // stopEverything stops the jingle, clears the warning and returns the container to "default".
    board->stopEverything();
    EXPECT_FALSE(jingle->isPlaying());
    EXPECT_FALSE(board->lowTimer());
    EXPECT_EQ(container->state(), "default");
}

TEST_F(ClockTest, VineGrowsEveryFiveSecondsInATimerLevel) {
    start("open_timer", 30, 600.0f);
    step();
    fillWithoutTurns();
    // The bomb supplies a turn away from the vine at (5, 5), so the no-turn repair stays out of
    // the way.
    put(16, 11, KOLV_BALL_BOMB);
    cell(5, 5)->setVine(true);
    ASSERT_TRUE(board->hasVine());
    const double t0 = now;
    // The checks fall just before and just after each 5 s mark.
    runTo(t0 + 5.0 - 2 * kStep);
    EXPECT_EQ(vineCells(), 1);
    runTo(t0 + 5.0 + kStep);
    EXPECT_EQ(vineCells(), 2);
    runTo(t0 + 10.0 + kStep);
    EXPECT_EQ(vineCells(), 3);
    board->setPause(true);
    // 400 steps are 10 s of pause, two growth periods, yet nothing grows.
    step(400);
    EXPECT_EQ(vineCells(), 3);
}

TEST_F(ClockTest, HintAfterEightSecondsAtRest) {
    start("open", 30);
    step();
    fillWithoutTurns();
    put(4, 4, KOLV_BALL_BOMB);
    const double t0 = now;
    runTo(t0 + 8.0 - kStep);
    EXPECT_EQ(hints(), 0u);
    runTo(t0 + 8.0 + 2 * kStep);
    // Each bomb's turn is marked by two sprites.
    EXPECT_EQ(hints(), 2u) << "the lone bomb marked twice";
    EXPECT_EQ(board->score(), 0u);
}

TEST_F(ClockTest, BoardWithoutTurnsLosesOnePlainBallTwoSecondsAfterComingToRestAndAnotherASecondLater) {
    start("open", 30);
    step();
    fillWithoutTurns();
    // Only the top row can go (ice keeps the rest), so nothing falls and
    // the board stays without turns.
    for (int x = 0; x < KOLV_SIZE_X; ++x)
        for (int y = 1; y < KOLV_SIZE_Y; ++y) cell(x, y)->ball()->setFrozen(true);
    const double t0 = now;
    runTo(t0 + 2.0 - kStep);
    // Each plain ball the repair removes adds 10 points; checking just before and after 2 s pins
    // its timing.
    EXPECT_EQ(board->score(), 0u);
    runTo(t0 + 2.0 + 2 * kStep);
    EXPECT_EQ(board->score(), 10u);
    EXPECT_TRUE(anyGhost());
    runTo(t0 + 3.0);
    EXPECT_EQ(board->score(), 10u);
    runTo(t0 + 3.0 + 2 * kStep);
    // The second removal comes one second after the first.
    EXPECT_EQ(board->score(), 20u) << "the repair looks again a second later";
}

TEST_F(ClockTest, UnpausingABoardWithoutATurnRemovesOnePlainBall) {
    start("open", 30);
    step();
    fillWithoutTurns();
    const unsigned plain = typeAt(0, 0);
    put(0, 0, KOLV_BALL_BOMB);
    board->setPause(true);
    // A pause and unpause with a turn on the board removes nothing.
    board->setPause(false);
    EXPECT_EQ(board->score(), 0u) << "the bomb is a turn";
    put(0, 0, plain);
    board->setPause(true);
    board->setPause(false);
    // With no turn left, unpausing removes one plain ball for 10 points.
    EXPECT_EQ(board->score(), 10u);
    board->setPause(false);
    EXPECT_EQ(board->score(), 10u) << "a board that is not paused is left alone";
}

TEST_F(ClockTest, VineGrowsPastNoCrateEmitterOrEmptySquare) {
    start("cascade");
    step();
    ASSERT_TRUE(settle());
    // (5, 1): an emitter above, no cell to the right, crates left and below.
    cell(5, 1)->setVine(true);
    for (const QZPosition p : {QZPosition{4, 1}, QZPosition{5, 2}}) {
        cell(p.x, p.y)->setCrateType(1);
        cell(p.x, p.y)->setCrateLevel(1);
    }
    board->growVine();
    EXPECT_EQ(vineCells(), 1);
    EXPECT_TRUE(board->hasVine());
    // A crate level of 0 lifts the crate, so the vine can spread into that cell.
    cell(4, 1)->setCrateLevel(0);
    board->growVine();
    EXPECT_TRUE(cell(4, 1)->vine()) << "a cell with a ball takes vine";
    EXPECT_EQ(vineCells(), 2);
}

TEST_F(ClockTest, DeveloperCommandsShowEveryTurnLoseAndRemoveTheDiamonds) {
    start("open", 30);
    step();
    fillWithoutTurns();
    put(3, 3, KOLV_BALL_BOMB);
    put(9, 9, KOLV_BALL_BOMB);
    // findTurns returns 0 here even though it shows the hint sprites for both bombs' turns.
    EXPECT_EQ(board->findTurns(), 0u);
    EXPECT_EQ(hints(), 4u) << "two sprites for each bomb's turn";

    put(1, 1, KOLV_BALL_DIAMOND);
    put(12, 7, KOLV_BALL_DIAMOND);
    const auto diamondScore = static_cast<unsigned>(cell(1, 1)->ball()->score());
    board->removeAllDiamonds();
    EXPECT_EQ(board->countBallsOfType(KOLV_BALL_DIAMOND), 0u);
    // The score rises by each diamond's own score, and the controller's game score follows the
    // board's.
    EXPECT_EQ(board->score(), 2 * diamondScore);
    EXPECT_EQ(KolvGameBoardController::sharedController()->gameScore()->intValue(), static_cast<int>(board->score()));

    EXPECT_FALSE(board->cheat());
    board->instantLose();
    EXPECT_TRUE(board->cheat());
    // instantLose sets the cheat flag and moves the play time to the limit.
    EXPECT_EQ(board->playTime(), board->timeLimit());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
    EXPECT_TRUE(board->gameOver());
}

TEST_F(ClockTest, GroupRemovalWithoutASwapStartsTheTurnCheckAgain) {
    start("open", 30);
    step();
    fillWithoutTurns();
    // The one turn: the ball at (2, 1) moved up completes the top row's three.
    const unsigned colour = typeAt(2, 1);
    put(0, 0, colour);
    put(1, 0, colour);
    ASSERT_TRUE(board->checkTurns());
    // After two seconds at rest with a turn on the board, the check is marked done and no repair
    // runs.
    runTo(now + 2.0 + 2 * kStep);
    ASSERT_TRUE(board->turnChecked());
    EXPECT_EQ(board->score(), 0u);

    // A group removal that no swap started (as in a cascade after a
    // power-up) takes the turn away; nothing falls into the top row.
    KolvCellList group{cell(0, 0), cell(1, 0), cell(2, 0)};
    // Three plain balls at 10 points each give 30.
    board->removeAtCells(group);
    EXPECT_EQ(board->score(), 30u);
    EXPECT_FALSE(board->turnChecked());
    EXPECT_FALSE(board->checkTurns());
    const double removed = now;
    // There is no repair at 2 s, because the ghosts of the removed balls are still fading.
    runTo(removed + 2.0);
    EXPECT_EQ(board->score(), 30u) << "the board rests from the ghosts' end on";
    runTo(removed + 3.0);
    // The repair's removal adds 10 points, reaching 40 by 3 s.
    EXPECT_EQ(board->score(), 40u) << "repaired 2 s after coming to rest, not at the next hint";
}

TEST_F(ClockTest, ArmedHammerStopsHintsAndTurnChecks) {
    start("open", 30);
    step();
    fillWithoutTurns();
    KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_HAMMER);
    // In hammer mode, 10 s at rest bring neither a hint nor a repair.
    runTo(now + 10.0);
    EXPECT_EQ(board->score(), 0u);
    EXPECT_EQ(hints(), 0u);
}

class OutcomeTest : public PlayTest {
protected:
    // The fixed random numbers make refills the same on every run, and they stay in force for the
    // whole test.
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

TEST_F(OutcomeTest, VineGrowsOneSecondAfterACountedMove) {
    start("cascade");
    step();
    ASSERT_TRUE(settle());
    cell(5, 1)->setVine(true);
    swapLine();
    // The second click fell one step before now, and the swap lasts 0.25 s; t0 is when the swap
    // ends.
    const double t0 = now - kStep + 0.25;
    runTo(t0 + 1.0 - kStep);
    int n = 0;
    // Only the region x 0 to 5, y 1 to 6 around (5, 1) is counted.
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
    // The board starts from the player's stored bomb count of 10.
    EXPECT_EQ(board->bombsExploded(), 10);
    board->setBombsExploded(13);
    board->setRocketsLaunched(5);
    // Taking the line's three balls completes the tasks, scoring 30.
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
    // Nothing sends it again: not a late check, not a direct call; and the
    // won level is not lost afterwards either.
    board->checkWin();
    board->win();
    board->lose();
    board->instantLose();
    runTo(now + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(OutcomeTest, TooFewMovesLosesOnTheLastMoveAndWritesNothing) {
    start("cascade", 1);
    step();
    ASSERT_TRUE(settle());
    board->setBombsExploded(7);
    swapLine();
    // The one move is used by the swap, and the loss comes at the swap's end, 0.25 s later.
    runTo(now + 0.25);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
    // Nothing is written on a loss, so the stored count stays at 0 rather than 7.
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
    // A limit of 0 lets the swap take the count to -1.
    EXPECT_LT(movesLeft(), 0);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
}

TEST_F(OutcomeTest, MovesTakenAwayShowAndLoseAtTheEndOfTheNextMove) {
    start("cascade", 30);
    step();
    ASSERT_TRUE(settle());
    board->addMoves(-10);
    // movesAdded keeps the sum of the changes, here -10.
    EXPECT_EQ(board->movesAdded(), -10);
    EXPECT_EQ(movesLeft(), 20);
    board->addMoves(-20);
    EXPECT_EQ(movesLeft(), 0);
    EXPECT_TRUE(delegate->calls.empty()) << "taking moves away ends nothing by itself";
    swapLine();
    runTo(now + 0.25);
    EXPECT_EQ(movesLeft(), -1);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
}

TEST_F(OutcomeTest, LevelWithoutTasksLeftIsWonTwoSecondsAfterARemoval) {
    start("cascade");
    step();
    ASSERT_TRUE(settle());
    KolvTaskManager::sharedManager()->removeAll();
    // Swapping (0, 1) with (1, 1) makes no line, so the balls swing back and nothing is removed.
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

namespace {

// The win tests that no move decides: 2.0 s after a removal that no task
// took, and when the last flying item of a task lands. The task slots fly
// every item they take for `flights->flyTime` seconds.
class WinTestTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // Installing the flying delegate makes every item a task takes fly for flyTime seconds
        // before it counts.
        KolvTaskManager::sharedManager()->setDelegate(flights.get());
    }
    // The level's one objective becomes the given one; the tasks are loaded
    // again from the board as it stands and enter their slots.
    void onlyObjective(const char* type, unsigned count) {
        // The objectives are replaced in the level data, and then the task manager reloads them
        // from the board.
        QZRef<QZArray> list = levelData->objectives();
        list->removeAllObjects();
        QZRef<KolvLevelObjective> o = KolvLevelObjective::objective();
        o->setType(type);
        o->setCount(count);
        // The new objective is reset before it is added to the list.
        o->reset();
        list->addObject(o.get());
        KolvTaskManager::sharedManager()->loadFromBoard(board.get());
        KolvTaskManager::sharedManager()->fillActiveTasks();
    }
    // Items fly for 3 s unless a test changes flyTime.
    QZRef<FlyingTaskDelegate> flights = QZMake<FlyingTaskDelegate>(3.0f);
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

TEST_F(WinTestTest, TimerLevelIsWonTwoSecondsAfterARemovalThatNoTaskTook) {
    // The score or plate that the removal reports flies for 3 s, so the
    // task's own completion comes too late to decide.
    for (const char* type : {"score", "plates"}) {
        SCOPED_TRACE(type);
        start("open_timer", 30, 600.0f);
        step();
        put(5, 11, 1);
        cell(5, 11)->setPlates(1);
        // A score task needs 10 points, one plain ball's worth; a plates task needs the one plate
        // under the ball.
        onlyObjective(type, std::string(type) == "score" ? 10u : 1u);
        step();
        ASSERT_FALSE(KolvTaskManager::sharedManager()->allComplete());
        // A false result means no task took the ball, yet the objective counts as complete at
        // once.
        EXPECT_FALSE(board->removeBallAt(cell(5, 11))) << "no task takes a plain ball here";
        EXPECT_TRUE(KolvTaskManager::sharedManager()->allComplete());
        const double removed = now;
        runTo(removed + 2.0 - kStep);
        EXPECT_TRUE(delegate->calls.empty());
        runTo(removed + 2.0 + kStep);
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
        runTo(removed + 4.0);
        // The item lands at 3 s, after the win at 2 s, and brings no second call.
        EXPECT_EQ(delegate->calls.size(), 1u) << "the late completion finds the level won";
    }
}

TEST_F(WinTestTest, TimerLevelWhoseLastItemsAreTakenBallsIsWonWhenTheLastOneLands) {
    // Items fly for 0.5 s, so the landing comes before the 2 s removal test would.
    flights->flyTime = 0.5f;
    // The timer mode is applied by start in place of the level's own mode.
    mode = "timer";
    start("cascade_task", 30, 600.0f);
    KolvTaskManager* tasks = KolvTaskManager::sharedManager();
    tasks->fillActiveTasks();
    step();
    ASSERT_TRUE(settle());
    click(2, 6);
    step();
    click(3, 6);
    step();
    // The second click fell one step ago, and the swap ends 0.25 s after it.
    runTo(now - kStep + 0.25);
    const double taken = now;
    EXPECT_EQ(board->score(), 30u);
    EXPECT_TRUE(tasks->allComplete()) << "the three balls are taken";
    step();
    EXPECT_TRUE(delegate->calls.empty()) << "their counts are still in flight";
    EXPECT_FALSE(board->gameOver());
    runTo(taken + 0.5 - kStep);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(flights->completed.empty());
    // Within two steps after 0.5 s the one flight lands, and the landing sends the win.
    runTo(taken + 0.5 + 2 * kStep);
    EXPECT_EQ(flights->completed.size(), 1u);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
    runTo(taken + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(WinTestTest, KeptSwapInATimerLevelCountsNoMoveAndEndsNothing) {
    mode = "timer";
    // With a limit of 0 moves in a timer level, a swap that makes a line is kept but counts no
    // move.
    start("cascade", 0, 600.0f);
    step();
    ASSERT_TRUE(settle());
    KolvTaskManager::sharedManager()->removeAll();
    cell(5, 1)->setVine(true);
    click(2, 6);
    step();
    click(3, 6);
    step();
    const double swapEnd = now - kStep + 0.25;
    // One second and two steps after the swap's end is when a counted move's vine growth would
    // show.
    runTo(swapEnd + 1.0 + 2 * kStep);
    EXPECT_EQ(board->score(), 30u);
    EXPECT_EQ(board->movesMade(), 0u);
    EXPECT_TRUE(delegate->calls.empty()) << "no win with nothing left to do, no loss without moves";
    int vine = 0;
    for (const QZRef<KolvCell>& c : board->playingCells()) vine += c->vine();
    EXPECT_EQ(vine, 1) << "no growth a second after the swap";
    // The line's removal still runs its own win test 2 s later.
    runTo(swapEnd + 2.0 + 2 * kStep);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
}

}  // namespace
