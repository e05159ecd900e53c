// The saved game in progress: what `save` writes into the player's record,
// what `load` restores on a new board of the same part, and what it refuses.
#include <optional>

#include "../play/play_support.h"
#include "KolvArtifactManager.h"
#include "KolvTask.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZLog.h"

namespace {

// Maps a short name to a file of the save fixtures, e.g. "state" gives
// fixturePath("save/state.xml").
std::string saveFixture(const std::string& name) { return fixturePath("save/" + name + ".xml"); }

// What a saved game must bring back of one grid square.
struct SquareState {
    // The defaults describe a hole: square() leaves them untouched when there is no cell, so a
    // hole equals only another hole.
    bool cell = false;
    // The ball's type code; 0 when the cell holds no ball.
    unsigned ball = 0;
    // Taken from the ball's kind, not from its type code.
    bool remcolor = false;
    bool frozen = false;
    int plates = 0, lock = 0, crateType = 0, crateLevel = 0;
    bool snow = false, vine = false;
    // Compares every field, so one differing field anywhere makes two snapshots unequal.
    bool operator==(const SquareState&) const = default;
};

// Lets gtest print both sides of a failed snapshot comparison readably.
std::ostream& operator<<(std::ostream& os, const SquareState& s) {
    return os << "{cell " << s.cell << " ball " << s.ball << (s.remcolor ? " remcolor" : "") << " frozen "
              << s.frozen << " plates " << s.plates << " lock " << s.lock << " crate " << s.crateType << "/"
              << s.crateLevel << " snow " << s.snow << " vine " << s.vine << "}";
}

class SavedGameTest : public PlayTest {
protected:
    // The part every board gets unless a test names another; the save records it as the text "12",
    // and a board of part 13 refuses it.
    static constexpr unsigned kPart = 12;

    // Fixes 30 moves and 60 seconds so the move counts checked later are known. Reset comes after
    // the level data, part and artifact have been set, and clearing the recorded calls leaves only
    // those made after the start.
    void startLevel(const std::string& path, KolvArtifact* artifact = nullptr) {
        levelData = QZMake<KolvLevelData>(path);
        levelData->setMovesLimit(30);
        levelData->setTimeLimit(60.0f);
        board->setLevelData(levelData.get());
        board->setGamePartID(kPart);
        if (artifact) board->setArtifact(artifact);
        board->reset();
        // With updates unscheduled, the board moves on only through the tests' step and runTo.
        board->unscheduleUpdate();
        delegate->calls.clear();
    }

    // A new board of `part` in place of the scene's board, reset on the same
    // level and loaded as the game scene does it: paused during the load.
    void reopen(unsigned part = kPart, KolvArtifact* artifact = nullptr) {
        // The old board is held until it has left the scene, then dropped, so the scene holds one
        // child named "board".
        QZRef<KolvBoard> old = board;
        board = QZMake<KolvBoard>();
        board->setName("board");
        // Same position as the old board, so cells sit at the same places on screen.
        board->setPosition(old->position());
        scene->removeChild(old.get());
        old = nullptr;
        scene->addChild(board.get());
        // The same delegate, so a win after the reload reaches the same recorder.
        board->setBoardDelegate(delegate.get());
        board->setLevelData(levelData.get());
        board->setGamePartID(part);
        if (artifact) board->setArtifact(artifact);
        board->reset();
        board->unscheduleUpdate();
        board->setPause(true);
        // Reads the player's "savedGame"; when the load is refused the board keeps what the reset
        // made.
        board->load();
        board->setPause(false);
        // Calls made during the load do not count in later checks.
        delegate->calls.clear();
    }

    // A null cell is a hole and gives the default state; only a cell with a ball fills ball,
    // remcolor and frozen.
    SquareState square(int x, int y) const {
        SquareState s;
        KolvCell* c = cell(x, y);
        if (!c) return s;
        s.cell = true;
        if (KolvBall* b = c->ball()) {
            s.ball = b->type();
            s.remcolor = b->kind().kind() == KolvBallKindId::Remcolor;
            s.frozen = b->frozen();
        }
        s.plates = c->plates();
        s.lock = c->lockLevel();
        s.crateType = c->crateType();
        s.crateLevel = c->crateLevel();
        s.snow = c->snow();
        s.vine = c->vine();
        return s;
    }
    // Column-major order: square (x, y) sits at index x * KOLV_SIZE_Y + y, e.g. (2, 3) at 2 *
    // KOLV_SIZE_Y + 3.
    std::vector<SquareState> snapshot() const {
        std::vector<SquareState> all;
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y) all.push_back(square(x, y));
        return all;
    }
    // Falsy when the player holds no saved game.
    QZRef<QZDictionary> savedGame() const { return QZCast<QZDictionary>(player->objectForKey("savedGame")); }
    void storeSavedGame(QZDictionary* saved) { player->setObjectForKey(saved, "savedGame"); }
    // Decodes the Base64 text stored under key, such as "balls", into a grid of numbers.
    static QZRef<QZBoardLayerDefinition> savedLayer(const QZDictionary& saved, const char* key) {
        return QZBoardLayerDefinition::initWithBase64EncodedString(saved.textForKey(key));
    }

    CyclingStdRand rnd{{3, 17, 26, 38, 12, 21}};
};

TEST_F(SavedGameTest, BoardSavedWhileBallsFallComesBackOnANewBoard) {
    startLevel(saveFixture("state"));
    step();
    ASSERT_TRUE(settle());
    // The player's changes since the level began.
    put(4, 5, KOLV_BALL_REMCOLOR);
    cell(3, 2)->setSnow(true);
    cell(4, 2)->unlock();
    cell(2, 1)->setPlates(1);
    cell(5, 1)->setCrateLevel(1);
    cell(4, 3)->ball()->setFrozen(true);
    cell(0, 6)->setVine(false);
    board->addMoves(5);
    // A line of three goes; once its ghosts expire the column above falls.
    swapLine();
    // Swap time plus the ghosts' lifetime plus three steps, so the column above the line is still
    // falling when the save comes.
    runTo(now + 0.25 + KOLV_GHOST_TIME + 3 * kStep);
    ASSERT_TRUE(board->moving()) << "the save must meet falling balls";
    const unsigned score = board->score();
    ASSERT_GT(score, 0u);

    // Saving finishes the falls first, so the snapshot taken after it is what the reload must
    // show.
    board->save();
    EXPECT_FALSE(board->moving()) << "saving lands the falling balls";
    std::vector<SquareState> expected = snapshot();
    // Column 2, rows 1 to 6, index 2 * KOLV_SIZE_Y + y, must hold balls again after the fall.
    for (int y = 1; y <= 6; ++y) EXPECT_NE(expected[2 * KOLV_SIZE_Y + y].ball, 0u) << "(2, " << y << ") refilled";
    expected[0 * KOLV_SIZE_Y + 6].vine = true;  // vine comes back from the level file
    QZRef<QZDictionary> saved = savedGame();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->textForKey("gamePartID"), "12");
    EXPECT_EQ(savedLayer(*saved, "balls")->numberAtXAndY(4, 5), 16) << "a remove-colour ball is saved as 16";

    reopen();
    EXPECT_EQ(snapshot(), expected);
    EXPECT_TRUE(square(4, 5).remcolor) << "the player keeps the remove-colour ball";
    EXPECT_EQ(board->score(), score);
    EXPECT_EQ(board->movesAdded(), 5);
    EXPECT_EQ(board->movesMade(), 1u);
    // 30 from startLevel, minus the one swap, plus the 5 added: 34.
    EXPECT_EQ(movesLeft(), 34) << "30 moves, one made, 5 from a second chance";
}

TEST_F(SavedGameTest, HalfDoneTaskIsRestoredAndTheLevelIsWonByTheMovesLeft) {
    startLevel(saveFixture("task"));
    // Puts the level's tasks into their slots before play begins.
    KolvTaskManager::sharedManager()->fillActiveTasks();
    step();
    ASSERT_TRUE(settle());
    swapLine();
    KolvTask* task = KolvTaskManager::sharedManager()->taskAtSlot(0);
    ASSERT_TRUE(task);
    // The swap's balls are still on their way, so the task has counted none yet.
    ASSERT_EQ(task->collected(), 0u) << "the save must meet the move under way";
    board->save();
    EXPECT_EQ(task->collected(), 3u) << "the taken balls' flights land before the save";

    reopen();
    task = KolvTaskManager::sharedManager()->taskAtSlot(0);
    ASSERT_TRUE(task);
    // Six wanted, three collected: the task is half done after the reload.
    EXPECT_EQ(task->count(), 6u);
    EXPECT_EQ(task->collected(), 3u);
    EXPECT_EQ(board->movesMade(), 1u);
    // 30 moves minus the one made before the save.
    EXPECT_EQ(movesLeft(), 29);
    EXPECT_FALSE(board->gameOver());
    // The rest of the level: one more line of colour 1.
    step();
    ASSERT_TRUE(settle());
    put(2, 4, 1);
    put(2, 5, 1);
    put(2, 6, 2);
    put(3, 6, 1);
    swapLine();
    // Five seconds is long enough for the line to go and the move to end.
    runTo(now + 5.0);
    // Exactly one call: the level is won and nothing else is reported.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
    EXPECT_EQ(board->movesMade(), 2u);
}

TEST_F(SavedGameTest, SaveThatEndsTheLevelWritesNoSavedGame) {
    startLevel(playFixture("levels/cascade.xml"));
    step();
    ASSERT_TRUE(settle());
    // With no tasks left, the end of the move counts as a win.
    KolvTaskManager::sharedManager()->removeAll();
    swapLine();
    // The swap is still running, so no win has been reported yet.
    ASSERT_TRUE(delegate->calls.empty());
    // The swap still runs; finishing it ends the move, which wins at once.
    board->save();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"win"});
    // The level ended inside the save, so nothing was written.
    EXPECT_FALSE(savedGame());
}

TEST_F(SavedGameTest, ASaveThatCannotBeWrittenIsLoggedAsFailed) {
    startLevel(playFixture("levels/cascade.xml"));
    step();
    ASSERT_TRUE(settle());
    {
        QZLogCapture log;
        board->save();
        EXPECT_TRUE(log.contains("save done")) << log.text();
    }
    // From here on the player's record cannot be written.
    blockRecordWrites(*player);
    QZLogCapture log;
    board->save();
    EXPECT_TRUE(log.contains("could not be written")) << log.text();
    EXPECT_TRUE(log.contains("save failed: the player's record was not written")) << log.text();
    EXPECT_FALSE(log.contains("save done")) << log.text();
}

TEST_F(SavedGameTest, OnlyTheSamePartLoadsAndASaveDropsTheExitScene) {
    startLevel(playFixture("levels/cascade.xml"));
    step();
    ASSERT_TRUE(settle());
    put(0, 1, 3);
    // An empty saved game with a stale "exitScene" entry, which the save must drop.
    storeSavedGame(QZDictionary::dictionary().get());
    savedGame()->setString("exitScene", "game");
    board->save();
    ASSERT_TRUE(savedGame());
    EXPECT_FALSE(savedGame()->hasKey("exitScene"));
    EXPECT_EQ(savedGame()->textForKey("gamePartID"), "12");

    {
        QZLogCapture log;
        // Part 13 does not match the saved "12"; (0, 1) keeps the level's type 1 instead of the
        // saved 3.
        reopen(13);
        EXPECT_TRUE(log.contains("ERROR: part not match"));
        EXPECT_EQ(typeAt(0, 1), 1u) << "the refused game changes nothing";
    }
    reopen(12);
    EXPECT_EQ(typeAt(0, 1), 3u);
}

TEST_F(SavedGameTest, ASaveIsOnDiskAtOnceAndBringsBackTheCheatFlag) {
    // Runs once with the flag on and once off, so the reload does not just keep a default.
    for (const bool cheat : {true, false}) {
        SCOPED_TRACE(cheat);
        startLevel(playFixture("levels/cascade.xml"));
        step();
        ASSERT_TRUE(settle());
        board->setCheat(cheat);
        board->save();
        // The player's file already holds it: a new run reads it back.
        QZUserManager::sharedManager()->reload();
        player = QZUserManager::selectedUser();
        ASSERT_TRUE(player);
        ASSERT_TRUE(savedGame());
        EXPECT_EQ(savedGame()->textForKey("gamePartID"), "12");
        reopen();
        EXPECT_EQ(board->cheat(), cheat) << "a level played with a developer key stays one";
        // Each pass starts without the previous pass's saved game.
        player->removeObjectForKey("savedGame");
    }
}

TEST_F(SavedGameTest, OpenedHiddenPictureAndCollectedPartsStayOpenAndCollected) {
    useBoardArtifacts();
    QZRef<KolvArtifactManager> artifacts = QZMake<KolvArtifactManager>(fixturePath("board/artifacts.plist"));
    QZRef<KolvArtifact> vase = artifacts->getArtifactByID("vase");
    startLevel(playFixture("levels/hidden.xml"), vase.get());
    step();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(board->hasHiddenObject());
    // Clears the four squares over the hidden picture before it is opened.
    for (const QZPosition p : {QZPosition{1, 2}, QZPosition{2, 2}, QZPosition{1, 3}, QZPosition{2, 3}})
        board->removeBallAt(cell(p.x, p.y));
    board->removeHiddenObject();
    ASSERT_TRUE(board->hiddenObjectIsOpen());
    board->save();
    // The opening animation is finished by the save, not left half done.
    EXPECT_TRUE(board->hiddenObjectOpenAnimationDone()) << "saving ends the opening";

    reopen(kPart, vase.get());
    EXPECT_TRUE(board->hiddenObjectIsOpen());
    EXPECT_TRUE(board->hiddenObjectOpenAnimationDone());
    EXPECT_EQ(cell(1, 2)->hidden(), 0u) << "the opened picture shows no tiles";
    EXPECT_FALSE(board->gameOver());

    // The artifact level: the part on the board, then the part collected.
    startLevel(playFixture("levels/artifact.xml"), vase.get());
    step();
    ASSERT_TRUE(settle());
    ASSERT_EQ(typeAt(0, 5), KOLV_BALL_ARTIFACT_PART);
    board->save();
    reopen(kPart, vase.get());
    ASSERT_TRUE(dynamic_cast<KolvArtifactPart*>(cell(0, 5)->ball()));
    // The part is back on the board, not yet collected.
    EXPECT_FALSE(board->artifactPartCollected(0));
    // After this removal and the ghosts' lifetime the part is on its way; the save must finish
    // that flight.
    board->removeBallAt(cell(0, 6));
    runTo(now + KOLV_GHOST_TIME + 0.25);
    board->save();
    ASSERT_TRUE(board->artifactPartCollected(0)) << "the part's flight ends in the save";
    reopen(kPart, vase.get());
    EXPECT_TRUE(board->artifactPartCollected(0));
    EXPECT_TRUE(board->artifactCollected());
}

// Tampered saved games: each loads on a reset board without a fault, keeps
// what cannot be read as the reset made it, and logs why.
struct TamperCase {
    // Shown by SCOPED_TRACE when the case fails.
    const char* name;
    // Changes the stored saved game in place before the reload.
    std::function<void(QZDictionary&)> tamper;
    // Text the log must contain; null skips the log check.
    const char* logged;
    // Extra checks after the reload; may be null.
    std::function<void()> check;
};

// A w by h layer with value set at (x, y) only.
QZRef<QZBoardLayerDefinition> gridLayer(int value, int x, int y, int w, int h) {
    auto layer = QZBoardLayerDefinition::initWithWidthHeight(w, h);
    layer->setNumberAtXAndY(value, x, y);
    return layer;
}
// Stores the layer as Base64 text, the form the saved game keeps layers in.
void setLayer(QZDictionary& d, const char* key, const QZRef<QZBoardLayerDefinition>& layer) {
    d.setString(key, layer->dumpAsBase64String());
}
// One value of a saved layer changed.
void editLayer(QZDictionary& d, const char* key, int value, int x, int y) {
    auto layer = QZBoardLayerDefinition::initWithBase64EncodedString(d.textForKey(key));
    layer->setNumberAtXAndY(value, x, y);
    setLayer(d, key, layer);
}

TEST_F(SavedGameTest, TamperedSavedGamesLoadWithoutAFault) {
    useBoardArtifacts();
    QZRef<KolvArtifactManager> artifacts = QZMake<KolvArtifactManager>(fixturePath("board/artifacts.plist"));
    const std::vector<TamperCase> cases = {
        {"balls not text", [](QZDictionary& d) { d.setInt("balls", 5); }, "not a layer string", nullptr},
        {"balls not Base64", [](QZDictionary& d) { d.setString("balls", "%%%not base64%%%"); }, "layer \"balls\"",
         nullptr},
        {"balls too small", [](QZDictionary& d) { setLayer(d, "balls", gridLayer(3, 0, 1, 5, 5)); }, "is 5x5",
         nullptr},
        {"plates too large",
         [](QZDictionary& d) { setLayer(d, "plates", gridLayer(2, 0, 1, KOLV_SIZE_X + 1, KOLV_SIZE_Y)); }, "is 18x12",
         nullptr},
        {"negative ball code", [](QZDictionary& d) { editLayer(d, "balls", -4, 0, 1); }, "not a code",
         [this] { EXPECT_FALSE(cell(0, 1)->ball()); }},
        {"artifact part without artifact", [](QZDictionary& d) { editLayer(d, "balls", 77, 0, 1); },
         "without an artifact", [this] { EXPECT_FALSE(cell(0, 1)->ball()); }},
        {"negative levels",
         [](QZDictionary& d) {
             // All three levels negative at (0, 1); each is left at 0.
             editLayer(d, "plates", -3, 0, 1);
             editLayer(d, "locks", -1, 0, 1);
             editLayer(d, "createLevels", -2, 0, 1);
         },
         "outside 0 to 2",
         [this] {
             EXPECT_EQ(cell(0, 1)->plates(), 0);
             EXPECT_EQ(cell(0, 1)->lockLevel(), 0);
             EXPECT_EQ(cell(0, 1)->crateLevel(), 0);
         }},
        {"levels too high",
         [](QZDictionary& d) {
             // Only the crate-type message is checked; the crate type stays 0.
             editLayer(d, "locks", 9, 0, 1);
             editLayer(d, "createTypes", 7, 0, 1);
         },
         "\"createTypes\" 7", [this] { EXPECT_EQ(cell(0, 1)->crateType(), 0); }},
        {"counters out of range",
         [](QZDictionary& d) {
             // Each counter is out of range: score -5 gives 0, movesMade 2^40 is cut to
             // UINT32_MAX, playTime -3 gives 0, and movesAdded 2^33 is cut to 1 << 20, which is
             // 1048576.
             d.setInt("score", -5);
             d.setInt("movesMade", int64_t{1} << 40);
             d.setDouble("playTime", -3.0);
             d.setInt("movesAdded", int64_t{1} << 33);
         },
         "\"score\"",
         [this] {
             EXPECT_EQ(board->score(), 0u);
             EXPECT_EQ(board->movesMade(), UINT32_MAX);
             EXPECT_EQ(board->playTime(), 0.0f);
             EXPECT_EQ(board->movesAdded(), 1 << 20);
         }},
        {"more active tasks than slots",
         [](QZDictionary& d) {
             // Forty tasks, more than the slots; the extra ones are logged and every slot still
             // holds one.
             auto active = QZArray::array();
             for (int i = 0; i < 40; ++i) {
                 auto task = QZDictionary::dictionary();
                 task->setString("type", "balls");
                 task->setInt("ballType", 1);
                 task->setInt("count", 3);
                 active->addObject(task.get());
             }
             // An entry that is not a task, among the valid ones.
             active->addObject(QZStr("not a task").get());
             auto tasks = QZDictionary::dictionary();
             tasks->setObjectForKey(active.get(), "active");
             // A queue that is text instead of a list.
             tasks->setObjectForKey(QZStr("no queue").get(), "queue");
             d.setObjectForKey(tasks.get(), "tasks");
         },
         "beyond the",
         [this] {
             auto* m = KolvTaskManager::sharedManager();
             for (unsigned i = 0; i < m->slotCount(); ++i) EXPECT_TRUE(m->taskAtSlot(i)) << i;
         }},
        {"tasks not a dictionary", [](QZDictionary& d) { d.setInt("tasks", 3); }, "\"tasks\" is not a dictionary; left out",
         nullptr},
        {"ball codes no kind knows",
         [](QZDictionary& d) {
             // Codes 40, 116 and 600 match no ball kind; all three squares stay empty, and the log
             // is checked only for the first.
             editLayer(d, "balls", 40, 0, 1);
             editLayer(d, "balls", 116, 1, 2);
             editLayer(d, "balls", 600, 2, 2);
         },
         "ball code 40 at (0, 1) is no ball kind's; no ball",
         [this] {
             EXPECT_FALSE(cell(0, 1)->ball());
             EXPECT_FALSE(cell(1, 2)->ball());
             EXPECT_FALSE(cell(2, 2)->ball());
         }},
        {"counters and flag written as text",
         [](QZDictionary& d) {
             // Text is not read as a number: each counter stays at its reset value and the cheat
             // flag stays off.
             d.setString("score", "500");
             d.setString("movesMade", "4");
             d.setString("playTime", "12.5");
             d.setString("cheat", "1");
             d.setString("movesAdded", "5");
         },
         "\"playTime\" is not a number; left out",
         [this] {
             EXPECT_EQ(board->score(), 0u);
             EXPECT_EQ(board->movesMade(), 0u);
             EXPECT_EQ(board->playTime(), 0.0f);
             EXPECT_FALSE(board->cheat());
             EXPECT_EQ(board->movesAdded(), 0);
         }},
        {"artifact flags without artifact",
         [](QZDictionary& d) {
             // Collected-part flags on a board that has no artifact.
             auto flags = QZArray::array();
             flags->addObject(QZBool(true).get());
             d.setObjectForKey(flags.get(), "collectedArtifactParts");
         },
         "without an artifact", nullptr},
        {"game part as a number", [](QZDictionary& d) { d.setInt("gamePartID", 12); }, "ERROR: part not match",
         nullptr},
    };
    // Each case starts the level again, saves, changes the saved game and reloads under a log
    // capture.
    for (const TamperCase& c : cases) {
        SCOPED_TRACE(c.name);
        startLevel(playFixture("levels/cascade.xml"));
        board->save();
        QZRef<QZDictionary> saved = savedGame();
        ASSERT_TRUE(saved);
        c.tamper(*saved);
        QZLogCapture log;
        reopen();
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        }
        // Square (1, 1) holds type 2 in this level and was not changed by any case.
        EXPECT_EQ(typeAt(1, 1), 2u) << "what was not tampered with loads";
        if (c.check) c.check();
        // Runs the reloaded board one step, so state left broken by the load shows up here.
        step();
    }

    // On a board with an artifact: part numbers outside it, flags of the
    // wrong length or kind.
    QZRef<KolvArtifact> vase = artifacts->getArtifactByID("vase");
    const std::vector<TamperCase> artifactCases = {
        {"part outside the artifact",
         [](QZDictionary& d) {
             // Part number 4 lies outside the vase's parts; no ball is placed.
             editLayer(d, "balls", 77, 0, 5);
             editLayer(d, "aparts", 4, 0, 5);
         },
         "not a part of the artifact", [this] { EXPECT_FALSE(cell(0, 5)->ball()); }},
        {"negative part",
         [](QZDictionary& d) {
             // A negative part number is refused the same way.
             editLayer(d, "balls", 77, 0, 5);
             editLayer(d, "aparts", -1, 0, 5);
         },
         "not a part of the artifact", nullptr},
        {"flags too long",
         [](QZDictionary& d) {
             // Three flags where the artifact has one part; the part stays uncollected.
             auto flags = QZArray::array();
             for (int i = 0; i < 3; ++i) flags->addObject(QZBool(true).get());
             d.setObjectForKey(flags.get(), "collectedArtifactParts");
         },
         "does not hold 1 flags", [this] { EXPECT_FALSE(board->artifactPartCollected(0)); }},
        {"flags not an array", [](QZDictionary& d) { d.setString("collectedArtifactParts", "yes"); },
         "does not hold 1 flags", nullptr},
        {"flag not a number",
         [](QZDictionary& d) {
             // A flag of the wrong kind; no log text is required, but the part stays uncollected.
             auto flags = QZArray::array();
             flags->addObject(QZStr("true").get());
             d.setObjectForKey(flags.get(), "collectedArtifactParts");
         },
         nullptr, [this] { EXPECT_FALSE(board->artifactPartCollected(0)); }},
    };
    for (const TamperCase& c : artifactCases) {
        SCOPED_TRACE(c.name);
        // The artifact level, whose square (0, 5) holds the part.
        startLevel(playFixture("levels/artifact.xml"), vase.get());
        board->save();
        QZRef<QZDictionary> saved = savedGame();
        ASSERT_TRUE(saved);
        c.tamper(*saved);
        QZLogCapture log;
        reopen(kPart, vase.get());
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        }
        if (c.check) c.check();
        step();
    }

    // Not a dictionary at all (logged), and no saved game: nothing happens.
    for (QZRef<QZObject> stored : {QZRef<QZObject>(QZStr("garbage")), QZRef<QZObject>()}) {
        startLevel(playFixture("levels/cascade.xml"));
        player->setObjectForKey(stored.get(), "savedGame");
        QZLogCapture log;
        reopen();
        EXPECT_EQ(typeAt(1, 1), 2u);
        // stored != nullptr is true only for the string, so the message is required for it and
        // must be absent for the null reference.
        EXPECT_EQ(log.contains("\"savedGame\" is not a dictionary; not loaded"), stored != nullptr) << log.text();
    }
}

}  // namespace
