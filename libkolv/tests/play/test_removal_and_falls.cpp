// What one removal does to the obstacles around it (ice, locks, crates, vine),
// what a ball that a task takes leaves out, the tally of a group with codes
// of no kind, and the fall paths (straight, the slide past a crate, the
// checks above and below a square), and the refill pass against a plain walk.
#include <random>

#include "play_support.h"
#include "vask/scene/QZEffect.h"

namespace {

// A colour that the filled field does not use.
constexpr unsigned kSpareColour = 3;
// A code that names no kind: a plain ball of that colour.
constexpr unsigned kCodeOfNoKind = 999;
// A lock ball, which only its key removes.
constexpr unsigned kLockBall = 70;

class RemovalTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        start("open");
        step();
    }
    void crate(int x, int y, int level) {
        cell(x, y)->setCrateType(1);
        cell(x, y)->setCrateLevel(level);
    }
    // Effects started on the scene itself (removal, score text, snow).
    std::size_t sceneEffects() const {
        std::size_t n = 0;
        for (const QZRef<QZNode>& child : scene->children()) n += dynamic_cast<const QZEffect*>(child.get()) != nullptr;
        return n;
    }
};

TEST_F(RemovalTest, FrozenBallLosesOnlyItsIceAndItsLineIsLookedForASecondLater) {
    fillFourColours();
    for (int x = 3; x <= 5; ++x) put(x, 3, kSpareColour);
    QZRef<KolvBall> frozen(cell(3, 3)->ball());
    frozen->setFrozen(true);
    crate(3, 2, 1);
    // The clock stands still, so only the delayed line check can remove the line.
    board->setPause(true);
    EXPECT_FALSE(board->removeBallAt(cell(3, 3)));
    EXPECT_EQ(cell(3, 3)->ball(), frozen.get());
    EXPECT_FALSE(frozen->frozen());
    EXPECT_EQ(cell(3, 2)->crateLevel(), 1) << "a thaw hits no neighbour";
    EXPECT_EQ(board->score(), 0u);
    EXPECT_TRUE(board->delayedRemoveLinesDue());
    const double thawed = now;
    runTo(thawed + 1.0 - kStep);
    EXPECT_EQ(board->score(), 0u);
    runTo(thawed + 1.0 + kStep);
    EXPECT_EQ(board->score(), 30u) << "the thawed ball's line went a second later";
}

TEST_F(RemovalTest, LockInABlastLosesOneLevelAndKeepsItsBall) {
    fillFourColours();
    cell(4, 4)->setLockLevel(2);
    QZRef<KolvBall> ball(cell(4, 4)->ball());
    for (int blast = 1; blast <= 2; ++blast) {
        board->explodeAt(cell(3, 4));
        EXPECT_EQ(cell(4, 4)->lockLevel(), 2 - blast) << blast;
        EXPECT_EQ(cell(4, 4)->ball(), ball.get()) << blast;
    }
    EXPECT_TRUE(cell(4, 4)->enabled());
}

TEST_F(RemovalTest, CratesAndVineNextToAGroupTakeOneHitPerRemovedNeighbour) {
    fillFourColours();
    crate(4, 4, 3);  // between two removed balls
    crate(6, 4, 2);  // beside one
    cell(10, 9)->setVine(true);
    cell(12, 9)->setVine(true);  // beside none
    KolvCellList group{cell(3, 4), cell(5, 4), cell(10, 10)};
    board->removeAtCells(group);
    EXPECT_EQ(cell(4, 4)->crateLevel(), 1);
    EXPECT_EQ(cell(6, 4)->crateLevel(), 1);
    EXPECT_FALSE(cell(10, 9)->vine());
    EXPECT_TRUE(cell(12, 9)->vine());
}

TEST_F(RemovalTest, BallTakenByATaskShowsNothingClearsNoSnowAndSchedulesNoWinTest) {
    start("cascade_task");  // one task: three balls of colour 1
    KolvTaskManager::sharedManager()->fillActiveTasks();
    step();
    ASSERT_TRUE(settle());
    ASSERT_FALSE(board->hasActions());
    struct Case {
        int x, y;
        bool taken;
        std::size_t effects;  // the removal's effect, the score text, the snow's
    };
    const Case cases[] = {{2, 4, true, 0}, {1, 1, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        cell(c.x, c.y)->setSnow(true);
        const std::size_t before = sceneEffects();
        EXPECT_EQ(board->removeBallAt(cell(c.x, c.y)), c.taken);
        EXPECT_EQ(cell(c.x, c.y)->snow(), c.taken);
        EXPECT_EQ(sceneEffects() - before, c.effects);
        EXPECT_EQ(board->hasActions(), !c.taken) << "the win test 2 s later";
        EXPECT_EQ(board->score(), c.taken ? 10u : 20u) << "both score";
    }
}

TEST_F(RemovalTest, TallyCountsCodesOfNoKindThroughTheRemoval) {
    fillFourColours();
    const int64_t fours = board->match4Count();
    for (int x = 3; x <= 6; ++x) put(x, 5, kCodeOfNoKind);
    KolvCellList group = board->checkLineAtCell(cell(3, 5));
    ASSERT_EQ(group.size(), 4u);
    EXPECT_TRUE(board->removeAtCells(group));
    EXPECT_EQ(board->match4Count(), fours + 1) << "four of one code, whatever the code";
    EXPECT_EQ(board->score(), 40u);
}

// --- fall paths ---------------------------------------------------------------------------------

using Path = std::vector<QZPosition>;

class FallPathTest : public RemovalTest {
protected:
    Path pathFrom(int x, int y) const {
        Path p;
        for (const QZRef<KolvCell>& c : board->generateFallPathFromCellWithDiagonals(cell(x, y), false))
            p.push_back(c->boardPosition());
        return p;
    }
};

TEST_F(FallPathTest, StraightDownUntilTheFirstSquareThatTakesNoBall) {
    put(5, 5, 1);
    put(5, 9, 1);
    EXPECT_EQ(pathFrom(5, 5), (Path{{5, 6}, {5, 7}, {5, 8}}));
    EXPECT_EQ(pathFrom(5, 9), (Path{{5, 10}, {5, 11}}));
    put(5, 11, 2);
    EXPECT_TRUE(pathFrom(5, 11).empty()) << "the bottom row";
}

TEST_F(FallPathTest, UnderACrateTheBallSlidesAsideAndBackIntoItsColumn) {
    put(5, 5, 1);
    crate(5, 6, 1);
    struct Case {
        int draw;                 // even: the right side is tried first
        std::vector<int> filled;  // columns with a ball high above row 6
        Path path;
    };
    const Case cases[] = {
        {0, {}, {{6, 6}, {5, 7}, {5, 8}, {5, 9}, {5, 10}, {5, 11}}},
        {1, {}, {{4, 6}, {5, 7}, {5, 8}, {5, 9}, {5, 10}, {5, 11}}},
        // A side that a ball above could fall into straight is left to it.
        {0, {6}, {{4, 6}, {5, 7}, {5, 8}, {5, 9}, {5, 10}, {5, 11}}},
        {1, {4}, {{6, 6}, {5, 7}, {5, 8}, {5, 9}, {5, 10}, {5, 11}}},
        {0, {4, 6}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        for (int x : {4, 6}) cell(x, 1)->setBall(nullptr);
        for (int x : c.filled) put(x, 1, 2);
        CyclingStdRand draw{{c.draw}};
        EXPECT_EQ(pathFrom(5, 5), c.path);
    }
}

TEST_F(FallPathTest, CheckUpFindsWhatCanComeStraightDown) {
    struct Case {
        const char* above;  // what lies above (5, 6), with empty squares between
        bool comes;
    };
    const Case cases[] = {{"nothing", false}, {"ball", true},   {"lock ball", false},
                          {"crate", false},   {"vine", false},  {"locked cell", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.above);
        start("open");
        const std::string what = c.above;
        if (what == "ball") put(5, 2, 1);
        if (what == "lock ball") put(5, 2, kLockBall);
        if (what == "crate") crate(5, 2, 1);
        if (what == "vine") cell(5, 2)->setVine(true);
        if (what == "locked cell") {
            put(5, 2, 1);
            cell(5, 2)->setLockLevel(1);
        }
        if (what != "nothing") put(5, 0, 1);  // the first thing met decides
        EXPECT_EQ(board->checkUp({5, 6}), c.comes);
    }
    // An emitter feeds the column; a hole stops the walk.
    start("cascade");
    step();
    EXPECT_TRUE(board->checkUp({2, 1}));
    EXPECT_FALSE(board->checkUp({7, 3}));
}

TEST_F(FallPathTest, CheckDownFindsAGhostAnywhereBelowInTheColumn) {
    put(5, 9, KOLV_BALL_GHOST);
    EXPECT_TRUE(board->checkDown({5, 2}));
    EXPECT_TRUE(board->checkDown({5, 8}));
    EXPECT_FALSE(board->checkDown({5, 9})) << "the ghost's own square";
    EXPECT_FALSE(board->checkDown({5, 10}));
    EXPECT_FALSE(board->checkDown({4, 2})) << "another column";
    put(5, 10, 1);
    EXPECT_TRUE(board->checkDown({5, 2})) << "a ball between does not hide it";
}

// A refill passes over every square with a ghost below it in its column:
// those balls wait for the ghost to go, the others fall.
TEST_F(FallPathTest, ARefillLeavesTheBallsAboveAGhostWaiting) {
    put(5, 4, KOLV_BALL_GHOST);
    put(5, 9, KOLV_BALL_GHOST);
    put(5, 2, 1);   // above both ghosts, empty squares below it
    put(5, 6, 1);   // between the ghosts
    put(5, 10, 2);  // below the lower ghost
    put(4, 2, 1);   // the next column, free
    put(6, 8, KOLV_BALL_GHOST);
    put(6, 9, 2);  // below that ghost
    board->generate();
    for (auto [x, y] : {std::pair{5, 2}, std::pair{5, 6}}) {
        ASSERT_TRUE(cell(x, y)->ball()) << x << "," << y;
        EXPECT_FALSE(cell(x, y)->ball()->moving()) << x << "," << y << " waits above a ghost";
    }
    for (auto [x, y] : {std::pair{5, 10}, std::pair{4, 2}, std::pair{6, 9}}) {
        EXPECT_FALSE(cell(x, y)->ball()) << x << "," << y << " fell";
    }
}

// --- the refill pass against a plain walk -------------------------------------------------------

// The refill written out plainly: every square from the bottom row up, a
// column walk for the ghost below, and generateAtCell for every square.
bool plainRefillPass(KolvBoard& board) {
    unsigned count = 0;
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::RowsFromBottom)) {
        QZRef<KolvCell> c(board.gridCellAt(p.x, p.y));
        if (!c || board.checkDown(p)) continue;
        count += board.generateAtCell(c.get(), false);
    }
    return count > 0;
}

void plainRefill(KolvBoard& board) {
    if (board.gameOver()) return;
    if (!plainRefillPass(board)) plainRefillPass(board);
}

class RefillPassTest : public PlayTest {
protected:
    // A random field on the soak level (emitters, holes): balls of five
    // colours, gaps, ghosts, lock balls, crates, vine, locked, targeted,
    // disabled cells and moving balls; `gaps` in a hundred squares are empty.
    void randomField(std::mt19937& rng, unsigned gaps) {
        for (const QZPosition p : KolvGridSquares()) {
            KolvCell* c = cell(p.x, p.y);
            if (!c) continue;
            const unsigned r = rng() % 100;
            if (c->emitter()) {
                c->setBall(nullptr);
                if (r < 50) put(p.x, p.y, 1 + rng() % 5);
                continue;
            }
            c->setBall(nullptr);
            if (r < gaps) continue;
            put(p.x, p.y, 1 + rng() % 5);
            switch (rng() % 40) {
                case 0: put(p.x, p.y, KOLV_BALL_GHOST); break;
                case 1: put(p.x, p.y, kLockBall); break;
                case 2: c->setCrateType(1); break;
                case 3: c->setVine(true); break;
                case 4: c->setLockLevel(1); break;
                case 5: c->setBall(nullptr), c->setTarget(true); break;
                case 6: c->setBall(nullptr), c->setEnabled(false); break;
                case 7: c->ball()->setMoving(true); break;
                default: break;
            }
        }
    }
    // What a refill leaves: every square (ball, its state, the cell's
    // flags), the falling balls on the board, the moving count, and how
    // far both random generators went.
    std::vector<long> outcome(std::size_t draws) {
        std::vector<long> o;
        for (const QZPosition p : KolvGridSquares()) {
            const KolvCell* c = cell(p.x, p.y);
            const KolvBall* b = c ? c->ball() : nullptr;
            o.push_back(!c ? -2 : b ? static_cast<long>(b->type()) : -1);
            if (c) o.insert(o.end(), {c->target(), c->enabled(), b && b->moving(), b && b->visible()});
        }
        for (const QZRef<QZNode>& child : board->children())
            if (const auto* b = dynamic_cast<const KolvBall*>(child.get()))
                o.insert(o.end(), {static_cast<long>(b->type()), std::lround(b->position().x),
                                   std::lround(b->position().y), b->visible(), b->hasActions()});
        o.push_back(board->movingCount());
        o.push_back(static_cast<long>(draws));
        o.push_back(QZRandI(0, 1 << 30));
        return o;
    }
};

// A refill passes over the squares where nothing can happen without asking
// their cells; on any field it must start the same falls and new balls, in
// the same order, with the same random draws as the plain walk.
TEST_F(RefillPassTest, StartsWhatThePlainWalkStartsWithTheSameDraws) {
    QuietLog quiet;
    int falls = 0;
    for (unsigned round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::vector<long> results[2];
        for (int plain = 0; plain < 2; ++plain) {
            std::mt19937 rng(round);
            std::size_t draws = 0;
            std::mt19937 source(round * 7919u);
            const auto old = QZSetStdRandSource([&] {
                ++draws;
                return static_cast<int>(source() & 0x7fffffff);
            });
            QZSrand(round + 1);
            start("soak");
            randomField(rng, rng() % 45);
            const int moving = board->movingCount();
            if (plain) plainRefill(*board);
            else board->generate();
            if (!plain) falls += board->movingCount() - moving;
            results[plain] = outcome(draws);
            QZSetStdRandSource(old);
            QZDrainAutoreleasePool();  // no frame runs to let the new balls go
        }
        ASSERT_EQ(results[0], results[1]);
    }
    EXPECT_GT(falls, 500) << "the fields gave the refill work";
}

}  // namespace
