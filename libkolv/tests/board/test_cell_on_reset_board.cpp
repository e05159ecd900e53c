// The cell rules on a board reset from a level file: walls mirrored by the
// reset, clicks and drags reaching the board's swap.
#include <gtest/gtest.h>

#include "KolvBall.h"
#include "board_scene_support.h"
#include "vask/QZInput.h"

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

}  // namespace
