// Balls on a hand-built board: the moving count of falls and ghosts, the
// fall animation, keys and artifact parts leaving at the bottom row.
#include <gtest/gtest.h>

#include "KolvArtifact.h"
#include "ball_cell_support.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"

namespace {

// Each test gets a fresh hand board in a headless scene, with a clean clock and action list.
class BallTest : public HandBoardTest {};

// Builds an artifact from a dictionary with ID, name and a "parts" list holding the same string
// the given number of times, so only the list's length differs between calls.
QZRef<KolvArtifact> amulet(int parts) {
    auto d = QZDictionary::dictionary();
    d->setObjectForKey(QZString::stringWithString("amulet").get(), "ID");
    d->setObjectForKey(QZString::stringWithString("Amulet").get(), "name");
    auto list = QZMake<QZArray>();
    for (int i = 0; i < parts; ++i) list->addObject(QZString::stringWithString("part").get());
    d->setObjectForKey(list.get(), "parts");
    return KolvArtifact::initWithDictionary(d.get());
}

// The cell, not the ghost, raises the board's moving count; after 0.3 s the ghost is still there,
// and at 0.6 s (KOLV_GHOST_TIME) it empties the cell, brings moving back to 0 and ends the move
// once.
TEST_F(BallTest, AGhostCountsAsMovingFromItsCellUntilItExpires) {
    board->addCells(0, 0, 2, 1);
    // A ghost made without a board raises nothing until a cell takes it.
    QZRef<KolvGhost> ghost = KolvGhost::ghost();
    // The ghost calls itself moving before any board has counted it.
    EXPECT_TRUE(ghost->moving());
    EXPECT_EQ(board->incs, 0);
    board->at(0, 0)->setBall(ghost.get());
    EXPECT_EQ(board->moving, 1);
    // Dropping the test's reference leaves the cell as the only holder, so only the ghost's own
    // expiry can empty the cell.
    ghost = nullptr;

    step(0.3f);
    EXPECT_NE(board->at(0, 0)->ball(), nullptr);
    EXPECT_EQ(board->moving, 1);
    EXPECT_EQ(board->moveEnds, 0);
    step(0.3f);
    EXPECT_EQ(board->at(0, 0)->ball(), nullptr) << "the ghost leaves its cell after 0.6 s";
    EXPECT_EQ(board->moving, 0);
    EXPECT_EQ(board->moveEnds, 1);
    EXPECT_EQ(board->incs, board->decs);
}

// Timeline: ghost A at 0 s, ghost B at 0.2 s, and a ball falling two straight cells (2 × 0.125 s)
// from 0.2 s, which lands at 0.45 s; A expires at 0.6 s and B at 0.8 s, and only the last of these
// ends the move.
TEST_F(BallTest, TheEndOfMoveWaitsForTheLastGhostAndForEveryFallingBall) {
    board->addCells(0, 0, 3, 3);
    board->at(0, 0)->setBall(KolvGhost::ghost().get());
    step(0.2f);
    board->at(1, 0)->setBall(KolvGhost::ghost().get());  // 0.2 s younger
    KolvBall* falling = board->put(2, 0, 3);
    falling->fallByPath({board->at(2, 1), board->at(2, 2)});  // lands after 0.25 s
    EXPECT_EQ(board->moving, 3);

    // The clock reads 0.4 s: the ball that left at 0.2 s is still 0.05 s short of landing.
    step(0.2f);
    EXPECT_EQ(board->moving, 3);
    step(0.1f);  // the falling ball is home 0.25 s after it left
    EXPECT_EQ(board->moving, 2);
    step(0.1f);  // the first ghost expires at 0.6 s
    EXPECT_EQ(board->moving, 1);
    EXPECT_EQ(board->moveEnds, 0);
    step(0.2f);  // the second at 0.8 s: now nothing moves
    EXPECT_EQ(board->moving, 0);
    EXPECT_EQ(board->moveEnds, 1);
}

// Code 0 from the factory gives a ghost already counted for this board; putting it into the cell
// must not count it a second time, and its expiry at 0.6 s gives the one matching decrement.
TEST_F(BallTest, TheFactoryGhostCountsOnceOnItsBoard) {
    board->addCells(0, 0, 1, 1);
    KolvBall* ghost = board->put(0, 0, 0);
    ASSERT_TRUE(ghost->isGhost());
    EXPECT_EQ(board->incs, 1) << "made for the board it counts at once, and its cell adds nothing";
    step(0.6f);
    EXPECT_EQ(board->decs, 1);
    EXPECT_EQ(board->moving, 0);
}

// A ball of code 2 replaces the ghost before it expires; the ghost's decrement comes when it is
// freed, not when its 0.6 s would have run out.
TEST_F(BallTest, AGhostReplacedBeforeItExpiresStopsCounting) {
    board->addCells(0, 0, 1, 1);
    board->at(0, 0)->setBall(KolvGhost::ghost().get());
    board->put(0, 0, 2);
    step(0.0f);  // the frame's end frees the ghost
    EXPECT_EQ(board->moving, 0);
    EXPECT_EQ(board->incs, board->decs);
    step(1.0f);
    EXPECT_EQ(board->decs, 1) << "nothing more when its time would have come";
}

// Cells and balls that have lost their board must not call it, neither when freed nor when their
// timers run out.
TEST_F(BallTest, BallsLetGoByTheirBoardReportNothing) {
    board->addCells(0, 0, 2, 2);
    board->at(0, 0)->setBall(KolvGhost::ghost().get());
    board->put(1, 0, 4)->fallByPath({board->at(1, 1)});
    ASSERT_EQ(board->moving, 2);
    // The decrement count is kept so the check below sees only what the freed cell might add.
    const int decs = board->decs;

    // A cell freed with its ghost: the board hears nothing of it.
    QZRef<KolvCell> cell(board->at(0, 0));
    // Removing the cell and draining the pool in clean() frees the cell and its ghost.
    cell->removeFromParent();
    cell = nullptr;
    clean();
    EXPECT_EQ(board->decs, decs);

    // The board goes with a ball falling as its child and a ghost in a cell.
    board->at(1, 1)->setBall(KolvGhost::ghost().get());
    // Dropping the last references frees the board while a ball it holds is still falling;
    // stepping and draining then run the ball's and the ghost's teardown.
    scene = nullptr;
    board = nullptr;
    step(1.0f);
    QZDrainAutoreleasePool();
    SUCCEED();  // the sanitizer build checks that nothing reached the freed board
}

// Balls reach the rules side of the board they have now, whichever board
// the last ball was made for, and none when given a node that is no board.
TEST_F(BallTest, ABallReachesTheRulesSideOfTheBoardItHasNow) {
    auto other = QZMake<HandBoard>();
    auto plain = QZNode::node();
    // The hooks are compared as KolvCellBoard pointers; HandBoard derives from QZNode first, so
    // its KolvCellBoard part can sit at another address than the node.
    KolvCellBoard* const mine = board.get();
    KolvCellBoard* const theirs = other.get();
    QZRef<KolvBall> ball = KolvBall::initWithBoardAndType(board.get(), 3);
    EXPECT_EQ(ball->boardHooks(), mine);
    ball->setBoard(plain.get());
    EXPECT_EQ(ball->board(), plain.get());
    // A plain node is no KolvCellBoard, so the ball has no hooks.
    EXPECT_EQ(ball->boardHooks(), nullptr);
    ball->setBoard(other.get());
    EXPECT_EQ(ball->boardHooks(), theirs);
    // A new ball made for the first board gets that board's hooks, whatever board the earlier ball
    // was moved to.
    QZRef<KolvBall> second = KolvBall::initWithBoardAndType(board.get(), 3);
    EXPECT_EQ(second->boardHooks(), mine);
    QZRef<KolvBall> loose = KolvBall::initWithBoardAndType(plain.get(), 3);
    EXPECT_EQ(loose->boardHooks(), nullptr);
    ball->setBoard(nullptr);
    EXPECT_EQ(ball->boardHooks(), nullptr);
}

// A straight step takes KOLV_FALL_TIME (0.125 s) and a diagonal one twice that, so this path takes
// 0.375 s; until then the ball is the board's child, not the cell's.
TEST_F(BallTest, AFallTakesTheStraightAndDiagonalTimesAndEndsInTheLastCell) {
    board->addCells(0, 0, 2, 3);
    KolvBall* ball = board->put(0, 0, 5);
    QZRef<KolvBall> keep(ball);
    ball->fallByPath({board->at(0, 1), board->at(1, 2)});  // 0.125 s straight, 0.25 s diagonal
    // Starting the fall takes the ball out of its first cell at once.
    EXPECT_EQ(board->at(0, 0)->ball(), nullptr);
    EXPECT_EQ(ball->parent(), board.get());
    EXPECT_TRUE(ball->moving());

    step(0.125f);
    EXPECT_EQ(ball->parent(), board.get());
    step(0.125f);
    EXPECT_EQ(ball->parent(), board.get());
    EXPECT_EQ(board->moving, 1);
    // At 0.375 s the ball is put into the last cell and its position becomes local to that cell,
    // hence 0,0.
    step(0.125f);
    EXPECT_EQ(board->at(1, 2)->ball(), ball);
    EXPECT_EQ(ball->cell(), board->at(1, 2));
    EXPECT_FALSE(ball->moving());
    EXPECT_EQ(ball->position().x, 0.0f);
    EXPECT_EQ(ball->position().y, 0.0f);
    EXPECT_EQ(board->moving, 0);
}

// Hidden and unmoved for the 0.3 s delay; at 0.35 s it is shown and 0.05 s into its 0.125 s fall;
// at 0.475 s it is in the lower cell.
TEST_F(BallTest, AFallWithADelayIsShownAndMovesOnlyAfterIt) {
    board->addCells(0, 0, 1, 2);
    KolvBall* ball = board->put(0, 0, 5);
    QZRef<KolvBall> keep(ball);
    ball->setVisible(false);
    ball->fallByPathWithDelay({board->at(0, 1)}, 0.3f);
    step(0.25f);
    EXPECT_FALSE(ball->visible());
    EXPECT_EQ(ball->position().y, 0.0f);
    step(0.1f);
    EXPECT_TRUE(ball->visible());
    EXPECT_GT(ball->position().y, 0.0f);
    step(0.125f);
    EXPECT_EQ(board->at(0, 1)->ball(), ball);
}

// Rows run from 0 to 11 (KOLV_SIZE_Y is 12): the ball placed in row 10 stays, and the one placed
// in row 11 is removed with force and reports its type code.
TEST_F(BallTest, AKeyAtRestInTheBottomRowLeavesAndReports) {
    board->addCells(0, 10, 2, 2);
    KolvBall* upper = board->put(0, 10, 71);
    KolvBall* lower = board->put(1, 11, 73);
    upper->runAction(KolvPlaceBallAtCell::actionWithCellAndBall(board->at(0, 10), upper).get());
    step(0.0f);
    EXPECT_TRUE(board->keyReports.empty()) << "a key above a cell keeps its place";
    EXPECT_EQ(board->at(0, 10)->ball(), upper);

    // The board's removal puts a ghost in the cell and drops the cell's hold on the ball, so the
    // test keeps it alive.
    QZRef<KolvBall> keep(lower);
    lower->runAction(KolvPlaceBallAtCell::actionWithCell(board->at(1, 11)).get());
    step(0.0f);
    ASSERT_EQ(board->removals.size(), 1u);
    EXPECT_EQ(board->removals[0].at, (QZPosition{1, 11}));
    EXPECT_TRUE(board->removals[0].forced);
    EXPECT_EQ(board->keyReports, std::vector<unsigned>{73});
}

// A target cell takes no input; placing a ball through the action run on the board clears the mark
// and enables the cell again.
TEST_F(BallTest, APlacedBallClearsItsCellsTargetMark) {
    board->addCells(0, 0, 1, 1);
    KolvCell* cell = board->at(0, 0);
    cell->setTarget(true);
    EXPECT_FALSE(cell->enabled());
    QZRef<KolvBall> ball = board->generator()->generateBallOfType(3);
    board->runAction(KolvPlaceBallAtCell::actionWithCellAndBall(cell, ball.get()).get());
    step(0.0f);
    EXPECT_FALSE(cell->target());
    EXPECT_TRUE(cell->enabled());
    EXPECT_EQ(cell->ball(), ball.get());
}

// The scene gets a node named "artifactCnt" (at 100,20, 65 wide); the part placed in the bottom
// row is removed at its move end, and the removal starts a QZFly in the scene.
TEST_F(BallTest, AnArtifactPartFliesToTheCounterAndReportsWhenItLands) {
    board->addCells(0, 10, 2, 2);
    auto counter = QZNode::node();
    counter->setName("artifactCnt");
    counter->setPosition(CGPoint{100, 20});
    counter->setSize(CGSize{65, 30});
    scene->addChild(counter.get());
    auto artifact = amulet(2);
    auto part = KolvArtifactPart::initWithBoardAndArtifactAndPart(board.get(), artifact.get(), 0);
    EXPECT_EQ(part->type(), 77u);
    EXPECT_EQ(part->artifact(), artifact.get());
    board->at(0, 11)->setBall(part.get());

    // The move end in the bottom row starts the removal and the flight.
    part->moveEnd();
    ASSERT_EQ(board->removals.size(), 1u);
    QZRef<QZFly> fly = scene->getChildByClass<QZFly>();
    ASSERT_TRUE(fly);
    EXPECT_EQ(fly->anchorName(), "");
    // Laid out for a counter 130 wide: half the way from the counter to the
    // file's destination (600, 20) for one 65 wide.
    EXPECT_FLOAT_EQ(fly->destination().x, 350.0f);
    EXPECT_FLOAT_EQ(fly->destination().y, 20.0f);
    // The part is reported only when its flight lands, between 0.75 s and 0.85 s.
    step(0.75f);
    EXPECT_TRUE(board->partReports.empty());
    step(0.1f);
    EXPECT_EQ(board->partReports, std::vector<unsigned>{0});
}

TEST_F(BallTest, AnArtifactPartWithoutAFlightReportsAfterTwoSeconds) {
    board->addCells(0, 11, 1, 1);
    auto part = KolvArtifactPart::initWithBoardAndArtifactAndPart(board.get(), amulet(2).get(), 1);
    board->at(0, 11)->setBall(part.get());
    // The cell now holds the part alone, so the test reaches it through the cell.
    part = nullptr;
    board->at(0, 11)->ball()->moveEnd();
    step(1.9f);
    EXPECT_TRUE(board->partReports.empty());
    step(0.2f);
    EXPECT_EQ(board->partReports, std::vector<unsigned>{1});
}

// A board reset counted after the part set off cancels its report, even after 2.5 s, longer than
// the 2 s wait.
TEST_F(BallTest, AnArtifactPartInFlightAcrossAResetReportsNothing) {
    board->addCells(0, 11, 1, 1);
    auto part = KolvArtifactPart::initWithBoardAndArtifactAndPart(board.get(), amulet(1).get(), 0);
    board->at(0, 11)->setBall(part.get());
    part->moveEnd();
    board->resets += 1;
    step(2.5f);
    EXPECT_TRUE(board->partReports.empty());
}

// The ball is as wide as a cell, switches between the "selected" and "default" animations, and
// once frozen draws the fixture ice image once, at its own origin and one cell wide.
TEST_F(BallTest, SelectionFrozenAndTheIceOverlay) {
    board->addCells(0, 0, 1, 1);
    KolvBall* ball = board->put(0, 0, 3);
    EXPECT_FALSE(ball->enabled()) << "a ball takes no input itself";
    EXPECT_EQ(ball->size().width, KOLV_CELL_W);
    ball->setSelected(true);
    EXPECT_EQ(ball->animation(), "selected");
    ball->setSelected(false);
    EXPECT_EQ(ball->animation(), "default");

    ball->setFrozen(true);
    step(0.0f);
    const auto ice = getDirector()->recordingRenderer().drawsOfImage(fixturePath("data/gfx/test/ice.png"));
    ASSERT_EQ(ice.size(), 1u);
    EXPECT_EQ(ice[0].rect.origin.x, 0.0f);
    EXPECT_EQ(ice[0].rect.size.width, KOLV_CELL_W);
}

// The ice picture of a ball is drawn when the ball is made (one number of
// the engine generator, in the order of making), whether or not it ever
// freezes; the overlay itself shows that picture from the first freeze.
TEST_F(BallTest, TheIcePictureIsDrawnWhenTheBallIsMadeAndShownWhenItFreezes) {
    // The "ice_variants" fixtures come first, so the ice picture is looked up there; the fixture's
    // FixtureDataPaths restores the paths it found at teardown.
    QZResourceManager::sharedManager()->setDataPaths(
        std::vector<std::string>{fixturePath("ice_variants/"), fixturePath("")});
    board->addCells(0, 0, 1, 1);
    // For each seed the expected picture (1 to 3) and the number after it are drawn first;
    // reseeding and making a ball must use up exactly the picture's draw, so the next number
    // matches.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        QZSrand(seed);
        const int picture = QZRandI(1, 3);
        const int after = QZRandI(0, 1 << 20);
        QZSrand(seed);
        QZRef<KolvBall> ball = KolvBall::initWithBoardAndType(board.get(), 3);
        EXPECT_EQ(QZRandI(0, 1 << 20), after) << "one draw per ball made";
        board->at(0, 0)->setBall(ball.get());
        // The frozen overlay shows the picture drawn at making, as "ice" with that number.
        ball->setFrozen(true);
        ASSERT_TRUE(ball->iceSprite());
        EXPECT_EQ(ball->iceSprite()->animation(), "ice" + std::to_string(picture));
        EXPECT_EQ(ball->iceSprite()->size().width, KOLV_CELL_W);
    }
}

// With debug render on, a ghost and a falling ball each get one mark: an imageless draw 27 points
// wide (half of KOLV_CELL_W), told apart by its color.
TEST_F(BallTest, DebugRenderMarksMovingBallsAndGhosts) {
    board->addCells(0, 0, 2, 2);
    board->debug = true;
    board->at(1, 1)->setBall(KolvGhost::ghost().get());
    board->put(0, 0, 3)->fallByPath({board->at(0, 1)});
    step(0.0f);
    int ghostMarks = 0, movingMarks = 0;
    for (const QZDrawOp& op : getDirector()->recordingRenderer().ops()) {
        if (op.image || op.rect.size.width != 27) continue;
        if (op.color == 0xF0FFFFFF) ++ghostMarks;
        if (op.color == 0xFFFFFFFF) ++movingMarks;
    }
    EXPECT_EQ(ghostMarks, 1);
    EXPECT_EQ(movingMarks, 1);
}

}  // namespace
