// The board's frame, drawing passes and idle effects: frame pieces around
// any field shape, the light wave's per-cell delays, idle animations of
// random balls, and plate and artifact highlights, on a stepped clock.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "KolvBall.h"
#include "board_scene_support.h"
#include "vask/core/QZRandom.h"
#include "vask/scene/QZRecordingRenderer.h"
#include "vask/scene/QZSprite.h"

namespace {

using Pieces = std::set<unsigned>;

class BoardVisualsTest : public BoardSceneTest {
protected:
    Pieces pieces(int fx, int fy) const {
        Pieces p;
        KolvFrameSet* set = board->frameSetAt(fx, fy);
        for (unsigned i = 0; i < KOLV_FRAME_PIECES; ++i)
            if (set && set->frame(i)) p.insert(i);
        return p;
    }
    // Steps the clock in small steps up to `until` seconds and gives, for
    // each probe, the first time its sprite showed the animation (-1: never).
    struct Probe {
        QZSprite* sprite;
        std::string animation;
    };
    std::vector<float> firstTimes(const std::vector<Probe>& probes, float until, float dt = 0.01f) {
        std::vector<float> times(probes.size(), -1.0f);
        auto look = [&](float t) {
            for (std::size_t i = 0; i < probes.size(); ++i)
                if (times[i] < 0 && probes[i].sprite->animation() == probes[i].animation) times[i] = t;
        };
        look(0.0f);
        const int n = static_cast<int>(until / dt + 0.5f);
        for (int i = 1; i <= n; ++i) {
            getDirector()->step(dt);
            look(i * dt);
        }
        return times;
    }
    // Every playing cell of the full level gets a plain ball.
    void fillWithBalls() {
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y)
                if (KolvCell* c = cell(x, y)) c->setBall(board->ballGenerator()->generateBallOfType(1 + (x + y) % 3));
    }
};

// --- frame -----------------------------------------------------------------------

TEST_F(BoardVisualsTest, FramePiecesAroundTheShapesLevel) {
    start("shapes", "vase");
    struct Case {
        int fx, fy;
        Pieces expected;
    };
    const Case cases[] = {
        // The emitter row counts as empty: the top edge runs above row 1.
        {1, 1, {0}},
        {9, 1, {0}},
        {13, 1, {0}},
        {5, 0, {}},
        {0, 1, {11}},  // the outer corner above the left edge
        {18, 1, {8}},
        {0, 5, {3}},
        {18, 5, {1}},
        // The hole (8, 8) inside the field: every edge and inner corner.
        {9, 9, {0, 1, 2, 3, 4, 5, 6, 7}},
        // The holes in the bottom corners.
        {1, 12, {2, 3, 4}},
        {17, 12, {1, 2, 7}},
        {0, 12, {10}},
        {18, 12, {9}},
        {1, 13, {10}},  // between the hole's left edge and the bottom edge
        {17, 13, {9}},
        {0, 13, {}},
        {2, 13, {2}},
        {16, 13, {2}},
        // Inside the field nothing is drawn.
        {5, 5, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(c.fx, c.fy), c.expected) << c.fx << "," << c.fy;
}

TEST_F(BoardVisualsTest, FramePiecesAroundAFullFieldAndOneHole) {
    start("full");
    EXPECT_EQ(pieces(0, 0), Pieces{11});
    EXPECT_EQ(pieces(18, 0), Pieces{8});
    EXPECT_EQ(pieces(0, 13), Pieces{10});
    EXPECT_EQ(pieces(18, 13), Pieces{9});
    for (int fx = 1; fx <= KOLV_SIZE_X; ++fx) {
        EXPECT_EQ(pieces(fx, 0), Pieces{0}) << fx;
        EXPECT_EQ(pieces(fx, 13), Pieces{2}) << fx;
    }
    for (int fy = 1; fy <= KOLV_SIZE_Y; ++fy) {
        EXPECT_EQ(pieces(0, fy), Pieces{3}) << fy;
        EXPECT_EQ(pieces(18, fy), Pieces{1}) << fy;
    }
    for (int fx = 1; fx <= KOLV_SIZE_X; ++fx)
        for (int fy = 1; fy <= KOLV_SIZE_Y; ++fy) EXPECT_EQ(pieces(fx, fy), Pieces{}) << fx << "," << fy;

    levelData->mapData()->setNumberAtXAndY(0, 5, 5);
    board->reset();
    EXPECT_EQ(pieces(6, 6), (Pieces{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(pieces(5, 6), Pieces{});
}

TEST_F(BoardVisualsTest, FrameSetTakesTwelvePieces) {
    KolvFrameSet set(CGRect{{0, 0}, {54, 54}}, nullptr);
    set.setFrame(12);
    set.setFrame(99);
    for (unsigned i = 0; i <= 12; ++i) EXPECT_FALSE(set.frame(i)) << i;
    set.setFrame(11);
    EXPECT_TRUE(set.frame(11));
    EXPECT_FALSE(set.frame(12));
    QZRecordingRenderer r;
    set.draw(r);  // no images: nothing drawn
    EXPECT_TRUE(r.ops().empty());
}

TEST_F(BoardVisualsTest, DrawingPutsTheFrameUnderTheCellsAndWallsOverThem) {
    start("shapes", "vase");
    QZRecordingRenderer r;
    board->draw(r);
    EXPECT_EQ(r.depth(), 0);
    const KolvFrameImages& images = board->frameImages();
    for (unsigned i = 0; i < KOLV_FRAME_PIECES; ++i) ASSERT_TRUE(images[i]) << i;
    // The hole (8, 8): the frame set over it draws its eight pieces there.
    std::vector<unsigned> drawn;
    for (const QZDrawOp& op : r.ops()) {
        if (op.rect.origin.x != 50 + 8 * 54 || op.rect.origin.y != 60 + 8 * 54) continue;
        for (unsigned i = 0; i < KOLV_FRAME_PIECES; ++i)
            if (op.image.get() == images[i].get()) drawn.push_back(i);
        EXPECT_EQ(op.rect.size.width, 54.0f);
    }
    EXPECT_EQ(drawn, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}));

    // After the children: the right wall of (3, 4) and the vine of (6, 5)
    // and (7, 5), at their cells in the board's parent space.
    QZRecordingRenderer after;
    board->drawAfterChildren(after);
    EXPECT_EQ(after.depth(), 0);
    std::set<std::pair<float, float>> at, expectedAt;
    for (const QZDrawOp& op : after.ops()) at.insert({op.rect.origin.x, op.rect.origin.y});
    for (QZSprite* s : {cell(3, 4)->wallRightSprite(), cell(6, 5)->vineSprite(), cell(7, 5)->vineSprite()})
        expectedAt.insert({50 + s->position().x, 60 + s->position().y});
    EXPECT_EQ(at, expectedAt);
    EXPECT_EQ(cell(6, 5)->vineSprite()->position().x, 6 * 54);
}

// --- light wave --------------------------------------------------------------------

TEST_F(BoardVisualsTest, LightWaveReachesEachCellAfterItsDiagonalsDelay) {
    start("shapes", "vase");
    board->setPause(true);
    board->setSelected(cell(2, 5));  // diagonal 7, like (3, 4)
    KolvBall* selectedBall = cell(2, 5)->ball();
    ASSERT_TRUE(selectedBall);
    board->startLightWave();
    EXPECT_FALSE(selectedBall->hasActions()) << "the selected cell is skipped";

    const std::vector<Probe> probes = {
        {cell(3, 4)->ball(), "lightwave"},                   // diagonal 7
        {cell(4, 3)->ball(), "lightwave"},                   // diagonal 7 (under snow)
        {cell(12, 10)->ball(), "lightwave"},                 // the artifact part, diagonal 22
        {cell(5, 7)->ball()->iceSprite(), "lightwave"},      // frozen ball, diagonal 12
        {cell(8, 6)->crateSprite(), "lightwave"},            // wooden crate, diagonal 14
        {cell(9, 6)->stoneCrateSprite(), "lightwave2"},      // stone crate level 2, diagonal 15
        {cell(10, 6)->lockSprite(), "lightwave2"},           // lock level 2, diagonal 16
        {selectedBall, "lightwave"},
    };
    const std::vector<float> times = firstTimes(probes, 1.3f);
    const float expected[] = {0.35f, 0.35f, 1.1f, 0.6f, 0.7f, 0.75f, 0.8f, -1.0f};
    for (std::size_t i = 0; i < probes.size(); ++i) EXPECT_NEAR(times[i], expected[i], 0.011f) << i;
}

TEST_F(BoardVisualsTest, LightWaveLightsTheLowerStoneCrateAndLockLevels) {
    start("shapes", "vase");
    board->setPause(true);
    cell(9, 6)->setCrateLevel(1);
    cell(10, 6)->setLockLevel(1);
    cell(8, 6)->setCrateLevel(0);  // no crate left: the wave lights its lock, if any, else nothing
    board->startLightWave();
    const std::vector<float> times =
        firstTimes({{cell(9, 6)->stoneCrateSprite(), "lightwave1"}, {cell(10, 6)->lockSprite(), "lightwave1"},
                    {cell(8, 6)->crateSprite(), "lightwave"}},
                   1.0f);
    EXPECT_NEAR(times[0], 0.75f, 0.011f);
    EXPECT_NEAR(times[1], 0.8f, 0.011f);
    EXPECT_LT(times[2], 0.0f);
}

// --- idle animations ------------------------------------------------------------------

TEST_F(BoardVisualsTest, IdleBurstAnimatesRandomBallsOneDrawEvery035Seconds) {
    start("full");
    board->setPause(true);
    fillWithBalls();
    board->setSelected(cell(0, 0));

    // The draws the burst will make: a column, then a row, 18 times.
    const uint32_t seed = 20261217;
    QZSrand(seed);
    std::map<std::pair<int, int>, int> firstDraw;
    for (int k = 0; k < 18; ++k) {
        const int x = QZRandI(0, KOLV_SIZE_X - 1);
        const int y = QZRandI(0, KOLV_SIZE_Y - 1);
        firstDraw.emplace(std::make_pair(x, y), k);
    }
    firstDraw.erase({0, 0});

    QZSrand(seed);
    board->startRandom();
    std::vector<Probe> probes;
    std::vector<float> expected;
    for (const auto& [pos, k] : firstDraw) {
        probes.push_back({cell(pos.first, pos.second)->ball(), "random"});
        expected.push_back(k * 0.35f);
    }
    // Balls that no draw hit stay as they are.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{16, 11}, std::pair{8, 5}})
        if (!firstDraw.count({x, y})) {
            probes.push_back({cell(x, y)->ball(), "random"});
            expected.push_back(-1.0f);
        }
    const std::vector<float> times = firstTimes(probes, 6.2f);
    for (std::size_t i = 0; i < probes.size(); ++i) EXPECT_NEAR(times[i], expected[i], 0.011f) << i;
}

TEST_F(BoardVisualsTest, IdleClocksFireWithinTheirIntervalsAndStandStillWhilePaused) {
    start("full");
    board->setPause(true);
    QZSrand(7);
    std::vector<float> waves, bursts;
    const float dt = 0.1f;
    for (int i = 1; i <= 1200; ++i) {
        board->updateVisualEffects(dt);
        if (board->lightwaveTime() == 0.0f) waves.push_back(i * dt);
        if (board->randomTime() == 0.0f) bursts.push_back(i * dt);
    }
    ASSERT_GE(waves.size(), 4u);
    ASSERT_GE(bursts.size(), 12u);
    float last = 0.0f;
    for (float t : waves) {
        EXPECT_GE(t - last, 15.0f - 1e-3f);
        EXPECT_LE(t - last, 25.0f + 1e-3f);
        last = t;
    }
    last = 0.0f;
    for (float t : bursts) {
        EXPECT_GE(t - last, 5.0f - 1e-3f);
        EXPECT_LE(t - last, 10.0f + 1e-3f);
        last = t;
    }

    // The board's clock runs the idle effects only while it is not paused.
    const float before = board->randomTime();
    steps(10, 0.1f);
    EXPECT_FLOAT_EQ(board->randomTime(), before);
}

// --- highlights -----------------------------------------------------------------------

TEST_F(BoardVisualsTest, PlatesAreHighlightedOnceFiveOrFewerLevelsAreLeft) {
    start("shapes", "vase");
    board->setPause(true);
    QZNode* highlights = sceneNode("highlights");
    ASSERT_TRUE(highlights);

    // Six plate levels: nothing.
    cell(4, 10)->setPlates(2);
    board->highlightPlates();
    EXPECT_EQ(highlights->childCount(), 0u);

    // One removal leaves five: every plate cell is highlighted.
    cell(4, 10)->removePlate();
    EXPECT_EQ(board->plates(), 5u);
    board->incMoving();
    board->decMoving();  // the end of motion
    ASSERT_EQ(highlights->childCount(), 4u);
    for (auto [x, y] : {std::pair{1, 10}, std::pair{2, 10}, std::pair{3, 10}, std::pair{4, 10}}) {
        QZSprite* hl = cell(x, y)->highlight();
        ASSERT_TRUE(hl) << x;
        EXPECT_EQ(hl->parent(), highlights);
        EXPECT_EQ(hl->position().x, cell(x, y)->position().x);
        EXPECT_EQ(hl->position().y, cell(x, y)->position().y);
        EXPECT_EQ(hl->size().width, cell(x, y)->size().width);
    }
    EXPECT_FALSE(cell(5, 10)->highlight());

    // A cleared plate loses its highlight; a second pass adds none twice.
    cell(1, 10)->setPlates(0);
    board->highlightPlates();
    board->highlightPlates();
    EXPECT_FALSE(cell(1, 10)->highlight());
    EXPECT_EQ(highlights->childCount(), 3u);
}

TEST_F(BoardVisualsTest, ArtifactPartsAreHighlightedEveryTwentySecondsWhenOnlyTheArtifactIsMissing) {
    start("shapes", "vase");
    board->setPause(true);
    QZNode* highlights = sceneNode("highlights");
    KolvTaskManager::sharedManager()->removeAll();
    ASSERT_TRUE(KolvTaskManager::sharedManager()->allComplete());
    auto marker = QZNode::node();
    highlights->addChild(marker);

    board->addTime(-20.0f);
    board->highlightArtifact();
    EXPECT_EQ(highlights->childCount(), 1u) << "not more than 20 s yet";

    board->addTime(-0.5f);  // 20.5 s played
    board->highlightArtifact();
    ASSERT_EQ(highlights->childCount(), 1u);
    QZNode* hl = highlights->childAtIndex(0);
    EXPECT_NE(hl, marker.get());
    EXPECT_EQ(hl->position().x, cell(12, 10)->position().x);
    EXPECT_EQ(hl->position().y, cell(12, 10)->position().y);
    EXPECT_FLOAT_EQ(board->lastArtifactHighlightTime(), 20.5f);

    highlights->addChild(marker);
    board->addTime(-20.0f);  // 40.5 s: exactly 20 s later
    board->highlightArtifact();
    EXPECT_EQ(highlights->childCount(), 2u);
    board->addTime(-0.1f);
    board->highlightArtifact();
    EXPECT_EQ(highlights->childCount(), 1u);

    // With a task still open nothing is highlighted, but the clock restarts.
    start("shapes", "vase");
    highlights->removeAllChildren();
    highlights->addChild(marker);
    board->addTime(-30.0f);
    board->highlightArtifact();
    EXPECT_EQ(highlights->childCount(), 1u);
    EXPECT_FLOAT_EQ(board->lastArtifactHighlightTime(), 30.0f);
}

}  // namespace
