// The cell rules on a board reset from a level file: walls mirrored by the
// reset, clicks and drags reaching the board's swap.
#include <gtest/gtest.h>

#include "KolvBall.h"
#include "board_scene_support.h"
#include "vask/scene/QZInput.h"

namespace {

class CellOnResetBoardTest : public BoardSceneTest {
protected:
    KolvBall* put(int x, int y, unsigned code) {
        QZRef<KolvBall> ball = KolvBall::initWithBoardAndType(board.get(), code);
        cell(x, y)->setBall(ball.get());
        return ball.get();
    }
    // Balls that form no line around (3, 4).
    void fillAround() {
        for (int y = 2; y <= 6; ++y)
            for (int x = 1; x <= 5; ++x) put(x, y, 1 + (x + 2 * y) % 3);
    }
    static CGPoint centre(KolvCell* c) {
        return CGPoint{c->position().x + c->size().width / 2, c->position().y + c->size().height / 2};
    }
    static CGPoint offset(CGPoint p, float dx, float dy) { return CGPoint{p.x + dx, p.y + dy}; }
};

TEST_F(CellOnResetBoardTest, TheWallRightOf34StopsSwapsBothWays) {
    start("shapes");
    fillAround();
    EXPECT_EQ(cell(3, 4)->walls(), KOLV_WALL_RIGHT);
    EXPECT_EQ(cell(4, 4)->walls(), KOLV_WALL_LEFT);
    EXPECT_FALSE(cell(3, 4)->canMoveToCell(cell(4, 4)));
    EXPECT_FALSE(cell(4, 4)->canMoveToCell(cell(3, 4)));
    EXPECT_TRUE(cell(3, 4)->canMoveToCell(cell(2, 4)));
    EXPECT_TRUE(cell(3, 4)->canMoveToCell(cell(3, 5)));
    EXPECT_TRUE(cell(4, 4)->canMoveToCell(cell(4, 5)));
}

TEST_F(CellOnResetBoardTest, ARefusedDragIsTriedAgainAndThenSwaps) {
    start("shapes");
    fillAround();
    KolvCell* c = cell(3, 4);
    QZRef<KolvBall> ball(c->ball());
    const CGPoint p = centre(c);
    c->buttonDownPoint(msLeft, p);
    EXPECT_EQ(board->selected(), c);
    EXPECT_EQ(scene->mouseFocus(), c);

    c->mouseMove(offset(p, 30, 4));  // towards the wall: refused
    EXPECT_EQ(board->selected(), c);
    EXPECT_EQ(ball->parent(), c);
    c->mouseMove(offset(p, 5, 10));  // 10 of 54: not yet
    EXPECT_EQ(board->selected(), c);
    c->mouseMove(offset(p, 5, 11));  // down, in the same press
    EXPECT_EQ(board->selected(), nullptr);
    EXPECT_EQ(ball->parent(), board.get()) << "the swap has taken the ball out of its cell";
}

TEST_F(CellOnResetBoardTest, AClickOnAnAllowedNeighbourStartsTheSwap) {
    start("shapes");
    fillAround();
    QZRef<KolvBall> a(cell(2, 4)->ball()), b(cell(3, 4)->ball());
    cell(2, 4)->buttonDownPoint(msLeft, centre(cell(2, 4)));
    cell(2, 4)->buttonUpPoint(msLeft, centre(cell(2, 4)));
    EXPECT_EQ(board->selected(), cell(2, 4));
    EXPECT_EQ(scene->mouseFocus(), nullptr);
    cell(3, 4)->buttonDownPoint(msLeft, centre(cell(3, 4)));
    EXPECT_EQ(board->selected(), nullptr);
    EXPECT_EQ(a->parent(), board.get());
    EXPECT_EQ(b->parent(), board.get());
}

// Drags from the middle of a cell next to the wall: the longer axis decides
// (a tie goes vertical), a fifth of the cell (10.8 of 54) must be passed, and
// the wall refuses from both of its sides.
TEST_F(CellOnResetBoardTest, DragsTakeTheLongerAxisPastAFifthOfACell) {
    struct Case {
        int fromX;
        float dx, dy;
        int toX, toY;  // the neighbour swapped with; toX < 0 when nothing starts
    };
    const Case cases[] = {
        {3, 10, 0, -1, 0},   {3, 0, -10, -1, 0},  // not past a fifth
        {3, -11, 0, 2, 4},   {3, 0, 11, 3, 5},    {3, 0, -11, 3, 3},
        {3, 20, 20, 3, 5},   {3, -20, -20, 3, 3},  // a tie goes vertical
        {3, -20, 19, 2, 4},                        // the longer axis wins
        {3, 11, 0, -1, 0},   {4, -11, 0, -1, 0},   // the wall, from either side
        {4, 11, 0, 5, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.fromX << " by " << k.dx << "," << k.dy);
        start("shapes");
        fillAround();
        KolvCell* from = cell(k.fromX, 4);
        const CGPoint p = centre(from);
        from->buttonDownPoint(msLeft, p);
        ASSERT_EQ(board->selected(), from);
        from->mouseMove(offset(p, k.dx, k.dy));
        if (k.toX < 0) {
            EXPECT_EQ(board->selected(), from);
            EXPECT_EQ(from->ball()->parent(), from);
        } else {
            EXPECT_EQ(board->selected(), nullptr);
            EXPECT_FALSE(from->ball()) << "the swap took the ball out of its cell";
            EXPECT_FALSE(cell(k.toX, k.toY)->ball()) << "and the neighbour's";
        }
        from->buttonUpPoint(msLeft, offset(p, k.dx, k.dy));
    }
}

}  // namespace
