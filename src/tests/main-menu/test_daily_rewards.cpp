// Daily gifts over a scripted calendar: each "start" makes a new manager on a
// fixed day, as a new run of the program would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "menu_test_support.h"
#include "game/DailyRewardManager.h"
#include "scenes/MainMenuScene.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZDay.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

namespace {
// Each test starts from reset engine, resource, config and reward-manager singletons, and has a
// blank scene on the director, so no day, player or manager carries over from another test.
class DailyRewardsTest : public ::testing::Test {
protected:
    // Data paths are set right after the resource reset, so config and scene data load from the
    // source tree.
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZResourceManager::sharedManager()->setDataPaths({std::string(QZ_SOURCE_DIR) + "/"});
        QZConfig::reset();
        // Drops any manager left over, so the first sharedManager() call in a test builds one for
        // that test's day and player.
        DailyRewardManager::resetSharedManager();
        // A blank scene on the director gives getDirector()->step a scene to advance in tests that
        // never build the menu.
        scene = QZMake<QZScene>();
        getDirector()->setScene(scene.get());
    }
    void TearDown() override {
        DailyRewardManager::resetSharedManager();
        // Clears the fixed day with nullopt, so later tests see the real date again.
        QZSetTodayForTests(std::nullopt);
        scene = nullptr;
        cleanBoardEngine();
        QZConfig::reset();
        QZResourceManager::sharedManager()->resetForTests();
    }
    // A start of the program on that day.
    static DailyRewardManager* startOn(const QZDay& day) {
        // The day is fixed before the manager is rebuilt because a manager registers the day only
        // when it is made (see the Bob test). Built the other way round, it would record the
        // previous day.
        QZSetTodayForTests(day);
        DailyRewardManager::resetSharedManager();
        return DailyRewardManager::sharedManager();
    }
    // Reads through the shared manager, so the state is that of the currently selected player, as
    // text such as "claim1" or "reward3".
    static std::string state() { return DailyRewardManager::sharedManager()->rewardAvailableState()->string(); }
    // Builds a "usageDays" list of plain string objects. The texts are not checked, so malformed
    // or unpadded entries can be planted on purpose.
    static QZRef<QZArray> days(const std::vector<std::string>& texts) {
        QZRef<QZArray> list = QZArray::array();
        for (const auto& t : texts) list->addObject(QZStr(t).get());
        return list;
    }
    // Lists the stored day texts. It returns an empty vector when the key is missing or does not
    // hold an array.
    static std::vector<std::string> stored(QZUser* user) {
        std::vector<std::string> out;
        if (auto* list = dynamic_cast<QZArray*>(user->objectForKey("usageDays").get()))
            for (const auto& o : list->items()) out.push_back(o->description());
        return out;
    }

    TempUserStorage users;
    QZRef<QZScene> scene;
};

// Day 28 Dec has no earlier day, so it is "skipped". Each following day extends the run by one and
// moves to the next gift: 100 to 500 gold, then a sixth gift that adds no gold. The eighth day
// would be the seventh in a row, so it is skipped again and the cycle restarts at claim1.
TEST_F(DailyRewardsTest, NineDaysInARowGiveTheCycleOfGifts) {
    QZRef<QZUser> ann = users.addPlayer("Ann");
    // before is the state at start, gold the expected gain from the first claim, after the state
    // once claimed.
    struct Day {
        QZDay today;
        const char* before;
        int64_t gold;
        const char* after;
    };
    // Across a year's end; the amounts are the shipped configuration's.
    const Day calendar[] = {
        {{2024, 12, 28}, "skipped", 0, "skipped"}, {{2024, 12, 29}, "claim1", 100, "reward1"},
        {{2024, 12, 30}, "claim2", 200, "reward2"}, {{2024, 12, 31}, "claim3", 300, "reward3"},
        {{2025, 1, 1}, "claim4", 400, "reward4"},   {{2025, 1, 2}, "claim5", 500, "reward5"},
        {{2025, 1, 3}, "claim6", 0, "reward6"},     {{2025, 1, 4}, "skipped", 0, "skipped"},
        {{2025, 1, 5}, "claim1", 100, "reward1"},
    };
    // Counts the events already logged, so only this test's claims are compared.
    int events = analyticsLines("dailyRewardRetrieved");
    for (const Day& d : calendar) {
        // The day's text form, for example "2025-01-01", labels each failure and is what the
        // manager stores.
        const std::string label = QZDayToString(d.today);
        DailyRewardManager* m = startOn(d.today);
        EXPECT_EQ(state(), d.before) << label;
        // Gold is read before claiming, so each day checks its own gain rather than the running
        // total.
        const int64_t gold = ann->amountOfResource("gold");
        m->claimReward();
        EXPECT_EQ(ann->amountOfResource("gold"), gold + d.gold) << label;
        EXPECT_EQ(state(), d.after) << label;
        // A second claim the same day pays nothing and logs nothing.
        const bool claimed = std::string(d.before) != "skipped";
        events += claimed ? 1 : 0;
        m->claimReward();
        EXPECT_EQ(ann->amountOfResource("gold"), gold + d.gold) << label;
        EXPECT_EQ(analyticsLines("dailyRewardRetrieved"), events) << label;
        if (claimed) {
            // lastRewardDate is only written on a paying day, so it is checked only then.
            EXPECT_EQ(ann->objectForKey("lastRewardDate")->description(), label);
        }
        // The scene leaves its state three seconds later; with none pushed that is harmless.
        getDirector()->step(DailyRewardManager::kPopDelay + 0.1f);
        // Each start appends its day, so the newest entry is always today, also after stepping the
        // director.
        EXPECT_EQ(stored(ann.get()).back(), label);
    }
    // The list was emptied on the eighth day: two days remain.
    EXPECT_EQ(stored(ann.get()), (std::vector<std::string>{"2025-01-04", "2025-01-05"}));
}

// A run counts consecutive day texts that end yesterday. An unreadable entry, a gap or a text not
// in the padded form ends it. Two days in a row give 2; a missed yesterday gives 0 and "skipped".
TEST_F(DailyRewardsTest, DaysInARowCountOnlyTheRunThatEndsToday) {
    struct Case {
        std::vector<std::string> before;
        QZDay today;
        // The expected continuousUsageDays() value; it matches the number in the expected state,
        // or 0 for "skipped".
        unsigned run;
        const char* state;
        std::size_t after;  // entries stored once the day is registered
    };
    const Case cases[] = {
        {{}, {2024, 7, 5}, 0, "skipped", 1},
        {{"2024-07-01", "2024-07-02", "2024-07-04"}, {2024, 7, 5}, 1, "claim1", 4},
        {{"2024-07-03", "2024-07-04"}, {2024, 7, 6}, 0, "skipped", 3},  // yesterday missed
        {{"2024-07-03", "not a day", "2024-07-04"}, {2024, 7, 5}, 1, "claim1", 4},
        {{"2024-07-04", "2024-7-5"}, {2024, 7, 6}, 0, "skipped", 3},    // not the day's text form
        {{"2024-02-28", "2024-02-29"}, {2024, 3, 1}, 2, "claim2", 3},
        // A second start on a day: nothing new is recorded.
        {{"2024-07-04", "2024-07-05"}, {2024, 7, 5}, 1, "claim1", 2},
        // Six days in a row already and a second start on the seventh: the run starts over.
        {{"2024-07-01", "2024-07-02", "2024-07-03", "2024-07-04", "2024-07-05", "2024-07-06", "2024-07-07"},
         {2024, 7, 7}, 0, "skipped", 1},
    };
    QZRef<QZUser> ann = users.addPlayer("Ann");
    for (const Case& c : cases) {
        // Day plus the number of planted entries tells apart cases that share a day.
        const std::string label = QZDayToString(c.today) + " after " + std::to_string(c.before.size());
        // The same player is reused, so each case overwrites "usageDays" before starting, and no
        // case sees entries from the previous one.
        ann->setObjectForKey(days(c.before).get(), "usageDays");
        DailyRewardManager* m = startOn(c.today);
        EXPECT_EQ(m->continuousUsageDays(), c.run) << label;
        EXPECT_EQ(state(), c.state) << label;
        EXPECT_EQ(stored(ann.get()).size(), c.after) << label;
        // Every case ends with today last, including the repeated start, where today was already
        // there and is not added twice.
        EXPECT_EQ(stored(ann.get()).back(), QZDayToString(c.today)) << label;
    }
    // The previous day crosses a year boundary. For a day that does not exist (no 29 Feb in 2023)
    // the result is empty.
    EXPECT_EQ(DailyRewardManager::prevDateStringFor("2025-01-01"), "2024-12-31");
    EXPECT_EQ(DailyRewardManager::prevDateStringFor("2023-02-29"), "");
}

// Starting on 2 Jul with 1 Jul stored gives a run of 1 and 100 gold. Moving the day to 3 Jul
// without a new start keeps that manager and its run of 1. A second claim is then allowed and pays
// the day-1 amount again: 100 + 100 = 200, still "reward1".
TEST_F(DailyRewardsTest, AProgramRunPastMidnightAllowsOneMoreGiftWithTheSameRun) {
    QZRef<QZUser> ann = users.addPlayer("Ann");
    ann->setObjectForKey(days({"2024-07-01"}).get(), "usageDays");
    DailyRewardManager* m = startOn({2024, 7, 2});
    m->claimReward();
    EXPECT_EQ(ann->amountOfResource("gold"), 100);
    // Only the test clock changes; the manager is not rebuilt, so nothing is recorded.
    QZSetTodayForTests(QZDay{2024, 7, 3});  // the same run goes on
    EXPECT_TRUE(m->hasReward());
    m->claimReward();
    EXPECT_EQ(ann->amountOfResource("gold"), 200);
    EXPECT_EQ(state(), "reward1");
    EXPECT_EQ(stored(ann.get()).size(), 2u);  // the new day is recorded at the next start only
}

// The manager is built while Ann is selected, and Ann's stored day gives claim1. Switching players
// changes the state and the claim target without rebuilding the manager.
TEST_F(DailyRewardsTest, TheShownGiftFollowsTheSelectedPlayer) {
    QZRef<QZUser> ann = users.addPlayer("Ann");
    QZRef<QZUser> bob = users.addPlayer("Bob");
    ann->setObjectForKey(days({"2024-07-01"}).get(), "usageDays");
    DailyRewardManager* m = startOn({2024, 7, 2});
    EXPECT_EQ(state(), "claim1");
    QZUserManager::sharedManager()->selectUser(bob.get());
    EXPECT_EQ(state(), "skipped");  // Bob has no run
    // Bob's state is "skipped", so the claim pays him nothing.
    m->claimReward();
    EXPECT_EQ(bob->amountOfResource("gold"), 0);
    // The day is registered when the manager is made only; showing Bob's state writes nothing.
    EXPECT_FALSE(bob->objectForKey("usageDays"));
    // Switching back shows that Bob's turn left Ann's claim untouched.
    QZUserManager::sharedManager()->selectUser(ann.get());
    EXPECT_EQ(state(), "claim1");
    m->claimReward();
    EXPECT_EQ(ann->amountOfResource("gold"), 100);
    EXPECT_EQ(state(), "reward1");
}

// With no player the run is 0 and the state "skipped". A claim neither pays nor creates or selects
// a player.
TEST_F(DailyRewardsTest, WithoutAPlayerNothingIsStoredOrPaid) {
    DailyRewardManager* m = startOn({2024, 7, 2});
    EXPECT_EQ(m->continuousUsageDays(), 0u);
    EXPECT_EQ(state(), "skipped");
    m->claimReward();
    EXPECT_FALSE(QZUserManager::selectedUser());
}

// Rules on the price config: a negative value reads as 0 and logs a warning; a text value and a
// missing key read as 0; a very large integer stays positive.
TEST_F(DailyRewardsTest, AmountsComeFromTheConfigurationAndAreNeverNegative) {
    QZTestTempDir dir;
    // Only days 1, 2, 3 and 5 appear, and of mixed kinds; day 4 is absent on purpose.
    ASSERT_TRUE(QZConfig::loadFromFile(dir.write("config.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>prices</key><dict>
<key>usageDay1Reward</key><integer>-50</integer>
<key>usageDay2Reward</key><integer>7</integer>
<key>usageDay3Reward</key><string>x</string>
<key>usageDay5Reward</key><integer>9000000000</integer>
</dict></dict></plist>)")));
    // The capture starts before the manager is built, so a warning from building it or from
    // reading the amounts is caught either way.
    QZLogCapture log;
    DailyRewardManager* m = startOn({2024, 7, 2});
    EXPECT_EQ(m->usageDay1Reward()->intValue(), 0);
    EXPECT_TRUE(log.contains("negative"));
    EXPECT_EQ(m->usageDay2Reward()->intValue(), 7);
    EXPECT_EQ(m->usageDay3Reward()->intValue(), 0);
    EXPECT_EQ(m->usageDay4Reward()->intValue(), 0);
    EXPECT_GT(m->usageDay5Reward()->intValue(), 0);
    // Making the class by name gives the shared instance.
    EXPECT_EQ(QZClassNamed("DailyRewardManager")->create().get(), m);
}

// The popup is the "daily_reward" state of the main menu. It pays on the claim button, marks the
// taken gift with an effect, and returns to the pushed "map" state after the pop delay.
TEST_F(DailyRewardsTest, TheMenuPopupShowsTheGiftAndClosesAfterTheClaim) {
    QZRef<QZUser> ann = users.addPlayer("Ann");
    ann->setObjectForKey(days({"2024-07-01"}).get(), "usageDays");
    // The day is fixed before the menu exists, since the menu's popup gets its state from the
    // manager made on that day.
    QZSetTodayForTests(QZDay{2024, 7, 2});
    QZRef<MainMenuScene> menu = QZCast<MainMenuScene>(QZClassNamed("MainMenuScene")->create());
    getDirector()->setScene(menu.get());
    getDirector()->step(0.0f);
    menu->setState("map");
    // Pushing "map" first gives the popup a state to return to once it closes.
    menu->pushAndSetState("daily_reward");
    getDirector()->step(1.0f);
    QZRef<QZNode> popup = menu->getChildByName("daily_reward_popup");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->visible());
    EXPECT_EQ(popup->state(), "claim1");
    QZRef<QZNode> claim = popup->getChildByName("daily_reward_claim");
    EXPECT_TRUE(claim->visible() && claim->enabled());
    // The first gift's label shows the configured day-1 gold, the same 100 the claim pays.
    EXPECT_EQ(QZCast<QZLabel>(popup->getChildByName("reward1")->getChildByName("amount"))->text(), "100");
    // The menu is drawn into a 1024x768 picture and saved as a PNG under the build folder's
    // artifacts, creating the folder if needed, so the popup can be looked at.
    QZSoftwareRenderer picture(1024, 768);
    picture.clear(0xFF000000u);
    menu->drawScene(picture);
    const auto dir = std::filesystem::path(QZ_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(picture.savePNG((dir / "main_menu_daily_reward.png").string()));
    claim->click();
    EXPECT_EQ(ann->amountOfResource("gold"), 100);
    EXPECT_EQ(popup->state(), "reward1");
    // A zero-time step lets the popup update its taken markers after the claim. Only the first
    // gift is marked.
    getDirector()->step(0.0f);
    EXPECT_TRUE(popup->getChildByName("taken1")->visible());
    EXPECT_FALSE(popup->getChildByName("taken2")->visible());
    bool effect = false;
    // Some child of the first gift must be an effect; the check does not depend on its position
    // among the children.
    for (const auto& c : popup->getChildByName("reward1")->children()) effect |= QZCast<QZEffect>(c) != nullptr;
    EXPECT_TRUE(effect);
    // 2.9 s falls short of the pop delay, so the menu is still in "daily_reward". Another 0.2 s
    // (3.1 s in all) passes it and restores "map".
    getDirector()->step(2.9f);
    EXPECT_EQ(menu->state(), "daily_reward");
    getDirector()->step(0.2f);
    EXPECT_EQ(menu->state(), "map");
    // The popup hides only after one more second, once the state change has run.
    getDirector()->step(1.0f);
    EXPECT_FALSE(popup->visible());
}
}  // namespace
