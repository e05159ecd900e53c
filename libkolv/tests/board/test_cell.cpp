// Cells on a hand-built board: which swaps they allow, clicks and drags,
// obstacles and their hits, the ball they own, and what they draw.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KolvBallKind.h"
#include "ball_cell_support.h"
#include "vask/core/QZLog.h"

namespace {

// Builds on HandBoardTest's hand-built board and frame stepping. The helpers here fill the field,
// press and drag on a cell's centre, and reduce the board's recorded swaps to pairs.
class CellTest : public HandBoardTest {
protected:
    // A 5 × 5 field of plain balls of colour 1.
    void fill() {
        board->addCells(0, 0, 5, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) board->put(x, y, 1);
    }
    KolvCell* at(int x, int y) { return board->at(x, y); }
    // A drag within one press: press at the centre of the cell, then one
    // move per offset (each delivered in its own frame).
    void drag(int x, int y, std::initializer_list<CGPoint> offsets) {
        // Each offset is measured from the press point, not from the previous move. For example,
        // {10, 0} then {-10, 10} never moves more than 10 points from the centre.
        const CGPoint c = HandBoard::centre(x, y);
        getDirector()->pressAt(c);
        step(0.0f);
        for (CGPoint d : offsets) {
            getDirector()->moveTo(CGPoint{c.x + d.x, c.y + d.y});
            step(0.0f);
        }
    }
    void release(int x, int y) {
        getDirector()->releaseAt(HandBoard::centre(x, y));
        step(0.0f);
    }
    // Keeps only the from and to squares of each recorded swap, so whole lists can be compared
    // with EXPECT_EQ.
    std::vector<std::pair<QZPosition, QZPosition>> swaps() const {
        std::vector<std::pair<QZPosition, QZPosition>> out;
        for (const auto& s : board->swaps) out.push_back({s.from, s.to});
        return out;
    }
    using SwapList = std::vector<std::pair<QZPosition, QZPosition>>;
};

// Each case changes the state of (3, 2) and checks whether (2, 2) may swap into it. A crate blocks
// only while it has hits left, as the level-0 case shows.
TEST_F(CellTest, ASwapNeedsABallThatCanMoveInTheOtherCell) {
    struct Case {
        const char* what;
        std::function<void(CellTest&, KolvCell*)> setup;
        bool allowed;
    };
    const Case cases[] = {
        {"plain ball", [](CellTest&, KolvCell*) {}, true},
        {"no ball", [](CellTest&, KolvCell* c) { c->setBall(nullptr); }, false},
        {"locked", [](CellTest&, KolvCell* c) { c->setLockLevel(1); }, false},
        {"wooden crate", [](CellTest&, KolvCell* c) { c->setCrateType(1); }, false},
        {"crate without hits", [](CellTest&, KolvCell* c) { c->setCrateType(1), c->setCrateLevel(0); }, true},
        {"disabled", [](CellTest&, KolvCell* c) { c->setEnabled(false); }, false},
        {"a fall's target", [](CellTest&, KolvCell* c) { c->setTarget(true); }, false},
        {"vine", [](CellTest&, KolvCell* c) { c->setVine(true); }, false},
        {"frozen ball", [](CellTest&, KolvCell* c) { c->ball()->setFrozen(true); }, false},
        {"ghost", [](CellTest& t, KolvCell* c) { t.board->put(c->x(), c->y(), 0); }, false},
        {"lava", [](CellTest& t, KolvCell* c) { t.board->put(c->x(), c->y(), KOLV_BALL_LAVA); }, false},
        {"lock ball", [](CellTest& t, KolvCell* c) { t.board->put(c->x(), c->y(), KOLV_BALL_LOCK); }, false},
        {"bomb", [](CellTest& t, KolvCell* c) { t.board->put(c->x(), c->y(), KOLV_BALL_BOMB); }, true},
        {"key", [](CellTest& t, KolvCell* c) { t.board->put(c->x(), c->y(), KOLV_BALL_KEY); }, true},
        {"emitter", [](CellTest&, KolvCell* c) { c->setEmitter(true); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case needs a fresh board, because its setup changes cells and balls that the next
        // case would otherwise inherit.
        TearDown();
        SetUp();
        fill();
        k.setup(*this, at(3, 2));
        EXPECT_EQ(at(2, 2)->canMoveToCell(at(3, 2)), k.allowed);
        // Only the other cell's state counts: the way back stays open.
        if (!at(3, 2)->emitter() && !at(3, 2)->vine()) {
            EXPECT_TRUE(at(3, 2)->canMoveToCell(at(2, 2)));
        }
    }
}

// Only a cell at distance 1 along one axis counts as a neighbour. The cell itself, a diagonal, a
// cell two away and null are all refused.
TEST_F(CellTest, OnlyOrthogonalNeighboursAndNoWallBetween) {
    fill();
    EXPECT_TRUE(at(2, 2)->canMoveToCell(at(2, 1)));
    EXPECT_TRUE(at(2, 2)->canMoveToCell(at(1, 2)));
    EXPECT_FALSE(at(2, 2)->canMoveToCell(at(2, 2)));
    EXPECT_FALSE(at(2, 2)->canMoveToCell(at(3, 3)));
    EXPECT_FALSE(at(2, 2)->canMoveToCell(at(4, 2)));
    EXPECT_FALSE(at(2, 2)->canMoveToCell(nullptr));

    // A wall on the right of (3, 4) stops swaps with (4, 4) both ways once
    // syncWalls has given (4, 4) its left wall; a wall above (1, 1) likewise.
    at(3, 4)->setWalls(KOLV_WALL_RIGHT);
    at(1, 1)->setWalls(KOLV_WALL_TOP);
    // Before syncWalls the wall is set only on (3, 4), so a move out of (4, 4) is still allowed.
    // The mirror step is what makes the wall block from both sides.
    EXPECT_TRUE(at(4, 4)->canMoveToCell(at(3, 4)));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) at(x, y)->syncWalls();
    EXPECT_EQ(at(4, 4)->walls(), KOLV_WALL_LEFT);
    EXPECT_EQ(at(1, 0)->walls(), KOLV_WALL_BOTTOM);
    EXPECT_FALSE(at(3, 4)->canMoveToCell(at(4, 4)));
    EXPECT_FALSE(at(4, 4)->canMoveToCell(at(3, 4)));
    EXPECT_FALSE(at(1, 1)->canMoveToCell(at(1, 0)));
    EXPECT_FALSE(at(1, 0)->canMoveToCell(at(1, 1)));
    // A wall blocks only the side it is on, so the other neighbours of (3, 4) and (1, 1) stay
    // open.
    EXPECT_TRUE(at(3, 4)->canMoveToCell(at(3, 3)));
    EXPECT_TRUE(at(1, 1)->canMoveToCell(at(1, 2)));

    // Mirroring only adds bits, and a wall at the grid's edge is skipped.
    at(0, 0)->setWalls(KOLV_WALL_LEFT | KOLV_WALL_TOP | KOLV_WALL_RIGHT);
    at(0, 0)->syncWalls();
    EXPECT_EQ(at(1, 0)->walls(), KOLV_WALL_BOTTOM | KOLV_WALL_LEFT);
}

// A first click selects a cell and shows "selected" on its ball. A click on an allowed neighbour
// records one swap and clears the selection.
TEST_F(CellTest, AClickSelectsAndAClickOnAnAllowedNeighbourSwaps) {
    fill();
    at(3, 4)->setWalls(KOLV_WALL_RIGHT);
    at(3, 4)->syncWalls();

    clickCell(1, 1);
    EXPECT_EQ(board->selected(), at(1, 1));
    EXPECT_EQ(at(1, 1)->ball()->animation(), "selected");
    clickCell(2, 1);
    EXPECT_EQ(swaps(), (SwapList{{{1, 1}, {2, 1}}}));
    EXPECT_EQ(board->selected(), nullptr);

    clickCell(0, 0);
    // A click on a cell that cannot swap with the selection, whether because it is no neighbour or
    // because a wall is between them, moves the selection there instead.
    clickCell(2, 2);  // not a neighbour: it is selected instead
    EXPECT_EQ(board->selected(), at(2, 2));
    clickCell(3, 4);
    clickCell(4, 4);  // behind the wall
    EXPECT_EQ(board->selected(), at(4, 4));
    EXPECT_EQ(board->swaps.size(), 1u);
    EXPECT_EQ(board->movesCounted, 0) << "the swap counts its move itself";
}

// A second click on the selected cell deselects it. If the ball can detonate, the click also
// counts one move, except on a timer level.
TEST_F(CellTest, ASecondClickDeselectsAndDetonatesWhatCan) {
    fill();
    clickCell(1, 1);
    clickCell(1, 1);
    EXPECT_EQ(board->selected(), nullptr);
    EXPECT_EQ(board->movesCounted, 0) << "a plain ball is only deselected";

    board->put(2, 2, KOLV_BALL_ROCKET_FIRST);  // a rocket ball can always detonate
    clickCell(2, 2);
    clickCell(2, 2);
    EXPECT_EQ(board->selected(), nullptr);
    EXPECT_EQ(board->movesCounted, 1);

    board->timer = true;
    clickCell(2, 2);
    clickCell(2, 2);
    EXPECT_EQ(board->movesCounted, 1) << "a timer level counts no moves";
}

// In each case a click leaves no selection, takes no mouse capture and records no swap.
TEST_F(CellTest, ClicksThatDoNothing) {
    struct Case {
        const char* what;
        std::function<void(CellTest&, KolvCell*)> setup;
    };
    const Case cases[] = {
        {"paused board", [](CellTest& t, KolvCell*) { t.board->paused = true; }},
        {"no ball", [](CellTest&, KolvCell* c) { c->setBall(nullptr); }},
        {"ghost", [](CellTest& t, KolvCell* c) { t.board->put(c->x(), c->y(), 0); }},
        {"lock ball", [](CellTest& t, KolvCell* c) { t.board->put(c->x(), c->y(), KOLV_BALL_LOCK); }},
        {"lava", [](CellTest& t, KolvCell* c) { t.board->put(c->x(), c->y(), KOLV_BALL_LAVA); }},
        {"locked", [](CellTest&, KolvCell* c) { c->setLockLevel(2); }},
        {"crate", [](CellTest&, KolvCell* c) { c->setCrateType(2); }},
        {"vine", [](CellTest&, KolvCell* c) { c->setVine(true); }},
        {"frozen", [](CellTest&, KolvCell* c) { c->ball()->setFrozen(true); }},
        {"target", [](CellTest&, KolvCell* c) { c->setTarget(true); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        fill();
        k.setup(*this, at(2, 2));
        clickCell(2, 2);
        EXPECT_EQ(board->selected(), nullptr);
        EXPECT_EQ(scene->mouseFocus(), nullptr);
        EXPECT_TRUE(board->swaps.empty());
    }
}

// With a powerup mode set, a click is reported to the board instead of selecting. HAMMER takes the
// empty crate and ROCKET takes the bomb. REMCOLOR is reported only for the plain, uncrated ball at
// (3, 0), and the click in mode 7 reports nothing.
TEST_F(CellTest, PowerupModesClickTheBoard) {
    fill();
    at(0, 0)->setBall(nullptr);
    at(0, 0)->setCrateType(1);  // a crate alone
    board->put(1, 0, KOLV_BALL_BOMB);
    at(2, 0)->setCrateType(1);  // a plain ball in a crate
    auto* controller = KolvGameBoardController::sharedController();
    using Clicks = std::vector<std::pair<QZPosition, ClickMode>>;
    auto clicks = [&] {
        Clicks out;
        for (const auto& c : board->powerupClicks) out.push_back({c.at, c.mode});
        return out;
    };

    controller->setClickMode(CLICK_MODE_HAMMER);
    clickCell(0, 0);
    controller->setClickMode(CLICK_MODE_ROCKET);
    clickCell(1, 0);
    controller->setClickMode(CLICK_MODE_REMCOLOR);
    clickCell(1, 0);  // a special ball
    clickCell(2, 0);  // in a crate
    clickCell(3, 0);
    controller->setClickMode(static_cast<ClickMode>(7));
    clickCell(4, 0);
    EXPECT_EQ(clicks(), (Clicks{{{0, 0}, CLICK_MODE_HAMMER}, {{1, 0}, CLICK_MODE_ROCKET},
                                {{3, 0}, CLICK_MODE_REMCOLOR}}));
    EXPECT_EQ(board->selected(), nullptr);
}

// The cell is 54 points wide, so a drag must pass 10.8 points. Only the first move past that point
// swaps; later moves in the same press are ignored.
TEST_F(CellTest, ADragOfMoreThanAFifthOfACellSwapsWithThatNeighbour) {
    fill();
    drag(1, 1, {{10, 0}, {-10, 10}});
    EXPECT_TRUE(board->swaps.empty()) << "10 points of 54 are not enough";
    EXPECT_EQ(board->selected(), at(1, 1));
    release(1, 1);
    EXPECT_EQ(scene->mouseFocus(), nullptr);
    drag(1, 3, {{11, 0}, {30, 0}});
    EXPECT_EQ(swaps(), (SwapList{{{1, 3}, {2, 3}}})) << "later moves of the press do nothing";
    release(1, 3);

    // For the (-20, -20) drag both axes tie, so the swap goes vertical, towards (3, 2) on the
    // negative y side. For (-12, 5) the x axis is longer, so the swap goes left to (2, 3).
    drag(3, 3, {{-20, -20}});  // a diagonal drag moves vertically
    release(3, 3);
    drag(3, 3, {{-12, 5}});
    release(3, 3);
    EXPECT_EQ(swaps(), (SwapList{{{1, 3}, {2, 3}}, {{3, 3}, {3, 2}}, {{3, 3}, {2, 3}}}));
}

// A drag refused by the crate keeps the selection and does not end the press. A later move in the
// same press is tried again once the way is open.
TEST_F(CellTest, ARefusedDragThenAnotherDirectionInTheSamePress) {
    fill();
    at(3, 2)->setCrateType(1);
    const CGPoint c = HandBoard::centre(2, 2);
    getDirector()->pressAt(c);
    step(0.0f);
    getDirector()->moveTo(CGPoint{c.x + 20, c.y});
    step(0.0f);
    EXPECT_TRUE(board->swaps.empty());
    EXPECT_EQ(board->selected(), at(2, 2));
    at(3, 2)->removeCrate();  // the way opens during the press
    getDirector()->moveTo(CGPoint{c.x + 25, c.y + 2});
    step(0.0f);
    EXPECT_EQ(swaps(), (SwapList{{{2, 2}, {3, 2}}}));
}

// Without a press, moving over a cell only hovers. The ball shows "active", and a longer move
// swaps nothing.
TEST_F(CellTest, DragsNeedThePressAndTheSelection) {
    fill();
    // A move over a cell without a press only hovers: the ball lights up.
    getDirector()->moveTo(HandBoard::centre(1, 1));
    step(0.0f);
    EXPECT_EQ(at(1, 1)->ball()->animation(), "active");
    getDirector()->moveTo(CGPoint{HandBoard::centre(1, 1).x + 20, HandBoard::centre(1, 1).y});
    step(0.0f);
    EXPECT_TRUE(board->swaps.empty());
    // A press on the selection deselects it; moving on does nothing.
    clickCell(2, 2);
    drag(2, 2, {{20, 0}});
    EXPECT_EQ(board->selected(), nullptr);
    EXPECT_TRUE(board->swaps.empty());
    release(2, 2);
    // A paused board keeps the capture on release.
    drag(0, 0, {});
    board->paused = true;
    release(0, 0);
    EXPECT_EQ(scene->mouseFocus(), at(0, 0));
}

// A crate of type 2 starts at level 1. Each removeCrate takes one level, the crate is gone at 0,
// and the sprite shows the level that is left.
TEST_F(CellTest, CratesTakeTheirHits) {
    board->addCells(0, 10, 2, 2);
    KolvCell* stone = at(0, 10);
    stone->setCrateType(2);
    EXPECT_EQ(stone->crateLevel(), 1);
    stone->setCrateLevel(2);
    EXPECT_EQ(stone->stoneCrateSprite()->animation(), "2");
    stone->removeCrate();
    EXPECT_EQ(stone->stoneCrateSprite()->animation(), "1");
    EXPECT_TRUE(stone->crate());
    stone->removeCrate();
    EXPECT_FALSE(stone->crate());
    stone->removeCrate();
    EXPECT_EQ(stone->crateLevel(), 0) << "a hit without a crate changes nothing";

    // A crate opening over a key in the bottom row lets the key leave.
    KolvCell* wooden = at(1, 11);
    board->put(1, 11, KOLV_BALL_KEY);
    wooden->setCrateType(1);
    EXPECT_EQ(wooden->crateSprite()->animation(), "1");
    wooden->removeCrate();
    EXPECT_EQ(board->keyReports, std::vector<unsigned>{71});
}

// Lock levels run from 0 to 2. unlock stops at 0 and lock stops at 2, and the sprite moves through
// "2", "1" and "default".
TEST_F(CellTest, LocksPlatesAndLevelsOutOfRange) {
    board->addCells(0, 0, 2, 1);
    KolvCell* c = at(0, 0);
    c->setLockLevel(2);
    EXPECT_EQ(c->lockSprite()->animation(), "2");
    c->unlock();
    EXPECT_EQ(c->lockSprite()->animation(), "1");
    c->unlock();
    EXPECT_EQ(c->lockSprite()->animation(), "default");
    EXPECT_FALSE(c->locked());
    c->unlock();
    EXPECT_EQ(c->lockLevel(), 0);
    c->lock(), c->lock(), c->lock();
    EXPECT_EQ(c->lockLevel(), 2);

    c->setPlates(2);
    EXPECT_EQ(c->plateSprite()->animation(), "plate2");
    c->setPlates(3);
    EXPECT_EQ(c->plateSprite()->animation(), "plate2") << "above 2 the picture stays";
    // Only the two removals that find a plate report to the board, each with the level the plate
    // had before removal: 2, then 1. The third removal reports nothing.
    c->setPlates(2);
    c->removePlate();
    c->removePlate();
    c->removePlate();
    EXPECT_EQ(c->plates(), 0);
    EXPECT_EQ(c->plateSprite()->animation(), "default");
    ASSERT_EQ(board->plateReports.size(), 2u);
    EXPECT_EQ(board->plateReports[0].level, 2);
    EXPECT_EQ(board->plateReports[1].level, 1);
    // A negative plate count hides the plate picture.
    c->setPlates(-1);
    EXPECT_EQ(c->plateSprite()->animation(), "none");

    QZLogCapture log;
    // An unknown crate type or lock level is refused, left at 0, and named in the log.
    at(1, 0)->setCrateType(5);
    at(1, 0)->setLockLevel(7);
    EXPECT_EQ(at(1, 0)->crateType(), 0);
    EXPECT_FALSE(at(1, 0)->crate());
    EXPECT_EQ(at(1, 0)->lockLevel(), 0);
    EXPECT_TRUE(log.contains("crate type 5"));
    EXPECT_TRUE(log.contains("lock level 7"));
}

// Setting a vine marks the board as having vine. syncVine stores which neighbours also hold vine
// as wall bits, here right and bottom, and a vine cell is not walkable.
TEST_F(CellTest, VinePicturesFollowTheNeighbours) {
    board->addCells(0, 0, 3, 3);
    at(1, 1)->setVine(true);
    EXPECT_TRUE(board->hasVine);
    at(2, 1)->setVine(true);
    at(1, 2)->setVine(true);
    at(1, 1)->syncVine();
    EXPECT_EQ(at(1, 1)->vineState(), KOLV_WALL_RIGHT | KOLV_WALL_BOTTOM);
    EXPECT_EQ(at(1, 1)->vineSprite()->animation(), "6");
    EXPECT_FALSE(at(1, 1)->walkable());

    // Removing a neighbour's vine asks the board for one vine sync, which drops RIGHT from (1, 1).
    // A cell without vine asks for no sync.
    at(2, 1)->removeVine();
    EXPECT_EQ(board->vineSyncs, 1);
    EXPECT_EQ(at(1, 1)->vineState(), KOLV_WALL_BOTTOM);
    at(0, 0)->removeVine();
    EXPECT_EQ(board->vineSyncs, 1) << "no vine, nothing to remove";
}

// An emitter is hidden, disabled, drawn without a plate and missing from cellAtXAndY, so no
// neighbour can swap into it.
TEST_F(CellTest, EmittersAreNoPlayingSquares) {
    board->addCells(0, 0, 1, 2);
    at(0, 0)->setEmitter(true);
    EXPECT_FALSE(at(0, 0)->exists());
    EXPECT_FALSE(at(0, 0)->visible());
    EXPECT_FALSE(at(0, 0)->enabled());
    EXPECT_EQ(at(0, 0)->plateSprite()->animation(), "none");
    EXPECT_EQ(board->cellAtXAndY(0, 0), nullptr);
    EXPECT_FALSE(at(0, 1)->canMoveToCell(at(0, 0)));
}

// The ball points back to its cell and its board. The QZRef keeps the ball alive after the cell
// lets go of it.
TEST_F(CellTest, TheCellOwnsItsBall) {
    fill();
    KolvCell* c = at(1, 1);
    QZRef<KolvBall> ball(c->ball());
    EXPECT_EQ(ball->cell(), c);
    EXPECT_EQ(ball->board(), board.get());

    // Taking the ball out as a child empties the cell; the ball remembers it.
    c->removeChild(ball.get());
    EXPECT_EQ(c->ball(), nullptr);
    EXPECT_EQ(ball->cell(), c);
    EXPECT_TRUE(c->walkable());

    // A new ball clears the selection and the capture.
    clickCell(2, 2);
    getDirector()->pressAt(HandBoard::centre(3, 3));
    step(0.0f);
    EXPECT_EQ(scene->mouseFocus(), at(3, 3));
    at(3, 3)->setBall(KolvBall::initWithBoardAndType(board.get(), 2).get());
    EXPECT_EQ(scene->mouseFocus(), nullptr);
    EXPECT_EQ(board->selected(), nullptr);
    clickCell(2, 2);
    at(2, 2)->setTarget(true);
    EXPECT_EQ(board->selected(), nullptr);
    EXPECT_FALSE(at(2, 2)->enabled());

    // Emptying a cell whose ball is moving stops the ball.
    KolvBall* moving = c->ball() ? c->ball() : board->put(1, 1, 4);
    QZRef<KolvBall> keep(moving);
    moving->setMoving(true);
    moving->runAction(QZWait::actionWithDuration(5).get());
    // Emptying the cell stops the moving ball's 5-second wait action. The moving flag is then
    // cleared by hand.
    c->setBall(nullptr);
    EXPECT_FALSE(moving->hasActions());
    moving->setMoving(false);

    // A ball moving into a cell stops moving; a ghost goes on.
    QZRef<KolvBall> mover = KolvBall::initWithBoardAndType(board.get(), 3);
    mover->setMoving(true);
    const int decs = board->decs;
    c->setBall(mover.get());
    EXPECT_FALSE(mover->moving());
    EXPECT_EQ(board->decs, decs + 1);
    c->setBall(KolvGhost::ghost().get());
    EXPECT_TRUE(c->ball()->moving());
}

// Sets every layer on one cell and records a frame to check the draw order: floor, hidden tile,
// snow, ball, lock, then crate.
TEST_F(CellTest, ACellDrawsItsFloorHiddenTileSnowBallThenLockAndCrate) {
    board->addCells(1, 1, 1, 1);
    KolvCell* c = at(1, 1);
    board->put(1, 1, 3);
    c->setPlates(1);
    // The 2 × 2 picture has 16 bytes, four per pixel.
    auto picture = QZMake<QZImageData>(2, 2, std::vector<uint8_t>(16, 255), "hidden");
    c->setHidden(1);
    c->setHiddenImage(picture.get());
    c->setHiddenTRect(CGRect{{1.0f / 3, 1.0f / 3}, {1.0f / 3, 1.0f / 3}});
    c->setSnow(true);
    c->setLockLevel(1);
    c->setCrateType(1);
    c->setWalls(KOLV_WALL_RIGHT | KOLV_WALL_BOTTOM);
    step(0.0f);

    std::vector<std::string> order;
    const CGRect* hiddenRect = nullptr;
    const auto& ops = getDirector()->recordingRenderer().ops();
    for (const QZDrawOp& op : ops) {
        if (!op.image) continue;
        const std::string& p = op.image->path();
        // File paths are reduced to the name after the last slash. The in-memory picture keeps its
        // name "hidden".
        order.push_back(p == "hidden" ? "hidden" : p.substr(p.rfind('/') + 1));
        if (p == "hidden") hiddenRect = &op.texRect;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"grid.png", "hidden", "snow.png", "ball.png", "lock.png", "crate.png"}))
        << "walls and vine are the board's own pass";
    ASSERT_NE(hiddenRect, nullptr);
    EXPECT_FLOAT_EQ(hiddenRect->origin.x, 1.0f / 3);
    EXPECT_FLOAT_EQ(hiddenRect->size.width, 1.0f / 3);
    for (const QZDrawOp& op : ops) {
        // The cell sits in column 1, so its floor starts one cell width from the left.
        if (op.image && op.image->path().ends_with("grid.png")) {
            EXPECT_EQ(op.rect.origin.x, KOLV_CELL_W);
        }
    }

    // Walls are not part of the cell's own frame. drawWalls draws them into a separate recorder,
    // the right wall first and then the bottom wall, each two cells long.
    QZRecordingRenderer r;
    c->drawWalls(r);
    ASSERT_EQ(r.ops().size(), 2u);
    EXPECT_EQ(r.ops()[0].rect.origin.x, KOLV_CELL_W);  // right wall at (0, −4) from the cell
    EXPECT_EQ(r.ops()[0].rect.origin.y, KOLV_CELL_H - 4);
    EXPECT_EQ(r.ops()[0].rect.size.width, 2 * KOLV_CELL_W);
    EXPECT_EQ(r.ops()[1].rect.origin.x, KOLV_CELL_W - 4);  // bottom wall at (−4, 0)
    EXPECT_EQ(r.ops()[1].rect.size.height, 2 * KOLV_CELL_H);
}

}  // namespace
