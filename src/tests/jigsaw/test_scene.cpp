// The jigsaw scene: the deal of part 7, the palette, the win and its record,
// skip, restart, keys, the saved puzzle and the part-less puzzle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "scene_support.h"
#include "vask/core/QZFormat.h"
#include "vask/scene/QZInput.h"
#include "game/flow/GameFlowManager.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"

namespace {
constexpr const char* kAchievement = "jigsaw7complete";

// Developer mode for the length of a test.
struct DevMode {
    DevMode() { setenv("QZ_DEVMODE", "1", 1); }
    ~DevMode() { unsetenv("QZ_DEVMODE"); }
};
}  // namespace

TEST(JigsawBestTime, KeepsTheLowestTime) {
    struct Case {
        std::optional<double> stored;
        float playTime;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {std::nullopt, 42.5f, 42.5},  // first win: the time
        {30.0, 42.5f, std::nullopt},  // slower: the entry stays
        {42.5, 42.5f, std::nullopt},  // equal: the entry stays
        {50.0, 42.5f, 42.5},          // faster: replaced
    };
    for (const Case& c : cases) EXPECT_EQ(JigsawBestTime(c.stored, c.playTime), c.expected);
}

TEST_F(JigsawSceneTest, PartSevenDealsTheSameOnEveryFreshStartAndRestart) {
    show(part(7));
    ASSERT_TRUE(board);
    EXPECT_EQ(scene->state(), JigsawScene::kTutorialState);
    const std::vector<QZPosition> first = dealOrder();
    ASSERT_EQ(first.size(), 24u);
    EXPECT_EQ(scene->piecesLeft()->intValue(), 24);

    // The first successful drop ends the tutorial's state.
    placeNextOnItsCell();
    EXPECT_EQ(scene->state(), "default");
    EXPECT_EQ(scene->piecesLeft()->intValue(), 23);

    scene->restart();
    EXPECT_EQ(scene->state(), JigsawScene::kTutorialState);
    EXPECT_EQ(dealOrder(), first);
    EXPECT_EQ(scene->piecesLeft()->intValue(), 24);

    show(part(7));
    EXPECT_EQ(dealOrder(), first);
    EXPECT_EQ(events("startLevel").size(), 2u);
    EXPECT_EQ(events("jigsawRestart").size(), 1u);
}

TEST_F(JigsawSceneTest, SolvingEveryPieceWinsAfterTheFinalDropAndRecordsTheBestTime) {
    show(part(7));
    steps(120);  // two seconds of play
    solveByDragging();
    ASSERT_TRUE(board->complete());
    EXPECT_EQ(scene->state(), "pre_win");
    EXPECT_EQ(scene->piecesLeft()->intValue(), 0);
    steps(112);  // 1.9 s after the final drop
    EXPECT_EQ(scene->state(), "pre_win");
    steps(8);
    EXPECT_EQ(scene->state(), "win");

    const auto firstTime = storedResult("7");
    ASSERT_TRUE(firstTime);
    EXPECT_GT(*firstTime, 2.0);
    EXPECT_EQ(achievementCompletion(kAchievement), 100.0f);
    const auto wins = events("winLevel");
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_NE(wins[0].find(QZFormat("\"gold\":%i", QZConfig::intValueForPath("prices.goldForJigsaw"))), std::string::npos);
    EXPECT_NE(wins[0].find("\"skipped\":false"), std::string::npos);
    EXPECT_NE(wins[0].find("\"stars\":3"), std::string::npos);
    EXPECT_NE(wins[0].find("\"level_uid\":\"7\""), std::string::npos);
    // The jigsaw gold is reported only.
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("gold"), 0);

    // A slower second win keeps the first time and reports no gold.
    show(part(7));
    steps(600);
    solveByDragging();
    EXPECT_EQ(storedResult("7"), firstTime);
    ASSERT_EQ(events("winLevel").size(), 2u);
    EXPECT_NE(events("winLevel")[1].find("\"gold\":0,"), std::string::npos);
    // A faster one replaces it.
    show(part(7));
    solveByDragging();
    ASSERT_TRUE(storedResult("7"));
    EXPECT_LT(*storedResult("7"), *firstTime);
}

TEST_F(JigsawSceneTest, APuzzleIsWonOnce) {
    show(part(7));
    solveByDragging();
    ASSERT_EQ(events("winLevel").size(), 1u);
    steps(130);
    // The solved board takes no press, and a win test of the complete board
    // starts no second win.
    drag(cellCentre(0, 0), cellCentre(0, 0));
    scene->checkWin();
    scene->skip();
    DevMode dev;
    getDirector()->key(kbF5);
    steps(1);
    EXPECT_EQ(events("winLevel").size(), 1u);
    EXPECT_EQ(scene->state(), "win");

    // A restart makes the puzzle winnable again.
    scene->restart();
    solveByDragging();
    EXPECT_EQ(events("winLevel").size(), 2u);
}

// A restart forgets how the last solve came about: a real solve after a skip
// earns the achievement, one after a developer solve reports its win.
TEST_F(JigsawSceneTest, ARestartAfterASkipOrADeveloperSolveLetsARealSolveCount) {
    DevMode dev;
    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skipped" : "developer solve");
        QZAchievementManager::sharedManager()->achivementWithID(kAchievement)->setCompletion(0.0f);
        show(part(7));
        placeNextOnItsCell();
        const std::size_t wins = events("winLevel").size();
        if (skip) {
            scene->skip();
        } else {
            getDirector()->key(kbF5);
            steps(1);
        }
        ASSERT_TRUE(board->complete());
        // A skip reports its win without the achievement, a developer solve
        // the other way round.
        EXPECT_EQ(achievementCompletion(kAchievement), skip ? 0.0f : 100.0f);
        EXPECT_EQ(events("winLevel").size(), wins + (skip ? 1 : 0));
        QZAchievementManager::sharedManager()->achivementWithID(kAchievement)->setCompletion(0.0f);

        scene->restart();
        solveByDragging();
        ASSERT_TRUE(board->complete());
        EXPECT_EQ(achievementCompletion(kAchievement), 100.0f);
        const auto after = events("winLevel");
        ASSERT_EQ(after.size(), wins + (skip ? 2 : 1));
        EXPECT_NE(after.back().find("\"skipped\":false"), std::string::npos) << after.back();
    }
}

TEST_F(JigsawSceneTest, ASkippedPuzzleIsRecordedWithoutItsAchievement) {
    show(part(7));
    placeNextOnItsCell();
    scene->skip();
    EXPECT_TRUE(board->complete());
    EXPECT_EQ(scene->state(), "pre_win");
    EXPECT_TRUE(storedResult("7"));
    EXPECT_TRUE(part(7)->completed());
    EXPECT_EQ(achievementCompletion(kAchievement), 0.0f);
    ASSERT_EQ(events("winLevel").size(), 1u);
    EXPECT_NE(events("winLevel")[0].find("\"skipped\":true"), std::string::npos);
    EXPECT_EQ(events("jigsawSkip").size(), 1u);
}

TEST_F(JigsawSceneTest, DeveloperKeysSolveWithoutReportingTheWin) {
    DevMode dev;
    show(part(7));
    placeNextOnItsCell();
    placeNextOnItsCell();
    // A lays the board's pieces on their own cells; the palette and the
    // queue still hold pieces, so the puzzle goes on.
    getDirector()->key(kbA);
    steps(1);
    EXPECT_TRUE(scene->cheat());
    EXPECT_FALSE(board->complete());
    EXPECT_TRUE(events("winLevel").empty());

    getDirector()->key(kbW);
    steps(1);
    EXPECT_TRUE(board->complete());
    EXPECT_EQ(scene->state(), "pre_win");
    EXPECT_TRUE(events("winLevel").empty());
    EXPECT_EQ(achievementCompletion(kAchievement), 100.0f);
}

TEST_F(JigsawSceneTest, EscapePausesExceptDuringTheTutorial) {
    show(part(7));
    getDirector()->key(kbEscape);
    steps(1);
    EXPECT_EQ(scene->state(), JigsawScene::kTutorialState);
    placeNextOnItsCell();
    getDirector()->key(kbEscape);
    steps(1);
    EXPECT_EQ(scene->state(), "pause");
    // Outside developer mode the developer keys do nothing.
    getDirector()->key(kbW);
    steps(1);
    EXPECT_FALSE(scene->cheat());
    EXPECT_FALSE(board->complete());
}

TEST_F(JigsawSceneTest, SuspendingSavesThePuzzleAndANewRunReopensIt) {
    show(part(7));
    placeNextOnItsCell();
    placeNextOnItsCell();
    // One piece on a wrong cell.
    JigsawPiece* wrong = paletteAt(0);
    const QZPosition own = wrong->originalPosition();
    const QZPosition elsewhere{own.x == 5 ? 0 : own.x + 1, own.y};
    ASSERT_FALSE(board->pieceAt(elsewhere.x, elsewhere.y));
    drag(slotCentre(0), cellCentre(elsewhere.x, elsewhere.y));
    ASSERT_EQ(board->pieceAt(elsewhere.x, elsewhere.y), wrong);
    std::vector<std::pair<QZPosition, QZPosition>> laid;  // cell, own cell of its piece
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y)
            if (JigsawPiece* p = board->pieceAt(x, y)) laid.push_back({QZPosition{x, y}, p->originalPosition()});
    ASSERT_EQ(laid.size(), 3u);

    getDirector()->onSuspend();
    EXPECT_EQ(events("pressHomeOnLevel").size(), 1u);
    // A new run: the players are read again from disk and the game starts.
    scene = nullptr;
    cleanBoardEngine();
    QZUserManager::sharedManager()->reload();
    QZRef<QZUser> user = QZUserManager::selectedUser();
    ASSERT_TRUE(user);
    QZRef<QZDictionary> saved = QZCast<QZDictionary>(user->objectForKey("savedGame"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->textForKey("exitScene"), "jigsaw");

    GameFlowManager::startGame();
    steps(1);
    scene = dynamic_cast<JigsawScene*>(getDirector()->scene());
    ASSERT_TRUE(scene);
    board = scene->board();
    for (const auto& [cell, ownCell] : laid) {
        JigsawPiece* p = board->pieceAt(cell.x, cell.y);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->originalPosition(), ownCell);
    }
    // Resumed: no tutorial, the counter shows what is left, the time starts anew.
    EXPECT_NE(scene->state(), JigsawScene::kTutorialState);
    EXPECT_EQ(scene->piecesLeft()->intValue(), 22);
    EXPECT_LT(board->playTime(), 0.1f);
    EXPECT_EQ(events("loadLevel").size(), 1u);
}

TEST_F(JigsawSceneTest, LeavingSavesOnlyAnIncompletePuzzle) {
    show(part(7));
    placeNextOnItsCell();
    scene->toMainMenu();
    QZRef<QZUser> user = QZUserManager::selectedUser();
    QZRef<QZDictionary> saved = QZCast<QZDictionary>(user->objectForKey("savedGame"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->textForKey("gamePartID"), "7");
    EXPECT_FALSE(saved->hasKey("exitScene"));
    if (dynamic_cast<JigsawMenuDouble*>(getDirector()->scene())) {
        EXPECT_EQ(JigsawMenuDouble::lastOperation, "showMapImmediately");
    }

    // Resumed and won: the saved game goes, and suspending leaves none behind.
    show(part(7));
    solveByDragging();
    EXPECT_FALSE(user->objectForKey("savedGame"));
    getDirector()->onSuspend();
    getDirector()->beforeClose();
    scene->toMainMenu();
    EXPECT_FALSE(user->objectForKey("savedGame"));
}

TEST_F(JigsawSceneTest, ASavedPuzzleOfAnotherPartStartsFresh) {
    QZRef<QZDictionary> other = QZDictionary::dictionary();
    other->setString("gamePartID", "3");
    other->setString("exitScene", "game");
    QZUserManager::selectedUser()->setObjectForKey(other.get(), "savedGame");
    show(part(7));
    EXPECT_EQ(scene->state(), JigsawScene::kTutorialState);
    EXPECT_EQ(events("startLevel").size(), 1u);
    EXPECT_TRUE(events("loadLevel").empty());
    // Saving this puzzle replaces it.
    placeNextOnItsCell();
    getDirector()->onSuspend();
    QZRef<QZDictionary> saved = QZCast<QZDictionary>(QZUserManager::selectedUser()->objectForKey("savedGame"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->textForKey("gamePartID"), "7");
    EXPECT_EQ(saved->textForKey("exitScene"), "jigsaw");
}

TEST_F(JigsawSceneTest, ThePartlessPuzzleNeverSavesNorRecords) {
    show(nullptr);
    ASSERT_TRUE(board);
    EXPECT_EQ(scene->state(), "default");
    placeNextOnItsCell();
    getDirector()->onSuspend();
    getDirector()->beforeClose();
    scene->toMainMenu();
    QZRef<QZUser> user = QZUserManager::selectedUser();
    EXPECT_FALSE(user->objectForKey("savedGame"));

    show(nullptr);
    solveByDragging();
    EXPECT_EQ(scene->state(), "pre_win");
    QZRef<QZDictionary> results = QZCast<QZDictionary>(user->objectForKey(GamePart::kLevelResultsOption));
    EXPECT_TRUE(!results || results->count() == 0);
    EXPECT_EQ(achievementCompletion(kAchievement), 0.0f);
    const auto wins = events("winLevel");
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0].find("gamePartID"), std::string::npos);
}

TEST_F(JigsawSceneTest, TheSceneFileNamesWhatTheSceneUses) {
    QZNodeFileDesc d = QZReadNodeFile(JigsawScene::kSceneFile);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.problems.empty()) << (d.problems.empty() ? "" : d.problems.front());
    show(part(7));
    for (const char* name : {"jigsawBoard", "jigsawQueue", "jigsawEffects", "win_effect_holder"})
        EXPECT_TRUE(scene->getChildByName(name)) << name;
    for (const char* state : {"default", "pause", "pre_win", "win", "jigsaw_tutorial"})
        EXPECT_TRUE(scene->stateNamed(state)) << state;
    // Every button's call is one of the scene's operations.
    std::vector<std::string> clicks;
    std::function<void(const QZNodeDesc&)> walk = [&](const QZNodeDesc& n) {
        if (n.has("click")) clicks.push_back(n.text("click"));
        for (const auto& c : n.children) walk(c);
    };
    walk(d.root);
    for (const char* op : {"skip", "restart", "toMainMenu", "toMainMenuAfterWin", "toMainMenuAfterLose"})
        EXPECT_NE(std::find(clicks.begin(), clicks.end(), op), clicks.end()) << op;
    for (const std::string& click : clicks) {
        const std::string op = click.substr(0, click.find(':') == std::string::npos ? click.size() : click.find(':') + 1);
        if (op == "setState:") continue;
        EXPECT_TRUE(QZRespondsTo(scene.get(), op)) << click;
    }
    // The counter shows the scene's source.
    placeNextOnItsCell();
    auto* counter = dynamic_cast<QZLabel*>(scene->getChildByName("pieces_left").get());
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->text(), "23");
}

TEST_F(JigsawSceneTest, LeavingAfterTheEndOpensTheEpisodeTheRewardsOrTheMap) {
    if (!QZClassNamed("MainMenuScene")->findOperation("showSelectedEpisodeLevels") ||
        QZClassNamed("MainMenuScene")->create()->qzClass() != JigsawMenuDouble::staticClass())
        GTEST_SKIP() << "a real main menu is registered";
    struct Case {
        const char* name;
        bool withPart;
        bool solveForReward;  // solved by hand: the achievement's reward waits
        bool afterWin;
        const char* operation;
    };
    const Case cases[] = {
        {"skipped, episode open", true, false, true, "showSelectedEpisodeLevels"},
        {"solved, reward waiting", true, true, true, "<none>"},
        {"given up", true, false, false, "showSelectedEpisodeLevels"},
        {"part-less", false, false, true, "showMapImmediately"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZUserManager::sharedManager()->selectUser(users.addPlayer(c.name).get());
        JigsawMenuDouble::lastOperation = "<none>";
        show(c.withPart ? part(7) : nullptr);
        if (c.solveForReward)
            solveByDragging();
        else if (c.afterWin)
            scene->skip();
        if (c.afterWin)
            scene->toMainMenuAfterWin();
        else
            scene->toMainMenuAfterLose();
        EXPECT_TRUE(dynamic_cast<JigsawMenuDouble*>(getDirector()->scene()));
        EXPECT_EQ(JigsawMenuDouble::lastOperation, c.operation);
    }
}

// The counter's text, not only the scene's value, follows every drop of a
// puzzle opened the way the game opens it (its preloading, then the scene
// made by name), also when a puzzle left half-way is opened again, and reads
// 0 once the puzzle is complete.
TEST_F(JigsawSceneTest, TheCounterShowsThePiecesLeftAfterEachDropAndAtTheEnd) {
    QZDirector::setPreloadHandler(nullptr);  // the game's own preloading
    QZLabel* counter = nullptr;
    const auto open = [&] {
        GameFlowManager::sharedManager()->startGamePart("7");
        for (int i = 0; i < 120 && !dynamic_cast<JigsawScene*>(getDirector()->scene()); ++i) steps(1);
        scene = dynamic_cast<JigsawScene*>(getDirector()->scene());
        ASSERT_TRUE(scene);
        steps(2);
        board = scene->board();
        ASSERT_TRUE(board);
        counter = dynamic_cast<QZLabel*>(scene->getChildByName("pieces_left").get());
        ASSERT_TRUE(counter);
    };
    open();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(counter->text(), "24");
    placeNextOnItsCell();
    EXPECT_EQ(counter->text(), "23");
    scene->toMainMenu();  // the puzzle is kept
    steps(60);
    open();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(counter->text(), "23");
    for (unsigned left = 22; paletteAt(0); --left) {
        placeNextOnItsCell();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(counter->text(), std::to_string(left));
    }
    ASSERT_TRUE(board->complete());
    steps(200);
    EXPECT_EQ(scene->state(), "win");
    EXPECT_EQ(counter->text(), "0");
}
