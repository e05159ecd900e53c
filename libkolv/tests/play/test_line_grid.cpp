// The line rule and the turn search on still pictures of the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "KolvLineGrid.h"
#include "plain_turn_search.h"

namespace {

// Rows from the top; tokens: "." no cell, "_" an empty cell, "E" an emitter,
// a number a ball of that code. Squares past the given rows are no cells.
KolvLineGrid gridOf(std::initializer_list<const char*> rows) {
    KolvLineGrid g;
    int y = 0;
    for (const char* row : rows) {
        std::istringstream in(row);
        std::string tok;
        int x = 0;
        while (in >> tok) {
            KolvGridSquare* s = g.mutableAt(x, y);
            if (tok == "_") s->present = true;
            else if (tok == "E") s->present = s->emitter = true;
            else if (tok != ".") g.putBall(x, y, static_cast<unsigned>(std::stoul(tok)));
            ++x;
        }
        ++y;
    }
    return g;
}

std::vector<QZPosition> sorted(std::vector<QZPosition> v) {
    std::sort(v.begin(), v.end(), [](QZPosition a, QZPosition b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return v;
}

std::vector<QZPosition> P(std::initializer_list<QZPosition> l) { return sorted(l); }

}  // namespace

TEST(LineGrid, WithoutRepeatsKeepsReverseOrderOfLastOccurrence) {
    std::vector<int> v{1, 2, 3, 1, 2};
    EXPECT_EQ(KolvWithoutRepeats(v), (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(KolvWithoutRepeats(std::vector<int>{}).empty());
}

TEST(LineGrid, LinesThroughACellOnBothAxes) {
    KolvLineGrid g = gridOf({
        "1 2 2",
        "1 3 4",
        "1 1 1",
    });
    // An L of five: the corner sees both arms, each cell once.
    EXPECT_EQ(sorted(g.checkLineAtCell({0, 2})), P({{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}));
    // A cell on one arm only sees its own axis.
    EXPECT_EQ(sorted(g.checkLineAtCell({2, 2})), P({{0, 2}, {1, 2}, {2, 2}}));
    // Two of a kind are no line.
    EXPECT_TRUE(g.checkLineAtCell({1, 0}).empty());
    // testLine holds each cell of the line twice (direction 1, then −1), the cell last in each half.
    KolvGridLine twice = g.testLine({0, 1}, 0, 1, {0, 1});
    ASSERT_EQ(twice.size(), 6u);
    EXPECT_EQ(twice[2], (QZPosition{0, 1}));
    EXPECT_EQ(twice[5], (QZPosition{0, 1}));
    EXPECT_EQ(twice[0], (QZPosition{0, 2}));  // direction 1 walks down first
    EXPECT_EQ(twice[3], (QZPosition{0, 0}));  // direction −1 walks up first
}

TEST(LineGrid, WhatStopsALineWalk) {
    struct Case {
        const char* name;
        void (*spoil)(KolvLineGrid&);
        bool line;
    };
    const Case cases[] = {
        {"nothing", [](KolvLineGrid&) {}, true},
        {"other colour", [](KolvLineGrid& g) { g.putBall(2, 0, 2); }, false},
        {"crate", [](KolvLineGrid& g) { g.mutableAt(2, 0)->crate = true; }, false},
        {"disabled", [](KolvLineGrid& g) { g.mutableAt(2, 0)->enabled = false; }, false},
        {"moving", [](KolvLineGrid& g) { g.mutableAt(2, 0)->moving = true; }, false},
        {"emitter", [](KolvLineGrid& g) { g.mutableAt(2, 0)->emitter = true; }, false},
        {"no ball", [](KolvLineGrid& g) { g.mutableAt(2, 0)->hasBall = false; }, false},
        {"ghost", [](KolvLineGrid& g) { g.putBall(2, 0, 0); }, false},
        {"typed bomb of the colour", [](KolvLineGrid& g) { g.putBall(2, 0, 101); }, true},
        {"typed rocket of the colour", [](KolvLineGrid& g) { g.putBall(2, 0, 301); }, true},
        {"bomb", [](KolvLineGrid& g) { g.putBall(2, 0, 52); }, false},
        {"remove-colour ball", [](KolvLineGrid& g) { g.putBall(2, 0, 60); }, false},
        {"start cell disabled", [](KolvLineGrid& g) { g.mutableAt(0, 0)->enabled = false; }, false},
        {"tested ball moving", [](KolvLineGrid& g) { g.mutableAt(0, 0)->moving = true; }, false},
        // Frozen balls still stand in lines (the ice goes when they are hit).
        {"frozen", [](KolvLineGrid& g) { g.mutableAt(2, 0)->frozen = true; }, true},
    };
    for (const Case& c : cases) {
        KolvLineGrid g = gridOf({"1 1 1 2"});
        c.spoil(g);
        EXPECT_EQ(!g.checkLineAtCell({0, 0}).empty(), c.line) << c.name;
    }
}

TEST(LineGrid, AllLinesGoesColumnByColumnAndSkipsCratesAndMovingBalls) {
    KolvLineGrid g = gridOf({
        "4 4 4",
        "5 6 7",
        "5 7 6",
        "5 6 7",
    });
    KolvGridLine all = g.allLines();
    // Each cell of the row line is listed from all three of its cells, twice each time.
    EXPECT_EQ(sorted(KolvWithoutRepeats(all)), P({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(all.size(), 6u * 3u + 6u * 3u);
    // (0, 0) is asked first: no column line, then its row walking right first.
    EXPECT_EQ(all.front(), (QZPosition{1, 0}));

    KolvGridLine none;
    g.mutableAt(1, 0)->crate = true;
    g.checkLinesAt({1, 0}, none);
    g.mutableAt(0, 1)->moving = true;
    g.checkLinesAt({0, 1}, none);
    EXPECT_TRUE(none.empty());
}

namespace {

// The line rule written out plainly with a list per walk, as the board's
// walks are described: what allLines must list, in the same order.
KolvGridLine plainAllLines(const KolvLineGrid& g) {
    auto walkLine = [&g](QZPosition c, int dx, int dy, int d) {
        KolvGridLine line;
        const KolvGridSquare* start = g.at(c);
        const KolvGridSquare* b = g.at(c);
        if (!start || !start->present || !b->hasBall || b->moving || !start->enabled) return line;
        for (int sign : {d, -d})
            for (int x = c.x + sign * dx, y = c.y + sign * dy; g.at(x, y); x += sign * dx, y += sign * dy) {
                const KolvGridSquare& q = *g.at(x, y);
                if (!q.exists() || !q.enabled || q.crate || !q.hasBall) break;
                const bool all = std::all_of(line.begin(), line.end(),
                                             [&](QZPosition p) { return q.kind.matchWith(g.at(p)->kind); });
                if (!all || !q.kind.matchWith(b->kind) || q.moving) break;
                line.push_back({x, y});
            }
        line.push_back(c);
        if (line.size() < 3) line.clear();
        return line;
    };
    KolvGridLine all;
    for (int x = 0; x < KOLV_SIZE_X; ++x)
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            const KolvGridSquare& s = *g.at(x, y);
            if (!s.exists() || !s.hasBall || s.crate || s.moving) continue;
            for (QZPosition axis : {QZPosition{0, 1}, QZPosition{1, 0}})
                for (int d : {1, -1})
                    for (QZPosition p : walkLine({x, y}, axis.x, axis.y, d)) all.push_back(p);
        }
    return all;
}

}  // namespace

// Random fields of few colours (long lines, whole rows and columns among
// them) with specials, ghosts, crates, moving, disabled and empty squares.
TEST(LineGrid, AllLinesListsWhatThePlainRuleFindsInItsOrder) {
    static constexpr unsigned kCodes[] = {1,
                                         1,
                                         1,
                                         2,
                                         2,
                                         3,
                                         KOLV_BALL_TYPED_BOMB_BASE + 1,
                                         3 * KOLV_BALL_TYPED_ROCKET_STEP + 1,
                                         KOLV_BALL_BOMB,
                                         KOLV_BALL_REMCOLOR,
                                         KOLV_BALL_BAD,
                                         KOLV_BALL_GHOST};
    std::mt19937 rng(1217);
    auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
    for (int round = 0; round < 400; ++round) {
        KolvLineGrid g;
        const bool longLines = round % 4 == 0;
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            for (int x = 0; x < KOLV_SIZE_X; ++x) {
                const bool onCross = longLines && (y == 5 || x == 7);
                if (!onCross && chance(3)) continue;
                g.putBall(x, y, onCross ? 1u : kCodes[rng() % std::size(kCodes)]);
                KolvGridSquare& s = *g.mutableAt(x, y);
                if (onCross) continue;
                s.hasBall = !chance(4);
                s.enabled = !chance(3);
                s.crate = chance(3);
                s.moving = chance(3);
                s.emitter = chance(2);
            }
        ASSERT_EQ(g.allLines(), plainAllLines(g)) << "round " << round;
        if (longLines) {
            EXPECT_EQ(g.testLine({7, 5}, 1, 0, {7, 5}).size(), 2u * KOLV_SIZE_X) << round;
        }
    }
}

TEST(LineGrid, TurnToATargetCountsNeitherTheSourceCellNorTheTargetBall) {
    KolvLineGrid g = gridOf({"1 2 1 1"});
    // The 1 at (0, 0) moved onto the 2 stands in 1 1 1.
    EXPECT_TRUE(g.checkTurnTo({1, 0}, {0, 0}));
    // The 1 at (2, 0) moved onto the 2 leaves its own square: 1 1 2 1, no line.
    EXPECT_FALSE(g.checkTurnTo({1, 0}, {2, 0}));
    // Locks and vine refuse, wherever they are.
    g.mutableAt(1, 0)->locked = true;
    EXPECT_FALSE(g.checkTurnTo({1, 0}, {0, 0}));
    g.mutableAt(1, 0)->locked = false;
    g.mutableAt(0, 0)->vine = true;
    EXPECT_FALSE(g.checkTurnTo({1, 0}, {0, 0}));
}

TEST(LineGrid, TurnSearchFindsSwapsBothWays) {
    KolvLineGrid g = gridOf({
        "1 2 1 1",
        "3 4 5 6",
    });
    EXPECT_TRUE(g.checkTurns());
    std::vector<KolvGridTurn> turns = g.findAllTurns();
    ASSERT_EQ(turns.size(), 1u);
    // The turn is (cell the ball moves into, cell whose ball moves).
    EXPECT_EQ(turns[0].first, (QZPosition{1, 0}));
    EXPECT_EQ(turns[0].second, (QZPosition{0, 0}));

    KolvLineGrid none = gridOf({
        "1 2 1 2",
        "3 4 5 6",
    });
    EXPECT_FALSE(none.checkTurns());
    EXPECT_TRUE(none.findAllTurns().empty());
}

TEST(LineGrid, SpecialBallsThatFireInPlaceAreTurnsOfTheirOwn) {
    for (unsigned code : {52u, 53u, 56u, 58u, 68u}) {
        KolvLineGrid g = gridOf({"1 2 3", "4 5 6"});
        g.putBall(2, 1, code);
        EXPECT_TRUE(g.checkTurns()) << code;
        std::vector<KolvGridTurn> turns = g.findAllTurns();
        ASSERT_EQ(turns.size(), 1u) << code;
        EXPECT_EQ(turns[0].first, (QZPosition{2, 1}));
        EXPECT_EQ(turns[0].second, (QZPosition{2, 1}));
    }
    // Coloured specials, lava, the remove-colour ball and frozen or crated bombs are no turn by themselves.
    for (unsigned code : {101u, 201u, 60u, 67u}) {
        KolvLineGrid g = gridOf({"1 2 3", "4 5 6"});
        g.putBall(2, 1, code);
        EXPECT_FALSE(g.checkTurns()) << code;
    }
    KolvLineGrid frozen = gridOf({"1 2 52"});
    frozen.mutableAt(2, 0)->frozen = true;
    EXPECT_FALSE(frozen.checkTurns());
}

TEST(LineGrid, QuickCheckAndFullSearchAskTheNeighbourDifferently) {
    // The quick check refuses a frozen neighbour; the full search asks only
    // whether the two cells may swap.
    KolvLineGrid frozen = gridOf({"1 2 1 1", "3 4 5 6"});
    frozen.mutableAt(0, 0)->frozen = true;
    EXPECT_FALSE(frozen.checkTurns());
    EXPECT_EQ(frozen.findAllTurns().size(), 1u);
    frozen.mutableAt(0, 0)->moveMask &= static_cast<uint8_t>(~KOLV_MOVE_RIGHT);
    EXPECT_TRUE(frozen.findAllTurns().empty());

    // A wall between the two cells: the quick check still sees the turn, the full search does not.
    KolvLineGrid walled = gridOf({"1 2 1 1", "3 4 5 6"});
    walled.mutableAt(1, 0)->moveMask &= static_cast<uint8_t>(~KOLV_MOVE_LEFT);
    EXPECT_TRUE(walled.checkTurns());
    EXPECT_TRUE(walled.findAllTurns().empty());

    // Lava and locked cells give no turn in either.
    KolvLineGrid lava = gridOf({"1 67 1 1", "3 4 5 6"});
    EXPECT_FALSE(lava.checkTurns());
    EXPECT_TRUE(lava.findAllTurns().empty());
}

// A run through the cell a ball moves into counts the balls beyond it in
// each direction, never the moving ball's own square (the walk stops there).
TEST(LineGrid, TheBallThatMovesIsNoPartOfItsOwnRun) {
    struct Case {
        std::initializer_list<const char*> rows;
        std::vector<KolvGridTurn> turns;
    };
    const Case cases[] = {
        {{"1", "2", "1"}, {}},
        {{"1 2 1"}, {}},
        {{"1 2 1", "3 1 4"}, {{{1, 0}, {1, 1}}}},
        {{"3 1 4", "1 2 1"}, {{{1, 1}, {1, 0}}}},
        {{"1", "1", "2", "1"}, {{{0, 2}, {0, 3}}}},
        {{"1", "2", "1", "1"}, {{{0, 1}, {0, 0}}}},
        {{"1 1 2 1"}, {{{2, 0}, {3, 0}}}},
        {{"1 2 1 1"}, {{{1, 0}, {0, 0}}}},
    };
    for (const Case& c : cases) {
        const KolvLineGrid g = gridOf(c.rows);
        EXPECT_EQ(g.findAllTurns(), c.turns) << *c.rows.begin();
        for (const KolvGridTurn& t : c.turns) EXPECT_TRUE(g.checkTurnTo(t.first, t.second)) << *c.rows.begin();
    }
}

// A ball's code is any 32-bit number (a plain ball keeps what its file
// said): the largest one is a colour like any other, and the squares no
// walk may pass (no ball, no cell, off the grid) never match it.
TEST(LineGrid, TheLargestCodeIsAColourLikeAnyOther) {
    const std::string big = std::to_string(~0u);
    const std::string row = big + " 5 " + big + " " + big;
    const KolvLineGrid turn = gridOf({row.c_str(), "3 4 6 7"});
    EXPECT_EQ(turn.findAllTurns(), (std::vector<KolvGridTurn>{{{1, 0}, {0, 0}}}));
    EXPECT_TRUE(turn.checkTurnTo({1, 0}, {0, 0}));
    EXPECT_TRUE(turn.checkTurns());

    // Beside empty cells and squares without a cell there is no line and no turn.
    const std::string lonely = big + " 5 _ _";
    const KolvLineGrid none = gridOf({lonely.c_str()});
    EXPECT_FALSE(none.checkTurnTo({1, 0}, {0, 0}));
    EXPECT_TRUE(none.findAllTurns().empty());
    const std::string two = big + " " + big + " _";
    EXPECT_TRUE(gridOf({two.c_str()}).allLines().empty());

    const std::string three = "_ " + big + " " + big + " " + big + " _";
    EXPECT_EQ(gridOf({three.c_str()}).allLines().size(), 3u * 6u);
}

// The turn search against the same rules written out plainly, on random
// fields of colours, specials, crates, vines, locks, ice, moving and
// disabled squares and random swap masks: the same turns in the same order.
TEST(LineGrid, FindAllTurnsListsWhatThePlainSearchFindsInItsOrder) {
    std::mt19937 rng(99);
    std::size_t turnsSeen = 0;
    for (int round = 0; round < 2000; ++round) {
        const KolvLineGrid grid = plain_turns::randomField(rng);
        const std::vector<KolvGridTurn> turns = grid.findAllTurns();
        ASSERT_TRUE(plain_turns::sameTurns(turns, plain_turns::plainFindAllTurns(plain_turns::plainField(grid))))
            << "round " << round;
        turnsSeen += turns.size();
    }
    EXPECT_GT(turnsSeen, 2000u) << "the fields hold turns to compare";
}
