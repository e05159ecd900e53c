// Jigsaw pieces: the drop rule, drags from the palette and from the board,
// groups that move and land as one, the palette's slots, and drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "jigsaw_support.h"
#include "vask/scene/QZRecordingRenderer.h"

namespace {

// One drop, given by the scene point for the piece's centre, whether it lands, and the expected
// cell.
struct DropCase {
    const char* name;
    CGPoint centre;  // scene point the piece's centre is put on
    bool lands;
    QZPosition cell;
};

// The board's top-left corner sits at scene point (20, 188), and the cell is the piece's top-left
// divided by kCell and rounded. In the half-cell case, the top-left is 210 points in, and 210 /
// 140 = 1.5 rounds to column 2. At 209.5 points it rounds to column 1. A centre on an edge
// refuses; a centre half a point inside lands.
const DropCase kDropCases[] = {
    {"cell centre", {90 + 2 * kCell, 258 + kCell}, true, {2, 1}},
    {"far from its own cell, nearest cell", {90 + 5 * kCell + 30, 258 + 3 * kCell - 40}, true, {5, 3}},
    {"a half cell rounds away from zero", {90 + kCell + 70, 258 + kCell}, true, {2, 1}},
    {"just under a half cell rounds down", {90 + kCell + 69.5f, 258 + kCell}, true, {1, 1}},
    {"centre on the left edge", {20, 300}, false, {}},
    {"centre just inside the left edge", {20.5f, 300}, true, {0, 0}},
    {"centre on the top edge", {100, 188}, false, {}},
    {"centre just inside the top edge", {100, 188.5f}, true, {0, 0}},
    {"centre on the right edge", {860, 300}, false, {}},
    {"centre on the bottom edge", {100, 748}, false, {}},
    {"centre over the palette", {500, 90}, false, {}},
    {"centre left of the board", {10, 300}, false, {}},
};

}  // namespace

TEST_F(JigsawTest, DropRuleLandsOnTheNearestCellOrRefuses) {
    showArea();
    for (const DropCase& c : kDropCases) {
        SCOPED_TRACE(c.name);
        // Each case pops a fresh piece, and the end of the case returns it to the queue.
        QZRef<JigsawPiece> piece = board->popPieceFromQueue();
        ASSERT_TRUE(piece);
        area->addChild(piece.get());
        piece->setPosition(CGPoint{c.centre.x - kCell / 2, c.centre.y - kCell / 2});
        // An impossible current position shows that a refused drop leaves the position untouched.
        const QZPosition before{-7, -7};
        piece->setCurrentPosition(before);

        EXPECT_EQ(piece->placeAtBoard(), c.lands);
        if (c.lands) {
            EXPECT_EQ(piece->parent(), board);
            // A landed piece becomes the board's last child.
            EXPECT_EQ(board->childAtIndex(board->childCount() - 1), piece.get());
            EXPECT_EQ(piece->currentPosition(), c.cell);
            EXPECT_EQ(board->pieceAt(c.cell.x, c.cell.y), piece.get());
            EXPECT_FLOAT_EQ(piece->position().x, c.cell.x * kCell);
            EXPECT_FLOAT_EQ(piece->position().y, c.cell.y * kCell);
            // Leaving the grid frees the cell before the next case.
            piece->leaveGrid();
        } else {
            EXPECT_EQ(piece->parent(), area.get());
            EXPECT_EQ(piece->currentPosition(), before);
        }
        board->returnPiece(piece.get());
        piece->removeFromParent();
    }
}

TEST_F(JigsawTest, DropRuleRefusesACellHeldByAnotherPieceButNotByItself) {
    showArea();
    JigsawPiece* lying = lay({3, 2}, {1, 1});
    JigsawPiece* self = lay({0, 0}, {4, 2});
    ASSERT_TRUE(lying && self);

    QZRef<JigsawPiece> other = board->popPieceFromQueue();
    area->addChild(other.get());
    other->setPosition(CGPoint{cellCentre(1, 1).x - 70, cellCentre(1, 1).y - 70});
    // Cell (1, 1) is held by another piece, so the drop is refused and that piece keeps the cell.
    EXPECT_FALSE(other->placeAtBoard());
    EXPECT_EQ(board->pieceAt(1, 1), lying);

    // A piece still held by the grid at its own cell lands there again.
    EXPECT_TRUE(self->placeAtBoard());
    EXPECT_EQ(board->pieceAt(4, 2), self);

    // Without a board nothing lands.
    other->setBoard(nullptr);
    other->setPosition(CGPoint{cellCentre(0, 3).x - 70, cellCentre(0, 3).y - 70});
    EXPECT_FALSE(other->placeAtBoard());
}

TEST_F(JigsawTest, PalettePieceDroppedOnAFreeCellLandsAndThePaletteRefills) {
    showArea();
    ASSERT_EQ(area->palette->childCount(), 6u);
    JigsawPiece* piece = paletteAt(2);
    const std::size_t queued = board->queueCount();

    drag(slotCentre(2), cellCentre(3, 1));

    EXPECT_EQ(piece->parent(), board);
    EXPECT_TRUE(piece->onBoard());
    EXPECT_EQ(piece->placeholder(), nullptr);
    EXPECT_FLOAT_EQ(piece->scale(), 1.0f);
    EXPECT_EQ(board->pieceAt(3, 1), piece);
    EXPECT_EQ(area->mouseFocus(), nullptr);
    // One pop and one win test follow the landing. The palette is back to six pieces, the queue
    // has one fewer, and one placement effect runs.
    EXPECT_EQ(area->popCalls, 1);
    EXPECT_EQ(area->checkWins, 1);
    EXPECT_EQ(area->palette->childCount(), 6u);
    EXPECT_EQ(board->queueCount(), queued - 1);
    EXPECT_EQ(effectsRunning(), 1u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(paletteAt(i)) << "slot " << i << " holds a piece";
}

TEST_F(JigsawTest, PalettePieceThatCannotLandReturnsToItsOwnSlot) {
    showArea();
    // This piece fills the target cell for the "occupied cell" case.
    lay({0, 0}, {3, 1});  // taken from the queue
    struct Case {
        const char* name;
        CGPoint to;
    };
    const Case cases[] = {{"occupied cell", cellCentre(3, 1)}, {"outside the board", CGPoint{950, 400}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JigsawPiece*> order;
        std::vector<float> xs;
        for (std::size_t i = 0; i < area->palette->childCount(); ++i) {
            order.push_back(paletteAt(i));
            xs.push_back(paletteAt(i)->position().x);
        }
        JigsawPiece* piece = order[3];

        getDirector()->pressAt(slotCentre(3));
        steps(1);
        // While a piece is dragged, its placeholder keeps the palette at six children, and the
        // piece moves to the area at full scale.
        ASSERT_EQ(area->palette->childCount(), 6u) << "the placeholder keeps the slot";
        EXPECT_EQ(piece->parent(), area.get());
        EXPECT_FLOAT_EQ(piece->scale(), 1.0f);
        getDirector()->moveTo(c.to);
        steps(1);
        getDirector()->releaseAt(c.to);
        steps(1);

        EXPECT_FLOAT_EQ(piece->scale(), JigsawPiece::kPaletteScale);
        EXPECT_FALSE(piece->onBoard());
        EXPECT_EQ(piece->placeholder(), nullptr);
        ASSERT_EQ(area->palette->childCount(), 6u);
        // After the refused drop, every slot holds the same piece at the same x as before the
        // press.
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(paletteAt(i), order[i]) << "slot " << i;
            EXPECT_FLOAT_EQ(paletteAt(i)->position().x, xs[i]) << "slot " << i;
        }
        EXPECT_EQ(area->popCalls, 0);
        EXPECT_EQ(area->checkWins, 0);
        EXPECT_EQ(area->mouseFocus(), nullptr);
    }
}

TEST_F(JigsawTest, BoardPieceDroppedOnItsOwnCurrentCellIsAccepted) {
    showArea();
    JigsawPiece* piece = lay({2, 2}, {0, 3});
    // Dropped 20 points right of and 10 points above its cell's centre, the piece rounds back to
    // the same cell. That still counts as a placement, with one pop and one win test.
    drag(cellCentre(0, 3), CGPoint{cellCentre(0, 3).x + 20, cellCentre(0, 3).y - 10});
    EXPECT_EQ(board->pieceAt(0, 3), piece);
    EXPECT_EQ(piece->parent(), board);
    EXPECT_EQ(area->popCalls, 1);
    EXPECT_EQ(area->checkWins, 1);
}

TEST_F(JigsawTest, SingleBoardPieceGoesIntoThePaletteOnlyWithRoomAndNoGroup) {
    showArea();
    JigsawPiece* single = lay({2, 2}, {0, 3});
    // A full palette: the piece returns to its cell.
    drag(cellCentre(0, 3), slotCentre(1));
    EXPECT_EQ(board->pieceAt(0, 3), single);
    EXPECT_TRUE(single->onBoard());
    EXPECT_EQ(area->palette->childCount(), 6u);

    // Room in the palette: the piece joins it; no refill and no win test follow.
    QZRef<JigsawPiece> out(paletteAt(5));
    out->removeFromParent();
    drag(cellCentre(0, 3), slotCentre(1));
    EXPECT_EQ(single->parent(), area->palette.get());
    // The piece joins the palette at its end, index 5, at palette scale. It is not counted as a
    // placement.
    EXPECT_EQ(area->palette->indexOfChild(single), 5);
    EXPECT_FALSE(single->onBoard());
    EXPECT_FLOAT_EQ(single->scale(), JigsawPiece::kPaletteScale);
    EXPECT_EQ(board->pieceAt(0, 3), nullptr);
    EXPECT_EQ(area->popCalls, 0);
    EXPECT_EQ(area->checkWins, 0);

    // A piece of a group stays on the board even with room in the palette.
    single->removeFromParent();
    JigsawPiece* a = lay({1, 1}, {4, 0});
    JigsawPiece* b = lay({2, 1}, {5, 0});
    board->updateGroups();
    ASSERT_TRUE(a->group());
    // a is grouped with b, so it stays on the board even though the palette has room.
    drag(cellCentre(4, 0), slotCentre(4));
    EXPECT_EQ(board->pieceAt(4, 0), a);
    EXPECT_EQ(board->pieceAt(5, 0), b);
    EXPECT_EQ(a->parent(), board);
    EXPECT_EQ(b->parent(), board);
}

TEST_F(JigsawTest, GroupLandsOnlyWhenEveryMemberLands) {
    showArea();
    // These pieces keep their picture arrangement, shifted by (2, 0); the blocker holds (3, 2).
    JigsawPiece* a = lay({1, 1}, {3, 1});
    JigsawPiece* b = lay({2, 1}, {4, 1});
    JigsawPiece* c = lay({2, 2}, {4, 2});
    JigsawPiece* blocker = lay({5, 3}, {3, 2});
    board->updateGroups();
    ASSERT_TRUE(a->group());
    ASSERT_EQ(a->group()->count(), 3u);

    // b would go off the board's right edge: everything returns.
    drag(cellCentre(3, 1), cellCentre(5, 1));
    expectCells({{3, 1, a}, {4, 1, b}, {4, 2, c}, {5, 1, nullptr}});
    for (JigsawPiece* p : {a, b, c}) {
        EXPECT_EQ(p->parent(), board);
        EXPECT_FLOAT_EQ(p->position().x, p->currentPosition().x * kCell);
        EXPECT_FLOAT_EQ(p->position().y, p->currentPosition().y * kCell);
    }
    EXPECT_EQ(area->popCalls, 0);

    // c would land on the blocker: everything returns.
    drag(cellCentre(4, 1), cellCentre(3, 1));
    expectCells({{3, 1, a}, {4, 1, b}, {4, 2, c}, {3, 2, blocker}, {2, 1, nullptr}});

    // One cell up: every member lands, the placement effect plays once per
    // member and once more for the dragged piece.
    const std::size_t before = effectsRunning();
    drag(cellCentre(4, 1), cellCentre(4, 0));
    expectCells({{3, 0, a}, {4, 0, b}, {4, 1, c}, {3, 1, nullptr}, {4, 2, nullptr}});
    // Three members plus the dragged piece once more make four effects.
    EXPECT_EQ(effectsRunning() - before, 4u);
    EXPECT_EQ(area->popCalls, 1);
    EXPECT_EQ(area->checkWins, 1);
}

TEST_F(JigsawTest, DraggedGroupFollowsThePointerInItsTrueArrangement) {
    showArea();
    JigsawPiece* a = lay({1, 1}, {3, 1});
    JigsawPiece* b = lay({1, 2}, {3, 2});
    board->updateGroups();
    // Pressing 10 and 5 points off the cell's centre grabs a at (80, 75) from its top-left. Moving
    // to (400, 120) therefore puts a's corner at (320, 45), with b one cell below.
    getDirector()->pressAt(CGPoint{cellCentre(3, 1).x + 10, cellCentre(3, 1).y + 5});
    steps(1);
    getDirector()->moveTo(CGPoint{400, 120});
    steps(1);
    EXPECT_EQ(a->parent(), area.get());
    EXPECT_EQ(b->parent(), area.get());
    EXPECT_FLOAT_EQ(a->position().x, 400 - 80);
    EXPECT_FLOAT_EQ(a->position().y, 120 - 75);
    EXPECT_FLOAT_EQ(b->position().x, a->position().x);
    EXPECT_FLOAT_EQ(b->position().y, a->position().y + kCell);
    // While the group is dragged, both cells are freed.
    EXPECT_EQ(board->pieceAt(3, 1), nullptr);
    EXPECT_EQ(board->pieceAt(3, 2), nullptr);
    // The release ends the drag before the test finishes.
    getDirector()->releaseAt(CGPoint{400, 120});
    steps(1);
}

TEST_F(JigsawTest, PressWorksWithAnyButton) {
    showArea();
    JigsawPiece* piece = paletteAt(0);
    // A press with that button code still takes the focus, and the drag lands.
    getDirector()->pressAt(slotCentre(0), 257 /* right button */);
    steps(1);
    EXPECT_EQ(area->mouseFocus(), piece);
    getDirector()->moveTo(cellCentre(0, 0));
    steps(1);
    getDirector()->releaseAt(cellCentre(0, 0), 257);
    steps(1);
    EXPECT_EQ(board->pieceAt(0, 0), piece);
}

TEST_F(JigsawTest, ReleaseOverAPieceThatIsNotDraggedChangesNothing) {
    showArea();
    JigsawPiece* onBoard = lay({2, 2}, {1, 1});
    JigsawPiece* inPalette = paletteAt(1);
    // Pressed on nothing, released over the pieces.
    for (CGPoint at : {cellCentre(1, 1), slotCentre(1)}) {
        // The press lands on an empty point, so the later release has no dragged piece.
        getDirector()->pressAt(CGPoint{950, 60});
        steps(1);
        getDirector()->releaseAt(at);
        steps(1);
    }
    EXPECT_EQ(board->pieceAt(1, 1), onBoard);
    EXPECT_EQ(inPalette->parent(), area->palette.get());
    EXPECT_EQ(area->palette->indexOfChild(inPalette), 1);
    EXPECT_EQ(area->popCalls, 0);
    EXPECT_EQ(area->checkWins, 0);
}

TEST_F(JigsawTest, PieceDrawsScaledInThePaletteAndFullSizeWhileDragged) {
    showArea();
    JigsawPiece* piece = paletteAt(0);
    const CGSize add = piece->sizeAdd();
    const CGPoint disp = piece->positionDisplacement();
    auto drawnRect = [&]() {
        QZRecordingRenderer r;
        piece->draw(r);
        EXPECT_EQ(r.ops().size(), 1u);
        EXPECT_EQ(r.ops()[0].mask.get(), piece->mask());
        return r.ops()[0].rect;
    };
    const CGRect small = drawnRect();
    // In the palette, the rectangle is drawn at 0.6 scale about the piece's centre: origin =
    // centre + (unscaled origin - centre) * 0.6. With the piece at x 0 and a displacement of -20,
    // that gives 70 + (-90) * 0.6 = 16.
    const CGPoint centre{piece->position().x + 70, piece->position().y + 70};
    EXPECT_NEAR(small.size.width, (kCell + add.width) * 0.6f, 1e-3);
    EXPECT_NEAR(small.origin.x, centre.x + (piece->position().x + disp.x - centre.x) * 0.6f, 1e-3);
    EXPECT_NEAR(small.origin.y, centre.y + (piece->position().y + disp.y - centre.y) * 0.6f, 1e-3);

    // Once pressed, the piece draws at full size from its position plus its displacement.
    getDirector()->pressAt(slotCentre(0));
    steps(1);
    const CGRect full = drawnRect();
    EXPECT_NEAR(full.size.width, kCell + add.width, 1e-3);
    EXPECT_NEAR(full.size.height, kCell + add.height, 1e-3);
    EXPECT_NEAR(full.origin.x, piece->position().x + disp.x, 1e-3);
    getDirector()->releaseAt(slotCentre(0));
    steps(1);
}

TEST_F(JigsawTest, GroupingMergesGroupsAndSharesOneGroup) {
    auto take = [](int x, int y) {
        auto piece = QZMake<JigsawPiece>();
        piece->setOriginalPosition({x, y});
        return piece;
    };
    QZRef<JigsawPiece> p = take(0, 0), q = take(1, 0), r = take(2, 0), s = take(3, 0), t = take(4, 0);

    // Two ungrouped pieces get a new group listing p, then q.
    p->groupWithPiece(q.get());  // neither grouped
    ASSERT_TRUE(p->group());
    EXPECT_EQ(p->group(), q->group());
    EXPECT_EQ(p->group()->pieces(), (std::vector<JigsawPiece*>{p.get(), q.get()}));

    // A piece joining a group is appended to that group's list.
    r->groupWithPiece(q.get());  // only q grouped: r joins from q's side
    EXPECT_EQ(r->group(), p->group());
    EXPECT_EQ(p->group()->pieces(), (std::vector<JigsawPiece*>{p.get(), q.get(), r.get()}));

    s->groupWithPiece(t.get());
    // Merging appends the other group's members, s then t, after p, q and r.
    p->groupWithPiece(s.get());  // different groups merge in q's order
    EXPECT_EQ(s->group(), p->group());
    EXPECT_EQ(t->group(), p->group());
    EXPECT_EQ(p->group()->pieces(), (std::vector<JigsawPiece*>{p.get(), q.get(), r.get(), s.get(), t.get()}));

    p->groupWithPiece(t.get());  // same group: nothing changes
    EXPECT_EQ(p->group()->count(), 5u);

    // Leaving a group takes the piece out of its members.
    QZRef<JigsawPieceGroup> g(p->group());
    r->setGroup(nullptr);
    EXPECT_FALSE(g->contains(r.get()));
    EXPECT_EQ(g->count(), 4u);
}
