// The arithmetic of a won level: its gold and the best-result rules of
// "levelResults".
#include <gtest/gtest.h>

#include "game/LevelOutcome.h"

namespace {

// Item 500, 10 gold per 10000 points of score, 200 for the whole time left and 100 for all moves
// left.
const LevelGoldPrices kPrices{/*forItem*/ 500, /*for10kScore*/ 10, /*forTime*/ 200, /*forMoves*/ 100};

struct GoldCase {
    const char* what;
    LevelWinFacts facts;
    LevelGold gold;
};

}  // namespace

TEST(LevelOutcome, GoldOfAWonLevel) {
    // LevelGold is item, score, time, total. Worked numbers: 20 of 30 moves made gives 100 × 10 ÷
    // 30 = 33.3, cut to 33; a progress of 0.25 gives 200 × 0.25 = 50; 0.999 gives 199.8, cut to
    // 199; 25000 points give 25.
    const GoldCase cases[] = {
        {"score 25000 at 10 per 10k", {"relax", 25000, 0, 0, 0.0f, false}, {0, 25, 0, 25}},
        {"score is cut, not rounded", {"relax", 9999, 0, 0, 0.0f, false}, {0, 9, 0, 9}},
        {"moves: 20 of 30 made", {"moves", 0, 30, 20, 0.0f, false}, {0, 0, 33, 33}},
        {"moves: limit used up after a second chance", {"moves", 0, 30, 33, 0.0f, false}, {0, 0, 0, 0}},
        {"moves: won on the last move", {"moves", 0, 30, 30, 0.0f, false}, {0, 0, 0, 0}},
        {"moves: a limit of 0 pays nothing", {"moves", 0, 0, 0, 0.0f, false}, {0, 0, 0, 0}},
        {"timer: a quarter of the time left", {"timer", 0, 30, 0, 0.25f, false}, {0, 0, 50, 50}},
        {"timer: progress is cut", {"timer", 0, 0, 0, 0.999f, false}, {0, 0, 199, 199}},
        {"relax pays no time gold", {"relax", 0, 30, 1, 0.9f, false}, {0, 0, 0, 0}},
        {"item on the first win", {"moves", 10000, 30, 15, 0.0f, true}, {500, 10, 50, 560}},
        {"no item on a later win", {"moves", 10000, 30, 15, 0.0f, false}, {0, 10, 50, 60}},
    };
    for (const GoldCase& c : cases) EXPECT_EQ(LevelGoldForWin(c.facts, kPrices), c.gold) << c.what;
}

TEST(LevelOutcome, MissingPricesPayNothing) {
    // Default-constructed prices pay nothing, even for a first win with an item.
    EXPECT_EQ(LevelGoldForWin({"moves", 50000, 30, 1, 0.5f, true}, LevelGoldPrices{}), (LevelGold{0, 0, 0, 0}));
}

TEST(LevelOutcome, BestResultRules) {
    struct Case {
        const char* what;
        bool timer;
        std::optional<double> stored;
        float playTime;
        unsigned moves;
        std::optional<double> stores;
        bool real;
    };
    // The stored value is a time on timer boards and a move count otherwise. A stores of nullopt
    // means the existing entry is kept; real tells whether the value is written as a real or a
    // whole number.
    const Case cases[] = {
        {"timer: first record", true, std::nullopt, 42.5f, 0, 42.5, true},
        {"timer: first record of 0", true, std::nullopt, 0.0f, 0, 0.0, true},
        {"timer: a stored 0 is replaced", true, 0.0, 30.0f, 0, 30.0, true},
        {"timer: faster replaces", true, 40.0, 30.0f, 0, 30.0, true},
        {"timer: an equal time keeps the entry", true, 30.0, 30.0f, 0, std::nullopt, true},
        {"timer: slower keeps the entry", true, 30.0, 31.0f, 0, std::nullopt, true},
        {"timer: a play time of 0 never replaces", true, 30.0, 0.0f, 0, std::nullopt, true},
        {"moves: first record is a real", false, std::nullopt, 9.0f, 12, 12.0, true},
        {"moves: fewer replaces as a whole number", false, 12.0, 0.0f, 11, 11.0, false},
        {"moves: equal keeps the entry", false, 12.0, 0.0f, 12, std::nullopt, true},
        {"moves: stored value read as a whole number", false, 12.9, 0.0f, 12, std::nullopt, true},
        {"moves: more keeps the entry", false, 12.0, 0.0f, 13, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const auto r = LevelResultAfterWin(c.timer, c.stored, c.playTime, c.moves);
        // ASSERT on presence, so *c.stores is read only when both results hold a value.
        ASSERT_EQ(r.has_value(), c.stores.has_value()) << c.what;
        if (!r) continue;
        EXPECT_DOUBLE_EQ(r->value, *c.stores) << c.what;
        EXPECT_EQ(r->real, c.real) << c.what;
    }
}
