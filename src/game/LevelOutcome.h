// The arithmetic of a won board level: the gold it pays and whether its
// result replaces the best one stored in the player's "levelResults".
//
// Gold is four whole amounts, each cut toward zero (never rounded):
//   item  - the item price, on the first win of a level that holds an artifact;
//   score - score × (gold per 10000 points) ÷ 10000;
//   time  - "moves": the moves gold × moves left ÷ move limit, where moves
//           left = limit − made in signed arithmetic (moves added by second
//           chances do not count), and nothing unless moves left is above 0;
//           "timer": time progress × the time gold; any other mode: 0;
//   total - the sum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The configured prices ("prices.goldForItem", "prices.goldFor10kScore",
// "prices.goldForTime", "prices.goldForMoves"; a missing key reads 0).
struct LevelGoldPrices {
    int64_t forItem = 0;
    int64_t for10kScore = 0;
    int64_t forTime = 0;
    int64_t forMoves = 0;
    // Read from the configuration.
    static LevelGoldPrices fromConfig();
};

// What the level ended with.
struct LevelWinFacts {
    std::string mode;          // "moves", "timer" or "relax"
    int64_t score = 0;
    unsigned movesLimit = 0;
    unsigned movesMade = 0;
    float timeProgress = 0.0f; // fraction of the time still left
    bool firstItemWin = false; // the level holds an artifact not yet collected
};

struct LevelGold {
    int64_t item = 0;
    int64_t score = 0;
    int64_t time = 0;
    int64_t total = 0;
    bool operator==(const LevelGold&) const = default;
};

LevelGold LevelGoldForWin(const LevelWinFacts& facts, const LevelGoldPrices& prices);

// The value to store under the part in "levelResults" after a win, or none
// when the stored entry stays. `stored` is the entry's value when there is one.
//   timer level: no entry → the play time; else the play time when it is not 0
//                and the stored time is 0 or greater;
//   other level: no entry → the moves made; else the moves made when the
//                stored value (as a whole number) is greater.
// The first record is a real number, a later moves record a whole number.
struct LevelResultUpdate {
    double value = 0.0;
    bool real = true;
};
std::optional<LevelResultUpdate> LevelResultAfterWin(bool timer, std::optional<double> stored, float playTime,
                                                     unsigned movesMade);
