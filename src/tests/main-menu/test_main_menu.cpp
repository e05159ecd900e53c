// The main menu on fixture progress: the episode map, its first-visit
// tutorial and closing message, the level list of an episode, and the
// checks on episode numbers that come from click strings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "KolvArtifactManager.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "game/UserProgressController.h"
#include "game/UserResourcesController.h"
#include "game/flow/GameFlowManager.h"
#include "scenes/MainMenuScene.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/services/QZUsersController.h"
#include "wiki/WikiManager.h"

namespace {
// Fixture folders end with a slash, as entries of the data paths do.
std::string fixture(const std::string& rel) { return std::string(QZ_SOURCE_DIR) + "/src/tests/main-menu/fixtures/" + rel + "/"; }

// The journey of the fixture: episodes of 12, 3 and 2 parts (IDs 0-11,
// 12-14, 15-16); parts 1 and 12 carry the artifact "vase".
class MainMenuTest : public ::testing::Test {
protected:
    // One artifact "vase" with a single part is registered before the data loads. The scene lookup
    // records each requested scene name and returns null, so starting a part builds no game scene
    // and shows only in scenesAsked.
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZConfig::reset();
        auto artifacts = QZArray::array();
        auto vase = QZDictionary::dictionary();
        vase->setString("ID", "vase");
        vase->setString("name", "vase");
        auto parts = QZArray::array();
        parts->addObject(QZStr("p0"));
        vase->setObjectForKey(parts, "parts");
        artifacts->addObject(vase);
        KolvArtifactManager::sharedManager()->loadArtifactsFromArray(artifacts);
        useData({});
        GameFlowManager::setSceneClassLookup([this](const std::string& name) -> const QZClass* {
            scenesAsked.push_back(name);
            return nullptr;
        });
    }
    // The lookup is cleared because its lambda captures this fixture and writes to scenesAsked,
    // which dies with it. The selected episode is cleared so the next test starts without one.
    void TearDown() override {
        scene = nullptr;
        GameFlowManager::setSceneClassLookup(nullptr);
        UserProgressController::sharedController()->setSelectedEpisode(nullptr);
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
    }
    // Data paths: the given fixture folders, then the journey, then the game's own content.
    void useData(const std::vector<std::string>& extra) {
        std::vector<std::string> paths;
        for (const auto& e : extra) paths.push_back(fixture(e));
        paths.push_back(fixture("journey"));
        paths.push_back(std::string(QZ_SOURCE_DIR) + "/");
        QZResourceManager::sharedManager()->setDataPaths(paths);
        QZAchievementManager::sharedManager()->resetDefinitions();
        GameFlowManager::sharedManager()->reload();
        WikiManager::sharedManager()->load();
    }
    // A selected player who completed these parts.
    QZRef<QZUser> player(const std::vector<int>& completed, const std::string& name = "Ann") {
        QZRef<QZUser> user = users.addPlayer(name);
        setCompleted(user.get(), completed);
        return user;
    }
    // Stores each part ID as text with result 10.0. The whole dictionary is replaced, so an empty
    // list clears all progress.
    static void setCompleted(QZUser* user, const std::vector<int>& completed) {
        auto results = QZDictionary::dictionary();
        for (int id : completed) results->setDouble(std::to_string(id), 10.0);
        user->setObjectForKey(results, GamePart::kLevelResultsOption);
    }
    // Half-open: range(0, 12) gives 0..11, the first episode's twelve parts.
    static std::vector<int> range(int from, int to) {
        std::vector<int> out;
        for (int i = from; i < to; ++i) out.push_back(i);
        return out;
    }
    // Each call builds a new menu that replaces the previous one, then steps once at zero time. It
    // returns null when the class is not registered or is not a MainMenuScene.
    MainMenuScene* show() {
        const QZClass* cls = QZClassNamed("MainMenuScene");
        scene = cls ? QZCast<MainMenuScene>(cls->create()) : nullptr;
        if (!scene) return nullptr;
        getDirector()->setScene(scene.get());
        getDirector()->step(0.0f);
        return scene.get();
    }
    QZNode* node(const std::string& name) const { return scene->getChildByName(name).get(); }
    QZDragBox* box() const { return QZCast<QZDragBox>(scene->getChildByName("items_dragbox")).get(); }
    // The i-th entry of the level list, counted from 0 in the drag box's content.
    QZNode* item(std::size_t i) const { return box()->content()->childAtIndex(i); }
    static QZNode* in(QZNode* item, const char* name) { return item->getChildByName(name).get(); }

    TempUserStorage users;
    QZRef<MainMenuScene> scene;
    std::vector<std::string> scenesAsked;
};

// An episode is enabled when it is the first or its predecessor is complete. It is active when
// enabled and not itself complete. Its "d" cover and lock show only when it is locked. With only
// the second done, both the first and the third are current.
TEST_F(MainMenuTest, EpisodeButtonsFollowProgress) {
    struct Episode {
        bool enabled, active, coverEnabled;
    };
    struct Case {
        const char* name;
        std::vector<int> completed;
        Episode e[3];
    };
    const Episode open{true, false, false}, current{true, true, false}, locked{false, false, true};
    const Case cases[] = {
        {"nothing played", {}, {current, locked, locked}},
        {"first episode done", range(0, 12), {open, current, locked}},
        {"second done, first not", range(12, 15), {current, open, current}},
        {"all done", range(0, 17), {open, open, open}},
    };
    QZRef<QZUser> user = player({});
    for (const Case& c : cases) {
        // One player is reused: progress is replaced and a fresh menu built for each case.
        setCompleted(user.get(), c.completed);
        ASSERT_TRUE(show());
        for (int n = 1; n <= 3; ++n) {
            const std::string label = std::string(c.name) + " eb" + std::to_string(n);
            QZNode* button = node("eb" + std::to_string(n));
            ASSERT_TRUE(button) << label;
            EXPECT_EQ(button->enabled(), c.e[n - 1].enabled) << label;
            EXPECT_EQ(in(button, "episode_active")->visible(), c.e[n - 1].active) << label;
            EXPECT_EQ(node("eb" + std::to_string(n) + "d")->enabled(), c.e[n - 1].coverEnabled) << label;
            EXPECT_EQ(in(node("eb" + std::to_string(n) + "d"), "lock")->visible(), c.e[n - 1].coverEnabled) << label;
            // The "ia" node stays hidden in every case.
            EXPECT_FALSE(node("eb" + std::to_string(n) + "ia")->visible()) << label;
        }
    }
}

TEST_F(MainMenuTest, TheMapShowsItsTutorialOncePerPlayerAndTheClosingMessageOnce) {
    QZRef<QZUser> ann = player({});
    ASSERT_TRUE(show());
    EXPECT_EQ(scene->state(), "default");
    scene->showMap();
    EXPECT_EQ(scene->state(), "default");  // the tutorial comes after a moment
    // The tutorial arrives between 0.4 s and 0.6 s after the map is asked for.
    getDirector()->step(0.4f);
    EXPECT_EQ(scene->state(), "default");
    getDirector()->step(0.2f);
    EXPECT_EQ(scene->state(), "tutorial");
    // Seeing the tutorial records "map" in the player's "tutorials" dictionary, which is why later
    // showMap calls go straight to the map.
    auto* shown = dynamic_cast<QZDictionary*>(ann->objectForKey("tutorials").get());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->hasKey("map"));
    // Once the tutorial was seen the map comes with its state's transition;
    // only showMapImmediately skips it.
    scene->setStateForTime("default", 0.0f);
    scene->showMap();
    EXPECT_EQ(scene->state(), "map");
    EXPECT_TRUE(scene->isInStateTransition());
    getDirector()->step(1.0f);
    EXPECT_FALSE(scene->isInStateTransition());
    scene->setStateForTime("default", 0.0f);
    scene->showMapImmediately();
    EXPECT_EQ(scene->state(), "map");
    EXPECT_FALSE(scene->isInStateTransition());
    getDirector()->step(1.0f);
    EXPECT_EQ(scene->state(), "map");

    // Every part completed: the closing message once for this player.
    setCompleted(ann.get(), range(0, 17));
    scene->showMap();
    EXPECT_EQ(scene->state(), "final_message");
    // The closing message sets this flag on the player, so the second showMap opens the map
    // instead.
    EXPECT_TRUE(ann->objectForKey("allLevelsCompletePopup"));
    scene->showMap();
    EXPECT_EQ(scene->state(), "map");
}

TEST_F(MainMenuTest, AfterTheMapTutorialAndTheFirstWikiThePlayerIsOnTheMap) {
    player({});
    ASSERT_TRUE(show());
    // The firstWiki step is expected to follow the tutorial, and the assert stops the test early
    // if the wiki has no entry for key "0".
    ASSERT_TRUE(WikiManager::sharedManager()->hasWikiForKey("0"));
    scene->showMap();
    getDirector()->step(0.6f);
    ASSERT_EQ(scene->state(), "tutorial");
    QZPerformClickString("continueFromFirstTutorial", scene.get());
    EXPECT_EQ(scene->state(), "firstWiki");
    QZPerformClickString("wikiContinue", scene.get());
    EXPECT_EQ(scene->state(), "map");
}

TEST_F(MainMenuTest, TheLevelListMarksOpenLockedAndNextItems) {
    player({0, 1, 5});
    ASSERT_TRUE(show());
    scene->showEpisode("1");
    EXPECT_EQ(scene->state(), "episode_levels");
    // Episode "1" is the fixture's twelve-part first episode, IDs 0-11.
    ASSERT_EQ(box()->content()->childCount(), 12u);
    struct Row {
        bool open, marked;
        const char* stars;
    };
    // 0, 1 and 5 done: 2 is next, 3-4 locked, 5 done out of order (open), 6 next again.
    const Row rows[] = {{true, false, "3"},  {true, false, "3"},  {true, true, "0"},   {false, false, "0"},
                        {false, false, "0"}, {true, false, "3"},  {true, true, "0"},   {false, false, "0"}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        QZNode* it = item(i);
        const std::string label = "item " + std::to_string(i);
        EXPECT_EQ(it->enabled(), rows[i].open) << label;
        EXPECT_EQ(in(it, "btn")->enabled(), rows[i].open) << label;
        EXPECT_EQ(in(it, "imageLocked")->visible(), !rows[i].open) << label;
        // The padlock stands in for the number of a locked level.
        EXPECT_EQ(in(it, "number")->visible(), rows[i].open) << label;
        EXPECT_EQ(in(it, "selectionMarker")->visible(), rows[i].marked) << label;
        // Completed parts (each stored with 10.0) select the "3" variant; all others show "0".
        EXPECT_EQ(QZCast<QZVariantContainer>(it->getChildByName("timeStars"))->selectedName(), rows[i].stars) << label;
        EXPECT_EQ(QZCast<QZLabel>(it->getChildByName("number"))->text(), std::to_string(i + 1)) << label;
        // The click names the zero-based part ID, while the label shows i + 1.
        EXPECT_EQ(in(it, "cnt")->onClick(), "GameFlowManager startGamePart:" + std::to_string(i)) << label;
        // Items sit 92 points apart from the top.
        EXPECT_EQ(it->position().y, 92.0f * static_cast<float>(i)) << label;
    }
    // The artifact: the finished picture on a completed part, the shadow otherwise.
    EXPECT_TRUE(in(item(1), "imageCompleted")->visible());
    EXPECT_FALSE(in(item(1), "image")->visible());
    EXPECT_FALSE(in(item(0), "imageCompleted")->visible());
    EXPECT_FALSE(in(item(0), "image")->visible());
    EXPECT_EQ(QZCast<QZLabel>(item(0)->getChildByName("text"))->text(), "");
    // The wiki button only where the wiki has a text, and only on open items.
    EXPECT_TRUE(in(item(2), "wikiBtn")->visible());
    EXPECT_EQ(in(item(2), "wikiBtn")->onClick(), "showWikiForPart:2");
    EXPECT_FALSE(in(item(5), "wikiBtn")->visible());  // an entry with an empty text
    EXPECT_FALSE(in(item(1), "wikiBtn")->visible());
    EXPECT_FALSE(in(item(4), "wikiBtn")->enabled());
    // Twelve items of 92: the list scrolls until 2.8 items remain; the last marked item is centred.
    EXPECT_FLOAT_EQ(scene->computedMinDisplacementY(), -(12 * 92 - 2.8f * 92));
    EXPECT_FLOAT_EQ(box()->minDisplacementY(), scene->computedMinDisplacementY());
    // Item 6, the last marked item, lies below the visible area, so centring it scrolls the list
    // up.
    EXPECT_LT(box()->displacementY(), 0.0f);
}

// Episode "2" holds parts 12-14, so its first item shows "13" and starts part 12. Its artifact is
// only a shadow because part 12 is not complete.
TEST_F(MainMenuTest, PartNumbersRunAcrossEpisodesAndShortListsDoNotScroll) {
    player(range(0, 12));
    ASSERT_TRUE(show());
    scene->showEpisode("2");
    ASSERT_EQ(box()->content()->childCount(), 3u);
    EXPECT_EQ(QZCast<QZLabel>(item(0)->getChildByName("number"))->text(), "13");
    EXPECT_EQ(in(item(0), "cnt")->onClick(), "GameFlowManager startGamePart:12");
    EXPECT_TRUE(item(0)->enabled());  // the first part of an episode is open and next
    EXPECT_TRUE(in(item(0), "selectionMarker")->visible());
    EXPECT_TRUE(in(item(0), "image")->visible());  // the artifact's shadow
    EXPECT_FALSE(in(item(0), "imageCompleted")->visible());
    scene->showEpisode("3");
    ASSERT_EQ(box()->content()->childCount(), 2u);
    EXPECT_TRUE(item(0)->enabled());  // open whatever the previous episode's state
    // 2 × 92 = 184 is less than 257.6, so the computed limit is +73.6. The box keeps 0 instead and
    // the two items do not scroll.
    EXPECT_FLOAT_EQ(scene->computedMinDisplacementY(), -(2 * 92 - 2.8f * 92));  // positive
    EXPECT_EQ(box()->minDisplacementY(), 0.0f);                                 // kept as 0
}

// The thin-items folder makes the items shorter. Offsets step by whole points (0, 50, 100), while
// the expected scroll limit uses 50.6 per item: -(150 - 141.68) = -8.32.
TEST_F(MainMenuTest, ItemOffsetsAreWholePoints) {
    useData({"thin-items"});
    player({});
    ASSERT_TRUE(show());
    scene->showEpisode("2");
    ASSERT_EQ(box()->content()->childCount(), 3u);
    EXPECT_EQ(item(0)->position().y, 0.0f);
    EXPECT_EQ(item(1)->position().y, 50.0f);
    EXPECT_EQ(item(2)->position().y, 100.0f);
    EXPECT_FLOAT_EQ(scene->computedMinDisplacementY(), -(150.0f - 2.8f * 50.6f));
}

// Episode numbers are one-based ("2" selects episodes()[1]). Zero, past the last, negative, empty,
// non-numeric, trailing-text and overflowing inputs each log "no episode" and change neither the
// state nor the selected episode.
TEST_F(MainMenuTest, EpisodeNumbersFromClickStringsAreChecked) {
    player({});
    ASSERT_TRUE(show());
    scene->showEpisode("2");
    GameEpisode* before = UserProgressController::sharedController()->selectedEpisode();
    ASSERT_EQ(before, GameFlowManager::sharedManager()->episodes()[1].get());
    scene->setState("map");
    for (const char* bad : {"0", "4", "-1", "", "x", "1x", "99999999999999999999"}) {
        QZLogCapture log;
        QZSendText(scene.get(), "showEpisode:", bad);
        EXPECT_EQ(scene->state(), "map") << bad;
        EXPECT_EQ(UserProgressController::sharedController()->selectedEpisode(), before) << bad;
        EXPECT_TRUE(log.contains("no episode")) << bad;
    }
}

TEST_F(MainMenuTest, ClickingAnOpenVisibleItemStartsItsPart) {
    player(range(0, 12));  // all open, none marked: the list stays at its top
    ASSERT_TRUE(show());
    scene->showEpisode("1");
    getDirector()->step(1.0f);
    ASSERT_EQ(box()->displacementY(), 0.0f);
    // Item 6 lies below the box: a press there reaches only the panel beneath.
    const CGPoint boxOrigin = box()->absolutePosition();
    // 5 × 92 + 40 = 500 points down lands in the sixth item, below the box's visible part, and the
    // press must not start it.
    getDirector()->clickAt(CGPoint{boxOrigin.x + 8, boxOrigin.y + 5 * 92 + 40});
    getDirector()->step(0.1f);
    EXPECT_TRUE(scenesAsked.empty());
    {
        QZLogCapture log;
        // Item 1 is open and visible, so clicking its button asks for part 1's scene and logs its
        // ID.
        getDirector()->clickAt(in(item(1), "btn")->absoluteCenter());
        getDirector()->step(0.1f);
        EXPECT_EQ(scenesAsked, std::vector<std::string>{"JigsawScene"});
        EXPECT_TRUE(log.contains("ID: 1 type")) << log.text();
    }
    // A locked item does nothing.
    setCompleted(QZUserManager::selectedUser().get(), {});
    scene->showEpisode("1");
    scenesAsked.clear();
    getDirector()->clickAt(in(item(3), "btn")->absoluteCenter());
    getDirector()->step(0.1f);
    EXPECT_TRUE(scenesAsked.empty());
}

// Each button stores its timer choice both in the resources controller and, as a number, on the
// player, and then starts the next part. The order timed, relaxed, timed checks the switch in both
// directions.
TEST_F(MainMenuTest, TheLevelListPlaysOnTimedOrRelaxed) {
    QZRef<QZUser> ann = player({0});  // part 1, a jigsaw, is the next to play
    ASSERT_TRUE(show());
    scene->showEpisode("1");
    getDirector()->step(1.0f);
    UserResourcesController* resources = UserResourcesController::sharedController();
    struct Case {
        const char* button;
        bool timed;
    };
    for (const Case c : {Case{"play_timed", true}, Case{"play_relaxed", false}, Case{"play_timed", true}}) {
        QZNode* button = node(c.button);
        ASSERT_TRUE(button) << c.button;
        ASSERT_TRUE(button->visible() && button->enabled()) << c.button;
        scenesAsked.clear();
        getDirector()->clickAt(button->absoluteCenter());
        getDirector()->step(0.1f);
        EXPECT_EQ(resources->timerEnabled()->boolValue(), c.timed) << c.button;
        QZRef<QZObject> stored = ann->objectForKey(UserResourcesController::kTimerEnabledOption);
        ASSERT_TRUE(QZCast<QZNumber>(stored)) << c.button;
        EXPECT_EQ(QZCast<QZNumber>(stored)->boolValue(), c.timed) << c.button;
        EXPECT_EQ(scenesAsked, std::vector<std::string>{"JigsawScene"}) << c.button;
    }
}

TEST_F(MainMenuTest, LeavingTheMenuMarksTheSavedGame) {
    QZRef<QZUser> ann = player({});
    ASSERT_TRUE(show());
    // With no saved game, closing adds none.
    scene->beforeClose();
    EXPECT_FALSE(ann->objectForKey("savedGame"));  // nothing added without a saved game
    auto saved = QZDictionary::dictionary();
    saved->setString("exitScene", "game");
    ann->setObjectForKey(saved, "savedGame");
    // Suspending rewrites the saved game's exit scene from "game" to "main".
    scene->onSuspend();
    EXPECT_EQ(QZCast<QZDictionary>(ann->objectForKey("savedGame"))->textForKey("exitScene"), "main");
}

// With no players the menu opens on its own form. Adding a player gives the initial resources and
// starts the first part.
TEST_F(MainMenuTest, TheMenusOwnFormWelcomesANewPlayerAndStartsTheFirstPart) {
    QZUsersController::initialize();
    ASSERT_TRUE(show());
    EXPECT_EQ(scene->state(), "add_first_user");
    EXPECT_TRUE(node("first_username_input"));
    // Half a second passes before the click; the form is then clicked through the director like a
    // real press.
    getDirector()->step(0.5f);
    QZUsersController::sharedController()->newUserName()->setString("Ann");
    QZLogCapture log;
    getDirector()->clickAt(node("add_player")->absoluteCenter());
    getDirector()->step(0.1f);

    QZRef<QZUser> ann = QZUserManager::selectedUser();
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->name(), "Ann");
    // The initial resources, already in the player's file.
    QZUserManager::sharedManager()->reload();
    ann = QZUserManager::selectedUser();
    ASSERT_TRUE(ann);
    EXPECT_TRUE(ann->objectForKey("initialResourcesGiven"));
    // Each configured amount must be positive, so a player left at 0 cannot match a missing value
    // by chance.
    for (const auto& [resource, path] : {std::pair{"gold", "prices.initialGold"}, {"hammers", "prices.initialHammers"},
                                         {"remcolors", "prices.initialRemColors"}, {"rockets", "prices.initialRockets"}}) {
        EXPECT_GT(QZConfig::intValueForPath(path), 0) << path;
        EXPECT_EQ(ann->amountOfResource(resource), QZConfig::intValueForPath(path)) << resource;
    }
    // The first part (a jigsaw in this journey) starts; as the test opens no
    // scene, the main menu is asked for after it.
    EXPECT_EQ(scenesAsked, (std::vector<std::string>{"JigsawScene", "MainMenuScene"}));
    EXPECT_TRUE(log.contains("ID: 0 type")) << log.text();
}

// The current episode (the first one not completed) opens only while its ID
// is at most "lastAvailableEpisodeID" (-1: every episode).
TEST_F(MainMenuTest, TheCurrentEpisodeOpensOnlyUpToTheLastAvailableOne) {
    // The current episode is episodes()[1]. Opening with limit 2 but not with 1 shows that its ID
    // here is 2.
    player(range(0, 12));  // the first episode done: the current one is the second
    struct Case {
        int lastAvailable;
        const char* state;
    };
    for (const Case& c : {Case{2, "episode_levels"}, Case{1, "map"}, Case{-1, "episode_levels"}}) {
        SCOPED_TRACE(c.lastAvailable);
        auto config = QZDictionary::dictionary();
        config->setInt("lastAvailableEpisodeID", c.lastAvailable);
        // The config root is replaced for each case and a new menu is built, so each limit is read
        // fresh.
        QZConfig::setRoot(config);
        ASSERT_TRUE(show());
        // Starting from "map" at zero time makes "map" the state the menu stays in when the
        // episode does not open.
        scene->setStateForTime("map", 0.0f);
        scene->showCurrentEpisode();
        EXPECT_EQ(scene->state(), c.state);
        // The episode is selected whether or not its list opens.
        EXPECT_EQ(UserProgressController::sharedController()->selectedEpisode(),
                  GameFlowManager::sharedManager()->episodes()[1].get());
    }
}
}  // namespace
