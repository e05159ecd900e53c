// Opening parts and choosing the first real scene.
#include "flow_support.h"

#include "scenes/WelcomeScene.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZWidgets.h"

namespace {
// Shorthand for the shared flow manager that every test drives.
GameFlowManager* flowManager() { return GameFlowManager::sharedManager(); }

// Replaces the user's whole savedGame dictionary; a null argument leaves its key out, which is how
// the tests model a missing exit scene or part ID.
void saveGame(QZUser* user, const char* exitScene, const char* partID) {
    auto saved = QZDictionary::dictionary();
    if (exitScene) saved->setString("exitScene", exitScene);
    if (partID) saved->setString("gamePartID", partID);
    user->setObjectForKey(saved, "savedGame");
}
}  // namespace

TEST_F(FlowTest, BoardAndJigsawPartsOpenTheirScenesAfterTheirPreloadList) {
    struct Case {
        const char* id;
        const char* scene;
        const char* list;
    };
    const Case cases[] = {
        {"0", "GameScene", "data/preload_game.plist"},
        {"5", "GameScene", "data/preload_game.plist"},
        {"7", "JigsawScene", "data/preload_jigsaw.plist"},
    };
    for (const auto& c : cases) {
        // The fixture records preloads and requested scene names, so they are cleared so that each
        // case sees only its own.
        preloads.clear();
        scenesAsked.clear();
        std::string tip;
        bool logo = false;
        // The handler runs while the preload list loads, so it inspects the loading scene as it
        // looks at that moment, before the part's own scene replaces it.
        QZDirector::setPreloadHandler([&](const std::string& list) {
            preloads.push_back(list);
            QZScene* loading = getDirector()->scene();
            logo = loading->getChildByName("logo");
            if (auto label = QZCast<QZLabel>(loading->getChildByName("tip"))) tip = label->text();
        });
        flowManager()->startGamePart(c.id);
        EXPECT_EQ(preloads, std::vector<std::string>{c.list}) << c.id;
        EXPECT_EQ(logo, std::string(c.id) == "0") << c.id;  // the logo only for the first part
        EXPECT_TRUE(tip == "tip_a" || tip == "tip_b" || tip == "tip_c") << c.id << ": " << tip;
        EXPECT_EQ(scenesAsked, std::vector<std::string>{c.scene}) << c.id;
        // The part's scene is shown only on the director's next step, not during startGamePart
        // itself.
        getDirector()->step(0.0f);
        ASSERT_TRUE(shownDouble()) << c.id;
        EXPECT_EQ(shownDouble()->part.get(), flowManager()->getGamePart(c.id).get()) << c.id;
    }
}

TEST_F(FlowTest, UnknownPartsAndUnknownScenesOpenNothing) {
    // Every scene class lookup fails, so even existing parts such as "0" and "7" open nothing,
    // while "15" and "x" are expected to fail on the part itself.
    GameFlowManager::setSceneClassLookup([](const std::string&) { return nullptr; });
    for (const char* id : {"0", "7", "15", "x"}) {
        QZLogCapture log;
        flowManager()->startGamePart(id);
        EXPECT_TRUE(preloads.empty()) << id;
        EXPECT_FALSE(getDirector()->scene()) << id;
        EXPECT_TRUE(log.contains("no part") || log.contains("no scene class")) << log.text();
    }
    GameFlowManager::startGame();  // a player-less start needs no scene class: the welcome scene
    addPlayer("A");
    QZLogCapture log;
    // With a player, the menu needs the lookup, which fails here and only logs the missing class.
    flowManager()->showMainMenu();
    EXPECT_TRUE(log.contains("no scene class MainMenuScene"));
}

TEST_F(FlowTest, ASavedLevelReopensUnlessItWasLeftForTheMenu) {
    struct Case {
        const char* exitScene;  // none: missing
        const char* partID;
        const char* scene;
        long part;  // -1: the menu
    };
    // A saved part reopens only when its ID names an existing part and the exit scene is not
    // "main"; a missing exit scene still reopens part 1, whereas "99", "four" or a missing ID lead
    // to the menu.
    const Case cases[] = {
        {"game", "4", "GameScene", 4},   {"jigsaw", "7", "JigsawScene", 7}, {nullptr, "1", "GameScene", 1},
        {"main", "4", "MainMenuScene", -1}, {"game", nullptr, "MainMenuScene", -1},
        {"game", "99", "MainMenuScene", -1}, {"game", "four", "MainMenuScene", -1},
    };
    QZRef<QZUser> u = addPlayer("A");
    for (const auto& c : cases) {
        saveGame(u, c.exitScene, c.partID);
        scenesAsked.clear();
        preloads.clear();
        GameFlowManager::startGame();
        getDirector()->step(0.0f);
        const std::string label = std::string(c.exitScene ? c.exitScene : "-") + "/" + (c.partID ? c.partID : "-");
        EXPECT_EQ(scenesAsked, std::vector<std::string>{c.scene}) << label;
        ASSERT_TRUE(shownDouble()) << label;
        EXPECT_EQ(shownDouble()->madeAs, c.scene) << label;
        EXPECT_EQ(shownDouble()->part.get(), c.part < 0 ? nullptr : flowManager()->partWithID(c.part).get()) << label;
        // Each start loads exactly one preload list, whichever scene it ends in.
        EXPECT_EQ(preloads.size(), 1u) << label;
    }
}

TEST_F(FlowTest, ASavedPartThatOpensNoSceneLeadsToTheMenu) {
    // Part 3 has no level file with the short level list; part 7 is a
    // jigsaw whose scene class is not there.
    useData({"short", "journey"});
    // Only JigsawScene fails to resolve, so part 3 reaches the menu through its missing level file
    // and part 7 through its missing scene class.
    GameFlowManager::setSceneClassLookup(
        [this](const std::string& name) { return name == "JigsawScene" ? nullptr : sceneDouble(name); });
    QZRef<QZUser> u = addPlayer("A");
    for (const char* id : {"3", "7"}) {
        saveGame(u, "game", id);
        scenesAsked.clear();
        QZLogCapture log;
        GameFlowManager::startGame();
        getDirector()->step(0.0f);
        ASSERT_TRUE(shownDouble()) << id;
        EXPECT_EQ(shownDouble()->madeAs, "MainMenuScene") << id;
        EXPECT_TRUE(log.contains(QZFormat("the saved part \"%@\" could not be opened; the main menu instead", id)))
            << log.text();
    }
}

TEST_F(FlowTest, AFirstPartThatOpensNoSceneLeadsANewPlayerToTheMenu) {
    addPlayer("A");
    GameFlowManager::setSceneClassLookup(
        [this](const std::string& name) { return name == "GameScene" ? nullptr : sceneDouble(name); });
    QZLogCapture log;
    flowManager()->startFirstLevel();
    getDirector()->step(0.0f);
    ASSERT_TRUE(shownDouble());
    EXPECT_EQ(shownDouble()->madeAs, "MainMenuScene");
    EXPECT_TRUE(log.contains("the first part could not be opened; the main menu instead")) << log.text();
}

// With a player but no savedGame, the generic preload list is loaded and only the main menu is
// requested.
TEST_F(FlowTest, WithoutSavedGameTheMenuOpensBehindTheLogo) {
    addPlayer("A");
    GameFlowManager::startGame();
    EXPECT_EQ(preloads, std::vector<std::string>{"data/preload.plist"});
    EXPECT_EQ(scenesAsked, std::vector<std::string>{"MainMenuScene"});
}

TEST_F(FlowTest, WithoutAPlayerTheWelcomeSceneOpens) {
    // Starts as "unset", so an empty result means a tip label was found and its text was empty.
    std::string tip = "unset";
    QZDirector::setPreloadHandler([&](const std::string& list) {
        preloads.push_back(list);
        if (auto label = QZCast<QZLabel>(getDirector()->scene()->getChildByName("tip"))) tip = label->text();
    });
    GameFlowManager::startGame();
    EXPECT_EQ(tip, "");
    getDirector()->step(0.0f);
    EXPECT_EQ(preloads, std::vector<std::string>{"data/preload_welcome.plist"});
    // No scene name goes through the lookup: the welcome scene is built directly.
    EXPECT_TRUE(scenesAsked.empty());
    EXPECT_TRUE(dynamic_cast<WelcomeScene*>(getDirector()->scene()));
}

TEST_F(FlowTest, FirstUncompletedPartOpensOnlyInAnAvailableEpisode) {
    // Parts 0 to 4 are completed, so the first uncompleted part is 5.
    addPlayer("A", {{"0", 1}, {"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}});
    flowManager()->startFirstUncompletedGamePart();
    getDirector()->step(0.0f);
    ASSERT_TRUE(shownDouble());
    EXPECT_EQ(shownDouble()->part->ID(), 5u);

    // Episode 2 complete but episode 1 not: part 0 is first, and available.
    addPlayer("B", {{"4", 1}, {"5", 1}, {"6", 1}, {"7", 1}, {"8", 1}});
    // Selects the user at index 1, which the test expects to be B, so that the search runs for B's
    // completed parts.
    QZUserManager::sharedManager()->selectUser(QZUserManager::sharedManager()->users()->objectAtIndexAs<QZUser>(1));
    flowManager()->startFirstUncompletedGamePart();
    getDirector()->step(0.0f);
    EXPECT_EQ(shownDouble()->part->ID(), 0u);
}

TEST_F(FlowTest, TheClickStringOfALevelItemReachesTheSharedManager) {
    auto node = QZNode::node();
    // The click string names the shared manager, a method and the argument "3", and the shown part
    // ID 3 confirms it reached startGamePart.
    node->setOnClick("GameFlowManager startGamePart:3");
    node->click();
    getDirector()->step(0.0f);
    ASSERT_TRUE(shownDouble());
    EXPECT_EQ(shownDouble()->part->ID(), 3u);
}
