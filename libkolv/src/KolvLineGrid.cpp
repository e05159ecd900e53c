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

KolvGridLine KolvLineGrid::testLineFirstDirection(QZPosition c, int dx, int dy, QZPosition ball, int d) const {
    KolvGridLine line;
    const KolvGridSquare* start = at(c);
    const KolvGridSquare* b = at(ball);
    if (!start || !start->present || !b || !b->hasBall || b->moving || !start->enabled) return line;

    auto walk = [&](int sx, int sy) {
        for (int x = c.x + sx, y = c.y + sy; onGrid(x, y); x += sx, y += sy) {
            const KolvGridSquare& q = squares_[index(x, y)];
            if (!q.exists() || !q.enabled || QZPosition{x, y} == ball || q.crate || !q.hasBall) return;
            for (const QZPosition& p : line) {
                if (!q.kind.matchWith(at(p)->kind)) return;
            }
            if (!q.kind.matchWith(b->kind) || q.moving) return;
            line.push_back({x, y});
        }
    };
    walk(d * dx, d * dy);
    walk(-d * dx, -d * dy);
    line.push_back(c);
    if (line.size() < 3) line.clear();
    return line;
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
    for (const QZPosition& p : testLine(c, 0, 1, c)) list.push_back(p);
    for (const QZPosition& p : testLine(c, 1, 0, c)) list.push_back(p);
}

KolvGridLine KolvLineGrid::allLines() const {
    KolvGridLine list;
    for (int x = 0; x < KOLV_SIZE_X; ++x) {
        for (int y = 0; y < KOLV_SIZE_Y; ++y) checkLinesAt({x, y}, list);
    }
    return list;
}

bool KolvLineGrid::checkTurnTo(QZPosition t, QZPosition s) const {
    const KolvGridSquare* target = at(t);
    const KolvGridSquare* source = at(s);
    if (!target || !target->present || !source || !source->exists() || !source->hasBall) return false;
    if (target->locked || source->locked || source->vine) return false;
    std::size_t cells = 0;
    cells += testLine(t, 0, -1, s).size();
    cells += testLine(t, 0, 1, s).size();
    cells += testLine(t, 1, 0, s).size();
    cells += testLine(t, -1, 0, s).size();
    return cells > 3;
}

bool KolvLineGrid::canGiveTurn(const KolvGridSquare& s) const {
    return s.exists() && s.hasBall && s.kind.movable() && !s.frozen && s.kind.kind() != KolvBallKindId::LavaBall &&
           !s.crate && !s.vine && !s.locked;
}

bool KolvLineGrid::movesTo(QZPosition from, QZPosition to) const {
    const KolvGridSquare* s = at(from);
    if (!s) return false;
    uint8_t bit = 0;
    if (to.x == from.x + 1 && to.y == from.y) bit = KOLV_MOVE_RIGHT;
    else if (to.x == from.x - 1 && to.y == from.y) bit = KOLV_MOVE_LEFT;
    else if (to.x == from.x && to.y == from.y + 1) bit = KOLV_MOVE_DOWN;
    else if (to.x == from.x && to.y == from.y - 1) bit = KOLV_MOVE_UP;
    return (s->moveMask & bit) != 0;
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

std::vector<KolvGridTurn> KolvLineGrid::findAllTurns() const {
    std::vector<KolvGridTurn> turns;
    for (int x = 0; x < KOLV_SIZE_X; ++x) {
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            const KolvGridSquare& s = squares_[index(x, y)];
            if (!canGiveTurn(s)) continue;
            QZPosition c{x, y};
            if (isFiredInPlace(s.kind)) turns.emplace_back(c, c);
            for (const QZPosition& d : kTurnNeighbours) {
                QZPosition np{x + d.x, y + d.y};
                const KolvGridSquare* n = at(np);
                // The full search asks whether the two cells may swap.
                if (!n || !n->exists() || !n->hasBall || !n->kind.movable()) continue;
                if (!movesTo(np, c) || !movesTo(c, np)) continue;
                if (checkTurnTo(c, np)) turns.emplace_back(c, np);
            }
        }
    }
    return turns;
}
