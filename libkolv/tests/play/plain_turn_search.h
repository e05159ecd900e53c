// The turn rules written out plainly on a flat copy of a field: what the
// board's turn search must find, in the same order. The line-grid tests hold
// the search to it on random fields; the board benchmark also uses it as the
// yardstick of the search's speed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "KolvBallKind.h"
#include "KolvLineGrid.h"

namespace plain_turns {

// A flat copy of the square fields the turn rules read; every flag starts false and every number
// zero.
struct PlainSquare {
    bool playing = false, enabled = false, crate = false, vine = false, locked = false, ball = false;
    bool moving = false, frozen = false, movable = false, lava = false, firesInPlace = false, byColour = false;
    unsigned match = 0;
    uint8_t moves = 0;
};
using PlainField = std::array<PlainSquare, KOLV_SIZE_X * KOLV_SIZE_Y>;

// This copies the grid row by row into index y * KOLV_SIZE_X + x.
inline PlainField plainField(const KolvLineGrid& grid) {
    PlainField f{};
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            const KolvGridSquare& g = *grid.at(x, y);
            PlainSquare& p = f[static_cast<std::size_t>(y * KOLV_SIZE_X + x)];
            const KolvBallKindId k = g.kind.kind();
            // The brace list fills the members in their declared order, so reordering
            // PlainSquare's members would silently shift every value.
            p = {g.exists(), g.enabled, g.crate, g.vine, g.locked, g.hasBall, g.moving, g.frozen,
                 g.kind.movable(), k == KolvBallKindId::LavaBall,
                 k == KolvBallKindId::Bomb || k == KolvBallKindId::RocketBall || k == KolvBallKindId::DiamondBall,
                 g.kind.matchesByColour(), g.kind.matchType(), g.moveMask};
        }
    return f;
}

// The scan runs column by column (x outer, y inner), and the result order matters because
// sameTurns compares the two lists position by position.
inline std::vector<KolvGridTurn> plainFindAllTurns(const PlainField& f) {
    auto at = [&f](int x, int y) -> const PlainSquare* {
        // Returning null outside the field ends each walk in run at the edge.
        return x >= 0 && y >= 0 && x < KOLV_SIZE_X && y < KOLV_SIZE_Y ? &f[static_cast<std::size_t>(y * KOLV_SIZE_X + x)]
                                                                        : nullptr;
    };
    // The run through (tx, ty) along (dx, dy) of balls matching the ball at (bx, by).
    auto run = [&](int tx, int ty, int dx, int dy, int bx, int by) {
        const PlainSquare& b = *at(bx, by);
        int n = 1;
        for (int sign : {1, -1})
            for (int x = tx + sign * dx, y = ty + sign * dy; at(x, y); x += sign * dx, y += sign * dy) {
                const PlainSquare& q = *at(x, y);
                if (!q.playing || !q.enabled || (x == bx && y == by) || q.crate || !q.ball || !q.byColour ||
                    q.match != b.match || q.moving)
                    break;
                ++n;
            }
        return n;
    };
    std::vector<KolvGridTurn> turns;
    turns.reserve(64);
    // Index i pairs a neighbour offset with the mask bit s needs to move towards that neighbour
    // (towards) and the bit the neighbour needs to move back (back); for example, i = 0 is the
    // neighbour below, with DOWN for s and UP for the neighbour.
    const int dirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    const uint8_t towards[4] = {KOLV_MOVE_DOWN, KOLV_MOVE_UP, KOLV_MOVE_RIGHT, KOLV_MOVE_LEFT};
    const uint8_t back[4] = {KOLV_MOVE_UP, KOLV_MOVE_DOWN, KOLV_MOVE_LEFT, KOLV_MOVE_RIGHT};
    for (int x = 0; x < KOLV_SIZE_X; ++x)
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            const PlainSquare& s = *at(x, y);
            // These conditions decide whether the square at (x, y) can start a turn at all.
            if (!s.playing || !s.ball || !s.movable || s.frozen || s.lava || s.crate || s.vine || s.locked) continue;
            // A ball that fires in place gives a turn whose two ends are the same square, recorded
            // before its swaps.
            if (s.firesInPlace) turns.push_back({{x, y}, {x, y}});
            for (int i = 0; i < 4; ++i) {
                const int nx = x + dirs[i][0], ny = y + dirs[i][1];
                const PlainSquare* n = at(nx, ny);
                if (!n || !n->playing || !n->ball || !n->movable) continue;
                if (!(n->moves & back[i]) || !(s.moves & towards[i])) continue;
                if (n->locked || n->vine || n->moving || !s.enabled) continue;
                // Only the neighbour's ball landing on (x, y) is tested here. The other half of
                // the swap is tested when the scan reaches the neighbour as s, under that square's
                // own conditions, and each passing direction adds one turn even when both runs
                // reach three.
                if (run(x, y, 0, 1, nx, ny) >= 3 || run(x, y, 1, 0, nx, ny) >= 3) turns.push_back({{x, y}, {nx, ny}});
            }
        }
    return turns;
}

// A random field: every square a playing cell, a mix of colours and
// specials, some crates, vines, locks, frozen, moving and disabled squares,
// and random swap masks.
inline KolvLineGrid randomField(std::mt19937& rng) {
    static constexpr unsigned kCodes[] = {
        1, 2, 3, 4, 5, 1, 2, 3, 4, 5, KOLV_BALL_BOMB, KOLV_BALL_ROCKET_FIRST + 1, KOLV_BALL_REMCOLOR, KOLV_BALL_BAD,
        KOLV_BALL_LAVA, KOLV_BALL_DIAMOND, KOLV_BALL_LOCK, KOLV_BALL_KEY, KOLV_BALL_LOWERABLE_FIRST,
        KOLV_BALL_TYPED_BOMB_BASE + 3, 3 * KOLV_BALL_TYPED_ROCKET_STEP + 2};
    KolvLineGrid grid;
    auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            // About 5% of squares get no ball put and keep the grid's default square.
            if (chance(5)) continue;
            grid.putBall(x, y, kCodes[rng() % std::size(kCodes)]);
            KolvGridSquare& s = *grid.mutableAt(x, y);
            // A square can keep the kind that putBall gave it while its hasBall flag is cleared.
            s.hasBall = !chance(5);
            s.enabled = !chance(3);
            s.crate = chance(4);
            s.vine = chance(4);
            s.locked = chance(4);
            s.frozen = chance(5);
            s.moving = chance(3);
            s.emitter = chance(2);
            // About 80% of squares get the full mask 15; the rest get a random value from 0 to 15,
            // which can also be 15.
            s.moveMask = chance(80) ? 15 : static_cast<uint8_t>(rng() % 16);
        }
    return grid;
}

// The comparison depends on order, so the same turns listed in a different order do not match.
inline bool sameTurns(const std::vector<KolvGridTurn>& a, const std::vector<KolvGridTurn>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
               return p.first == q.first && p.second == q.second;
           });
}

}  // namespace plain_turns
