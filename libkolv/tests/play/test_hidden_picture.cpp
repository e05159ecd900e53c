// The hidden picture: it opens once when its last snow goes, nothing refills
// until the opening ends, and the level is then won.
#include "KolvArtifactManager.h"
#include "play_support.h"

namespace {

// Each test starts the "hidden" level with 30 moves, 120 s and the "vase" artifact. The task list
// is emptied, so only the hidden picture decides the win, and the board settles before the test
// body runs.
class HiddenPictureTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        useBoardArtifacts();
        artifacts = QZMake<KolvArtifactManager>(fixturePath("board/artifacts.plist"));
        start("hidden", 30, 120.0f, artifacts->getArtifactByID("vase").get());
        KolvTaskManager::sharedManager()->removeAll();
        step();
        ASSERT_TRUE(settle());
    }
    QZRef<KolvArtifactManager> artifacts;
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

TEST_F(HiddenPictureTest, OpensOnceWhenTheLastSnowGoesAndIsWonWhenTheOpeningEnds) {
    ASSERT_TRUE(board->hasHiddenObject());
    EXPECT_FALSE(board->artifactCollected()) << "the artifact's parts do not count here";
    // After three of the four cells are cleared, the picture must still be closed.
    board->removeBallAt(cell(1, 2));
    board->removeBallAt(cell(2, 2));
    board->removeBallAt(cell(1, 3));
    EXPECT_FALSE(board->hiddenObjectIsOpen());
    // The last two snowy cells go in the same frame.
    board->removeBallAt(cell(2, 3));
    // This is called directly after the fourth removal, as the board would do within the same
    // frame.
    board->removeHiddenObject();
    EXPECT_TRUE(board->hiddenObjectIsOpen());
    EXPECT_TRUE(board->moving());
    const double t0 = now;
    // The ghosts expire, but the opening keeps the board from refilling.
    runTo(t0 + 1.5 - 2 * kStep);
    EXPECT_FALSE(board->hiddenObjectOpenAnimationDone());
    EXPECT_TRUE(delegate->calls.empty());
    for (int x = 1; x <= 2; ++x)
        for (int y = 2; y <= 3; ++y) EXPECT_FALSE(cell(x, y)->ball()) << x << "," << y;
    runTo(t0 + 1.5 + kStep);
    EXPECT_TRUE(board->hiddenObjectOpenAnimationDone());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"}) << "won before the removals' own checks";
    runTo(now + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(HiddenPictureTest, InstantWinClearsPlatesCratesAndSnowAndTheOpeningWins) {
    // A plate count on a hidden cell and a level 2 crate give instantWin something to clear. The
    // tasks are then loaded from the board, so they start incomplete.
    cell(1, 2)->setPlates(2);
    cell(5, 6)->setCrateType(1);  // away from the hidden cells
    cell(5, 6)->setCrateLevel(2);
    KolvTaskManager::sharedManager()->loadFromBoard(board.get());
    KolvTaskManager::sharedManager()->fillActiveTasks();
    ASSERT_FALSE(KolvTaskManager::sharedManager()->allComplete());
    board->instantWin();
    EXPECT_TRUE(board->cheat());
    EXPECT_TRUE(KolvTaskManager::sharedManager()->allComplete());
    // The number of occupied task slots, slotCount minus free slots, must drop to zero.
    EXPECT_EQ(KolvTaskManager::sharedManager()->slotCount() - KolvTaskManager::sharedManager()->freeSlotsCount(), 0u);
    for (const QZRef<KolvCell>& c : board->playingCells()) {
        EXPECT_EQ(c->plates(), 0) << c->x() << "," << c->y();
        EXPECT_EQ(c->crateLevel(), 0) << c->x() << "," << c->y();
        EXPECT_FALSE(c->snow()) << c->x() << "," << c->y();
    }
    EXPECT_TRUE(board->hiddenObjectIsOpen());
    EXPECT_TRUE(delegate->calls.empty()) << "the win comes through the usual tests";
    // The win arrives only after the 1.5 s opening ends.
    runTo(now + 1.5 + 2 * kStep);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
}

TEST(ArtifactID, OnlyLettersDigitsUnderscoreAndDashMakeFileNames) {
    EXPECT_TRUE(KolvArtifactIDIsSafe("vase"));
    EXPECT_TRUE(KolvArtifactIDIsSafe("amulet_2-b"));
    // The empty ID is refused, and so are a path step, a slash or backslash, a space and a dot.
    for (const char* bad : {"", "../vase", "a/b", "a b", "vase.png", "a\\b"}) EXPECT_FALSE(KolvArtifactIDIsSafe(bad)) << bad;
}

}  // namespace

namespace {

class ArtifactLevelTest : public PlayTest {
protected:
    // Same setup as the hidden picture fixture, but on the "artifact" level.
    void SetUp() override {
        PlayTest::SetUp();
        useBoardArtifacts();
        artifacts = QZMake<KolvArtifactManager>(fixturePath("board/artifacts.plist"));
        start("artifact", 30, 120.0f, artifacts->getArtifactByID("vase").get());
        KolvTaskManager::sharedManager()->removeAll();
        step();
        ASSERT_TRUE(settle());
    }
    QZRef<KolvArtifactManager> artifacts;
    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

TEST_F(ArtifactLevelTest, WonWhenTheLastPartLandsAfterALongFlight) {
    ASSERT_EQ(typeAt(0, 5), 77u);
    ASSERT_FALSE(board->artifactCollected());
    board->removeBallAt(cell(0, 6));
    // The part falls into the bottom row once the ghost goes, then flies 2.5 s.
    runTo(now + 0.6 + 0.125 + 2 * kStep);
    EXPECT_NE(typeAt(0, 6), 77u) << "the part has left the board";
    // At 2.0 s into the flight the part has not arrived, so no call. By 2.6 s it has landed, which
    // gives a single win.
    runTo(now + 2.0);
    EXPECT_TRUE(delegate->calls.empty()) << "the removals' checks find the part still in flight";
    runTo(now + 0.6);
    EXPECT_TRUE(board->artifactCollected());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
    runTo(now + 3.0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(ArtifactLevelTest, InstantWinSendsThePartsAwayAndTheirLandingWins) {
    ASSERT_EQ(typeAt(0, 5), 77u);
    // instantWin lifts the part off the board at once. It counts as collected only after its 2.5 s
    // flight.
    board->instantWin();
    EXPECT_NE(typeAt(0, 5), 77u) << "the part has left the board";
    EXPECT_FALSE(board->artifactCollected()) << "it still flies";
    runTo(now + 2.5 + 2 * kStep);
    EXPECT_TRUE(board->artifactCollected());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
}

}  // namespace
