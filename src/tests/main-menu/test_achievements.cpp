// The main menu's achievements: what an item shows at each completion, the
// claiming of a reward (once), and the map's badge of rewards waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "menu_test_support.h"
#include "scenes/MainMenuScene.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZDirector.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZRenderer.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

namespace {
// The source tree's root with a trailing slash; it is the second data path, after the test's own
// folder, and the place the shared achievement picture is copied from.
const std::string kSource = std::string(QZ_SOURCE_DIR) + "/";

// Four achievements: not started, 40 % done, earned (500 gold), earned and
// claimed; "forty" has a full picture of its own.
const char* const kDefinitions = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<dict><key>ID</key><string>zero</string><key>title</key><string>ach_tutorial_title</string>
  <key>description</key><string>ach_tutorial_text</string><key>earnedDescription</key><string>ach_tutorial_done</string>
  <key>reward</key><integer>50</integer></dict>
<dict><key>ID</key><string>forty</string><key>title</key><string>ach_rockets_title</string>
  <key>description</key><string>ach_rockets_text</string><key>earnedDescription</key><string>ach_rockets_done</string>
  <key>reward</key><integer>150</integer></dict>
<dict><key>ID</key><string>done</string><key>title</key><string>ach_goldchest_title</string>
  <key>description</key><string>ach_goldchest_text</string><key>earnedDescription</key><string>ach_goldchest_done</string>
  <key>reward</key><integer>500</integer></dict>
<dict><key>ID</key><string>claimed</string><key>title</key><string>Plain title</string>
  <key>description</key><string>Plain text</string><key>earnedDescription</key><string>Plain done</string>
  <key>reward</key><integer>70</integer></dict>
</array></plist>)";

// Each test starts from a reset board engine, resource manager and config, the en_GB locale, a
// temporary data folder searched before the source tree, and the four achievements of
// kDefinitions; tests build a player with player() before show(), and then open the list with
// showAchievements().
class MainMenuAchievementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZConfig::reset();
        // The locale is set before QZLocalizeReset, so the texts are read again for English.
        QZLocale::setupLocaleFromString("en_GB.UTF-8");
        // The test's own folder first: "forty"'s picture.
        std::filesystem::create_directories(data_.path() / "data/gfx/achievements");
        // The copy makes a picture under "forty"'s own ID, so the tests can tell it from the
        // shared ach.png by path even though both hold the same pixels.
        std::filesystem::copy_file(kSource + "data/gfx/achievements/ach.png",
                                   data_.path() / "data/gfx/achievements/forty.png");
        // The test folder comes first, so "forty.png" is found there, and every other file still
        // comes from the source tree.
        QZResourceManager::sharedManager()->setDataPaths({data_.str() + "/", kSource});
        QZLocalizeReset();
        // A fatal failure in SetUp stops the test body from running, so no test runs without the
        // four definitions.
        ASSERT_TRUE(achievements()->loadDefinitionsFromFile(data_.write("achievements.plist", kDefinitions)));
    }
    void TearDown() override {
        // The menu is dropped first, before the definitions and the engine it shows are reset
        // under it.
        scene = nullptr;
        achievements()->resetDefinitions();
        // TextsFollowThePlayersLanguage switches to German, so the locale is put back here for the
        // next test.
        QZLocale::setupLocaleFromString("en_GB.UTF-8");
        QZLocalizeReset();
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
    }
    static QZAchievementManager* achievements() { return QZAchievementManager::sharedManager(); }
    // A selected player with the fixture's progress: "claimed" already claimed.
    QZRef<QZUser> player(const std::string& name = "Ann") {
        // The player is selected before the completions are set; Bob, selected without these calls
        // in TheBadgeFollowsTheSelectedPlayer, shows no badge.
        QZRef<QZUser> user = users.addPlayer(name);
        QZUserManager::sharedManager()->selectUser(user.get());
        achievements()->achivementWithID("forty")->setCompletion(40.0f);
        achievements()->achivementWithID("done")->setCompletion(100.0f);
        achievements()->achivementWithID("claimed")->setCompletion(100.0f);
        // The "achievementRewards" array holds the IDs already claimed; with "claimed" in it,
        // "done" is the one reward waiting, and the badge reads "1".
        user->arrayNamed("achievementRewards")->addObject(QZStr("claimed").get());
        return user;
    }
    MainMenuScene* show() {
        // The menu is made through the class registry, and a zero-second step runs one frame
        // without letting time pass.
        scene = QZCast<MainMenuScene>(QZClassNamed("MainMenuScene")->create());
        getDirector()->setScene(scene.get());
        getDirector()->step(0.0f);
        return scene.get();
    }
    QZDragBox* box() const { return QZCast<QZDragBox>(scene->getChildByName("achievements_dragbox")).get(); }
    QZNode* item(std::size_t i) const { return box()->content()->childAtIndex(i); }
    static QZNode* in(QZNode* item, const std::string& name) { return item->getChildByName(name).get(); }
    // Expects a child of that name that is a QZLabel; the cast's result is used unchecked.
    static std::string text(QZNode* item, const char* name) { return QZCast<QZLabel>(item->getChildByName(name))->text(); }
    static std::string imagePath(QZNode* item, const char* name) {
        return QZCast<QZImage>(item->getChildByName(name))->imagePath();
    }
    QZNode* badge() const { return scene->getChildByName("availableRewardsCount").get(); }

    QZTestTempDir data_;
    TempUserStorage users;
    QZRef<MainMenuScene> scene;
};

// Each row gives what one item shows at its completion: 0, 40, 100 unclaimed and 100 claimed.
TEST_F(MainMenuAchievementsTest, ItemsShowPicturesTextsAndVariantsByCompletion) {
    player();
    ASSERT_TRUE(show());
    scene->showAchievements();
    EXPECT_EQ(scene->state(), "achievements");
    ASSERT_EQ(box()->content()->childCount(), 4u);
    QZResourceManager* res = QZResourceManager::sharedManager();
    const std::string common = "data/gfx/achievements/ach.png", commonEmpty = "data/gfx/achievements/ach_empty.png";
    struct Row {
        const char* ID;
        const char* title;
        bool grey, progress, full, notEarnedText, earnedText;
        const char* variant;
        bool button;
    };
    const Row rows[] = {
        {"zero", "Quick Learner", true, false, false, true, false, "not_earned", false},
        {"forty", "Rocket Launcher", true, true, false, true, false, "not_earned", false},
        {"done", "Treasure Hunter", false, false, true, false, true, "earned", true},
        {"claimed", "Plain title", false, false, true, false, true, "complete", false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        QZNode* it = item(i);
        const std::string label = "item " + std::to_string(i);
        // Rows are stacked 112 apart, so item 2 sits at y 224.
        EXPECT_EQ(it->position().y, 112.0f * static_cast<float>(i)) << label;
        EXPECT_EQ(text(it, "text"), r.title) << label;
        EXPECT_EQ(in(it, "imageGrey")->visible(), r.grey) << label;
        EXPECT_EQ(in(it, "imageProgress")->visible(), r.progress) << label;
        EXPECT_EQ(in(it, "image")->visible(), r.full) << label;
        EXPECT_EQ(in(it, "text_notearned")->visible(), r.notEarnedText) << label;
        EXPECT_EQ(in(it, "text_earned")->visible(), r.earnedText) << label;
        EXPECT_FALSE(in(it, "retrieved")->visible()) << label;
        auto variant = QZCast<QZVariantContainer>(it->getChildByName("achVariant"));
        EXPECT_EQ(variant->selectedName(), r.variant) << label;
        // Both not-earned items use the shared empty picture, even "forty", which has its own full
        // picture.
        if (r.grey) {
            EXPECT_EQ(imagePath(it, "imageGrey"), commonEmpty) << label;
        }
        if (r.full) {
            EXPECT_EQ(imagePath(it, "image"), common) << label;
        }
        // Only an earned, unclaimed item gets a button, named "achievementButton" plus its ID.
        EXPECT_EQ(in(it, std::string("achievementButton") + r.ID) != nullptr, r.button) << label;
    }
    EXPECT_EQ(text(item(0), "text_notearned"), "Finish the tutorial.");
    EXPECT_EQ(text(item(2), "text_earned"), "You opened a gold chest.");
    EXPECT_EQ(text(item(1), "reward"), "150");
    // 40 %: the bar at 0.4 drawn with the achievement's own full picture.
    auto bar = QZCast<QZProgress>(item(1)->getChildByName("imageProgress"));
    // Completion 40 becomes a bar value of 0.4.
    EXPECT_FLOAT_EQ(bar->value(), 0.4f);
    // The images are compared as the resource manager's objects: the bar draws forty.png from the
    // test folder, not the shared ach.png.
    EXPECT_EQ(bar->imageData(), res->getImage(res->getPath("data/gfx/achievements/forty.png")).get());
    EXPECT_NE(bar->imageData(), res->getImage(common).get());
    // Earned and unclaimed: the claim button, named after the achievement, claims it.
    QZNode* button = in(item(2), "achievementButtondone");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->visible());
    EXPECT_EQ(button->onClick(), "clamRewardForAchievement:");
    EXPECT_FALSE(in(item(3), "claimButton")->visible());
    // The list scrolled to the claimable item.
    EXPECT_FLOAT_EQ(box()->minDisplacementY(), -(4 * 112 - 2.8f * 112));
    // A negative displacement means the list has scrolled down towards "done".
    EXPECT_LT(box()->displacementY(), 0.0f);
}

TEST_F(MainMenuAchievementsTest, TextsFollowThePlayersLanguage) {
    // The locale is changed before the texts are reset and before the scene is made, so the items
    // are built in German.
    QZLocale::setupLocaleFromString("de_DE.UTF-8");
    QZLocalizeReset();
    player();
    ASSERT_TRUE(show());
    scene->showAchievements();
    EXPECT_EQ(text(item(0), "text"), "Schnell gelernt");
    EXPECT_EQ(text(item(3), "text"), "Plain title");  // a text that is no key shows as it stands
}

TEST_F(MainMenuAchievementsTest, AClaimPaysOnceAndTheBadgeCountsWhatWaits) {
    QZRef<QZUser> ann = player();
    ASSERT_TRUE(show());
    EXPECT_TRUE(badge()->visible());
    EXPECT_EQ(text(badge(), "count"), "1");
    scene->showAchievements();
    // The reference keeps the button alive after the list is rebuilt without it, so it can be
    // clicked again later.
    QZRef<QZNode> stale = in(item(2), "achievementButtondone");
    ASSERT_TRUE(stale);
    const int64_t gold = ann->amountOfResource("gold");
    // Lines are counted relative to this count, because the analytics log may already hold lines
    // from earlier tests.
    const int eventsBefore = analyticsLines("clamRewardForAchievement");
    stale->click();
    // 500 is the reward of "done" in kDefinitions.
    EXPECT_EQ(ann->amountOfResource("gold"), gold + 500);
    EXPECT_EQ(analyticsLines("clamRewardForAchievement"), eventsBefore + 1);
    auto* claimed = dynamic_cast<QZArray*>(ann->objectForKey("achievementRewards").get());
    ASSERT_TRUE(claimed);
    // The claimed list now holds "claimed" and "done".
    EXPECT_EQ(claimed->count(), 2u);
    EXPECT_FALSE(badge()->visible());
    // The list was rebuilt: "done" is complete, no claimable item is left and the list keeps its place.
    EXPECT_EQ(QZCast<QZVariantContainer>(item(2)->getChildByName("achVariant"))->selectedName(), "complete");
    // After the claim, no node of that name is left anywhere in the scene.
    EXPECT_FALSE(scene->getChildByName("achievementButtondone"));
    const float kept = box()->displacementY();
    scene->showAchievements();
    EXPECT_EQ(box()->displacementY(), kept);
    // The stale button, a second claim, one not earned and an unknown ID pay nothing.
    stale->click();
    // Sends the claim selector with each ID directly, without a button: the two already claimed,
    // the two not earned, an unknown ID and an empty one.
    for (const char* id : {"done", "claimed", "forty", "zero", "nothing", ""}) QZSendText(scene.get(), "clamRewardForAchievement:", id);
    EXPECT_EQ(ann->amountOfResource("gold"), gold + 500);
    EXPECT_EQ(claimed->count(), 2u);
    // An earned achievement claimed again still logs its event; unearned ones do not.
    EXPECT_EQ(analyticsLines("clamRewardForAchievement"), eventsBefore + 3);
    // The claim was written to the player's file.
    QZUserManager::sharedManager()->reload();
    QZRef<QZUser> stored = QZUserManager::selectedUser();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->amountOfResource("gold"), gold + 500);
}

TEST_F(MainMenuAchievementsTest, TheBadgeFollowsTheSelectedPlayer) {
    QZRef<QZUser> ann = player();
    ASSERT_TRUE(show());
    achievements()->achivementWithID("zero")->setCompletion(100.0f);
    // The badge is updated by hand after a completion changes; in the steps below, selecting a
    // player updates it with no such call.
    scene->updateAchievementsBadge();
    // Two rewards wait: "done" and, now, "zero".
    EXPECT_EQ(text(badge(), "count"), "2");
    QZRef<QZUser> bob = users.addPlayer("Bob");
    QZUserManager::sharedManager()->selectUser(bob.get());
    EXPECT_FALSE(badge()->visible());
    QZUserManager::sharedManager()->selectUser(ann.get());
    EXPECT_TRUE(badge()->visible());
    EXPECT_EQ(text(badge(), "count"), "2");
}

// With rewards waiting the list opens on the first of them, centred in the
// box; a later one is left below.
TEST_F(MainMenuAchievementsTest, TheListOpensOnTheFirstRewardWaiting) {
    player();
    ASSERT_TRUE(show());
    achievements()->resetDefinitions();  // the shipped list, longer than the box
    QZRef<QZArray> all = achievements()->achievements();
    // More than 12 rows keeps row 6 and the last row far apart, so both cannot be centred at once.
    ASSERT_GT(all->count(), 12u);
    for (const std::size_t i : {std::size_t{6}, all->count() - 1})
        all->objectAtIndexAs<QZAchievement>(i)->setCompletion(100.0f);
    scene->showAchievements();
    ASSERT_EQ(box()->content()->childCount(), all->count());
    // An item's centre in the box's coordinates: its y, plus half its height, plus the list's
    // displacement.
    const auto centreInBox = [this](std::size_t i) {
        return item(i)->position().y + item(i)->size().height / 2 + box()->displacementY();
    };
    EXPECT_NEAR(centreInBox(6), box()->size().height / 2, 0.5f);
    EXPECT_GT(centreInBox(all->count() - 1), box()->size().height);
}

// The list follows a drag wherever a row is pressed, as the level list does:
// drags upward over the rows' texts (no button there) bring its last row
// into the box, and no further.
TEST_F(MainMenuAchievementsTest, DraggingTheListBringsItsLastRowIntoTheBox) {
    player();
    ASSERT_TRUE(show());
    achievements()->resetDefinitions();  // the shipped list, longer than the box
    scene->showAchievements();
    getDirector()->step(1.0f);
    const std::size_t rows = box()->content()->childCount();
    ASSERT_GT(rows, 5u);
    ASSERT_EQ(box()->displacementY(), 0.0f);
    ASSERT_LT(box()->minDisplacementY(), 0.0f);
    const CGPoint origin = box()->absolutePosition();
    // Presses fall 200 across into the box, and each drag runs from 20 above the box's bottom to
    // 20 below its top.
    const float x = origin.x + 200, low = origin.y + box()->size().height - 20, high = origin.y + 20;
    // At most ten drags, stopping once the list is at its limit.
    for (int drag = 0; drag < 10 && box()->displacementY() > box()->minDisplacementY(); ++drag) {
        // The press point must not be a button; otherwise the press could act as a click instead
        // of a drag.
        ASSERT_FALSE(dynamic_cast<QZButton*>(scene->nodeAtPoint(CGPoint{x, low}).get())) << "drag " << drag;
        const float before = box()->displacementY();
        getDirector()->pressAt(CGPoint{x, low});
        // The drag is spread over ten moves, each with a 1/60 s frame, so the list follows it
        // frame by frame.
        for (int i = 1; i <= 10; ++i) {
            getDirector()->moveTo(CGPoint{x, low + (high - low) * static_cast<float>(i) / 10.0f});
            getDirector()->step(1.0f / 60.0f);
        }
        getDirector()->releaseAt(CGPoint{x, high});
        // Half a second after the release lets the list move on before it is measured.
        getDirector()->step(0.5f);
        ASSERT_LT(box()->displacementY(), before) << "drag " << drag << " moved the list";
    }
    // The list stops exactly at its limit and does not pass it.
    EXPECT_FLOAT_EQ(box()->displacementY(), box()->minDisplacementY());
    QZNode* last = item(rows - 1);
    const float lastTop = last->absolutePosition().y;
    // The last row lies wholly inside the box, from its top to its bottom.
    EXPECT_GE(lastTop, origin.y);
    EXPECT_LE(lastTop + last->size().height, origin.y + box()->size().height);
    EXPECT_EQ(scene->state(), "achievements");
}

TEST_F(MainMenuAchievementsTest, WithoutAchievementsTheListIsEmptyAndDoesNotScroll) {
    player();
    ASSERT_TRUE(show());
    // An empty array replaces the four definitions.
    ASSERT_TRUE(achievements()->loadDefinitionsFromFile(data_.write("none.plist", "<plist><array/></plist>")));
    scene->showAchievements();
    EXPECT_EQ(box()->content()->childCount(), 0u);
    // With no rows there is nothing to scroll: the limit stays at 0.
    EXPECT_EQ(box()->minDisplacementY(), 0.0f);
    scene->updateAchievementsBadge();
    EXPECT_FALSE(badge()->visible());
}
}  // namespace

namespace {
// The list drawn: what lies below the drag box is the same with and without
// items scrolled there. The picture is kept as a test artefact.
TEST_F(MainMenuAchievementsTest, TheListIsCutToItsBox) {
    player();
    ASSERT_TRUE(show());
    achievements()->resetDefinitions();  // the shipped list, longer than the box
    scene->showAchievements();
    getDirector()->step(1.0f);
    ASSERT_GT(achievements()->achievements()->count(), 5u);
    ASSERT_EQ(box()->content()->childCount(), achievements()->achievements()->count());
    // At displacement 0 the rows start at the box's top, so the rows past the fourth reach beyond
    // its bottom.
    box()->setDisplacementY(0.0f);
    const auto render = [this] {
        auto r = std::make_unique<QZSoftwareRenderer>(1024, 768);
        r->clear(0xFF000000u);
        scene->drawScene(*r);
        return r;
    };
    auto full = render();
    const auto dir = std::filesystem::path(QZ_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(dir);
    // The full picture is written to the build folder's "artifacts" directory.
    EXPECT_TRUE(full->savePNG((dir / "main_menu_achievements.png").string()));
    const CGPoint origin = box()->absolutePosition();
    // The row sampled is three pixels below the box's bottom edge.
    const int below = static_cast<int>(origin.y + box()->size().height) + 3;
    const int x = static_cast<int>(origin.x) + 40;  // over the fifth item's picture, were it not cut
    // The fifth item starts above the sampled row, so a list that was not cut would draw over it.
    ASSERT_GT(below, static_cast<int>(item(4)->position().y + origin.y));
    // Emptying the box gives the same scene with nothing in the list, for comparison.
    box()->removeAllChildren();
    auto empty = render();
    EXPECT_EQ(full->pixelAt(x, below), empty->pixelAt(x, below));
    // 60 pixels inside the box the two pictures differ, so the first rendering did draw rows and
    // the check above is not empty.
    EXPECT_NE(full->pixelAt(x, static_cast<int>(origin.y) + 60), empty->pixelAt(x, static_cast<int>(origin.y) + 60));
}
}  // namespace
