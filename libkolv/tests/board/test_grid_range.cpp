// Walking the grid: the orders of the squares, a rectangle off the grid's
// corner, and the cells found over a built board.
#include <gtest/gtest.h>

#include <vector>

#include "KolvGridRange.h"
#include "board_scene_support.h"

namespace {

// Collects the squares in the order the range yields them, so orders and contents can be compared
// as vectors.
std::vector<QZPosition> walk(const KolvGridSquares& squares) {
    std::vector<QZPosition> out;
    for (const QZPosition p : squares) out.push_back(p);
    return out;
}

// Checks each order's first, second and last square. A hit count per square, indexed by y ×
// KOLV_SIZE_X + x, shows that every square is visited exactly once.
TEST(GridSquaresTest, EachOrderVisitsEverySquareOnceInItsOwnSequence) {
    struct Case {
        KolvGridOrder order;
        QZPosition first, second, last;
    };
    const Case cases[] = {
        {KolvGridOrder::ColumnsFromLeft, {0, 0}, {0, 1}, {KOLV_SIZE_X - 1, KOLV_SIZE_Y - 1}},
        {KolvGridOrder::RowsFromTop, {0, 0}, {1, 0}, {KOLV_SIZE_X - 1, KOLV_SIZE_Y - 1}},
        {KolvGridOrder::RowsFromBottom, {0, KOLV_SIZE_Y - 1}, {1, KOLV_SIZE_Y - 1}, {KOLV_SIZE_X - 1, 0}},
    };
    for (const Case& c : cases) {
        // ColumnsFromLeft goes down a column first, so (0, 1) follows (0, 0). RowsFromBottom
        // starts at the leftmost square of the bottom row and ends at the right end of row 0.
        const std::vector<QZPosition> seen = walk(KolvGridSquares(c.order));
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(KOLV_SIZE_X * KOLV_SIZE_Y));
        EXPECT_EQ(seen[0], c.first);
        EXPECT_EQ(seen[1], c.second);
        EXPECT_EQ(seen.back(), c.last);
        std::vector<int> hits(KOLV_SIZE_X * KOLV_SIZE_Y, 0);
        for (const QZPosition p : seen) {
            ASSERT_TRUE(p.x >= 0 && p.x < KOLV_SIZE_X && p.y >= 0 && p.y < KOLV_SIZE_Y);
            ++hits[p.y * KOLV_SIZE_X + p.x];
        }
        for (int h : hits) EXPECT_EQ(h, 1);
    }
}

TEST(GridSquaresTest, ARectangleMayStartOffTheGridAndAnEmptyOneHasNoSquares) {
    // The rectangle starts at (-1, -1) and is 3 wide and 2 tall. It covers x from -1 to 1 and y
    // from -1 to 0, column by column, with no clipping to the grid.
    const std::vector<QZPosition> ring = walk(KolvGridSquares(KolvGridOrder::ColumnsFromLeft, -1, -1, 3, 2));
    const std::vector<QZPosition> expected{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}, {1, -1}, {1, 0}};
    EXPECT_EQ(ring, expected);
    // A zero width or a negative height yields no squares.
    EXPECT_TRUE(walk(KolvGridSquares(KolvGridOrder::RowsFromTop, 0, 0, 0, 5)).empty());
    EXPECT_TRUE(walk(KolvGridSquares(KolvGridOrder::RowsFromBottom, 0, 0, 4, -2)).empty());
}

class GridCellsTest : public BoardSceneTest {};

// gridCells should give the level's cells in default square order, skipping empty squares, and
// playingCells the same list without emitters.
TEST_F(GridCellsTest, GridCellsSkipEmptyEntriesAndPlayingCellsLeaveEmittersOut) {
    start("shapes", "vase");
    std::vector<KolvCell*> expectGrid, expectPlaying;
    for (const QZPosition p : KolvGridSquares()) {
        KolvCell* c = cell(p.x, p.y);
        if (!c) continue;
        expectGrid.push_back(c);
        if (!c->emitter()) expectPlaying.push_back(c);
    }
    // Guards the check, since without emitters on the level the two lists would be the same.
    ASSERT_GT(expectGrid.size(), expectPlaying.size()) << "the level has emitters";

    std::vector<KolvCell*> grid, playing;
    for (const QZRef<KolvCell>& c : board->gridCells()) grid.push_back(c.get());
    for (const QZRef<KolvCell>& c : board->playingCells()) playing.push_back(c.get());
    EXPECT_EQ(grid, expectGrid);
    EXPECT_EQ(playing, expectPlaying);

    // Bottom row first: the first cell found is the leftmost of row 11.
    const QZRef<KolvCell> first = *board->playingCells(KolvGridOrder::RowsFromBottom).begin();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->y(), KOLV_SIZE_Y - 1);
    for (int x = 0; x < first->x(); ++x) EXPECT_FALSE(board->cellAtXAndY(x, KOLV_SIZE_Y - 1)) << x;
}

}  // namespace
