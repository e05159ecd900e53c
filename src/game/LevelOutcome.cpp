/*
 * Works out the gold a won level pays and whether the win's result replaces the stored best.
 * LevelGoldForWin adds the item, score and time parts. The time part depends on the mode: timeGold
 * hands "moves" levels to movesGold. LevelResultAfterWin compares the new play time or move count
 * with the stored value.
 */
#include "game/LevelOutcome.h"

#include <cmath>

#include "vask/services/QZConfig.h"

LevelGoldPrices LevelGoldPrices::fromConfig() {
    LevelGoldPrices p;
    p.forItem = QZConfig::intValueForPath("prices.goldForItem");
    p.for10kScore = QZConfig::intValueForPath("prices.goldFor10kScore");
    p.forTime = QZConfig::intValueForPath("prices.goldForTime");
    p.forMoves = QZConfig::intValueForPath("prices.goldForMoves");
    return p;
}

namespace {

int64_t movesGold(const LevelWinFacts& f, const LevelGoldPrices& p) {
    // Signed: a level won on its last move, or after a second chance used
    // the limit up, leaves nothing (never a wrapped unsigned difference).
    const int64_t left = static_cast<int64_t>(f.movesLimit) - static_cast<int64_t>(f.movesMade);
    if (left <= 0) return 0;
    // left above 0 means the limit is above 0, so the division is defined. Limit 20, made 15,
    // forMoves 100 gives 100 × 5 / 20 = 25.
    return p.forMoves * left / static_cast<int64_t>(f.movesLimit);
}

int64_t timeGold(const LevelWinFacts& f, const LevelGoldPrices& p) {
    if (f.mode == "moves") return movesGold(f, p);
    if (f.mode == "timer") return static_cast<int64_t>(std::trunc(static_cast<double>(f.timeProgress) * p.forTime));
    return 0;
}

}  // namespace

LevelGold LevelGoldForWin(const LevelWinFacts& f, const LevelGoldPrices& p) {
    LevelGold g;
    g.item = f.firstItemWin ? p.forItem : 0;
    // 25000 points at 40 per 10k gives 100; 9999 points at 1 gives 0.
    g.score = f.score * p.for10kScore / 10000;
    g.time = timeGold(f, p);
    g.total = g.item + g.score + g.time;
    return g;
}

std::optional<LevelResultUpdate> LevelResultAfterWin(bool timer, std::optional<double> stored, float playTime,
                                                     unsigned movesMade) {
    if (timer) {
        if (!stored) return LevelResultUpdate{playTime, true};
        // A stored 0 is always replaced by a nonzero play time, and a zero play time replaces
        // nothing that is stored.
        if (playTime != 0.0f && (*stored > playTime || *stored == 0.0)) return LevelResultUpdate{playTime, true};
        return std::nullopt;
    }
    if (!stored) return LevelResultUpdate{static_cast<double>(movesMade), true};
    // Both sides are cut to whole numbers: a stored 12.7 against 12 moves is 12 > 12, false, so
    // the entry stays.
    if (static_cast<int64_t>(*stored) > static_cast<int64_t>(movesMade))
        return LevelResultUpdate{static_cast<double>(movesMade), false};
    return std::nullopt;
}
