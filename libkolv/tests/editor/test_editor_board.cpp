// The editor board: a level file shown on the cells, one tool per click, and
// the level file written back.
#include <tuple>

#include "editor_support.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZWidgets.h"

namespace {

using EditorBoardTest = EditorTest;

// The fixture level opened at (10, 10) gives a board KOLV_SIZE_X cells wide, with each layer shown
// on the matching cells.
TEST_F(EditorBoardTest, LevelFileIsShownOnTheCells) {
    open(editorFixture("level.xml"));
    EXPECT_EQ(board->size().width, KOLV_SIZE_X * KOLV_CELL_W);
    EXPECT_EQ(board->position().x, 10.0f);
    EXPECT_EQ(cell(6, 1)->plates(), -1) << "no cell";
    EXPECT_FALSE(cell(6, 1)->exists());
    EXPECT_EQ(cell(2, 1)->plates(), 2);
    EXPECT_EQ(cell(0, 2)->ballType(), 3u);
    EXPECT_TRUE(cell(1, 2)->ice());
    EXPECT_EQ(cell(1, 2)->lockLevel(), 1);
    // (2, 2) has ice in the file but no ball, so the cell shows no ice; a lock at (3, 2) without a
    // ball is still shown.
    EXPECT_FALSE(cell(2, 2)->ice()) << "ice needs a ball";
    EXPECT_EQ(cell(3, 2)->lockLevel(), 1) << "a lock without a ball is kept";
    EXPECT_EQ(cell(4, 1)->crateType(), 2);
    EXPECT_EQ(cell(4, 1)->crateLevel(), 2);
    EXPECT_TRUE(cell(3, 0)->emitter());
    EXPECT_TRUE(cell(3, 0)->getChildByName("emitter"));
    // A wall stored on the right of (2, 3) appears as the left wall of (3, 3).
    EXPECT_EQ(cell(3, 3)->walls(), KOLV_WALL_LEFT) << "the wall right of (2, 3)";
    EXPECT_EQ(cell(4, 3)->vineState(), KOLV_WALL_RIGHT);
    EXPECT_EQ(cell(1, 4)->hidden(), 1u);
    EXPECT_TRUE(cell(0, 4)->snow());
    // The per-ball-type tables read from the level: a type missing from the limits table, here 9,
    // reads as 0.
    EXPECT_EQ(board->getProb(1), 0.5f);
    EXPECT_EQ(board->getDelay(3), 4);
    EXPECT_EQ(board->getLimit(4), 2);
    EXPECT_EQ(board->getLimit(9), 0);
    EXPECT_EQ(board->getBallObjective(1), 20);
    // Opening a board hands its level data to the shared controller.
    EXPECT_EQ(KolvEditorController::sharedController()->levelData(), board->levelData());
}

// Compares two saved levels by content: every layer in kLayerKeys cell by cell, then the mode, the
// objectives in order by their dictionaries, and the probs, delays, limits and revision tables.
void expectSameLevel(const std::string& saved, const std::string& expected) {
    auto got = QZMake<KolvLevelData>(saved), want = QZMake<KolvLevelData>(expected);
    for (const char* key : KolvLevelData::kLayerKeys) {
        auto a = got->layerForKey(key), b = want->layerForKey(key);
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            for (int x = 0; x < KOLV_SIZE_X; ++x)
                EXPECT_EQ(a->numberAtXAndY(x, y), b->numberAtXAndY(x, y)) << key << " at (" << x << ", " << y << ")";
    }
    EXPECT_EQ(got->mode(), want->mode());
    ASSERT_EQ(got->objectives()->count(), want->objectives()->count());
    for (std::size_t i = 0; i < got->objectives()->count(); ++i)
        EXPECT_TRUE(QZValueEquals(got->objectives()->objectAtIndexAs<KolvLevelObjective>(i)->dictionary().get(),
                                  want->objectives()->objectAtIndexAs<KolvLevelObjective>(i)->dictionary().get()))
            << "objective " << i;
    // Only these tables are compared, so other keys such as "reqs" are checked separately.
    for (const char* table : {"probs", "delays", "limits", "revision"})
        EXPECT_TRUE(QZValueEquals(got->data()->objectForKey(table), want->data()->objectForKey(table))) << table;
}

TEST_F(EditorBoardTest, OneClickPerToolIsSavedAsTheEditedLevel) {
    open(editorFixture("level.xml"));
    // "reqs" is set just before saving, and the saved file must not contain it.
    board->levelDictionary()->setString("reqs", "old requirements");
    // The active ball type is set before the clicks; edited.xml holds the level they are expected
    // to produce.
    board->setActiveBallType(7);
    // (x, y, tool, point in the cell)
    const std::tuple<int, int, unsigned, CGPoint> clicks[] = {
        {0, 3, EMODE_WALLS, {5, 5}},      {5, 2, EMODE_LOCKS, {27, 27}},        {0, 2, EMODE_ICE, {27, 27}},
        {3, 3, EMODE_VINE, {27, 27}},     {1, 4, EMODE_SNOW, {27, 27}},         {2, 4, EMODE_HIDDEN, {27, 27}},
        {6, 0, EMODE_EMITTERS, {27, 27}}, {5, 1, EMODE_WOODEN_CRATES, {27, 27}}, {0, 1, EMODE_STONE_CRATES, {27, 27}},
        {5, 4, EMODE_BOARD, {27, 27}},    {4, 2, EMODE_BALL, {27, 27}},
    };
    // Each tool gets one left click at its point; the walls click at (5, 5) lies in the top-left
    // corner of (0, 3).
    for (const auto& [x, y, mode, at] : clicks) clickCell(x, y, mode, KolvEditorCell::kLeftButton, at);
    EXPECT_EQ(cell(3, 3)->vineState(), KOLV_WALL_RIGHT) << "vine joins its neighbour";
    const std::string path = tempLevel("edited.xml");
    {
        QZLogCapture log;
        ASSERT_TRUE(board->saveTo(path));
        // The save logs "UPDATED!" after these edits.
        EXPECT_TRUE(log.contains("UPDATED!"));
    }
    expectSameLevel(path, editorFixture("edited.xml"));
    // "reqs" is left out of the saved plist even though it was set on the level dictionary.
    EXPECT_FALSE(readPlist(path)->hasKey("reqs"));

    // The saved level opened again and saved unchanged keeps its revision;
    // one more click raises it once.
    open(path);
    // The saved level, reopened and saved unchanged, keeps revision 1.
    ASSERT_TRUE(board->saveTo(path));
    EXPECT_EQ(readPlist(path)->intForKey("revision"), 1);
    // One edit raises the revision to 2; a later unchanged save leaves it at 2.
    clickCell(5, 4, EMODE_BOARD);
    ASSERT_TRUE(board->saveTo(path));
    EXPECT_EQ(readPlist(path)->intForKey("revision"), 2);
    ASSERT_TRUE(board->saveTo(path));
    EXPECT_EQ(readPlist(path)->intForKey("revision"), 2);
}

// Left clicks step the plates up from -1 (no cell) through 0 and 1 to 2, and right clicks step
// them back down.
TEST_F(EditorBoardTest, PlatesToolStepsBetweenNoCellAndADoublePlate) {
    open(editorFixture("level.xml"));
    // middle is a button value that is neither left nor right, and clicking with it leaves the
    // plates unchanged.
    const unsigned left = KolvEditorCell::kLeftButton, right = KolvEditorCell::kRightButton, middle = 258;
    // (button, plates after the click), from a square without a cell.
    const std::pair<unsigned, int> steps[] = {{left, 0},   {left, 1},   {left, 2},   {left, 2},  {middle, 2},
                                              {right, 1}, {right, 0}, {right, -1}, {right, -1}, {left, 0}};
    for (const auto& [button, plates] : steps) {
        clickCell(8, 8, EMODE_BOARD, button);
        EXPECT_EQ(cell(8, 8)->plates(), plates) << "after button " << button;
    }
}

TEST_F(EditorBoardTest, RightClickTakesALoneBallWhateverTheToolElseTheToolApplies) {
    open(editorFixture("level.xml"));
    // (0, 2) holds a ball with nothing else on it, so a right click removes the ball even though
    // the snow tool is chosen.
    clickCell(0, 2, EMODE_SNOW, KolvEditorCell::kRightButton);
    EXPECT_EQ(cell(0, 2)->ballType(), 0u);
    EXPECT_FALSE(cell(0, 2)->ball());
    // (1, 2) holds a locked, iced ball: the tool applies.
    clickCell(1, 2, EMODE_LOCKS, KolvEditorCell::kRightButton);
    EXPECT_EQ(cell(1, 2)->ballType(), 5u);
    EXPECT_EQ(cell(1, 2)->lockLevel(), 0);
    // Once the lock is gone the ball is still iced, so a right click with the ball tool keeps ball
    // type 5.
    clickCell(1, 2, EMODE_BALL, KolvEditorCell::kRightButton);
    EXPECT_EQ(cell(1, 2)->ballType(), 5u) << "still iced";
}

TEST_F(EditorBoardTest, WallsFollowTheEdgeClickedAndStayOnTheNeighbour) {
    open(editorFixture("level.xml"));
    // Each point picks edges by where it falls in the cell: (5, 5) gives top and left, the centre
    // gives nothing, x 13.4 counts as the left edge but 13.5 does not, and 50 on either axis gives
    // right or bottom.
    const std::pair<CGPoint, unsigned> edges[] = {
        {{5, 5}, KOLV_WALL_TOP | KOLV_WALL_LEFT}, {{27, 27}, 0},       {{13.5f, 27}, 0}, {{13.4f, 27}, KOLV_WALL_LEFT},
        {{50, 27}, KOLV_WALL_RIGHT},               {{27, 50}, KOLV_WALL_BOTTOM}, {{50, 50}, KOLV_WALL_RIGHT | KOLV_WALL_BOTTOM},
    };
    for (const auto& [at, walls] : edges) {
        // Walls are cleared before each click so that one point's result does not carry into the
        // next.
        cell(1, 1)->setWalls(0);
        clickCell(1, 1, EMODE_WALLS, KolvEditorCell::kLeftButton, at);
        EXPECT_EQ(cell(1, 1)->walls(), walls) << at.x << ", " << at.y;
    }
    // A click on the right edge of (3, 4) puts a left wall on (4, 4).
    clickCell(3, 4, EMODE_WALLS, KolvEditorCell::kLeftButton, {50, 27});
    EXPECT_EQ(cell(4, 4)->walls(), KOLV_WALL_LEFT);
    // A right click clears the walls of (3, 4) only; the saved file still has the left wall of (4,
    // 4).
    clickCell(3, 4, EMODE_WALLS, KolvEditorCell::kRightButton);
    EXPECT_EQ(cell(3, 4)->walls(), 0u);
    const std::string path = tempLevel("walls.xml");
    ASSERT_TRUE(board->saveTo(path));
    auto saved = QZMake<KolvLevelData>(path);
    EXPECT_EQ(saved->wallsData()->numberAtXAndY(4, 4), static_cast<int>(KOLV_WALL_LEFT));
    EXPECT_EQ(saved->wallsData()->numberAtXAndY(3, 4), 0);
}

TEST_F(EditorBoardTest, CellsCountShowsOneForAPlateAndElevenForADoublePlate) {
    open(editorFixture("level.xml"));
    // The level has one plate and one double plate: add one double, two single.
    clickCell(0, 3, EMODE_BOARD);
    clickCell(0, 3, EMODE_BOARD);
    clickCell(1, 3, EMODE_BOARD);
    clickCell(2, 4, EMODE_BOARD);
    getDirector()->step(0.1f);
    auto* text = dynamic_cast<QZLabel*>(scene->getChildByName("cells_count_txt").get());
    ASSERT_TRUE(text);
    // The level starts with one plate and one double plate (1 + 11 = 12); the clicks add one
    // double and two single plates (11 + 2), for 25, read after one director step.
    EXPECT_EQ(text->text(), "25");
}

TEST_F(EditorBoardTest, CratesLocksAndIceAreSavedAsTheGameReadsThem) {
    open(editorFixture("level.xml"));
    clickCell(0, 1, EMODE_WOODEN_CRATES);
    clickCell(1, 1, EMODE_STONE_CRATES);
    clickCell(2, 1, EMODE_STONE_CRATES);
    // A stone crate whose level is set to 0 is saved with type 0 and level 0.
    cell(2, 1)->setCrateLevel(0);
    clickCell(3, 1, EMODE_WOODEN_CRATES, KolvEditorCell::kRightButton);
    const std::string path = tempLevel("crates.xml");
    ASSERT_TRUE(board->saveTo(path));
    auto saved = QZMake<KolvLevelData>(path);
    // (x, crate type, crate level)
    const std::tuple<int, int, int> crates[] = {{0, 1, 1}, {1, 2, 2}, {2, 0, 0}, {3, 0, 0}, {4, 2, 2}};
    for (const auto& [x, type, level] : crates) {
        EXPECT_EQ(saved->crateTypesData()->numberAtXAndY(x, 1), type) << x;
        EXPECT_EQ(saved->crateLevelsData()->numberAtXAndY(x, 1), level) << x;
    }
    EXPECT_EQ(saved->locksData()->numberAtXAndY(3, 2), 1) << "a lock without a ball is kept";
    // A lock without a ball is saved, while ice without a ball is not.
    EXPECT_EQ(saved->freezesData()->numberAtXAndY(2, 2), 0) << "ice without a ball is dropped";
}

// The fixture has three objective rows; two are set to zero, one through the board and one through
// the controller's row, and the type-4 row is set to 9.
TEST_F(EditorBoardTest, ObjectivesOfCountZeroAreLeftOutAndTheRowsAreWhatIsSaved) {
    open(editorFixture("level.xml"));
    KolvEditorController* c = KolvEditorController::sharedController();
    ASSERT_EQ(c->tasks().size(), 3u);
    board->setBallObjectiveForType(0, 1);
    c->tasks()[1]->count()->setInt(0);
    board->setBallObjectiveForType(9, 4);
    EXPECT_EQ(board->getBallObjective(4), 9);
    const std::string path = tempLevel("objectives.xml");
    ASSERT_TRUE(board->saveTo(path));
    QZRef<QZDictionary> written = readPlist(path);
    QZArray* objectives = written->arrayForKey("objectives");
    ASSERT_TRUE(objectives);
    // Only the row with a nonzero count is written.
    ASSERT_EQ(objectives->count(), 1u);
    auto* only = objectives->objectAtIndexAs<QZDictionary>(0);
    EXPECT_EQ(only->textForKey("type"), "balls");
    EXPECT_EQ(only->intForKey("ballType"), 4);
    EXPECT_EQ(only->intForKey("count"), 9);

    // Once that row is zeroed too, the save still writes "objectives", as an empty array.
    board->setBallObjectiveForType(0, 4);
    ASSERT_TRUE(board->saveTo(path));
    written = readPlist(path);
    objectives = written->arrayForKey("objectives");
    ASSERT_TRUE(objectives);
    EXPECT_EQ(objectives->count(), 0u);
}

// options and probs are removed and delays is replaced by a string; the save still writes probs
// and delays as dictionaries and writes the mode "relax".
TEST_F(EditorBoardTest, LevelWithoutOptionsOrWithABadModeIsSavedWithItsLayersAndNoBadMode) {
    auto level = readPlist(editorFixture("level.xml"));
    ASSERT_TRUE(level);
    level->removeObjectForKey("options");
    level->removeObjectForKey("probs");
    level->setString("delays", "not a table");
    const std::string path = tempLevel("no_options.xml");
    ASSERT_TRUE(QZPlistWriteFile(path, level.get()));
    open(path);
    clickCell(2, 2, EMODE_BOARD);
    ASSERT_TRUE(board->saveTo(path));
    auto saved = QZMake<KolvLevelData>(path);
    // One board click turns the empty square (2, 2) into a plate, and (3, 2) is saved unchanged as
    // 0.
    EXPECT_EQ(saved->mapData()->numberAtXAndY(2, 2), 1);
    EXPECT_EQ(saved->mapData()->numberAtXAndY(3, 2), 0);
    auto written = readPlist(path);
    EXPECT_TRUE(written->dictionaryForKey("probs"));
    EXPECT_TRUE(written->dictionaryForKey("delays"));
    EXPECT_EQ(written->dictionaryForKey("options")->textForKey("mode"), "relax");

    // A mode the game does not know is never written.
    written->dictionaryForKey("options")->setString("mode", "sudden death");
    ASSERT_TRUE(QZPlistWriteFile(path, written.get()));
    open(path);
    // The controller keeps an unknown mode as read, but saving logs it and writes the options
    // without a mode.
    EXPECT_EQ(KolvEditorController::sharedController()->gameMode()->string(), "sudden death");
    QZLogCapture log;
    ASSERT_TRUE(board->saveTo(path));
    EXPECT_TRUE(log.contains("not relax, timer or moves"));
    EXPECT_FALSE(readPlist(path)->dictionaryForKey("options")->hasKey("mode"));
}

}  // namespace
