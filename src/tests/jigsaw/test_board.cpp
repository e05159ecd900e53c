// The jigsaw board: cutting, the seeded queue, groups, completion, putting
// pieces on their own cells, the play time, and the saved puzzle.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "jigsaw_support.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZUser.h"

namespace {

// Lists the queue's own cells from index 0 to the end, so two deals can be compared.
std::vector<QZPosition> queueOrder(const JigsawBoard* b) {
    std::vector<QZPosition> out;
    for (std::size_t i = 0; i < b->queueCount(); ++i) out.push_back(b->queuePieceAt(i)->originalPosition());
    return out;
}

// Every piece the board knows (grid, queue) by its own cell number 1..24.
int pieceNumber(const JigsawPiece* p) { return p->originalPosition().y * 6 + p->originalPosition().x + 1; }

// Returns the player's "savedGame" entry cast to a dictionary.
QZRef<QZDictionary> savedGame(QZUser* user) {
    return QZCast<QZDictionary>(user->objectForKey("savedGame"));
}

}  // namespace

TEST_F(JigsawTest, ResetCutsTwentyFourPiecesFromThePieceDataAndThePicture) {
    showArea();
    QZRef<QZDictionary> data =
        getPlatform()->dictionaryWithContentsOfFile(QZResourceManager::sharedManager()->getPath(JigsawBoard::kPieceDataFile));
    ASSERT_TRUE(data);
    ASSERT_TRUE(board->image());
    // Picture pixels per point. The 840 by 560 picture size matches six by four cells, so a
    // picture of twice that size gives kx = ky = 2.
    const float kx = board->image()->width() / 840.0f, ky = board->image()->height() / 560.0f;
    // After reset, all 24 pieces wait in the queue and the board has no children.
    board->reset();
    ASSERT_EQ(board->queueCount(), 24u);
    EXPECT_EQ(board->childCount(), 0u);
    std::set<int> seen;
    for (std::size_t i = 0; i < 24; ++i) {
        JigsawPiece* p = board->queuePieceAt(i);
        const QZPosition o = p->originalPosition();
        SCOPED_TRACE(p->description());
        // 24 distinct numbers in `seen` at the end show every cell was cut exactly once.
        seen.insert(pieceNumber(p));
        // The key puts the row before the column: a piece whose own cell is x 3, y 1 reads
        // "piece_1_3".
        const QZArray* entry = data->arrayForKey("piece_" + std::to_string(o.y) + "_" + std::to_string(o.x));
        ASSERT_TRUE(entry);
        const float a0 = entry->objectAtIndexAs<QZNumber>(0)->floatValue(),
                    a1 = entry->objectAtIndexAs<QZNumber>(1)->floatValue(),
                    a2 = entry->objectAtIndexAs<QZNumber>(2)->floatValue(),
                    a3 = entry->objectAtIndexAs<QZNumber>(3)->floatValue();
        // The entry's values are halved into points. a0 and a1 offset the drawn rectangle's
        // top-left corner, and a2 and a3 its bottom-right corner. For an entry of -40, 0, 30, 0,
        // the displacement x is -20 and the extra width is (30 + 40) / 2 = 35.
        EXPECT_FLOAT_EQ(p->positionDisplacement().x, a0 / 2);
        EXPECT_FLOAT_EQ(p->positionDisplacement().y, a1 / 2);
        EXPECT_FLOAT_EQ(p->sizeAdd().width, (a2 - a0) / 2);
        EXPECT_FLOAT_EQ(p->sizeAdd().height, (a3 - a1) / 2);
        EXPECT_FLOAT_EQ(p->size().width, kCell);
        EXPECT_EQ(p->board(), board);
        EXPECT_FALSE(p->onBoard());
        ASSERT_TRUE(p->image());
        // The piece's picture spans its cell plus the extra size, scaled to picture pixels and
        // rounded.
        EXPECT_EQ(p->image()->width(), (int)std::lround((kCell + p->sizeAdd().width) * kx));
        EXPECT_EQ(p->image()->height(), (int)std::lround((kCell + p->sizeAdd().height) * ky));
        ASSERT_TRUE(p->mask());
        EXPECT_EQ(p->mask()->path().find("piece_" + std::to_string(o.y) + "_" + std::to_string(o.x) + ".png") !=
                      std::string::npos,
                  true);
        // The piece's picture is the picture under its drawn rectangle: a
        // pixel inside the cell matches the picture's pixel there.
        const int px = static_cast<int>(-p->positionDisplacement().x * kx) + 5;
        const int py = static_cast<int>(-p->positionDisplacement().y * ky) + 5;
        // px and py find the cell's top-left corner inside the piece's picture at minus the
        // displacement; sx and sy find the same corner in the whole picture. Both are moved 5
        // pixels inward.
        const int sx = static_cast<int>(o.x * kCell * kx) + 5, sy = static_cast<int>(o.y * kCell * ky) + 5;
        const auto& pic = board->image()->rgba();
        const auto& img = p->image()->rgba();
        // Only the first three bytes of each RGBA pixel are compared; alpha is left out.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(img[(static_cast<std::size_t>(py) * p->image()->width() + px) * 4 + k],
                      pic[(static_cast<std::size_t>(sy) * board->image()->width() + sx) * 4 + k]);
    }
    EXPECT_EQ(seen.size(), 24u);
}

TEST_F(JigsawTest, WithoutPieceDataOrPictureThePiecesAreCutPlain) {
    QZTestTempDir empty;
    // Working inside an empty temporary folder means neither the piece data nor the picture can be
    // found.
    QZTestChdir inside(empty.path());
    QZLogCapture log;
    QZSrand(5);
    auto b = QZMake<JigsawBoard>();
    b->setSize(kBoardFrame.size);
    b->reset();
    ASSERT_EQ(b->queueCount(), 24u);
    EXPECT_EQ(b->image(), nullptr);
    for (std::size_t i = 0; i < 24; ++i) {
        JigsawPiece* p = b->queuePieceAt(i);
        EXPECT_FLOAT_EQ(p->positionDisplacement().x, 0);
        EXPECT_FLOAT_EQ(p->sizeAdd().height, 0);
        EXPECT_EQ(p->image(), nullptr);
        EXPECT_EQ(p->mask(), nullptr);
    }
    // The missing piece data file is logged by its name.
    EXPECT_TRUE(log.contains("piece_data.plist"));
}

TEST_F(JigsawTest, SameGeneratorStateDealsTheSameQueue) {
    QZSrand(99);
    auto a = QZMake<JigsawBoard>();
    a->setSize(kBoardFrame.size);
    a->reset();
    // seed() reports the generator state set just before reset.
    EXPECT_EQ(a->seed(), 99u);
    QZSrand(99);
    auto b = QZMake<JigsawBoard>();
    b->setSize(kBoardFrame.size);
    b->reset();
    EXPECT_EQ(queueOrder(a.get()), queueOrder(b.get()));
    QZSrand(100);
    b->reset();
    // A different generator state deals a different order.
    EXPECT_NE(queueOrder(a.get()), queueOrder(b.get()));

    // The last piece of the queue is the first handed out.
    const QZPosition last = a->queuePieceAt(23)->originalPosition();
    EXPECT_EQ(a->popPieceFromQueue()->originalPosition(), last);
    EXPECT_EQ(a->queueCount(), 23u);
}

TEST_F(JigsawTest, CompleteNeedsEveryCellAndPiecesLeftCountsWrongCells) {
    showArea();
    EXPECT_EQ(board->piecesLeft(), 24u);
    // These calls show that piecesLeft counts pieces not on their own cells. Laying a piece on its
    // own cell takes the count from 24 to 23, and laying one on a wrong cell leaves it there.
    lay({0, 0}, {0, 0});
    lay({1, 0}, {2, 0});  // a wrong cell
    EXPECT_EQ(board->piecesLeft(), 23u);
    EXPECT_FALSE(board->complete());
    // The grid piece on cell (2, 0) moves to its own cell (1, 0), which brings the count to 22 and
    // leaves (2, 0) empty.
    board->placePiecesToOriginalPositions();
    EXPECT_EQ(board->piecesLeft(), 22u);
    EXPECT_FALSE(board->complete()) << "every placed piece is on its own cell, but cells are empty";
    EXPECT_EQ(board->pieceAt(2, 0), nullptr);
    EXPECT_EQ(board->pieceAt(1, 0)->originalPosition(), (QZPosition{1, 0}));

    // Everything else from the palette and the queue.
    while (area->palette->childCount()) {
        // The QZRef keeps the piece referenced while it moves from the palette back to the queue.
        QZRef<JigsawPiece> p(paletteAt(0));
        p->removeFromParent();
        board->returnPiece(p.get());
    }
    // With every remaining piece queued, this empties the queue onto the own cells, so all 24
    // cells are right.
    board->placeQueuePiecesToOriginalPositions();
    EXPECT_EQ(board->queueCount(), 0u);
    EXPECT_TRUE(board->complete());
    EXPECT_EQ(board->piecesLeft(), 0u);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y) {
            JigsawPiece* p = board->pieceAt(x, y);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->parent(), board);
            // Pieces placed from the queue are drawn at full scale, with x at their column times
            // kCell.
            EXPECT_FLOAT_EQ(p->scale(), 1.0f);
            EXPECT_FLOAT_EQ(p->position().x, x * kCell);
        }
}

TEST_F(JigsawTest, PlacingOnOwnCellsLeavesNoCellHoldingAPieceThatMoved) {
    showArea();
    // Pieces on each other's cells.
    JigsawPiece* a = lay({0, 0}, {1, 0});
    JigsawPiece* b = lay({1, 0}, {0, 0});
    JigsawPiece* c = lay({3, 3}, {4, 1});
    // a and b swap cells, and c leaves (4, 1) empty behind it.
    board->placePiecesToOriginalPositions();
    EXPECT_EQ(board->pieceAt(0, 0), a);
    EXPECT_EQ(board->pieceAt(1, 0), b);
    EXPECT_EQ(board->pieceAt(3, 3), c);
    EXPECT_EQ(board->pieceAt(4, 1), nullptr);
    int held = 0;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y)
            if (JigsawPiece* p = board->pieceAt(x, y)) {
                ++held;
                EXPECT_EQ(p->currentPosition(), (QZPosition{x, y}));
            }
    // Exactly three held cells, each matching its piece's current position, show that no cell
    // keeps a stale pointer.
    EXPECT_EQ(held, 3);
}

TEST_F(JigsawTest, PiecesOnWrongCellsLyingAsInThePictureFormAGroup) {
    showArea();
    // a, b and c keep their picture arrangement, shifted by (3, 2) from their own cells.
    JigsawPiece* a = lay({0, 0}, {3, 2});
    JigsawPiece* b = lay({1, 0}, {4, 2});
    JigsawPiece* c = lay({0, 1}, {3, 3});
    // d lies at (5, 2), beside b at (4, 2), but their own cells (5, 3) and (1, 0) are not
    // neighbours, so d stays ungrouped.
    JigsawPiece* d = lay({5, 3}, {5, 2});  // beside b, but not its neighbour in the picture
    board->updateGroups();
    ASSERT_TRUE(a->group());
    EXPECT_EQ(a->group(), b->group());
    EXPECT_EQ(a->group(), c->group());
    EXPECT_EQ(a->group()->count(), 3u);
    EXPECT_EQ(d->group(), nullptr);

    // Moved apart, the group is gone at the next rebuild.
    c->leaveGrid();
    c->placeAt({0, 3});
    c->holdOnGrid();
    board->updateGroups();
    EXPECT_EQ(c->group(), nullptr);
    ASSERT_TRUE(a->group());
    EXPECT_EQ(a->group()->count(), 2u);
}

TEST_F(JigsawTest, PlayTimeRunsWithTheFramesAndAResetStartsItAgain) {
    showArea();
    steps(30, 0.1f);
    // 30 frames of 0.1 seconds each add up to 3.0 seconds.
    EXPECT_NEAR(board->playTime(), 3.0f, 1e-3);
    board->reset();
    EXPECT_FLOAT_EQ(board->playTime(), 0.0f);
}

TEST_F(JigsawTest, ASaveThatCannotBeWrittenIsLoggedAsFailed) {
    QZRef<QZUser> player = users.addPlayer();
    showArea(777);
    // The save is made for part 7 with seed 777, the seed passed to showArea.
    board->setGamePartID(7);
    blockRecordWrites(*player);
    QZLogCapture log;
    board->save();
    EXPECT_TRUE(log.contains("save failed: the player's record was not written")) << log.text();
    EXPECT_FALSE(log.contains("save done")) << log.text();
}

TEST_F(JigsawTest, SaveAndLoadPutEveryPieceBackOnItsCell) {
    QZRef<QZUser> player = users.addPlayer();
    showArea(777);
    board->setGamePartID(7);
    lay({0, 0}, {0, 0});
    lay({2, 1}, {5, 3});
    lay({4, 3}, {1, 2});
    // A palette piece dragged from slot 0 to (3, 0) adds a fourth held cell to the three laid
    // pieces.
    drag(slotCentre(0), cellCentre(3, 0));
    std::map<std::pair<int, int>, int> before;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y)
            if (JigsawPiece* p = board->pieceAt(x, y)) before[{x, y}] = pieceNumber(p);
    ASSERT_EQ(before.size(), 4u);
    std::set<int> handedOut;  // palette and queue
    for (std::size_t i = 0; i < area->palette->childCount(); ++i) handedOut.insert(pieceNumber(paletteAt(i)));
    // The set holds the pieces still handed out, without their order.
    for (std::size_t i = 0; i < board->queueCount(); ++i) handedOut.insert(pieceNumber(board->queuePieceAt(i)));

    board->save();
    QZRef<QZDictionary> saved = savedGame(player.get());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->textForKey("gamePartID"), "7");
    EXPECT_EQ(saved->int64ForKey("seed"), 777);
    // A save made in play stores no "exitScene" entry.
    EXPECT_FALSE(saved->hasKey("exitScene"));

    // A new run: the records read back from the disk, a new board.
    QZUserManager::sharedManager()->reload();
    cleanBoardEngine();
    // The new board starts from seed 1. The load must bring back the saved seed 777 for the queue
    // to hold the same pieces.
    showArea(1, false);
    board->setGamePartID(7);
    board->load();
    std::map<std::pair<int, int>, int> after;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y)
            if (JigsawPiece* p = board->pieceAt(x, y)) {
                after[{x, y}] = pieceNumber(p);
                EXPECT_TRUE(p->onBoard());
                EXPECT_EQ(p->parent(), board);
            }
    EXPECT_EQ(after, before);
    // The palette, refilled from the queue, shows the same pieces.
    area->refill();
    std::set<int> handedOutAgain;
    for (std::size_t i = 0; i < area->palette->childCount(); ++i) handedOutAgain.insert(pieceNumber(paletteAt(i)));
    for (std::size_t i = 0; i < board->queueCount(); ++i) handedOutAgain.insert(pieceNumber(board->queuePieceAt(i)));
    EXPECT_EQ(handedOutAgain, handedOut);
}

TEST_F(JigsawTest, SavedGameWithoutSeedPlacesFromTheCurrentQueue) {
    QZRef<QZUser> player = users.addPlayer();
    showArea(31, false);
    board->setGamePartID(19);
    const auto order = queueOrder(board);
    auto layer = QZBoardLayerDefinition::initWithWidthHeight(6, 4);
    // The number comes first: piece number 1 goes to x 2, y 2. By pieceNumber, number 1 is the
    // piece whose own cell is (0, 0).
    layer->setNumberAtXAndY(1, 2, 2);
    auto saved = QZDictionary::dictionary();
    saved->setString("gamePartID", "19");
    saved->setString("pieces", layer->dumpAsBase64String());
    player->setObjectForKey(saved.get(), "savedGame");
    board->load();
    ASSERT_TRUE(board->pieceAt(2, 2));
    EXPECT_EQ(board->pieceAt(2, 2)->originalPosition(), (QZPosition{0, 0}));
    auto rest = order;
    // Without a saved seed, that piece is taken out of the current queue and the rest keep their
    // order.
    std::erase(rest, QZPosition{0, 0});
    EXPECT_EQ(queueOrder(board), rest);
}

namespace {

// One broken save, given by the layer's width and height, the (x, y, number) cells set in it, the
// saved part ID, how many pieces should land, and the log text expected.
struct BadSave {
    const char* name;
    int width, height;
    std::vector<std::tuple<int, int, int>> values;  // x, y, n
    const char* part;
    int placed;
    const char* log;
};

}  // namespace

TEST_F(JigsawTest, BrokenSavedGamesAreReadSafely) {
    QZRef<QZUser> player = users.addPlayer();
    // A part mismatch or a wrong layer size places nothing. Out-of-range values are skipped while
    // 24 still lands, and a repeated 5 lands once.
    const BadSave cases[] = {
        {"another part", 6, 4, {{0, 0, 1}}, "8", 0, "ERROR: part not match"},
        {"a layer too small", 5, 4, {{0, 0, 1}}, "7", 0, "not 6x4"},
        {"a layer too large", 7, 5, {{0, 0, 1}}, "7", 0, "not 6x4"},
        {"values outside 1 to 24", 6, 4, {{0, 0, 25}, {1, 0, -3}, {2, 0, 24}}, "7", 1, "outside 1 to 24"},
        {"a repeated value", 6, 4, {{0, 0, 5}, {3, 3, 5}}, "7", 1, "repeated"},
    };
    for (const BadSave& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh board with seed 4242. The saved seed 555 must replace it
        // even when the pieces are rejected.
        showArea(4242, false);
        board->setGamePartID(7);
        auto layer = QZBoardLayerDefinition::initWithWidthHeight(c.width, c.height);
        for (auto [x, y, n] : c.values) layer->setNumberAtXAndY(n, x, y);
        auto saved = QZDictionary::dictionary();
        saved->setString("gamePartID", c.part);
        saved->setInt("seed", 555);
        saved->setString("pieces", layer->dumpAsBase64String());
        player->setObjectForKey(saved.get(), "savedGame");

        QZLogCapture log;
        board->load();
        EXPECT_TRUE(log.contains(c.log)) << log.text();
        EXPECT_EQ(board->seed(), 555u) << "the saved deal is kept";
        int placed = 0;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 4; ++y) placed += board->pieceAt(x, y) ? 1 : 0;
        EXPECT_EQ(placed, c.placed);
        // Placed pieces plus queued pieces must total 24, so none is lost or dealt twice.
        EXPECT_EQ(board->queueCount() + static_cast<std::size_t>(placed), 24u);
        EXPECT_TRUE(savedGame(player.get())) << "the player's saved game is left as it was";
        // The engine is cleaned at the end of each case, before the next showArea.
        cleanBoardEngine();
    }
}

TEST_F(JigsawTest, SavedSeedThatIsNotANumberKeepsTheDeal) {
    QZRef<QZUser> player = users.addPlayer();
    showArea(8, false);
    board->setGamePartID(7);
    const auto order = queueOrder(board);
    auto saved = QZDictionary::dictionary();
    saved->setString("gamePartID", "7");
    // Storing the seed as text must be logged, and the current deal must be left as it was.
    saved->setString("seed", "many");
    player->setObjectForKey(saved.get(), "savedGame");
    QZLogCapture log;
    board->load();
    EXPECT_TRUE(log.contains("seed"));
    EXPECT_EQ(queueOrder(board), order);
}

TEST_F(JigsawTest, SavedValuesOfTheWrongTypeAreLeftOutWithALogLine) {
    QZRef<QZUser> player = users.addPlayer();
    struct Case {
        const char* name;
        QZRef<QZObject> stored;
        const char* logged;
    };
    auto piecesAsNumber = QZDictionary::dictionary();
    piecesAsNumber->setString("gamePartID", "7");
    piecesAsNumber->setInt("pieces", 12);
    // Each case stores a value of the wrong type: the saved game as text, or the pieces as a
    // number. Each must log its line and leave the queue order unchanged.
    const Case cases[] = {
        {"saved game as text", QZStr("garbage"), "\"savedGame\" is not a dictionary; not loaded"},
        {"pieces as a number", piecesAsNumber, "\"pieces\" is not a layer string; no piece placed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showArea(8, false);
        board->setGamePartID(7);
        const auto order = queueOrder(board);
        player->setObjectForKey(c.stored.get(), "savedGame");
        QZLogCapture log;
        board->load();
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_EQ(queueOrder(board), order);
        cleanBoardEngine();
    }
}

TEST_F(JigsawTest, SaveWithoutAPlayerDoesNothing) {
    showArea();
    board->save();
    board->load();
    // No player was added, so save and load change nothing. 18 queued pieces are the 24 minus the
    // 6 in the palette.
    EXPECT_EQ(board->queueCount(), 18u);
}
