// Building the playing field from a level: cells and their obstacles, the
// plates objective, artifact parts, the hidden picture, the ball bag, the
// hand-over to the controller, and a reset that leaves nothing of the old
// field acting.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "KolvBall.h"
#include "KolvLevelObjective.h"
#include "board_scene_support.h"
#include "vask/core/QZDataSource.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZSprite.h"
#include "vask/services/QZUser.h"
#include "vask/scene/QZWidgets.h"

namespace {

// Uses the scene base's start, cell, steps and sceneNode helpers, along with its board, scene,
// levelData and delegate.
class BoardResetTest : public BoardSceneTest {};

// Only squares of the playing field give a cell. Holes, the emitter row at y 0 and squares one
// past each edge give none.
TEST_F(BoardResetTest, CellLookupGivesNoneAtHolesEmittersAndOffTheGrid) {
    start("shapes", "vase");
    struct Case {
        int x, y;
        bool cell;
    };
    const Case cases[] = {
        {0, 11, false},  {16, 11, false}, {8, 8, false},  // holes
        {0, 0, false},   {8, 0, false},                   // emitters over playing squares
        {9, 0, false},   {16, 0, false},                  // emitters over squares without a cell
        {-1, 0, false},  {17, 0, false},  {0, 12, false}, {0, -1, false},
        {0, 1, true},    {16, 10, true},  {4, 4, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<bool>(board->cellAtXAndY(c.x, c.y)), c.cell) << c.x << "," << c.y;

    // The grid holds the emitter cells; those over no playing square hold
    // nothing but the emitter mark.
    for (int x : {0, 8, 9, 16}) {
        // cell reads the grid itself, which holds an emitter cell even where cellAtXAndY answers
        // none.
        KolvCell* emitter = cell(x, 0);
        ASSERT_TRUE(emitter) << x;
        EXPECT_TRUE(emitter->emitter());
        EXPECT_FALSE(emitter->exists());
    }
    // The emitter over a square without a cell holds no ball.
    EXPECT_FALSE(cell(12, 0)->ball());
    EXPECT_FALSE(cell(0, 11));
    EXPECT_FALSE(cell(8, 8));
}

// The board answers look-ups from its own typed copy of the grid: after
// each reset it names exactly the cells the grid holds (a hole where the
// last level had a cell names none).
TEST_F(BoardResetTest, CellLookupFollowsTheGridOverResets) {
    // Repeats each level so that a reset onto a level with holes follows one without them. Every
    // square, including one ring beyond the edges, is compared with the grid.
    for (const char* name : {"full", "shapes", "full", "shapes"}) {
        start(name);
        for (int y = -1; y <= KOLV_SIZE_Y; ++y)
            for (int x = -1; x <= KOLV_SIZE_X; ++x) {
                QZObject* held = board->cells()->objectAtXAndY(x, y).get();
                EXPECT_EQ(static_cast<QZObject*>(board->gridCellAt(x, y)), held) << name << " " << x << "," << y;
            }
    }
    // After the last "shapes" reset the square (8,8) is a hole, although the "full" level before
    // it had a cell there.
    EXPECT_FALSE(board->gridCellAt(8, 8)) << "a hole of shapes, a cell of full";
}

TEST_F(BoardResetTest, ObstaclesFromTheLayers) {
    start("shapes", "vase");
    // A wall or vine is written on one cell and mirrored onto its neighbour, with right becoming
    // left. The two vine sides show different sprite animations.
    EXPECT_EQ(cell(3, 4)->walls(), KOLV_WALL_RIGHT);
    EXPECT_EQ(cell(4, 4)->walls(), KOLV_WALL_LEFT) << "the wall is mirrored onto the neighbour";
    EXPECT_EQ(cell(6, 5)->vineState(), KOLV_WALL_RIGHT);
    EXPECT_EQ(cell(7, 5)->vineState(), KOLV_WALL_LEFT);
    EXPECT_EQ(cell(6, 5)->vineSprite()->animation(), "2");
    EXPECT_EQ(cell(7, 5)->vineSprite()->animation(), "8");
    EXPECT_TRUE(board->hasVine());

    // Crate type and level, and lock level, come straight from their layers. The crate of type 1
    // here is level 1, and the crate of type 2 is level 2.
    EXPECT_EQ(cell(8, 6)->crateType(), 1);
    EXPECT_EQ(cell(8, 6)->crateLevel(), 1);
    EXPECT_EQ(cell(9, 6)->crateType(), 2);
    EXPECT_EQ(cell(9, 6)->crateLevel(), 2);
    EXPECT_EQ(cell(10, 6)->lockLevel(), 2);
    ASSERT_TRUE(cell(5, 7)->ball());
    EXPECT_TRUE(cell(5, 7)->ball()->frozen());
    EXPECT_FALSE(cell(3, 4)->ball()->frozen());

    // The plates over the whole field total 4, and both counters report that total.
    EXPECT_EQ(cell(1, 10)->plates(), 1);
    EXPECT_EQ(cell(2, 10)->plates(), 2);
    EXPECT_EQ(board->platesCount(), 4);
    EXPECT_EQ(board->plates(), 4u);

    // Each of the nine cells of the box (x 3 to 5, y 2 to 4) carries a hidden value and snow.
    for (int y = 2; y <= 4; ++y)
        for (int x = 3; x <= 5; ++x) {
            EXPECT_NE(cell(x, y)->hidden(), 0u);
            EXPECT_TRUE(cell(x, y)->snow());
        }
    EXPECT_FALSE(cell(10, 2)->snow()) << "snow is read from the value's lowest byte";
}

// The picture is cut into thirds over the 3 by 3 box. On each axis, the cell at the box's left
// edge starts at 0, the middle one at 1/3 and the right one at 2/3, and every box cell shares the
// board's image.
TEST_F(BoardResetTest, HiddenPictureIsCutOverTheBoxOfHiddenCells) {
    start("shapes", "vase");
    EXPECT_TRUE(board->hasHiddenObject());
    ASSERT_TRUE(board->hiddenImage());
    EXPECT_FALSE(board->hiddenObjectOpened());
    const float third = 1.0f / 3.0f;
    struct Case {
        int x, y;
        float tx, ty;
    };
    for (const Case& c : {Case{4, 3, third, third}, Case{3, 2, 0, 0}, Case{5, 4, 2 * third, 2 * third}}) {
        const CGRect r = cell(c.x, c.y)->hiddenTRect();
        EXPECT_NEAR(r.origin.x, c.tx, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(r.origin.y, c.ty, 1e-6);
        EXPECT_NEAR(r.size.width, third, 1e-6);
        EXPECT_NEAR(r.size.height, third, 1e-6);
        EXPECT_EQ(cell(c.x, c.y)->hiddenImage(), board->hiddenImage());
    }
    EXPECT_FALSE(cell(6, 3)->hiddenImage()) << "outside the box";

    // Clearing the snow opens it.
    for (int y = 2; y <= 4; ++y)
        for (int x = 3; x <= 5; ++x) cell(x, y)->setSnow(false);
    // The picture opens only once every cell of the box is clear of snow.
    EXPECT_TRUE(board->hiddenObjectOpened());
}

// The two marked cells at opposite corners span the same 3 by 3 box, so (4,3) takes its middle
// third. With no snow anywhere in the box, the picture counts as opened at once.
TEST_F(BoardResetTest, HiddenCellsInTwoCornersSpanTheirBox) {
    levelData = level("full");
    levelData->hiddenData()->setNumberAtXAndY(1, 3, 2);
    levelData->hiddenData()->setNumberAtXAndY(1, 5, 4);
    board->setLevelData(levelData.get());
    board->setArtifact(artifacts->getArtifactByID("vase").get());
    board->reset();
    const CGRect r = cell(4, 3)->hiddenTRect();
    EXPECT_NEAR(r.origin.x, 1.0f / 3, 1e-6);
    EXPECT_NEAR(r.origin.y, 1.0f / 3, 1e-6);
    EXPECT_NEAR(r.size.width, 1.0f / 3, 1e-6);
    EXPECT_TRUE(board->hiddenObjectOpened()) << "no hidden cell has snow";
}

// The first reset adds a plates objective, counting the field's 4 plates, after the level's own
// objective. A second reset finds it already there and adds none.
TEST_F(BoardResetTest, PlatesObjectiveIsAddedOnceOverTwoResets) {
    start("shapes", "vase");
    QZRef<QZArray> objectives = levelData->objectives();
    ASSERT_EQ(objectives->count(), 2u);
    auto* plates = objectives->objectAtIndexAs<KolvLevelObjective>(1);
    ASSERT_TRUE(plates);
    EXPECT_EQ(plates->type(), "plates");
    EXPECT_EQ(plates->count(), 4u);
    EXPECT_EQ(plates->countDataSource()->intValue(), 4);

    board->reset();
    EXPECT_EQ(levelData->objectives()->count(), 2u);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"reset", "reset"}));
}

// The reset loads the tasks from the board: the level's own plate tasks are
// cut, from the last one back, to the 4 plates of the field.
TEST_F(BoardResetTest, TasksComeFromTheBoardCutToItsPlates) {
    levelData = level("shapes");
    for (unsigned count : {3u, 5u}) {
        auto plates = KolvLevelObjective::objective();
        plates->setType("plates");
        plates->setCount(count);
        levelData->objectives()->addObject(plates);
    }
    board->setLevelData(levelData.get());
    board->reset();
    EXPECT_EQ(levelData->objectives()->count(), 3u) << "the level has plate tasks: none is added";
    KolvTaskManager* tasks = KolvTaskManager::sharedManager();
    std::vector<std::pair<std::string, unsigned>> queue;
    for (const auto& task : tasks->tasksQueue()) queue.emplace_back(task->type(), task->count());
    // The balls task stays, and the plate tasks 3 and 5 are cut from the last one back until they
    // total the 4 plates, giving 3 and 1.
    EXPECT_EQ(queue, (std::vector<std::pair<std::string, unsigned>>{{"balls", 10}, {"plates", 3}, {"plates", 1}}));

    // Loading from no board leaves the queue empty.
    tasks->loadFromBoard(nullptr);
    EXPECT_TRUE(tasks->tasksQueue().empty());
}

// Markers at (12,10) and (2,8) both ask for a part, and the lower row wins. The artifact has only
// one part, so the other marker stays empty.
TEST_F(BoardResetTest, ArtifactPartGoesToTheLowerThenLeftmostMarker) {
    start("shapes", "vase");
    auto* part = dynamic_cast<KolvArtifactPart*>(cell(12, 10)->ball());
    ASSERT_TRUE(part);
    EXPECT_EQ(part->part(), 0u);
    EXPECT_EQ(part->artifact(), board->artifact());
    EXPECT_FALSE(cell(2, 8)->ball()) << "the artifact has one part only";
    // There is one collected flag per part, and none is set yet.
    ASSERT_EQ(board->collectedArtifactParts()->count(), 1u);
    EXPECT_FALSE(board->artifactCollected());
}

TEST_F(BoardResetTest, BallBagFollowsTheLevelsProbabilities) {
    start("shapes", "vase");
    std::map<std::string, int> entries;
    QZArray* bag = board->ballGenerator()->possibleColors();
    for (std::size_t i = 0; i < bag->count(); ++i) ++entries[bag->objectAtIndexAs<QZString>(i)->str()];
    // The entries count 5, 3 and 2 for the level's three probabilities.
    EXPECT_EQ(entries, (std::map<std::string, int>{{"1", 5}, {"2", 3}, {"3", 2}}));
}

// Each bad value in the level reads as the empty case, and the bad crate type and lock level are
// logged. The values kept (crate type 2, lock level 1, walls 15, ball code 99999) mark what still
// counts as in range.
TEST_F(BoardResetTest, ValuesOutOfRangeReadAsNone) {
    QZLogCapture log;
    start("bad_values");
    EXPECT_EQ(cell(1, 1)->crateType(), 0);
    EXPECT_FALSE(cell(1, 1)->crate());
    EXPECT_EQ(cell(2, 1)->crateType(), 0);
    EXPECT_EQ(cell(11, 1)->crateType(), 2) << "a stone crate is in range";
    EXPECT_EQ(cell(3, 1)->lockLevel(), 0);
    EXPECT_EQ(cell(4, 1)->lockLevel(), 0);
    EXPECT_EQ(cell(12, 1)->lockLevel(), 1);
    EXPECT_EQ(cell(5, 1)->walls(), 15u);
    EXPECT_FALSE(cell(6, 1)->ball()) << "a negative number is no ball code";
    ASSERT_TRUE(cell(7, 1)->ball());
    EXPECT_EQ(cell(7, 1)->ball()->type(), 99999u);
    EXPECT_EQ(cell(8, 1)->plates(), 0);
    EXPECT_FALSE(cell(9, 1)->ball()) << "an artifact marker on a board without an artifact";
    EXPECT_TRUE(cell(10, 1)->snow());
    EXPECT_EQ(board->platesCount(), 0);
    EXPECT_TRUE(log.contains("crate type 7"));
    EXPECT_TRUE(log.contains("lock level 5"));
}

// Everything set before the reset is cleared: the use counts, moves made and added, game over, the
// disabled state and user interaction. The bomb and five-match counters start from the player's
// stored totals, and a time limit of 0 becomes 60 seconds.
TEST_F(BoardResetTest, ResetStartsTheCountersAndHandsTheBoardToTheController) {
    player->setAmountOfResource(10, "bombsExploded");
    player->setAmountOfResource(4, "match5Count");
    levelData = level("shapes");
    levelData->setMovesLimit(20);
    levelData->setTimeLimit(0.0f);
    board->setLevelData(levelData.get());
    board->setHammerUseCount(2);
    board->setRcUseCount(3);
    board->setRocketUseCount(4);
    board->addMoves(3);
    board->decMoves();
    board->setUserInteractionStarted(true);
    board->setGameOver(true);
    board->setEnabled(false);
    board->reset();

    EXPECT_EQ(board->hammerUseCount(), 0u);
    EXPECT_EQ(board->rcUseCount(), 0u);
    EXPECT_EQ(board->rocketUseCount(), 0u);
    EXPECT_EQ(board->movesMade(), 0u);
    EXPECT_EQ(board->movesAdded(), 0);
    EXPECT_EQ(board->movesLimit(), 20u);
    EXPECT_FLOAT_EQ(board->timeLimit(), 60.0f) << "a time limit of 0 lasts a minute";
    EXPECT_FALSE(board->gameOver());
    EXPECT_TRUE(board->enabled());
    EXPECT_FALSE(board->userInteractionStarted());
    EXPECT_EQ(board->bombsExploded(), 10);
    EXPECT_EQ(board->match5Count(), 4);
    EXPECT_EQ(board->rocketsLaunched(), 0);
    EXPECT_TRUE(board->delayedRemoveLinesDue());

    // The reset hands the board to the controller, which shows the 20-move limit and a zero score.
    KolvGameBoardController* c = KolvGameBoardController::sharedController();
    EXPECT_EQ(c->board(), board.get());
    EXPECT_EQ(c->moves()->intValue(), 20);
    EXPECT_EQ(c->gameScore()->intValue(), 0);
    EXPECT_FALSE(c->userInteractionStarted()->boolValue());

    // 20 + 3 added - 1 made gives 22 moves left.
    board->addMoves(3);
    board->decMoves();
    EXPECT_EQ(c->moves()->intValue(), 22);

    // The tasks come from the level's objectives, plates included.
    EXPECT_EQ(KolvTaskManager::sharedManager()->tasksQueue().size(), 2u);
}

// The controller hears of the new board in a fixed order: the board, its
// score, the saved fills, the controller's own reset (which loads the fills
// again and empties the three fill bars), then the moves left.
TEST_F(BoardResetTest, TheBoardIsHandedToTheControllerInOrder) {
    KolvGameBoardController* c = KolvGameBoardController::sharedController();
    c->setBoard(nullptr);
    // Each data source logs its name when it changes, so its notices fall in order among the
    // controller's own log lines.
    const std::pair<QZDataSource*, const char*> watched[] = {
        {c->mode(), "mode"},
        {c->moves(), "moves"},
        {c->gameScore(), "score"},
        {c->hammerFillProgress(), "hammer fill"},
    };
    std::vector<QZDataSource::Token> tokens;
    for (const auto& [source, name] : watched)
        tokens.push_back(source->subscribe([name = name](QZDataSource*) { QZLog("handover: %@", name); }));

    levelData = level("shapes");
    levelData->setMovesLimit(20);
    board->setLevelData(levelData.get());
    QZLogCapture capture;
    board->reset();
    // Unsubscribed before the check so the capture ends with the reset; otherwise the lambdas
    // would log on any later change.
    for (std::size_t i = 0; i < tokens.size(); ++i) watched[i].first->unsubscribe(tokens[i]);

    std::vector<std::string> seen;
    std::istringstream lines(capture.text());
    // Keeps from each line only the part from the mark on, dropping whatever precedes it.
    for (std::string line; std::getline(lines, line);)
        for (const char* mark : {"handover: ", "GameBoardController "})
            if (auto at = line.find(mark); at != std::string::npos) seen.push_back(line.substr(at));
    const std::vector<std::string> expected = {
        "handover: mode",                     // setBoard:
        "handover: moves",                    // setBoard: shows the level's limit
        "handover: score",                    // the game score
        "GameBoardController loadPowerupsFill",
        "GameBoardController reset",
        "GameBoardController loadPowerupsFill",  // the controller's reset loads them again
        "handover: hammer fill",
        "handover: moves",                    // syncMoves
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(c->board(), board.get());
    EXPECT_EQ(c->mode()->string(), levelData->mode());
    EXPECT_EQ(c->moves()->intValue(), 20);
}

// The artifact's name comes from the string tables under its ID; an ID
// without a text leaves the name shown before.
TEST_F(BoardResetTest, TheArtifactsNameIsItsLocalisedText) {
    // The temporary string table is put first among the data paths, and the localisation is
    // reloaded so that the table is read.
    QZTestTempDir strings;
    strings.write("ldata/en/strings.plist", QZTestPlist("<dict><key>vase</key><string>Old vase</string></dict>"));
    QZResourceManager::sharedManager()->setDataPaths(
        std::vector<std::string>{strings.str() + "/", boardFixture(""), fixturePath("")});
    QZLocalizeReset();
    QZStringDataSource* name = KolvGameBoardController::sharedController()->artifactName();
    name->setString("");

    board->setArtifact(artifacts->getArtifactByID("vase").get());
    EXPECT_EQ(name->string(), "Old vase");
    board->setArtifact(artifacts->getArtifactByID("amulet").get());
    EXPECT_EQ(name->string(), "Old vase") << "no text for \"amulet\"";
    // Setting an artifact replaces the flags with one per part of the new artifact.
    EXPECT_EQ(board->collectedArtifactParts()->count(), 3u) << "one flag per part of the new artifact";
    board->setArtifact(nullptr);
    EXPECT_EQ(name->string(), "Old vase");
    EXPECT_EQ(board->collectedArtifactParts()->count(), 0u);
    EXPECT_TRUE(board->artifactCollected()) << "a board without artifact has it";

    // The name and the localisation are cleared so later cases do not see this table.
    name->setString("");
    QZLocalizeReset();
}

// A board without a delegate ends its level just the same.
TEST_F(BoardResetTest, WinAndLoseWithoutADelegateEndTheLevel) {
    // Each pass starts a fresh level, clears the delegate and ends the level by a win or a loss.
    // Either way the board stops with game over and pause set.
    for (bool winning : {true, false}) {
        start("shapes");
        board->setBoardDelegate(nullptr);
        if (winning)
            board->win();
        else
            board->lose();
        EXPECT_TRUE(board->gameOver()) << winning;
        EXPECT_TRUE(board->pause()) << winning;
    }
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"reset"}) << "only the first reset, before it was cleared";
}

TEST_F(BoardResetTest, ModeTimeAndPause) {
    // Only a "timer" level uses the timer; "moves" and "relax" levels do not.
    for (auto [mode, timer] : {std::pair{"timer", true}, std::pair{"moves", false}, std::pair{"relax", false}}) {
        auto l = QZMake<KolvLevelData>();
        l->setMode(mode);
        board->setLevelData(l.get());
        EXPECT_EQ(board->useTimer(), timer) << mode;
    }
    start("shapes");
    board->setPause(true);
    steps(10, 0.1f);
    EXPECT_FLOAT_EQ(board->playTime(), 0.0f) << "the clock stands still while paused";
    // addTime moves the play time the other way: -5 raises it from 0 to 5, and +8 brings it to 0,
    // not below.
    board->addTime(-5.0f);
    EXPECT_FLOAT_EQ(board->playTime(), 5.0f);
    board->addTime(8.0f);
    EXPECT_FLOAT_EQ(board->playTime(), 0.0f);
}

// With a hidden picture the counter holds a single image, the whole artifact's small picture, 130
// wide.
TEST_F(BoardResetTest, ArtifactCounterShowsTheWholeArtifactOverAHiddenPicture) {
    start("shapes", "vase");
    QZNode* counter = sceneNode("artifactCnt");
    ASSERT_EQ(counter->childCount(), 1u);
    auto* image = dynamic_cast<QZImage*>(counter->childAtIndex(0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imagePath(), "data/gfx/artifacts/vase_s.png");
    EXPECT_EQ(image->size().width, 130.0f);
}

// Without a hidden picture the counter holds one image per part. A removed part switches to its
// full picture, while the part still missing keeps its _s picture.
TEST_F(BoardResetTest, ArtifactCounterShowsEachPartWithoutAHiddenPicture) {
    start("full", "amulet");
    QZNode* counter = sceneNode("artifactCnt");
    ASSERT_EQ(counter->childCount(), 3u);
    KolvArtifact* amulet = board->artifact();
    board->reportArtifactPartRemove(QZMake<KolvArtifactPart>(board.get(), amulet, 0).get());
    board->reportArtifactPartRemove(QZMake<KolvArtifactPart>(board.get(), amulet, 2).get());
    ASSERT_EQ(counter->childCount(), 3u);
    const char* expected[] = {"data/gfx/artifacts/amulet_p0.png", "data/gfx/artifacts/amulet_p1_s.png",
                              "data/gfx/artifacts/amulet_p2.png"};
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(dynamic_cast<QZImage*>(counter->childAtIndex(i))->imagePath(), expected[i]);
    EXPECT_FALSE(board->artifactCollected());

    // The last part completes the artifact, and the counter collapses to the whole picture.
    board->reportArtifactPartRemove(QZMake<KolvArtifactPart>(board.get(), amulet, 1).get());
    EXPECT_TRUE(board->artifactCollected());
    ASSERT_EQ(counter->childCount(), 1u);
    EXPECT_EQ(dynamic_cast<QZImage*>(counter->childAtIndex(0))->imagePath(), "data/gfx/artifacts/amulet.png");

    // A part number the artifact does not have changes nothing.
    QZLogCapture log;
    // A three-part amulet has no part 7, so the report is only logged.
    board->reportArtifactPartRemove(QZMake<KolvArtifactPart>(board.get(), amulet, 7).get());
    EXPECT_TRUE(log.contains("artifact part 7"));
}

// --- a reset in the middle of the old level ---------------------------------------

TEST_F(BoardResetTest, PendingActionsOfTheOldFieldStop) {
    // Paused so that the steps below run only the queued actions, not play.
    start("shapes", "vase");
    board->setPause(true);
    // Held here so the old cell and ball outlive the reset and can be checked afterwards.
    QZRef<KolvCell> oldCell = cell(3, 4);
    QZRef<KolvBall> oldBall = oldCell->ball();
    // The light wave gives the old ball actions that the reset must stop.
    board->startLightWave();
    EXPECT_TRUE(oldBall->hasActions());
    // A delayed removal on the board, and one that runs on the scene.
    board->runAction(QZSequence::actions({QZWait::actionWithDuration(0.5f).get(),
                                          QZCall::actionWithSelectorNameAndArg("forcedRemoveBallAt:", oldCell.get()).get()}));
    KolvBoard* b = board.get();
    scene->runAction(QZSequence::actions(
        {QZWait::actionWithDuration(0.5f).get(),
         QZCall::actionWithFunction([b, oldCell] { b->forcedRemoveBallAt(oldCell.get()); }).get()}));

    // The two delayed removals are due after 0.5 s of the 1 s stepped below. Because the reset
    // detaches the old cell and ball, they must find the new ball untouched.
    board->reset();
    board->setPause(true);
    EXPECT_FALSE(oldBall->hasActions());
    // Both the old cell and the old ball lose their board.
    EXPECT_EQ(oldCell->board(), nullptr);
    EXPECT_EQ(oldBall->board(), nullptr);
    EXPECT_FALSE(board->holdsCell(oldCell.get()));
    QZRef<KolvBall> newBall = cell(3, 4)->ball();
    ASSERT_TRUE(newBall);
    EXPECT_NE(newBall, oldBall);

    steps(20, 0.05f);
    EXPECT_EQ(cell(3, 4)->ball(), newBall.get()) << "the late removals do nothing";
    EXPECT_EQ(board->movingCount(), 0);
}

TEST_F(BoardResetTest, ColourStrikeBoltsOfTheOldFieldStrikeNothingNew) {
    // Removing colour 1 sends bolts that wait on the scene before they strike.
    start("shapes", "vase");
    board->setGameOver(true);  // no refill between the strikes
    board->removeColorAtCell(1, cell(4, 3));
    ASSERT_TRUE(scene->getChildByClass(QZClassNamed("QZLightning"))) << "the bolts wait on the scene";
    board->reset();
    board->setPause(true);
    board->setGameOver(true);
    // The balls are recorded after the reset, so each belongs to the new field.
    std::vector<std::pair<KolvCell*, KolvBall*>> kept;
    for (auto [x, y] : {std::pair{3, 4}, std::pair{5, 7}, std::pair{10, 6}, std::pair{4, 3}})
        kept.emplace_back(cell(x, y), cell(x, y)->ball());
    // 60 steps of 0.05 s give the bolts 3 s to land, yet every kept cell must still hold its ball
    // and stay on the board.
    steps(60, 0.05f);
    for (auto [c, ball] : kept) {
        ASSERT_TRUE(ball);
        EXPECT_EQ(c->ball(), ball) << c->x() << "," << c->y();
        EXPECT_EQ(c->board(), board.get());
    }
}

// The moving count follows only balls of the current field. After the reset the old ball is
// dropped from it, and its later stop leaves the new ball's count at 1.
TEST_F(BoardResetTest, OldBallsNoLongerCountOnTheBoard) {
    start("shapes", "vase");
    board->setPause(true);
    QZRef<KolvBall> oldBall = cell(3, 4)->ball();
    oldBall->setMoving(true);
    EXPECT_EQ(board->movingCount(), 1);

    board->reset();
    board->setPause(true);
    EXPECT_EQ(board->movingCount(), 0);
    cell(4, 3)->ball()->setMoving(true);
    EXPECT_EQ(board->movingCount(), 1);
    oldBall->setMoving(false);
    EXPECT_EQ(board->movingCount(), 1) << "a ball of the old field stops without a report";

    // An old cell takes no clicks for the new board.
    QZRef<KolvCell> newCell = cell(2, 5);
    board->reset();
    board->setPause(true);
    // This cell was taken before the second reset, so it belongs to the old field and a click on
    // it selects nothing.
    newCell->buttonDownPoint(256, newCell->position());
    EXPECT_EQ(board->selected(), nullptr);
}

TEST_F(BoardResetTest, ABoardFreedWithMovingBallsHearsNothingFromThem) {
    auto own = QZMake<KolvBoard>();
    own->setLevelData(level("shapes").get());
    own->reset();
    QZRef<KolvCell> keptCell = own->gridCellAtXAndY(3, 4);
    QZRef<KolvBall> keptBall = keptCell->ball();
    keptBall->setMoving(true);
    EXPECT_EQ(own->movingCount(), 1);
    QZWeak<KolvBoard> gone(own.get());
    // The controller lets go of the board first, so draining the pool frees it, as the weak
    // reference then shows.
    KolvGameBoardController::sharedController()->setBoard(nullptr);
    own = nullptr;
    QZDrainAutoreleasePool();
    EXPECT_FALSE(gone.get());
    EXPECT_EQ(keptCell->board(), nullptr);
    keptBall->setMoving(false);  // reports to nobody
    EXPECT_FALSE(keptBall->moving());
}

// Extra decrements stop at 0, so one increment after them makes the board moving and one decrement
// stops it again.
TEST_F(BoardResetTest, MovingCountNeverGoesBelowZero) {
    start("shapes");
    board->setPause(true);
    board->setGameOver(true);  // the end of motion refills nothing
    board->decMoving();
    board->decMoving();
    EXPECT_EQ(board->movingCount(), 0);
    board->incMoving();
    EXPECT_TRUE(board->moving());
    board->decMoving();
    EXPECT_FALSE(board->moving());
}

// A typed bomb or typed rocket that leaves is removed a second time at its
// cell, so its cell loses two plate levels (the bomb's blast reaches only the
// eight around it).
TEST_F(BoardResetTest, TypedSpecialsThatLeaveAreRemovedTwiceAtTheirCell) {
    // A plain ball takes one of the 3 plates, while a typed special, coded above 100, goes off and
    // takes two.
    const std::pair<unsigned, int> cases[] = {{3, 2}, {103, 1}, {203, 1}, {403, 1}};  // code, plates left
    for (const auto& [code, platesLeft] : cases) {
        SCOPED_TRACE(code);
        start("shapes");
        KolvCell* c = cell(8, 10);
        c->setPlates(3);
        QZRef<KolvBall> special = board->ballGenerator()->generateBallOfType(code);
        c->setBall(special.get());
        board->removeBallAt(c);
        EXPECT_EQ(c->plates(), platesLeft) << "a plain ball takes one";
        // Only codes above 100 detonate, and in every case the removed ball no longer sits in the
        // cell.
        EXPECT_EQ(special->detonated(), code > 100);
        EXPECT_NE(c->ball(), special.get());
    }
}

// --- the artifact table ----------------------------------------------------------

TEST(ArtifactManagerTest, ReadsTheTableLaterEntriesWinning) {
    // The fixture table yields two artifacts; an unknown ID returns null, and loading logs a line
    // containing "artifacts: ".
    QZLogCapture log;
    KolvArtifactManager m(boardFixture("artifacts.plist"));
    EXPECT_EQ(m.artifacts()->count(), 2u);
    QZRef<KolvArtifact> vase = m.getArtifactByID("vase");
    ASSERT_TRUE(vase);
    EXPECT_EQ(vase->name(), "An old vase");
    EXPECT_EQ(vase->partsCount(), 1u);
    QZRef<KolvArtifact> amulet = m.getArtifactByID("amulet");
    ASSERT_TRUE(amulet);
    EXPECT_EQ(amulet->name(), "Amulet");
    EXPECT_EQ(amulet->partsCount(), 3u);
    EXPECT_FALSE(m.getArtifactByID("none"));
    EXPECT_TRUE(log.contains("artifacts: "));
}

// The table is looked up under data/ of each data path rather than in the working folder, so it is
// still found from an empty folder.
TEST(ArtifactManagerTest, TheTableIsFoundAlongTheDataPathsFromAnyFolder) {
    // The game started from an empty folder: its content lies elsewhere.
    QZTestTempDir content, elsewhere;
    std::filesystem::create_directories(content.path() / "data");
    std::filesystem::copy_file(boardFixture("artifacts.plist"), content.path() / "data" / "artifacts.plist");
    QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{content.str() + "/"});
    {
        QZTestChdir cd(elsewhere.path());
        KolvArtifactManager m;
        EXPECT_EQ(m.artifacts()->count(), 2u);
        EXPECT_TRUE(m.getArtifactByID("vase"));
    }
    // Restores the resource manager's paths for later cases.
    QZResourceManager::sharedManager()->resetForTests();
}

// A missing file, a plist that is not a dictionary and an XML level file each give an empty table.
TEST(ArtifactManagerTest, MissingOrWrongFileGivesAnEmptyTable) {
    QZLogCapture log;
    for (const std::string& path :
         {boardFixture("no_such.plist"), fixturePath("bonuses/not_a_dict.plist"), boardFixture("levels/full.xml")}) {
        KolvArtifactManager m(path);
        EXPECT_EQ(m.artifacts()->count(), 0u) << path;
        EXPECT_FALSE(m.getArtifactByID("vase"));
    }
}

}  // namespace
