// A still picture of the board for the line rule and the turn search: per
// grid square only what those rules read (the cell's obstacles and state,
// the ball's kind, motion and ice, and which neighbours the cell may swap
// with). The running board takes one from its cells for each search, so the
// rules can be run and tested on plain grids of type codes as well.
//
// Positions are (column, row); row 0 is the top row. A ball is named by the
// square that holds it: a line walk stops at the square of the ball it
// tests, as it would at the ball itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "KolvBallKind.h"
#include "kolv_config.h"
#include "vask/core/QZGeometry.h"

// Bits of KolvGridSquare::moveMask: the cell may swap its ball towards that
// neighbour (the cell's side of canMoveToCell).
constexpr uint8_t KOLV_MOVE_RIGHT = 1;  // (x + 1, y)
constexpr uint8_t KOLV_MOVE_LEFT = 2;   // (x − 1, y)
constexpr uint8_t KOLV_MOVE_DOWN = 4;   // (x, y + 1)
constexpr uint8_t KOLV_MOVE_UP = 8;     // (x, y − 1)

struct KolvGridSquare {
    bool present = false;  // the grid holds a cell here (emitters included)
    bool emitter = false;
    bool enabled = true;
    bool crate = false;  // a crate with hits left
    bool vine = false;
    bool locked = false;
    bool hasBall = false;
    KolvBallKind kind = KolvBallKind::ghost();
    bool moving = false;
    bool frozen = false;
    uint8_t moveMask = KOLV_MOVE_RIGHT | KOLV_MOVE_LEFT | KOLV_MOVE_DOWN | KOLV_MOVE_UP;

    // A playing cell (a grid entry that is no emitter).
    bool exists() const { return present && !emitter; }
};

using KolvGridLine = std::vector<QZPosition>;
using KolvGridTurn = std::pair<QZPosition, QZPosition>;

// Removes repeats the board's way: take the last element, drop every
// occurrence of it, until nothing is left; the result is in reverse order of
// last occurrence.
template <class T>
std::vector<T> KolvWithoutRepeats(std::vector<T> list) {
    std::vector<T> out;
    while (!list.empty()) {
        T last = list.back();
        std::erase(list, last);
        out.push_back(std::move(last));
    }
    return out;
}

class KolvLineGrid {
public:
    KolvLineGrid() = default;

    static bool onGrid(int x, int y) { return x >= 0 && y >= 0 && x < KOLV_SIZE_X && y < KOLV_SIZE_Y; }
    // The square; none off the grid.
    const KolvGridSquare* at(int x, int y) const { return onGrid(x, y) ? &squares_[index(x, y)] : nullptr; }
    const KolvGridSquare* at(QZPosition p) const { return at(p.x, p.y); }
    KolvGridSquare* mutableAt(int x, int y) { return onGrid(x, y) ? &squares_[index(x, y)] : nullptr; }

    // A playing cell holding a plain ball of the code (test grids and tools).
    void putBall(int x, int y, unsigned code);

    // --- lines ------------------------------------------------------------------
    // The run through c along (dx, dy) of balls matching the ball at `ball`,
    // walking direction d first and then the other way, c appended last;
    // empty when shorter than 3.
    KolvGridLine testLineFirstDirection(QZPosition c, int dx, int dy, QZPosition ball, int d) const;
    // Direction 1 followed by direction −1 (a line is in it twice).
    KolvGridLine testLine(QZPosition c, int dx, int dy, QZPosition ball) const;
    // The vertical and horizontal lines of the cell's own ball, without repeats.
    KolvGridLine checkLineAtCell(QZPosition c) const;
    // Appends the cell's vertical and horizontal lines when the cell exists,
    // holds a resting ball and has no crate.
    void checkLinesAt(QZPosition c, KolvGridLine& list) const;
    // What checkLinesAt appends for every cell, column by column (walked on
    // a picture of match types, without a walk per line test).
    KolvGridLine allLines() const;

    // --- turns ------------------------------------------------------------------
    // Would the ball of s, moved to t, stand in a line of three or more.
    bool checkTurnTo(QZPosition t, QZPosition s) const;
    // Is any turn possible.
    bool checkTurns() const;
    // Every turn in the order found; a special ball that fires where it
    // stands gives (cell, cell).
    std::vector<KolvGridTurn> findAllTurns() const;

private:
    static int index(int x, int y) { return y * KOLV_SIZE_X + x; }
    // testLineFirstDirection written into `out` instead of a new list: the
    // number of squares written (0 when shorter than 3). A line lies along
    // one row or column, so it never holds more than kMaxLine squares.
    static constexpr std::size_t kMaxLine = std::max(KOLV_SIZE_X, KOLV_SIZE_Y);
    using LineBuffer = std::array<QZPosition, kMaxLine>;
    std::size_t collectLine(QZPosition c, int dx, int dy, QZPosition ball, int d, LineBuffer& out) const;
    bool canGiveTurn(const KolvGridSquare& s) const;
    // Per square, the match type that a line walk may pass (a resting ball
    // that matches by colour in an enabled playing cell without a crate),
    // else kNoLine, which no 32-bit match type equals: the compact pictures
    // the line search and the turn search walk.
    static constexpr uint64_t kNoLine = uint64_t{1} << 32;
    static uint64_t lineKey(const KolvGridSquare& q) {
        const bool joins = q.exists() && q.enabled && !q.crate && q.hasBall && !q.moving && q.kind.matchesByColour();
        return joins ? q.kind.matchType() : kNoLine;
    }
    using LineKeys = std::array<uint64_t, KOLV_SIZE_X * KOLV_SIZE_Y>;
    LineKeys lineKeys() const;
    // The length of the run through c along (dx, dy), c counted, of balls
    // matching the ball at `ball` (the squares testLine collects, counted).
    int runLength(const LineKeys& keys, QZPosition c, int dx, int dy, QZPosition ball) const;
    // Per square with a key, the length of the run of equal keys that starts
    // there and goes up, down, left or right (the square counted); 0 elsewhere.
    static constexpr std::size_t kSquares = KOLV_SIZE_X * KOLV_SIZE_Y;
    struct Runs {
        std::array<uint8_t, kSquares> up, down, left, right;
    };
    static Runs runs(const LineKeys& keys);
    // The line picture allLines walks: lineKey per square, with a border of
    // one kNoLine square around the grid.
    static constexpr int kPaddedX = KOLV_SIZE_X + 2;
    using PaddedKeys = std::array<uint64_t, static_cast<std::size_t>(kPaddedX * (KOLV_SIZE_Y + 2))>;
    static int paddedIndex(int x, int y) { return (y + 1) * kPaddedX + x + 1; }
    PaddedKeys paddedKeys() const;
    // Appends what checkLinesAt appends along (dx, dy) for a ball of match
    // type `want` at c: direction 1, then −1, each only when three or more.
    static void appendAxisLines(const PaddedKeys& keys, QZPosition c, uint64_t want, int dx, int dy,
                                KolvGridLine& list);

    std::array<KolvGridSquare, KOLV_SIZE_X * KOLV_SIZE_Y> squares_{};
};
