// Long random play on a full field with every obstacle and special kind: the
// board always comes to rest, holds no line at rest, and no motion ends that
// was not counted (the moving count is never asked to go below 0).
#include <cstdlib>
#include <random>

#include "play_support.h"

namespace {

class SoakTest : public PlayTest {};

// 2,000 unless KOLV_SOAK_MOVES says otherwise (quick local runs).
int soakMoves() {
    const char* env = std::getenv("KOLV_SOAK_MOVES");
    return env ? std::atoi(env) : 2000;
}

TEST_F(SoakTest, TwoThousandRandomMovesAlwaysComeToRest) {
    // Thousands of effect files this fixture does not carry: no log lines.
    QuietLog quiet;
    start("soak");
    getDirector()->setDrawingEnabled(false);
    std::mt19937 pick(20261217);
    CyclingStdRand rnd{{5, 71, 19, 402, 33, 88, 250, 7, 146, 61, 12, 999, 27}};
    int moves = 0, rests = 0;
    // The level has no limit: it neither ends by moves nor by time.
    for (int i = 0; i < soakMoves(); ++i) {
        ASSERT_TRUE(settle(60.0)) << "move " << i;
        if (!allRestingNoLine()) {
            // A thawed ball's line is looked for again a second later.
            runTo(now + 1.1);
            ASSERT_TRUE(settle(60.0)) << "move " << i;
        }
        ++rests;
        ASSERT_EQ(board->movingUnderflows(), 0u) << "move " << i;
        ASSERT_TRUE(allRestingNoLine()) << "move " << i;
        auto turns = board->findAllTurns();
        if (turns.empty()) {
            // The board mends itself: one plain ball goes every second.
            runTo(now + 2.5);
            continue;
        }
        const auto& turn = turns[pick() % turns.size()];
        if (turn.first == turn.second) {
            click(turn.first->x(), turn.first->y());
            click(turn.first->x(), turn.first->y());
        } else {
            click(turn.second->x(), turn.second->y());
            click(turn.first->x(), turn.first->y());
        }
        ++moves;
        step();
    }
    EXPECT_EQ(board->movingUnderflows(), 0u);
    EXPECT_GT(moves, soakMoves() / 2);
    EXPECT_FALSE(board->gameOver());
    RecordProperty("moves", moves);
    RecordProperty("rests", rests);
}

}  // namespace
