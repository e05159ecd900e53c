// Bonus balls from long lines, the special balls' detonations, keys and
// locks, and the power-up clicks.
#include <algorithm>

#include "play_support.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZUser.h"

namespace {

// Records the node and effect files loaded while it lives (whether or not
// the shipped content has them).
class LoadedFiles {
public:
    // Puts itself in front of whatever loader was installed: each requested path is recorded
    // first, then passed on to the previous loader, and the load reports failure when there was
    // none, so paths are counted even if the file is absent.
    LoadedFiles() : old_(QZGetNodeFileLoader()) {
        QZSetNodeFileLoader([this](QZNode& into, const std::string& path) {
            paths_.push_back(path);
            return old_ ? old_(into, path) : false;
        });
    }
    // Puts back the loader that was active at construction; the lambda captures this object, so it
    // must not outlive it.
    ~LoadedFiles() { QZSetNodeFileLoader(old_); }
    // Counts every request for the path, repeats included, so a file loaded twice gives 2.
    int count(const std::string& path) const { return static_cast<int>(std::count(paths_.begin(), paths_.end(), path)); }

private:
    // May be empty, in which case each recorded load returns false.
    QZNodeFileLoader old_;
    std::vector<std::string> paths_;
};

// Loads the bonus data, starts the cascade level and lets it settle, so each test begins on a
// resting field with no line.
class BonusTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        setDataPaths({"bonuses"});
        start("cascade");
        step();
        ASSERT_TRUE(settle());
    }
    // Clicks the source and then the target with a frame after each, then runs 0.25 s, the swap's
    // length, so the line is already removed when it returns.
    void swap(int sx, int sy, int tx, int ty) {
        click(sx, sy);
        step();
        click(tx, ty);
        step();
        runTo(now + 0.25);
    }
    // Fixes the refill draws for the fixture's life by cycling through this list.
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

// Moving the 1 from (2,5) down makes x = 0..3 of row 6 all colour 1; the 3 at (4,6) keeps the line
// at four.
TEST_F(BonusTest, LineOfFourLeavesTheBonusInTheCellMovedInto) {
    // Row 6 becomes 1 1 X 1 3 with a 1 above X.
    put(0, 6, 1);
    put(1, 6, 1);
    put(4, 6, 3);
    ASSERT_EQ(typeAt(2, 5), 1u);
    ASSERT_EQ(typeAt(3, 6), 1u);
    ASSERT_TRUE(allRestingNoLine());
    const int64_t before = board->match4Count();
    swap(2, 5, 2, 6);
    // Of the four removed cells, only the one the player moved into gets the bonus; the other
    // three turn into ghosts.
    EXPECT_EQ(typeAt(2, 6), 52u) << "the bomb stands where the player moved the ball";
    EXPECT_EQ(board->match4Count(), before + 1);
    // Ten points per ball: 4 × 10.
    EXPECT_EQ(board->score(), 40u);
    for (int x : {0, 1, 3}) EXPECT_TRUE(cell(x, 6)->ball()->isGhost()) << x;
    ASSERT_TRUE(settle());
    EXPECT_EQ(typeAt(2, 6), 52u);
    EXPECT_TRUE(allRestingNoLine());
}

// Moving the 1 from (3,6) into (2,6) joins row 6 at x = 0..2 with column 2 at y = 4..6, five balls
// meeting at (2,6).
TEST_F(BonusTest, AnLOfFiveGivesTheFiveBonus) {
    put(0, 6, 1);
    put(1, 6, 1);
    ASSERT_TRUE(allRestingNoLine());
    const int64_t five = board->match5Count(), four = board->match4Count();
    swap(3, 6, 2, 6);
    EXPECT_EQ(typeAt(2, 6), 16u) << "the remove-colour ball of the \"5\" bonus";
    EXPECT_EQ(board->match5Count(), five + 1);
    EXPECT_EQ(board->match4Count(), four);
    // 5 × 10 points, tallied as a five only, with the four count left unchanged.
    EXPECT_EQ(board->score(), 50u);
}

// Code 101 at (1,6) sits inside the row of four; the moved ball's cell ends as a ghost rather than
// a bonus.
TEST_F(BonusTest, GroupOfThreePlainAndOneTypedBombTalliesThreeAndGivesNoBonus) {
    put(0, 6, 1);
    put(1, 6, 101);
    put(4, 6, 3);
    ASSERT_TRUE(allRestingNoLine());
    const int64_t four = board->match4Count();
    swap(2, 5, 2, 6);
    EXPECT_EQ(board->match4Count(), four);
    EXPECT_TRUE(cell(2, 6)->ball()->isGhost());
}

TEST(RemovalTally, CodesBeyondTheTableCountWithoutHarm) {
    // A group of balls whose codes lie outside every table still tallies.
    KolvLineGrid g;
    // Three cells in a row with code 999 form a line like any other colour.
    for (int x = 0; x < 3; ++x) g.putBall(x, 0, 999);
    EXPECT_EQ(g.checkLineAtCell({0, 0}).size(), 3u);
}

class OpenBoardTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        setDataPaths({"bonuses"});
        start("open");
        step();
    }
    // False for an empty cell as well as for a non-ghost ball.
    bool isGhost(int x, int y) const { return cell(x, y)->ball() && cell(x, y)->ball()->isGhost(); }
};

// Clicking the bomb twice fires it; the small bomb beside it is drawn in, so both count as
// exploded in a single move.
TEST_F(OpenBoardTest, BombBesideSmallBombClearsTheUnionWithOneVeryBigBlast) {
    fillFourColours();
    put(5, 5, KOLV_BALL_BOMB);
    put(6, 5, KOLV_BALL_SMALL_BOMB);
    LoadedFiles loaded;
    click(5, 5);
    click(5, 5);
    EXPECT_EQ(board->bombsExploded(), 2);
    EXPECT_EQ(board->movesMade(), 1u);
    std::vector<QZPosition> hit;
    for (int x = 0; x < KOLV_SIZE_X; ++x)
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            if (isGhost(x, y)) hit.push_back({x, y});
    // The 3×3 square around (5,5) plus (7,5), 10 cells in all.
    std::vector<QZPosition> expected;
    for (int x = 4; x <= 6; ++x)
        for (int y = 4; y <= 6; ++y) expected.push_back({x, y});
    expected.push_back({7, 5});
    EXPECT_EQ(hit.size(), expected.size());
    for (const QZPosition& p : expected) EXPECT_TRUE(isGhost(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(loaded.count("data/effects/explode_very_big.xml"), 1);
    EXPECT_EQ(loaded.count("data/effects/explode_big.xml"), 0);
    EXPECT_EQ(board->explosions(), 0u);
}

// The rocket starts at (0,5); the stone crate at (8,5) sits between the empty cells (7,5) and
// (9,5).
TEST_F(OpenBoardTest, RocketBallCrossesTheRowOneCellEveryTwentiethOfASecond) {
    fillFourColours();
    put(0, 5, 58);
    cell(8, 5)->setCrateType(2);
    cell(8, 5)->setCrateLevel(2);
    cell(7, 5)->setBall(nullptr);
    cell(9, 5)->setBall(nullptr);
    click(0, 5);
    click(0, 5);
    EXPECT_EQ(board->rocketsLaunched(), 1);
    EXPECT_TRUE(isGhost(0, 5));
    // The rocket clock runs on between rockets: the first step comes within 0.05 s.
    const double t0 = now;
    while (!isGhost(1, 5) && now < t0 + 0.05) step();
    ASSERT_TRUE(isGhost(1, 5));
    const double first = now;
    // Column col turns to a ghost exactly at first + 0.05·(col − 1), e.g. column 10 at first +
    // 0.45; columns 7 to 9 are skipped because they hold no ball.
    for (int col = 2; col < KOLV_SIZE_X; ++col) {
        if (col == 7 || col == 8 || col == 9) continue;
        runTo(first + 0.05 * (col - 1) - kStep);
        EXPECT_FALSE(isGhost(col, 5)) << col;
        runTo(first + 0.05 * (col - 1));
        EXPECT_TRUE(isGhost(col, 5)) << col;
    }
    EXPECT_LE(now - t0, 0.8 + 1e-6) << "all 16 columns within 0.8 s";
    EXPECT_EQ(cell(8, 5)->crateLevel(), 1) << "the stone crate takes one hit";
    EXPECT_FALSE(isGhost(8, 5));
    EXPECT_FALSE(isGhost(1, 4));
    EXPECT_FALSE(isGhost(1, 6));
    // The rocket list is empty a few frames after the last column.
    step(4);
    EXPECT_EQ(board->rockets()->count(), 0u);
}

TEST_F(OpenBoardTest, RemoveColourBallStrikesEveryBallOfTheSwappedColour) {
    // Bottom row: 60 3 1 3 2 3 1 3 2 3 1 3 2 ... with no colour 3 elsewhere.
    fillFourColours();
    const unsigned row[] = {60, 3, 1, 3, 2, 3, 1, 3, 2, 3, 1, 3, 2, 1, 2, 1, 2};
    for (int x = 0; x < KOLV_SIZE_X; ++x) put(x, 11, row[x]);
    // Row 10 alternates colours 4 and 5, so neither row can form a line.
    for (int x = 0; x < KOLV_SIZE_X; ++x) put(x, 10, x % 2 ? 4u : 5u);
    ASSERT_TRUE(allRestingNoLine());
    CyclingStdRand rnd{{0}};
    click(0, 11);
    step();
    click(1, 11);
    step();
    runTo(now + 0.25 - kStep);
    const double t0 = now;  // the swap ends in this frame
    step();
    // The row holds six balls of colour 3; the one swapped with the special leaves in the frame
    // the swap ends.
    EXPECT_EQ(board->countBallsOfType(3), 5u) << "the swapped ball leaves at once";
    EXPECT_EQ(board->countBallsOfType(16), 0u);
    // The rest go one at a time, the k-th between t0 + 0.3 + 0.07k on either side of a step, the
    // last near t0 + 0.58.
    for (int k = 0; k < 5; ++k) {
        runTo(t0 + 0.3 + 0.07 * k - kStep);
        EXPECT_EQ(board->countBallsOfType(3), 5u - k) << k;
        runTo(t0 + 0.3 + 0.07 * k + kStep);
        EXPECT_EQ(board->countBallsOfType(3), 4u - k) << k;
    }
    EXPECT_EQ(board->movesMade(), 1u);
}

TEST_F(OpenBoardTest, RemoveColourOfALoneBallRemovesJustIt) {
    fillFourColours();
    put(3, 3, 3);
    // With no other ball of colour 3 on the field, only the cell itself is struck and no bolt node
    // is made.
    board->removeColorAtCell(3, cell(3, 3));
    EXPECT_TRUE(isGhost(3, 3));
    EXPECT_FALSE(scene->getChildByClass<QZLightning>());
}

TEST_F(OpenBoardTest, KeyAtTheBottomOpensItsLocksAfterTheFlight) {
    fillFourColours();
    put(5, 3, KOLV_BALL_LOCK);
    put(9, 4, KOLV_BALL_LOCK);
    put(7, 7, KOLV_BALL_LOCK_2);
    put(3, 10, KOLV_BALL_KEY);
    // Emptying the bottom cell lets the refill drop the key one cell into the bottom row.
    cell(3, 11)->setBall(nullptr);
    board->generate();
    const double t0 = now;
    runTo(t0 + 0.125);
    // After 0.125 s, one cell's fall, the key has landed and the lock still reads 70.
    ASSERT_EQ(typeAt(5, 3), 70u);
    // The key left the bottom row; the locks open 0.75 s (the flight) later.
    runTo(t0 + 0.125 + 0.75 - kStep);
    EXPECT_EQ(typeAt(5, 3), 70u);
    runTo(t0 + 0.125 + 0.75 + kStep);
    EXPECT_TRUE(isGhost(5, 3));
    EXPECT_TRUE(isGhost(9, 4));
    // The second kind of lock stays closed after this key's flight.
    EXPECT_EQ(typeAt(7, 7), 72u);
}

TEST_F(OpenBoardTest, HammerUsesOneOwnedAndBlastsTheEightAround) {
    fillFourColours();
    // Two hammers owned; the click uses one.
    player->addAmountOfResource(2, "hammers");
    KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_HAMMER);
    click(6, 6);
    EXPECT_EQ(player->amountOfResource("hammers"), 1);
    EXPECT_EQ(board->hammerUseCount(), 1u);
    EXPECT_EQ(KolvGameBoardController::sharedController()->clickMode(), CLICK_MODE_DEFAULT);
    for (int x = 5; x <= 7; ++x)
        for (int y = 5; y <= 7; ++y) EXPECT_TRUE(isGhost(x, y)) << x << "," << y;
    EXPECT_FALSE(isGhost(4, 6));
    // The click mode falls back to the default, and no move is counted.
    EXPECT_EQ(board->movesMade(), 0u) << "a power-up counts no move";
}

TEST_F(OpenBoardTest, HammerInTheCornerReachesItsThreeNeighbours) {
    fillFourColours();
    KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_HAMMER);
    // With no hammer owned, the click still blasts the 2×2 corner.
    click(0, 0);
    for (QZPosition p : {QZPosition{0, 0}, QZPosition{1, 0}, QZPosition{0, 1}, QZPosition{1, 1}})
        EXPECT_TRUE(isGhost(p.x, p.y));
    EXPECT_FALSE(isGhost(2, 0));
    EXPECT_EQ(player->amountOfResource("hammers"), 0);
    // The owned count stays at 0 rather than going negative.
    EXPECT_EQ(board->hammerUseCount(), 0u) << "a free hammer is not counted";
}

TEST_F(OpenBoardTest, RemoveColourPowerUpNeverTakesTheCountBelowZero) {
    fillFourColours();
    ASSERT_EQ(player->amountOfResource("remcolors"), 0);
    KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_REMCOLOR);
    // None owned: the count stays at 0, and the mode is still reset.
    click(0, 0);
    EXPECT_EQ(player->amountOfResource("remcolors"), 0);
    EXPECT_EQ(KolvGameBoardController::sharedController()->clickMode(), CLICK_MODE_DEFAULT);
}

TEST_F(OpenBoardTest, RestartWhileAColourStrikeRunsLeavesNothingStale) {
    fillFourColours();
    // The remove-colour ball in the corner plus three balls of colour 3, two of them far away, so
    // the strike sends bolts.
    put(0, 11, KOLV_BALL_REMCOLOR);
    put(1, 11, 3);
    put(5, 5, 3);
    put(9, 9, 3);
    click(0, 11);
    step();
    click(1, 11);
    step();
    // 0.3 s after the swap the strike is in progress.
    runTo(now + 0.3);
    ASSERT_TRUE(scene->getChildByClass<QZLightning>()) << "the strike's bolts are on their way";
    EXPECT_GT(board->boltsOnScene(), 0u);
    // Restarting mid-strike drops the bolts at once.
    start("open");
    EXPECT_FALSE(scene->getChildByClass<QZLightning>()) << "the old level's bolts are gone with it";
    EXPECT_EQ(board->boltsOnScene(), 0u);
    step();
    fillFourColours();
    const unsigned score = board->score();
    // A further second shows that no stale strike scores, leaves a ghost, or keeps a motion
    // counted.
    runTo(now + 1.0);
    EXPECT_FALSE(scene->getChildByClass<QZLightning>());
    EXPECT_EQ(board->score(), score);
    EXPECT_FALSE(anyGhost());
    EXPECT_EQ(board->movingCount(), 0);
}

}  // namespace
