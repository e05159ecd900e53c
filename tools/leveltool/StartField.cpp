/*
 * Draws and checks a level's start field on a board rebuilt from the level dictionary. readLayers
 * decodes the layers from "options", gridOf turns them into a KolvLineGrid holding cells,
 * obstacles and preplaced balls, and fill colours the fillable cells one at a time from the
 * colours startColours takes out of "probs" and "delays". setMoveMasks then sets the swap bits
 * that the turn search reads. DrawStartField repeats fill, using one generator seeded once, until
 * a field has no line and has a swapping turn, then writes the drawn balls back into the
 * "preplaced_balls" layer. StartFieldFault runs the same grid, mask and turn checks without
 * drawing.
 */
#include "StartField.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <random>
#include <vector>

#include "KolvBallKind.h"
#include "KolvBaseCell.h"
#include "KolvLevelData.h"
#include "KolvLineGrid.h"
#include "kolv_config.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZValue.h"

namespace {

// Drawings tried before the level is given up as one without a field that
// meets the rules.
constexpr int kAttempts = 500;

using Layers = std::map<std::string, QZRef<QZBoardLayerDefinition>>;

// The twelve layers of the level's "options", each 17 x 12 (0 where missing).
Layers readLayers(const QZDictionary& level) {
    // Each call decodes fresh layers, so the caller works on its own copy: DrawStartField edits
    // its copy of "preplaced_balls" and must store it back into the dictionary.
    Layers out;
    const QZDictionary* options = level.dictionaryForKey("options");
    for (const char* key : KolvLevelData::kLayerKeys) {
        QZRef<QZBoardLayerDefinition> layer;
        // A missing "options" dictionary or a missing key leaves layer null, so the blank layer
        // below is used.
        if (const QZString* s = options ? options->stringForKey(key) : nullptr)
            layer = QZBoardLayerDefinition::initWithBase64EncodedString(s->str());
        // A layer that fails to decode or has other dimensions is replaced by a blank one, so
        // every later at() reads inside KOLV_SIZE_X by KOLV_SIZE_Y.
        if (!layer || layer->width() != KOLV_SIZE_X || layer->height() != KOLV_SIZE_Y)
            layer = QZBoardLayerDefinition::initWithWidthHeight(KOLV_SIZE_X, KOLV_SIZE_Y);
        out[key] = layer;
    }
    return out;
}

// layers.at throws std::out_of_range for a key that readLayers did not add, that is, any key not
// in KolvLevelData::kLayerKeys.
int at(const Layers& layers, const char* key, int x, int y) { return layers.at(key)->numberAtXAndY(x, y); }

bool hasCrate(const Layers& l, int x, int y) {
    // A crate type with a level of 0 or below counts as no crate, so that cell stays fillable and
    // takes a ball.
    return at(l, "crateTypes", x, y) != 0 && at(l, "crateLevels", x, y) > 0;
}

// A playing cell without a crate and without a preplaced ball: the cells
// the drawing fills.
bool fillable(const Layers& l, int x, int y) {
    return at(l, "map", x, y) != 0 && !hasCrate(l, x, y) && at(l, "preplaced_balls", x, y) == 0;
}

// Whether a cell takes a ball swapped into it (the board's acceptsSwap).
bool acceptsSwap(const KolvGridSquare& s) {
    return s.exists() && s.enabled && !s.locked && !s.crate && !s.vine && s.hasBall && !s.frozen &&
           s.kind.kind() != KolvBallKindId::Ghost && s.kind.kind() != KolvBallKindId::LavaBall &&
           s.kind.kind() != KolvBallKindId::LockBall;
}

// The board as its reset builds it from the layers, before anything falls:
// cells, obstacles, preplaced balls, and which neighbours may swap (walls
// count from either side).
KolvLineGrid gridOf(const Layers& l) {
    KolvLineGrid grid;
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            const bool map = at(l, "map", x, y) != 0;
            const bool emitter = at(l, "emitters", x, y) != 0;
            if (!map && !emitter) continue;
            KolvGridSquare* s = grid.mutableAt(x, y);
            s->present = true;
            s->emitter = emitter;
            s->crate = hasCrate(l, x, y);
            s->vine = at(l, "vine", x, y) != 0;
            s->locked = at(l, "locks", x, y) > 0;
            const int code = at(l, "preplaced_balls", x, y);
            // An emitter cell outside the map is present but never holds a ball, and a code of 0
            // or below means no preplaced ball.
            if (!map || code <= 0) continue;
            s->hasBall = true;
            // The artifact-part code goes to artifactPart() instead of through forCode.
            s->kind = code == static_cast<int>(KOLV_BALL_ARTIFACT_PART) ? KolvBallKind::artifactPart()
                                                                        : KolvBallKind::forCode(static_cast<unsigned>(code));
            // Ice is read only for cells that hold a ball; a freeze value on an empty cell is
            // ignored.
            s->frozen = at(l, "freezes", x, y) != 0;
        }
    return grid;
}

// Sets every square's swap bits from the balls now on the grid.
void setMoveMasks(KolvLineGrid& grid, const Layers& l) {
    struct Side {
        int dx, dy;
        uint8_t bit;
        unsigned wall, facing;
    };
    static constexpr Side kSides[4] = {{1, 0, KOLV_MOVE_RIGHT, KOLV_WALL_RIGHT, KOLV_WALL_LEFT},
                                       {-1, 0, KOLV_MOVE_LEFT, KOLV_WALL_LEFT, KOLV_WALL_RIGHT},
                                       {0, 1, KOLV_MOVE_DOWN, KOLV_WALL_BOTTOM, KOLV_WALL_TOP},
                                       {0, -1, KOLV_MOVE_UP, KOLV_WALL_TOP, KOLV_WALL_BOTTOM}};
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            KolvGridSquare* s = grid.mutableAt(x, y);
            if (!s->present) continue;
            // Clearing first matters because both callers run this on a grid whose balls have
            // changed since gridOf built it.
            s->moveMask = 0;
            const unsigned walls = static_cast<unsigned>(at(l, "walls", x, y));
            for (const Side& side : kSides) {
                const KolvGridSquare* n = grid.at(x + side.dx, y + side.dy);
                // grid.at can give null; a neighbour that is absent or refuses a swap (no ball,
                // frozen, locked, crate, vine, or a ghost, lava or lock ball) adds no bit.
                if (!n || !n->present || !acceptsSwap(*n)) continue;
                const unsigned theirs = static_cast<unsigned>(at(l, "walls", x + side.dx, y + side.dy));
                // A wall blocks the swap from either cell: this cell's wall on the side toward the
                // neighbour, or the neighbour's wall on the side facing back.
                if ((walls & side.wall) || (theirs & side.facing)) continue;
                s->moveMask |= side.bit;
            }
        }
}

bool hasSwapTurn(const KolvLineGrid& grid) {
    // A turn whose two cells are the same is not a swap of two balls and does not count.
    for (const KolvGridTurn& t : grid.findAllTurns())
        if (t.first != t.second) return true;
    return false;
}

struct Colour {
    unsigned code;
    double weight;
};

// The plain colours the generator may make from the first move on.
std::vector<Colour> startColours(const QZDictionary& level) {
    std::vector<Colour> out;
    const QZDictionary* probs = level.dictionaryForKey("probs");
    const QZDictionary* delays = level.dictionaryForKey("delays");
    if (!probs) return out;
    for (const std::string& key : probs->allKeys()) {
        unsigned code = 0;
        auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), code);
        // Only keys that are whole decimal numbers above 0 are ball types; keys such as "x", "3a"
        // or "0" are skipped.
        if (ec != std::errc() || end != key.data() + key.size() || code == 0) continue;
        if (KolvBallKind::forCode(code).kind() != KolvBallKindId::Plain) continue;
        const double weight = probs->doubleForKey(key);
        // Written as a negation so that a NaN weight, for which every comparison is false, is
        // dropped along with 0 and negative weights.
        if (!(weight > 0.0)) continue;
        // A colour with a positive delay is only generated later, so it is left out of the start
        // field.
        if (delays && delays->int64ForKey(key) > 0) continue;
        out.push_back({code, weight});
    }
    // Sorting by code fixes the order in which draw walks the colours, so the same seed picks the
    // same colours whatever order allKeys returns.
    std::sort(out.begin(), out.end(), [](const Colour& a, const Colour& b) { return a.code < b.code; });
    return out;
}

// One weighted draw among the colours: the generator's next 32 bits scaled
// to the total weight.
unsigned draw(std::mt19937& rng, const std::vector<Colour>& colours) {
    double total = 0.0;
    for (const Colour& c : colours) total += c.weight;
    // rng() gives 32 bits, so dividing by 2^32 puts u in [0, total). With weights 1, 2, 1 and
    // rng() at 2^31, u is 2.0: it passes the first colour (2 is not below 1, so u becomes 1.0) and
    // lands in the second (1.0 < 2).
    double u = static_cast<double>(rng()) / 4294967296.0 * total;
    for (const Colour& c : colours) {
        if (u < c.weight) return c.code;
        u -= c.weight;
    }
    // Reached only when rounding leaves u at or above the last weight; colours must not be empty
    // here, and fill makes sure it is not.
    return colours.back().code;
}

// Fills the grid's fillable cells row by row, each with a colour that makes
// no line with the balls around it; false when a cell has no such colour.
bool fill(KolvLineGrid& grid, const Layers& l, const std::vector<Colour>& colours, std::mt19937& rng) {
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            if (!fillable(l, x, y)) continue;
            KolvGridSquare* s = grid.mutableAt(x, y);
            std::vector<Colour> allowed;
            for (const Colour& c : colours) {
                // Cells later in reading order are still empty, so each check sees only the
                // preplaced balls and the cells already filled above and to the left.
                s->hasBall = true;
                s->kind = KolvBallKind::forCode(c.code);
                if (grid.checkLineAtCell({x, y}).empty()) allowed.push_back(c);
            }
            // The grid is left half filled; the caller drops it and starts the next attempt from
            // its copy of the start.
            if (allowed.empty()) return false;
            // One draw per filled cell, so a given level and seed always consume the generator in
            // the same pattern.
            s->kind = KolvBallKind::forCode(draw(rng, allowed));
        }
    return true;
}

}  // namespace

bool DrawStartField(QZDictionary& level, uint32_t seed, std::string& error) {
    const Layers layers = readLayers(level);
    const std::vector<Colour> colours = startColours(level);
    if (colours.empty()) {
        error = "the level generates no plain colour to draw the start field from";
        return false;
    }
    const KolvLineGrid start = gridOf(layers);
    // A line among the preplaced balls survives every drawing, because drawn balls only go into
    // empty cells.
    if (!start.allLines().empty()) {
        error = "the preplaced balls already stand in a line";
        return false;
    }
    // Seeded once: each failed attempt continues the same stream, so attempts differ while the
    // whole run stays reproducible from the seed.
    std::mt19937 rng(seed);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        KolvLineGrid grid = start;
        if (!fill(grid, layers, colours, rng)) continue;
        setMoveMasks(grid, layers);
        // Swap bits must be set after fill, because acceptsSwap looks at the balls just placed; a
        // field is kept only if it has no line and at least one swapping turn.
        if (!grid.allLines().empty() || !hasSwapTurn(grid)) continue;
        // This writes into the layer object that readLayers decoded, not into the dictionary; the
        // setString below stores it.
        QZBoardLayerDefinition& preplaced = *layers.at("preplaced_balls");
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            for (int x = 0; x < KOLV_SIZE_X; ++x)
                if (fillable(layers, x, y))
                    preplaced.setNumberAtXAndY(static_cast<int>(grid.at(x, y)->kind.type()), x, y);
        QZDictionary* options = level.dictionaryForKey("options");
        if (!options) {
            error = "the level has no options";
            return false;
        }
        options->setString("preplaced_balls", preplaced.dumpAsBase64String());
        return true;
    }
    error = QZFormat("no start field without a line and with a turn in %i drawings", kAttempts);
    return false;
}

std::string StartFieldFault(const QZDictionary& level) {
    const Layers layers = readLayers(level);
    KolvLineGrid grid = gridOf(layers);
    setMoveMasks(grid, layers);
    const KolvGridLine lines = grid.allLines();
    // The line check runs before the empty-cell check, so on a partly empty field that holds a
    // line, the first line found is what gets reported.
    if (!lines.empty()) return QZFormat("a line stands at %i,%i", lines.front().x, lines.front().y);
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            if (fillable(layers, x, y)) return QZFormat("the playing cell %i,%i holds no ball", x, y);
    if (!hasSwapTurn(grid)) return "no swap makes a line";
    return {};
}
