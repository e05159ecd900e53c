// Every screen the game shows, in every state in which it shows text, drawn
// by the software renderer with the shipped content: each visible text node
// stands out from what is drawn behind its glyphs by at least 4.5 : 1 (text
// under 24 px) or 3 : 1 (24 px and larger). The real scenes are shown with a
// new player and the shipped journey, so the texts a state fills in (the
// level's introduction, the tasks, the level list, the achievements, the
// tutorials) are there. A failure lists every node that does not read, with
// its file, the state and its ratio.
#include <gtest/gtest.h>

#include <iostream>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "KolvTaskManager.h"
#include "belmark/real_main.h"
#include "config/Edition.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "game/UserProgressController.h"
#include "game/flow/GameFlowManager.h"
#include "kolv_config.h"
#include "legibility.h"
#include "scenes/EditorScene.h"
#include "scenes/GameScene.h"
#include "scenes/JigsawScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SplashScene.h"
#include "scenes/WelcomeScene.h"
#include "vask/core/QZFormat.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/services/QZUsersController.h"
#include "wiki/TipsManager.h"
#include "wiki/WikiManager.h"

namespace {

// A fixture that puts every shared manager back to the shipped English content before each test.
// `meter` collects readings while a test runs, and TearDown judges them all at the end. Because
// gtest still runs TearDown after a failed ASSERT in the test body, whatever was measured before
// the stop is still reported.
class LegibilityTest : public ::testing::Test {
protected:
    // The resource manager and data paths are set before the achievements, flow, wiki and tips
    // managers load. Their reloads therefore read the shipped data for "en".
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZConfig::reset();
        KOLV_ACTIVE_TASKS_COUNT = 5;
        KolvTaskManager::sharedManager()->setRemoveCompletedTasks(false);
        QZLocale::setupLocaleFromString("en_GB.UTF-8");
        QZLocalizeReset();
        QZResourceManager::sharedManager()->setDataPaths(GameStartupDataPaths("en"));
        QZAchievementManager::sharedManager()->resetDefinitions();
        GameFlowManager::sharedManager()->reload();
        WikiManager::sharedManager()->load();
        TipsManager::sharedManager()->load();
        QZUsersController::initialize();
        QZDirector::setPreloadHandler(nullptr);
        // Clearing the selected episode keeps a choice made by an earlier test from deciding what
        // the next scene shows.
        UserProgressController::sharedController()->setSelectedEpisode(nullptr);
    }
    // Every reading is printed, whether it passes or fails, so a failing run also shows which
    // nodes did read. The test fails if even one reading fails.
    void TearDown() override {
        getDirector()->reset();
        UserProgressController::sharedController()->setSelectedEpisode(nullptr);
        cleanBoardEngine();
        QZConfig::reset();
        QZResourceManager::sharedManager()->resetForTests();
        const auto failures = meter.failures();
        for (const auto& r : meter.readings())
            std::cout << (r.passes() ? "  ok   " : "  FAIL ") << r.describe() << "\n";
        EXPECT_TRUE(failures.empty()) << failures.size() << " of " << meter.readings().size()
                                      << " text nodes do not read:\n"
                                      << meter.failureReport();
        // A button's caption sits in the middle of its button.
        EXPECT_EQ(meter.offCentreCaptions(), "");
    }

    // After the scene is set, two director steps run before anything is measured or claimed.
    void show(QZScene* scene) {
        getDirector()->setScene(scene);
        steps(2);
    }
    // Each step advances 1/30 s, so steps(30) is one second of scene time.
    void steps(int n) {
        for (int i = 0; i < n; ++i) getDirector()->step(1.0f / 30.0f);
    }
    // Only the direct children of a container are claimed. A null container claims nothing.
    // Failures for these nodes then name the item file instead of the scene file.
    static void claimChildren(LegibilityMeter& m, QZNode* container, const std::string& file) {
        if (container)
            for (const auto& c : container->children()) m.claim(c.get(), file);
    }
    // Episodes are searched in order, and the parts within each episode in order. The first match
    // is returned, or nullptr when no part passes the test.
    QZRef<GamePart> partWith(const std::function<bool(const GamePart&)>& test) const {
        for (const auto& e : GameFlowManager::sharedManager()->episodes())
            for (const auto& p : e->parts())
                if (test(*p)) return p;
        return nullptr;
    }

    // Holds the players that addPlayer creates for the tests that need one.
    TempUserStorage users;
    LegibilityMeter meter;
};

// The splash is measured in each of its states. The logo and loading scenes are loaded from their
// files and measured once, as "shown".
TEST_F(LegibilityTest, TheSplashAndTheLoadingScreens) {
    QZRef<SplashScene> splash = QZMake<SplashScene>();
    meter.claimSceneFile(splash.get(), SplashScene::kSceneFile);
    meter.measureStates(splash.get());
    const auto& tips = TipsManager::sharedManager()->tips();
    // Without this check, max_element on an empty list would return end(), and dereferencing end()
    // is not allowed.
    ASSERT_FALSE(tips.empty());
    // The longest tip: the one most likely to run over what lies behind it.
    std::string tip = *std::max_element(tips.begin(), tips.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
    for (const char* file : {GameFlowManager::kLogoScene, "data/scenes/loading.sg.xml"}) {
        QZRef<QZScene> scene = QZMake<QZScene>();
        ASSERT_TRUE(scene->loadFromFile(file)) << file;
        // A scene without a node named "tip" is measured just as it was loaded.
        if (QZRef<QZNode> t = scene->getChildByName("tip")) t->setTextString(tip);
        meter.claimSceneFile(scene.get(), file);
        meter.measure(scene.get(), "shown");
    }
}

TEST_F(LegibilityTest, TheWelcomeForm) {
    QZRef<WelcomeScene> welcome = QZMake<WelcomeScene>();
    show(welcome.get());
    meter.claimSceneFile(welcome.get(), "data/scenes/welcome.sg.xml");
    meter.measureStates(welcome.get());
}

// A player is added first so the menu is built for a known player.
TEST_F(LegibilityTest, TheMainMenuInEveryState) {
    users.addPlayer("Reader");
    QZRef<MainMenuScene> menu = QZMake<MainMenuScene>();
    show(menu.get());
    meter.claimSceneFile(menu.get(), "data/scenes/main_menu.sg.xml");
    // For each state, this callback fills in what that state shows. For "episode_levels" that is
    // the level list of episode "1"; the other states get the achievements list or a wiki popup.
    meter.measureStates(menu.get(), [&](const std::string& state) {
        if (state == "episode_levels") {
            menu->showEpisode("1");
            steps(1);
            // If the drag box is missing, or is not a QZDragBox, nothing is claimed for that
            // state.
            if (QZRef<QZNode> box = menu->getChildByName("items_dragbox"))
                if (auto* drag = dynamic_cast<QZDragBox*>(box.get()))
                    claimChildren(meter, drag->content(), MainMenuScene::kItemFile);
        } else if (state == "achievements") {
            menu->showAchievements();
            steps(1);
            if (QZRef<QZNode> box = menu->getChildByName("achievements_dragbox"))
                if (auto* drag = dynamic_cast<QZDragBox*>(box.get()))
                    claimChildren(meter, drag->content(), MainMenuScene::kAchievementItemFile);
        } else if (state == "wiki" || state == "firstWiki") {
            // The container's name is built from the state, so "wiki" gives "wikiPopupCnt". "wiki"
            // is filled with part "2" and "firstWiki" with part "0".
            WikiManager::sharedManager()->fillContainerWithDataForPartID(
                menu->getChildByName(state + "PopupCnt").get(), state == "wiki" ? "2" : "0");
        }
    });
}

TEST_F(LegibilityTest, TheGameSceneItsPopupsAndTutorials) {
    users.addPlayer("Reader");
    // A board part with an introduction and a tutorial popup of its own.
    QZRef<GamePart> part = partWith([](const GamePart& p) {
        // The part must not be a jigsaw, must have an ID of at least 2, and must have wiki text
        // under its ID string.
        return !p.isJigsaw() && p.ID() >= 2 && WikiManager::sharedManager()->hasWikiForKey(p.IDString());
    });
    ASSERT_TRUE(part);
    QZRef<GameScene> game = GameScene::initWithGamePart(part.get());
    show(game.get());
    meter.claimSceneFile(game.get(), GameScene::kSceneFile);
    // Thirty steps make one second. After that the scene must have reached "preStart".
    steps(30);
    ASSERT_EQ(game->state(), "preStart");
    claimChildren(meter, game->getChildByName("preStartTaskList").get(), GameScene::kPreStartTaskFile);
    meter.measure(game.get(), "preStart");
    // The pre-start popup of a part with an artifact shows its picture and
    // the second text.
    if (QZRef<GamePart> withArtifact = partWith([](const GamePart& p) {
            return !p.isJigsaw() && p.artifact() && WikiManager::sharedManager()->hasWikiForKey(p.IDString());
        })) {
        // The popup is filled with the artifact part's text and measured. It is then refilled with
        // this scene's own part, so the states measured afterwards show the part that is being
        // played.
        QZRef<QZNode> wiki = game->getChildByName("wiki_content");
        WikiManager::sharedManager()->fillContainerWithDataForPartID(wiki.get(), withArtifact->IDString());
        meter.measure(game.get(), QZFormat("preStart of part %@ (an artifact)", withArtifact->IDString()));
        WikiManager::sharedManager()->fillContainerWithDataForPartID(wiki.get(), part->IDString());
    }
    // "preStart" and "tutorial" are the two states this test measures by hand: "preStart" above
    // and each tutorial below.
    meter.measureStates(game.get(), {}, {"preStart", "tutorial"});
    // The ASSERT checks that showTutorial really entered "tutorial" before that tutorial's box is
    // claimed and measured.
    for (const char* tutorial : {"hammer", "remcolor", "rocket"}) {
        game->showTutorial(tutorial);
        ASSERT_EQ(game->state(), "tutorial") << tutorial;
        game->setStateForTime("tutorial", 0);
        // The tutorial box is claimed under the file made from the format and the tutorial's name.
        // A failure then names the tutorial it came from.
        meter.claim(game->getChildByName("tutorial_box").get(), QZFormat(GameScene::kTutorialFileFormat, tutorial));
        meter.measure(game.get(), QZFormat("tutorial %@", tutorial));
    }
}

TEST_F(LegibilityTest, TheJigsawScene) {
    users.addPlayer("Reader");
    // The first jigsaw part in episode order.
    QZRef<GamePart> part = partWith([](const GamePart& p) { return p.isJigsaw(); });
    ASSERT_TRUE(part);
    QZRef<JigsawScene> jigsaw = JigsawScene::initWithGamePart(part.get());
    show(jigsaw.get());
    meter.claimSceneFile(jigsaw.get(), JigsawScene::kSceneFile);
    meter.measureStates(jigsaw.get());
}

TEST_F(LegibilityTest, TheLevelEditor) {
    users.addPlayer("Reader");
    // The first board part, meaning the first part that is not a jigsaw.
    QZRef<GamePart> part = partWith([](const GamePart& p) { return !p.isJigsaw(); });
    ASSERT_TRUE(part);
    QZRef<EditorScene> editor = EditorScene::initWithGamePart(part.get());
    show(editor.get());
    meter.claimSceneFile(editor.get(), EditorScene::kSceneFile);
    meter.measureStates(editor.get());
}

}  // namespace
