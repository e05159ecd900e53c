// The object grid.
#include <gtest/gtest.h>

#include "vask/core/QZBoard.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZLog.h"

namespace {

// Rises and falls with Piece construction and destruction, so tests read how many pieces the board
// still keeps alive.
int g_piecesAlive = 0;
// Set by a dying Piece to whatever the board held at (0, 0) at that moment.
QZObject* g_seen = nullptr;

struct Piece : QZObject {
    Piece() { ++g_piecesAlive; }
    ~Piece() override {
        --g_piecesAlive;
        // Whatever a release sets off may look at the board again.
        if (board) g_seen = board->objectAtXAndY(0, 0).get();
    }
    QZBoard* board = nullptr;
};

TEST(BoardGrid, HoldsItsObjectsAndNothingOutside) {
    g_piecesAlive = 0;
    auto board = QZBoard::initWithWidthHeight(3, 2);
    EXPECT_EQ(board->width(), 3);
    EXPECT_EQ(board->height(), 2);
    {
        auto piece = QZMake<Piece>();
        board->setObjectAtXAndY(piece, 2, 1);
        // Each pair is one step outside the 3×2 grid on one side. All four writes are ignored, and
        // the piece stays only at (2, 1).
        for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}}) board->setObjectAtXAndY(piece, x, y);
    }
    EXPECT_EQ(g_piecesAlive, 1);  // the board keeps it alive
    EXPECT_TRUE(board->objectAtXAndY(2, 1));
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {2, 0}}) EXPECT_FALSE(board->objectAtXAndY(x, y));

    board->setObjectAtXAndY(nullptr, 2, 1);  // none clears
    EXPECT_EQ(g_piecesAlive, 0);
    EXPECT_FALSE(board->objectAtXAndY(2, 1));

    board->setObjectAtXAndY(QZMake<Piece>(), 0, 0);
    board->setObjectAtXAndY(QZMake<Piece>(), 1, 1);
    EXPECT_EQ(g_piecesAlive, 2);
    board->removeAllObjects();
    EXPECT_EQ(g_piecesAlive, 0);
    board->setObjectAtXAndY(QZMake<Piece>(), 1, 0);
    // Dropping the last reference frees the board, and with it the piece at (1, 0), so the live
    // count returns to 0.
    board = nullptr;  // a freed board releases what it held
    EXPECT_EQ(g_piecesAlive, 0);
}

TEST(BoardGrid, ReleasedObjectsSeeTheBoardAsItNowIs) {
    auto board = QZBoard::initWithWidthHeight(2, 2);
    auto first = QZMake<Piece>();
    first->board = board.get();
    board->setObjectAtXAndY(first, 0, 0);
    first = nullptr;
    auto second = QZMake<Piece>();
    QZObject* secondRaw = second.get();
    g_seen = nullptr;
    // The new piece must be stored before the old one is released. The dying first piece then sees
    // secondRaw at (0, 0).
    board->setObjectAtXAndY(second, 0, 0);  // releases the first piece
    EXPECT_EQ(g_seen, secondRaw);

    second->board = board.get();
    second = nullptr;
    // Preset to non-null so that the null after removeAllObjects proves the cell was emptied
    // before the release.
    g_seen = board.get();
    board->removeAllObjects();  // the second piece goes, and sees an empty board
    EXPECT_EQ(g_seen, nullptr);
    EXPECT_EQ(g_piecesAlive, 0);
}

TEST(BoardGrid, SizesAreClamped) {
    QZLogCapture log;
    // A width of -1 clamps to 0. The grid then has no cells, so the new piece is freed at once,
    // and the log names the bad value.
    QZBoard board(-1, 2);
    EXPECT_EQ(board.width(), 0);
    EXPECT_FALSE(board.objectAtXAndY(0, 0));
    board.setObjectAtXAndY(QZMake<Piece>(), 0, 0);
    EXPECT_EQ(g_piecesAlive, 0);
    EXPECT_TRUE(log.contains("-1"));
    // Sizes above the limit are cut down to QZBoardLayerMaxSide.
    EXPECT_EQ(QZBoard(QZBoardLayerMaxSide + 1, 1).width(), QZBoardLayerMaxSide);
}

}  // namespace
