#include "KolvLineGrid.h"

namespace {

bool isFiredInPlace(const KolvBallKind& kind) {
    switch (kind.kind()) {
        case KolvBallKindId::Bomb:
        case KolvBallKindId::RocketBall:
        case KolvBallKindId::DiamondBall: return true;
        default: return false;
    }
}

// The neighbours in the order the turn search asks them: below, above, right, left.
constexpr std::array<QZPosition, 4> kTurnNeighbours{{{0, 1}, {0, -1}, {1, 0}, {-1, 0}}};

}  // namespace

void KolvLineGrid::putBall(int x, int y, unsigned code) {
    KolvGridSquare* s = mutableAt(x, y);
    if (!s) return;
    s->present = true;
    s->hasBall = true;
    s->kind = KolvBallKind::forCode(code);
}

std::size_t KolvLineGrid::collectLine(QZPosition c, int dx, int dy, QZPosition ball, int d, LineBuffer& out) const {
    const KolvGridSquare* start = at(c);
    const KolvGridSquare* b = at(ball);
    if (!start || !start->present || !b || !b->hasBall || b->moving || !start->enabled) return 0;

    std::size_t n = 0;
    auto walk = [&](int sx, int sy) {
        for (int x = c.x + sx, y = c.y + sy; onGrid(x, y); x += sx, y += sy) {
            const KolvGridSquare& q = squares_[index(x, y)];
            if (!q.exists() || !q.enabled || QZPosition{x, y} == ball || q.crate || !q.hasBall) return;
            for (std::size_t i = 0; i < n; ++i) {
                if (!q.kind.matchWith(at(out[i])->kind)) return;
            }
            if (!q.kind.matchWith(b->kind) || q.moving) return;
            out[n++] = {x, y};
        }
    };
    // Both walks stay on the line through c, so with c they fill at most
    // the line's squares.
    walk(d * dx, d * dy);
    walk(-d * dx, -d * dy);
    out[n++] = c;
    return n < 3 ? 0 : n;
}

KolvGridLine KolvLineGrid::testLineFirstDirection(QZPosition c, int dx, int dy, QZPosition ball, int d) const {
    LineBuffer buffer;
    const std::size_t n = collectLine(c, dx, dy, ball, d, buffer);
    return KolvGridLine(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

KolvGridLine KolvLineGrid::testLine(QZPosition c, int dx, int dy, QZPosition ball) const {
    KolvGridLine line = testLineFirstDirection(c, dx, dy, ball, 1);
    KolvGridLine back = testLineFirstDirection(c, dx, dy, ball, -1);
    line.insert(line.end(), back.begin(), back.end());
    return line;
}

KolvGridLine KolvLineGrid::checkLineAtCell(QZPosition c) const {
    KolvGridLine lines = testLine(c, 0, 1, c);
    KolvGridLine across = testLine(c, 1, 0, c);
    lines.insert(lines.end(), across.begin(), across.end());
    return KolvWithoutRepeats(std::move(lines));
}

void KolvLineGrid::checkLinesAt(QZPosition c, KolvGridLine& list) const {
    const KolvGridSquare* s = at(c);
    if (!s || !s->exists() || !s->hasBall || s->crate || s->moving) return;
    // testLine down and then across, appended without making the lists.
    LineBuffer buffer;
    for (const QZPosition axis : {QZPosition{0, 1}, QZPosition{1, 0}})
        for (const int d : {1, -1}) {
            const std::size_t n = collectLine(c, axis.x, axis.y, c, d, buffer);
            list.insert(list.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
}

KolvLineGrid::PaddedKeys KolvLineGrid::paddedKeys() const {
    PaddedKeys keys;
    keys.fill(kNoLine);
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            keys[static_cast<std::size_t>(paddedIndex(x, y))] = lineKey(squares_[index(x, y)]);
    return keys;
}

void KolvLineGrid::appendAxisLines(const PaddedKeys& keys, QZPosition c, uint64_t want, int dx, int dy,
                                   KolvGridLine& list) {
    // collectLine's walks counted on the picture: a square passes when its
    // key is the tested ball's match type (it then matches every square
    // passed before it as well); the border stops every walk, and no walk
    // comes back to c.
    const int step = dy * kPaddedX + dx;
    const int p = paddedIndex(c.x, c.y);
    int ahead = 0, behind = 0;
    while (keys[static_cast<std::size_t>(p + (ahead + 1) * step)] == want) ++ahead;
    while (keys[static_cast<std::size_t>(p - (behind + 1) * step)] == want) ++behind;
    if (ahead + behind + 1 < 3) return;
    auto walk = [&](int sign, int count) {
        for (int k = 1; k <= count; ++k) list.push_back({c.x + sign * k * dx, c.y + sign * k * dy});
    };
    walk(1, ahead);
    walk(-1, behind);
    list.push_back(c);
    walk(-1, behind);
    walk(1, ahead);
    list.push_back(c);
}

KolvGridLine KolvLineGrid::allLines() const {
    // checkLinesAt for every square, on the line picture.
    const PaddedKeys keys = paddedKeys();
    KolvGridLine list;
    for (int x = 0; x < KOLV_SIZE_X; ++x) {
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            const KolvGridSquare& s = squares_[index(x, y)];
            if (!s.exists() || !s.hasBall || s.crate || s.moving || !s.enabled) continue;
            const uint64_t want = s.kind.matchType();
            appendAxisLines(keys, {x, y}, want, 0, 1, list);
            appendAxisLines(keys, {x, y}, want, 1, 0, list);
        }
    }
    return list;
}

KolvLineGrid::LineKeys KolvLineGrid::lineKeys() const {
    LineKeys keys;
    for (std::size_t i = 0; i < squares_.size(); ++i) keys[i] = lineKey(squares_[i]);
    return keys;
}

int KolvLineGrid::runLength(const LineKeys& keys, QZPosition c, int dx, int dy, QZPosition ball) const {
    // The squares testLineFirstDirection would collect, counted without a
    // list: every member matches the ball, so a square that matches the ball
    // also matches every member found before it.
    const uint64_t want = squares_[index(ball.x, ball.y)].kind.matchType();
    int n = 1;
    for (int sign : {1, -1}) {
        const int sx = sign * dx, sy = sign * dy;
        for (int x = c.x + sx, y = c.y + sy; onGrid(x, y); x += sx, y += sy) {
            if (keys[index(x, y)] != want || (x == ball.x && y == ball.y)) break;
            ++n;
        }
    }
    return n;
}

bool KolvLineGrid::checkTurnTo(QZPosition t, QZPosition s) const {
    const KolvGridSquare* target = at(t);
    const KolvGridSquare* source = at(s);
    if (!target || !target->present || !source || !source->exists() || !source->hasBall) return false;
    if (target->locked || source->locked || source->vine) return false;
    // The line tests give nothing for a moving ball or a disabled target.
    if (source->moving || !target->enabled) return false;
    // A run of three or more through the target, down or across.
    const LineKeys keys = lineKeys();
    return runLength(keys, t, 0, 1, s) >= 3 || runLength(keys, t, 1, 0, s) >= 3;
}

bool KolvLineGrid::canGiveTurn(const KolvGridSquare& s) const {
    return s.exists() && s.hasBall && s.kind.movable() && !s.frozen && s.kind.kind() != KolvBallKindId::LavaBall &&
           !s.crate && !s.vine && !s.locked;
}

bool KolvLineGrid::checkTurns() const {
    for (int x = 0; x < KOLV_SIZE_X; ++x) {
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            const KolvGridSquare& s = squares_[index(x, y)];
            if (!canGiveTurn(s)) continue;
            if (isFiredInPlace(s.kind)) return true;
            for (const QZPosition& d : kTurnNeighbours) {
                const KolvGridSquare* n = at(x + d.x, y + d.y);
                // The quick check asks the neighbour's own state.
                if (!n || !n->exists() || !n->hasBall || !n->kind.movable() || n->frozen ||
                    n->kind.kind() == KolvBallKindId::LavaBall || n->crate || n->vine)
                    continue;
                if (checkTurnTo({x, y}, {x + d.x, y + d.y})) return true;
            }
        }
    }
    return false;
}

KolvLineGrid::Runs KolvLineGrid::runs(const LineKeys& keys) {
    Runs r{};
    auto key = [&keys](int x, int y) { return keys[static_cast<std::size_t>(index(x, y))]; };
    // Each direction's run at a square continues the run of the square next to it.
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            const std::size_t i = static_cast<std::size_t>(index(x, y));
            if (keys[i] == kNoLine) continue;
            r.up[i] = y > 0 && key(x, y - 1) == keys[i] ? r.up[i - KOLV_SIZE_X] + 1 : 1;
            r.left[i] = x > 0 && key(x - 1, y) == keys[i] ? r.left[i - 1] + 1 : 1;
        }
    for (int y = KOLV_SIZE_Y - 1; y >= 0; --y)
        for (int x = KOLV_SIZE_X - 1; x >= 0; --x) {
            const std::size_t i = static_cast<std::size_t>(index(x, y));
            if (keys[i] == kNoLine) continue;
            r.down[i] = y + 1 < KOLV_SIZE_Y && key(x, y + 1) == keys[i] ? r.down[i + KOLV_SIZE_X] + 1 : 1;
            r.right[i] = x + 1 < KOLV_SIZE_X && key(x + 1, y) == keys[i] ? r.right[i + 1] + 1 : 1;
        }
    return r;
}

std::vector<KolvGridTurn> KolvLineGrid::findAllTurns() const {
    // The swap bits from a square towards each neighbour of kTurnNeighbours, and back.
    static constexpr uint8_t kTowards[4] = {KOLV_MOVE_DOWN, KOLV_MOVE_UP, KOLV_MOVE_RIGHT, KOLV_MOVE_LEFT};
    static constexpr uint8_t kBack[4] = {KOLV_MOVE_UP, KOLV_MOVE_DOWN, KOLV_MOVE_LEFT, KOLV_MOVE_RIGHT};
    std::vector<KolvGridTurn> turns;
    turns.reserve(64);
    const LineKeys keys = lineKeys();
    const Runs r = runs(keys);
    // The balls matching `want` from (x, y) on in one direction: the run
    // there when its square matches, none off the grid.
    auto count = [&keys](const std::array<uint8_t, kSquares>& run, int x, int y, uint64_t want) -> int {
        if (!onGrid(x, y)) return 0;
        const std::size_t i = static_cast<std::size_t>(index(x, y));
        return keys[i] == want ? run[i] : 0;
    };
    for (int x = 0; x < KOLV_SIZE_X; ++x) {
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            const KolvGridSquare& s = squares_[index(x, y)];
            if (!canGiveTurn(s)) continue;
            const QZPosition c{x, y};
            if (isFiredInPlace(s.kind)) turns.emplace_back(c, c);
            for (std::size_t i = 0; i < kTurnNeighbours.size(); ++i) {
                const QZPosition np{x + kTurnNeighbours[i].x, y + kTurnNeighbours[i].y};
                if (!onGrid(np.x, np.y)) continue;
                const KolvGridSquare& n = squares_[index(np.x, np.y)];
                // The full search asks whether the two cells may swap.
                if (!n.exists() || !n.hasBall || !n.kind.movable()) continue;
                if (!(n.moveMask & kBack[i]) || !(s.moveMask & kTowards[i])) continue;
                // checkTurnTo, with what is known here already left out.
                if (n.locked || n.vine || n.moving || !s.enabled) continue;
                // The runs through c of the ball from np, down and across; a
                // walk towards np stops there at once.
                const uint64_t want = n.kind.matchType();
                const int above = np.y < y ? 0 : count(r.up, x, y - 1, want);
                const int below = np.y > y ? 0 : count(r.down, x, y + 1, want);
                const int before = np.x < x ? 0 : count(r.left, x - 1, y, want);
                const int after = np.x > x ? 0 : count(r.right, x + 1, y, want);
                if (1 + above + below >= 3 || 1 + before + after >= 3) turns.emplace_back(c, np);
            }
        }
    }
    return turns;
}
