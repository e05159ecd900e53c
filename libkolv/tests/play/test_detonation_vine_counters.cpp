// A move counted by a second click on a special ball ends like a swap; timed
// vine growth counts from the newest vine; the bomb and rocket totals set
// their achievements once; an artifact ID that is not a file name builds no
// path.
#include <algorithm>
#include <sstream>

#include "KolvArtifact.h"
#include "play_support.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/core/QZLog.h"

namespace {

// Fixture for a special ball fired by clicking it twice. Its helpers start a level, count vines
// and detonate a ball, so each test can check the move, timer and vine rules around one
// detonation.
class SecondClickTest : public PlayTest {
protected:
    // Plays one frame after starting and then requires the board to settle, so the test begins
    // from a resting board.
    void startCascade(unsigned moves) {
        start("cascade", moves);
        step();
        ASSERT_TRUE(settle());
    }
    // A square may have no cell, so the null check must run before vine() is called. Each vine
    // adds 1 because the bool converts to 0 or 1.
    int vineCells() const {
        int n = 0;
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y) n += cell(x, y) && cell(x, y)->vine();
        return n;
    }
    // Selects the ball and clicks it again.
    void detonate(int x, int y) {
        // The step between the two clicks lets the selection take effect in a frame of its own
        // before the second click fires the ball.
        click(x, y);
        step();
        click(x, y);
    }
    // A fixed list of numbers that is reused in turn, so each run draws the same sequence.
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

// With one move left, the detonation uses that move and loses at once. The following three seconds
// must bring no second delegate call.
TEST_F(SecondClickTest, BombOnTheLastMoveCountsTheMoveAndLoses) {
    startCascade(1);
    put(1, 5, KOLV_BALL_BOMB);
    detonate(1, 5);
    EXPECT_EQ(board->bombsExploded(), 1);
    EXPECT_EQ(board->movesMade(), 1u);
    EXPECT_EQ(movesLeft(), 0);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"lose"});
    EXPECT_TRUE(board->gameOver());
    runTo(now + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(SecondClickTest, BombOnTheLastMoveWinsWhenNothingIsLeftToDo) {
    startCascade(1);
    // Emptying the task list leaves nothing to complete, so the same last move ends in a win
    // instead of a loss.
    KolvTaskManager::sharedManager()->removeAll();
    put(1, 5, KOLV_BALL_BOMB);
    detonate(1, 5);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
    runTo(now + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(SecondClickTest, VineGrowsOneSecondAfterTheDetonation) {
    startCascade(30);
    cell(5, 1)->setVine(true);
    put(1, 5, KOLV_BALL_BOMB);
    click(1, 5);
    step();
    // t0 is taken at the second click, the moment of detonation. The growth is timed one second
    // from this point, not from the selecting click.
    const double t0 = now;
    click(1, 5);
    EXPECT_EQ(movesLeft(), 29);
    runTo(t0 + 1.0 - kStep);
    EXPECT_EQ(vineCells(), 1);
    runTo(t0 + 1.0 + kStep);
    EXPECT_EQ(vineCells(), 2);
    EXPECT_TRUE(delegate->calls.empty());
}

// On a timed level (600 s) the detonation still counts the bomb, but it adds no move and ends
// nothing.
TEST_F(SecondClickTest, TimerLevelCountsNoMove) {
    start("open_timer", 30, 600.0f);
    step();
    put(4, 4, KOLV_BALL_BOMB);
    detonate(4, 4);
    EXPECT_EQ(board->bombsExploded(), 1);
    EXPECT_EQ(board->movesMade(), 0u);
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(SecondClickTest, NewVineRestartsTheTimedGrowth) {
    start("open_timer", 30, 600.0f);
    step();
    for (int x = 0; x < KOLV_SIZE_X; ++x)
        for (int y = 0; y < KOLV_SIZE_Y; ++y) put(x, y, static_cast<unsigned>((x + 3 * y) % 7 + 1));
    put(16, 11, KOLV_BALL_BOMB);  // a turn, so that the no-turn repair stays out of the way
    cell(2, 2)->setVine(true);
    const double t0 = now;
    // The first vine grows at t0, and a second vine is added about four seconds later, at t1.
    runTo(t0 + 4.0);
    cell(12, 8)->setVine(true);
    const double t1 = now;
    runTo(t0 + 5.0 + 2 * kStep);
    EXPECT_EQ(vineCells(), 2) << "the interval counts from the newest vine";
    // The board still has two vines just before t1+5 and three just after, so the five-second
    // interval restarted at t1.
    runTo(t1 + 5.0 - 2 * kStep);
    EXPECT_EQ(vineCells(), 2);
    runTo(t1 + 5.0 + kStep);
    EXPECT_EQ(vineCells(), 3);
}

class CountersTest : public PlayTest {
protected:
    // Each test gets two fresh achievement definitions with no reward. TearDown resets them before
    // the base teardown, so no definitions carry into later tests.
    void SetUp() override {
        PlayTest::SetUp();
        const std::string path = tmp.write("achievements.plist", QZTestPlist(R"(<array>
  <dict><key>ID</key><string>big_boom</string><key>reward</key><integer>0</integer></dict>
  <dict><key>ID</key><string>rockets</string><key>reward</key><integer>0</integer></dict>
</array>)"));
        ASSERT_TRUE(QZAchievementManager::sharedManager()->loadDefinitionsFromFile(path));
    }
    void TearDown() override {
        QZAchievementManager::sharedManager()->resetDefinitions();
        PlayTest::TearDown();
    }
    // Gives -1 for an unknown ID, so a missing definition fails the float checks instead of
    // dereferencing null.
    static float completion(const char* id) {
        QZRef<QZAchievement> a = QZAchievementManager::sharedManager()->achivementWithID(id);
        return a ? a->completion() : -1.0f;
    }
    QZTestTempDir tmp;
};

TEST_F(CountersTest, SettersSetTheAchievementsAndDetonationsCountOnce) {
    start("open", 30);
    step();
    board->setBombsExploded(5);
    // Five bombs give 20 and six give 24, which is 4 per bomb. Four rockets give 40 and five give
    // 50, which is 10 per rocket.
    EXPECT_FLOAT_EQ(completion("big_boom"), 20.0f);
    board->setRocketsLaunched(4);
    EXPECT_FLOAT_EQ(completion("rockets"), 40.0f);

    put(4, 4, KOLV_BALL_BOMB);
    click(4, 4);
    click(4, 4);
    EXPECT_EQ(board->bombsExploded(), 6);
    EXPECT_FLOAT_EQ(completion("big_boom"), 24.0f);

    // Ball code 58 counts as a rocket here: its double click raises the rocket total from 4 to 5.
    put(0, 8, 58);
    click(0, 8);
    click(0, 8);
    EXPECT_EQ(board->rocketsLaunched(), 5);
    EXPECT_FLOAT_EQ(completion("rockets"), 50.0f);
}

class UnsafeArtifactTest : public PlayTest {
protected:
    // The artifact has the ID "../x" and a single part "a". The level data is set on the board
    // before the artifact.
    void SetUp() override {
        PlayTest::SetUp();
        useBoardArtifacts();
        auto dict = QZMake<QZDictionary>();
        dict->setObjectForKey(QZString::stringWithString("../x").get(), "ID");
        auto parts = QZArray::array();
        parts->addObject(QZString::stringWithString("a").get());
        dict->setObjectForKey(parts.get(), "parts");
        artifact = QZMake<KolvArtifact>(dict.get());
        levelData = QZMake<KolvLevelData>(playFixture("levels/artifact.xml"));
        board->setLevelData(levelData.get());
        board->setArtifact(artifact.get());
    }
    // Every line that names the ID says it is not a file name.
    static bool onlyRefusals(const std::string& text) {
        std::istringstream in(text);
        // Returns false when no line names the ID at all, so a log that stays silent about it also
        // fails.
        bool any = false;
        for (std::string line; std::getline(in, line);) {
            if (line.find("../x") == std::string::npos) continue;
            if (line.find("is not a file name") == std::string::npos) return false;
            any = true;
        }
        return any;
    }
    QZRef<KolvArtifact> artifact;
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

TEST_F(UnsafeArtifactTest, BuildsNoPathButThePartStillCounts) {
    QZLogCapture log;
    // The reset runs under the log capture, so any message produced while the artifact is set up
    // is caught. Unscheduling lets step() alone drive the frames.
    board->reset();
    board->unscheduleUpdate();
    delegate->calls.clear();
    KolvTaskManager::sharedManager()->removeAll();
    step();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(onlyRefusals(log.text())) << log.text();
    EXPECT_EQ(scene->getChildByName("artifactCnt")->childCount(), 0u);

    ASSERT_EQ(typeAt(0, 5), 77u);
    log.clear();
    // Removing the ball below lets the part at (0,5) fall to (0,6) and leave the board.
    board->removeBallAt(cell(0, 6));
    runTo(now + 0.6 + 0.125 + 2 * kStep);
    EXPECT_NE(typeAt(0, 6), 77u) << "the part has left the board";
    runTo(now + 2.5);
    EXPECT_TRUE(board->artifactCollected()) << "the part reports without a flight";
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
    // Passes if the later log never names the ID, or if it names it only to refuse it.
    EXPECT_EQ(log.text().find("../x") == std::string::npos || onlyRefusals(log.text()), true) << log.text();
    EXPECT_EQ(scene->getChildByName("artifactCnt")->childCount(), 0u);
}

}  // namespace
