// The main menu's smaller services: the settings and exit popups and leaving
// the game, the game reset, the web links and the promotion popup, the
// rate-us popup, the shop analytics and the keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "menu_test_support.h"
#include "game/GameEpisode.h"
#include "promo/PromoManager.h"
#include "game/UserResourcesController.h"
#include "scenes/JigsawScene.h"
#include "scenes/MainMenuScene.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/platform/QZShell.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZInput.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

namespace {

// Takes the keys the scene passes on to its key focus.
class KeyRecorder : public QZNode {
public:
    void keyDown(unsigned code) override { keys.push_back(code); }
    std::vector<unsigned> keys;
};

// The fixture starts each test from a cleared engine, with resource paths at the source tree,
// fresh achievement definitions, player mode without developer mode and the British English
// locale. The shell records the addresses it is asked to open instead of opening them, so tests
// can compare what a click would have opened.
class MainMenuSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZResourceManager::sharedManager()->setDataPaths({std::string(QZ_SOURCE_DIR) + "/"});
        QZAchievementManager::sharedManager()->resetDefinitions();
        configure(false);
        QZLocale::setupLocaleFromString("en_GB.UTF-8");
        // Record-only mode lets QZShellOpenedAddresses report every requested address. The record
        // is cleared here and again in TearDown, so each test sees only its own opens.
        QZShellSetRecordOnly(true);
        QZShellClearRecord();
        // The rewarded-video flag lives on a controller shared by the whole program, so it is
        // forced off for every test. The shop analytics test and the developer-key test both rely
        // on it starting false.
        UserResourcesController::sharedController()->hasRewardedVideo()->setBool(false);
    }
    void TearDown() override {
        // The fixture's reference to the menu is released before the engine is cleaned, so the
        // test no longer holds the scene while the engine is reset.
        scene = nullptr;
        cleanBoardEngine();
        QZConfig::reset();
        // The locale is put back because the web-link and promotion tests switch to German or
        // French partway through.
        QZLocale::setupLocaleFromString("en_GB.UTF-8");
        QZShellClearRecord();
        QZResourceManager::sharedManager()->resetForTests();
    }
    // The configured starting amounts; "initialRemColors" is left out.
    static void configure(bool devmode) {
        auto root = QZDictionary::dictionary();
        root->setInt("initialGold", 1000);
        root->setInt("initialHammers", 3);
        root->setInt("initialRockets", 5);
        auto settings = QZDictionary::dictionary();
        settings->setInt("devmode", devmode ? 1 : 0);
        root->setObjectForKey(settings, "settings");
        QZConfig::setRoot(root.get());
    }
    // The menu is made by class name through the registry and installed on the director. A
    // zero-length step then builds its nodes so that name lookups work. The fixture's reference
    // keeps the scene alive, and callers assert that the returned pointer is not null.
    MainMenuScene* show() {
        scene = QZCast<MainMenuScene>(QZClassNamed("MainMenuScene")->create());
        getDirector()->setScene(scene.get());
        getDirector()->step(0.0f);
        return scene.get();
    }
    // The click lands at the node's absolute centre, then half a second is stepped so transitions
    // the click started can finish before the test checks state. A missing node fails the test
    // with its name, and the ASSERT returns only from this helper.
    void click(const char* name) {
        QZNode* n = scene->getChildByName(name).get();
        ASSERT_TRUE(n) << name;
        getDirector()->clickAt(n->absoluteCenter());
        getDirector()->step(0.5f);
    }
    // A node counts as shown only if it exists and is visible. A missing node reads as not shown
    // rather than failing the test.
    bool shown(const char* name) const {
        QZRef<QZNode> n = scene->getChildByName(name);
        return n && n->visible();
    }
    static std::vector<std::string> events(const std::string& name) { return analyticsEvents(name); }
    // Builds a dictionary from inline key/value pairs, so expected analytics parameters and stored
    // user fields can be written in place.
    static QZRef<QZDictionary> dict(std::initializer_list<std::pair<const char*, QZRef<QZObject>>> entries) {
        auto d = QZDictionary::dictionary();
        for (const auto& [k, v] : entries) d->setObjectForKey(v.get(), k);
        return d;
    }

    TempUserStorage users;
    QZRef<MainMenuScene> scene;
};

// The saved game first names "game" as its exit scene, so the test can see leaving through the
// popup rewrite it. Answering "no" hides the popup and leaves the director running; answering
// "yes" starts closing.
TEST_F(MainMenuSettingsTest, TheExitPopupLeavesOnlyWhenConfirmedAndSavesAsClosingTheWindowDoes) {
    QZRef<QZUser> ann = users.addPlayer("Ann");
    ann->setObjectForKey(dict({{"exitScene", QZStr("game")}}), "savedGame");
    ASSERT_TRUE(show());
    // An extra half-second step lets the freshly shown menu settle before its exit button is
    // clicked.
    getDirector()->step(0.5f);
    click("exit_button");
    EXPECT_TRUE(shown("exit_popup"));
    click("exit_no");
    EXPECT_FALSE(shown("exit_popup"));
    EXPECT_FALSE(getDirector()->isClosing());
    click("exit_button");
    click("exit_yes");
    EXPECT_TRUE(getDirector()->isClosing());
    // What is on disk: the saved game now belongs to the menu.
    QZUserManager::sharedManager()->reload();
    QZRef<QZUser> stored = QZUserManager::selectedUser();
    ASSERT_TRUE(stored);
    QZRef<QZDictionary> saved = QZCast<QZDictionary>(stored->objectForKey("savedGame"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->textForKey("exitScene"), "main");
}

// Each case fills a record with progress, resets it through the menu, then reloads it. Only the
// name, the timer choice and the resource amounts may survive. The amounts are raised to the
// configured starting values where they fall below them.
TEST_F(MainMenuSettingsTest, ResetKeepsNameTimerAndAmountsRaisedToTheConfiguredMinimums) {
    struct Case {
        const char* name;
        int64_t gold, hammers, remcolors, rockets;
        QZRef<QZObject> timer;  // the stored "timerEnabled", none when absent
        int64_t wantGold, wantHammers, wantRemcolors, wantRockets;
        bool wantTimer;
    };
    const Case cases[] = {
        // Below the configured amounts: raised; "initialRemColors" is not configured: kept.
        {"Ann", 250, 1, 2, 0, QZNumber::numberWithBool(true), 1000, 3, 2, 5, true},
        // Above: kept as they are; no timer choice stored reads as off.
        {"Bob", 5000, 9, 0, 7, nullptr, 5000, 9, 0, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZRef<QZUser> user = users.addPlayer(c.name);
        QZUserManager::sharedManager()->selectUser(user.get());
        user->setAmountOfResource(c.gold, "gold");
        user->setAmountOfResource(c.hammers, "hammers");
        user->setAmountOfResource(c.remcolors, "remcolors");
        user->setAmountOfResource(c.rockets, "rockets");
        // Lives, level results, tutorials, the saved game and a claimed reward are all set so that
        // the reset can be seen to remove them. Lives are not in the expected amounts, so any
        // stored lives would fail the later comparison.
        user->setAmountOfResource(2, "lives");
        user->setObjectForKey(c.timer.get(), "timerEnabled");
        user->setObjectForKey(dict({{"0", QZNumber::numberWithDouble(10.0)}}), "levelResults");
        user->setObjectForKey(dict({{"map", QZNumber::numberWithInt(1)}}), "tutorials");
        user->setObjectForKey(dict({{"exitScene", QZStr("game")}}), "savedGame");
        // The reward is marked claimed and the achievement complete. After the reset, both a
        // completion of 0 and a count of 0 available rewards must hold, so progress and claim are
        // cleared together.
        user->arrayNamed("achievementRewards")->addObject(QZStr("finishgame"));
        QZRef<QZAchievement> finish = QZAchievementManager::sharedManager()->achivementWithID("finishgame");
        ASSERT_TRUE(finish);
        finish->setCompletion(100.0f);

        ASSERT_TRUE(show());
        // With the map tutorial marked seen, the immediate variant lands straight on "map". This
        // proves the tutorial record was in place before the reset.
        scene->showMapImmediately();
        ASSERT_EQ(scene->state(), "map");  // the map's tutorial was seen
        QZLogCapture log;
        // The reset runs as a click string against the scene, the same route a button's operation
        // takes.
        QZPerformClickString("resetGame", scene.get());
        EXPECT_TRUE(log.contains("achievements reset")) << log.text();
        EXPECT_EQ(scene->state(), "default");

        // What the stored record holds after the reset.
        QZUserManager::sharedManager()->reload();
        QZRef<QZUser> stored = QZUserManager::selectedUser();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name(), c.name);
        std::set<std::string> options;
        for (const std::string& key : stored->options()->allKeys()) options.insert(key);
        // Every other option key set above must be gone. Only these three remain, with
        // "initialResourcesGiven" marked "given".
        EXPECT_EQ(options, (std::set<std::string>{"initialResourcesGiven", "name", "timerEnabled"}));
        EXPECT_EQ(stored->options()->textForKey("initialResourcesGiven"), "given");
        auto* timer = dynamic_cast<QZNumber*>(stored->objectForKey("timerEnabled").get());
        ASSERT_TRUE(timer);
        EXPECT_EQ(timer->boolValue(), c.wantTimer);
        // Every amount the record holds (an amount of 0 is not stored).
        QZUser::Resources want, have;
        for (const auto& [name, amount] : QZUser::Resources{{"gold", c.wantGold},
                                                            {"hammers", c.wantHammers},
                                                            {"remcolors", c.wantRemcolors},
                                                            {"rockets", c.wantRockets}})
            if (amount != 0) want[name] = amount;
        for (const auto& [name, amount] : stored->resources())
            if (amount != 0) have[name] = amount;
        EXPECT_EQ(have, want);
        // The achievement's reward can be earned and claimed again, not claimed twice.
        EXPECT_EQ(finish->completion(), 0.0f);
        EXPECT_EQ(QZAchievementManager::sharedManager()->availableRewardsCount(), 0);
        // Exactly one reset event is logged per case. The log is deleted at the end of each pass,
        // so the second case counts from zero again.
        EXPECT_EQ(events("resetGame").size(), 1u);

        // The map's tutorial shows again.
        ASSERT_TRUE(show());
        // Unlike the immediate variant, showMap followed by a 0.6 s step lets the menu check the
        // tutorials. With them cleared by the reset, the menu goes to "tutorial".
        scene->showMap();
        getDirector()->step(0.6f);
        EXPECT_EQ(scene->state(), "tutorial");
        std::remove(QZAnalytics::logPath().c_str());
    }
}

// Each case sets a locale, clears the record and performs one click string. The garden edition has
// its own German and French addresses. The other editions open their default address in those
// locales. An unknown or empty identifier opens nothing, yet the click still counts as handled.
TEST_F(MainMenuSettingsTest, WebLinksOpenOnlyTheirOwnAddressesThroughTheShell) {
    users.addPlayer("Ann");
    ASSERT_TRUE(show());
    struct Case {
        const char* locale;
        const char* click;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"en_GB.UTF-8", "openPortalsCrossPromoUrl:belmark_gardens", {"https://belmark.example.org/editions/gardens"}},
        {"de_DE.UTF-8", "openPortalsCrossPromoUrl:belmark_gardens", {"https://belmark.example.org/de/editions/gardens"}},
        {"fr_FR.UTF-8", "openPortalsCrossPromoUrl:belmark_gardens", {"https://belmark.example.org/fr/editions/gardens"}},
        {"de_DE.UTF-8", "openPortalsCrossPromoUrl:belmark_classic", {"https://belmark.example.org/editions/classic"}},
        {"fr_FR.UTF-8", "openPortalsCrossPromoUrl:belmark_harbour", {"https://belmark.example.org/editions/harbour"}},
        {"en_GB.UTF-8", "openPortalsCrossPromoUrl:elsewhere", {}},
        {"en_GB.UTF-8", "openPortalsCrossPromoUrl:", {}},
        // The shortcut shipped in the working folder.
        {"en_GB.UTF-8", "openWebsiteUrl", {"https://belmark.example.org/"}},
    };
    for (const Case& c : cases) {
        QZLocale::setupLocaleFromString(c.locale);
        QZShellClearRecord();
        // The click reports true even when nothing opens, so being handled and opening an address
        // are checked separately.
        EXPECT_TRUE(QZPerformClickString(c.click, scene.get())) << c.click;
        EXPECT_EQ(QZShellOpenedAddresses(), c.opened) << c.locale << " " << c.click;
    }
    // Every address of the table is one the shell accepts.
    for (const auto& link : MainMenuScene::kPromoLinks)
        for (const char* address : {link.address, link.addressDe, link.addressFr})
            if (*address) {
                EXPECT_TRUE(QZShellIsOpenableAddress(address)) << address;
            }
}

// The promotion popup is also a scene state. The locale is switched to German only after the popup
// is open, which shows that an edition's link follows the locale at the time of the click.
TEST_F(MainMenuSettingsTest, ThePromotionPopupShowsItsEditionsAndClosesWithTheHomeScreen) {
    users.addPlayer("Ann");
    ASSERT_TRUE(show());
    getDirector()->step(0.5f);
    click("promo_button");
    EXPECT_EQ(scene->state(), "promo_popup");
    for (const char* name : {"promo_popup", "promoInner", "mac"}) EXPECT_TRUE(shown(name)) << name;
    QZLocale::setupLocaleFromString("de_DE.UTF-8");
    click("gardens");
    EXPECT_EQ(QZShellOpenedAddresses(), std::vector<std::string>{"https://belmark.example.org/de/editions/gardens"});
    click("close");
    EXPECT_EQ(scene->state(), "default");
    EXPECT_FALSE(shown("promo_popup"));

    // The settings popup is a node of its own; the home screen's state closes it.
    click("settings_button");
    EXPECT_TRUE(shown("settings_popup"));
    EXPECT_EQ(scene->state(), "default");
    // The settings website button opens the same address as the openWebsiteUrl operation. Only the
    // last entry is checked because the record still holds the edition opened earlier.
    click("website");
    EXPECT_EQ(QZShellOpenedAddresses().back(), "https://belmark.example.org/");
    // Setting the state the menu already reports is enough to hide the settings popup after a
    // step.
    scene->setState("default");
    getDirector()->step(0.5f);
    EXPECT_FALSE(shown("settings_popup"));
}

// Both click strings address the PromoManager class rather than the scene, and both appear in the
// log. Only the call by numeric identifier logs a promoButtonClicked event, carrying that
// identifier and the class name of the scene that showed it.
TEST_F(MainMenuSettingsTest, PromotionButtonsByIdentifierReportTheSceneThatShowedThem) {
    users.addPlayer("Ann");
    ASSERT_TRUE(show());
    // Made by name, the manager is the shared one.
    EXPECT_EQ(QZClassNamed("PromoManager")->create().get(), PromoManager::sharedManager());
    QZLogCapture log;
    EXPECT_TRUE(QZPerformClickString("PromoManager openGame:belmark_harbour", scene.get()));
    EXPECT_TRUE(QZPerformClickString("PromoManager openGameByID:4711", scene.get()));
    EXPECT_TRUE(log.contains("PromoManager openGame:belmark_harbour"));
    EXPECT_TRUE(log.contains("PromoManager openGameByID:4711"));
    // The list must hold exactly one line, so opening a game by name adds no promoButtonClicked
    // event.
    EXPECT_EQ(events("promoButtonClicked"),
              std::vector<std::string>{QZAnalytics::lineForEvent(
                  "promoButtonClicked", dict({{"appleID", QZStr("4711")}, {"currentScene", QZStr("MainMenuScene")}}).get())});
}

// The state-switch hook is called directly, without running transitions. Opening the lives shop
// reports hasRewardedVideo as 1, since the flag was just set true. The gold shop event carries no
// such key.
TEST_F(MainMenuSettingsTest, EnteringAShopReportsWhereFrom) {
    users.addPlayer("Ann");
    ASSERT_TRUE(show());
    UserResourcesController::sharedController()->hasRewardedVideo()->setBool(true);
    scene->willSwitchFromStateToState("map", "livesshop");
    scene->willSwitchFromStateToState("episode_levels", "goldshop");
    scene->willSwitchFromStateToState("map", "episode_levels");
    EXPECT_EQ(events("livesShopOpened"),
              std::vector<std::string>{QZAnalytics::lineForEvent(
                  "livesShopOpened", dict({{"scene", QZStr("MainMenu")},
                                           {"fromState", QZStr("map")},
                                           {"hasRewardedVideo", QZNumber::numberWithInt(1)}})
                                         .get())});
    EXPECT_EQ(events("goldShopOpened"),
              std::vector<std::string>{QZAnalytics::lineForEvent(
                  "goldShopOpened", dict({{"scene", QZStr("MainMenu")}, {"fromState", QZStr("episode_levels")}}).get())});
    // Counting every line of the log shows that the third switch, to episode_levels, wrote no
    // event of any name.
    std::ifstream in(QZAnalytics::logPath());
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 2);
}

// Two passes run: player mode first, then developer mode, each with a fresh menu and a recording
// key focus. In developer mode, G and F6 together add 200 gold, D takes a life, A gives it back, U
// toggles unlimited lives, V turns rewarded video on and S opens rate-us from the map.
TEST_F(MainMenuSettingsTest, DeveloperKeysActOnlyInDeveloperModeAndEveryKeyButF4IsPassedOn) {
    QZRef<QZUser> ann = users.addPlayer("Ann");
    ann->setAmountOfResource(100, "gold");
    ann->setAmountOfResource(2, "lives");
    QZLifeManager* lives = QZLifeManager::sharedManager();
    for (bool devmode : {false, true}) {
        SCOPED_TRACE(devmode ? "developer mode" : "player");
        configure(devmode);
        ASSERT_TRUE(show());
        // The focus child receives every key the scene forwards, so the test can tell which keys
        // were passed on whether or not they acted.
        QZRef<KeyRecorder> focus = QZMake<KeyRecorder>();
        scene->addChild(focus.get());
        scene->setKeyFocus(focus.get());
        const int64_t gold = ann->amountOfResource("gold");
        scene->keyDown(kbG);
        scene->keyDown(kbF6);
        EXPECT_EQ(ann->amountOfResource("gold"), gold + (devmode ? 200 : 0));
        const int64_t before = lives->lives();
        scene->keyDown(kbD);
        EXPECT_EQ(lives->lives(), before - (devmode ? 1 : 0));
        scene->keyDown(kbA);
        // After D and then A, lives equal the starting count in both modes.
        EXPECT_EQ(lives->lives(), before);
        const bool unlimited = lives->unlimited();
        scene->keyDown(kbU);
        EXPECT_EQ(lives->unlimited(), devmode ? !unlimited : unlimited);
        // Unlimited lives are switched off again so the next pass starts from a limited count.
        if (lives->unlimited()) lives->setUnlimited(false);
        scene->keyDown(kbV);
        EXPECT_EQ(UserResourcesController::sharedController()->hasRewardedVideo()->boolValue(), devmode);
        scene->setState("map");
        scene->keyDown(kbS);
        EXPECT_EQ(scene->state(), devmode ? "rate_us" : "map");
        EXPECT_EQ(shown("rate_us_popup"), devmode);
        // All seven keys reach the focus in both modes, in the order they were pressed.
        EXPECT_EQ(focus->keys, (std::vector<unsigned>{kbG, kbF6, kbD, kbA, kbU, kbV, kbS}));
        if (devmode) {
            // The rate-us popup goes back where it came from.
            QZLogCapture log;
            click("rate");
            EXPECT_EQ(scene->state(), "map");
            EXPECT_FALSE(shown("rate_us_popup"));
        }
        // F3 shows the achievements for every player and is passed on.
        focus->keys.clear();
        scene->keyDown(kbF3);
        EXPECT_EQ(scene->state(), "achievements");
        EXPECT_EQ(focus->keys, std::vector<unsigned>{kbF3});
        // F4 opens a jigsaw of no part and goes no further.
        focus->keys.clear();
        scene->keyDown(kbF4);
        EXPECT_TRUE(focus->keys.empty());
        // The zero-length step lets the director switch to the scene that F4 requested. The next
        // pass's show() replaces it again.
        getDirector()->step(0.0f);
        auto* jigsaw = dynamic_cast<JigsawScene*>(getDirector()->scene());
        ASSERT_TRUE(jigsaw);
        EXPECT_TRUE(jigsaw->getChildByName("jigsawBoard")) << "made with its plain init";
        // V left the shared flag on in developer mode, and the player pass expects it false, so it
        // is reset at the end of each pass.
        UserResourcesController::sharedController()->hasRewardedVideo()->setBool(false);
    }
}

// Each menu file is read from the data paths, and every reference problem is gathered as
// "file:line: message". An empty string means every operation the file names is registered.
TEST_F(MainMenuSettingsTest, TheMenuFilesReachRegisteredOperationsOnly) {
    for (const char* file :
         {"data/scenes/main_menu.sg.xml", "data/scenes/main_menu/settings.xml", "data/partials/shop/gold_packs.xml"}) {
        QZNodeFileDesc d = QZReadNodeFile(QZResourceManager::sharedManager()->getPath(file));
        std::string problems;
        for (const QZContentProblem& p : QZCheckNodeFileReferences(d)) problems += QZFormat("%@:%i: %@\n", p.file, p.line, p.what);
        EXPECT_EQ(problems, "") << file;
    }
}

}  // namespace
