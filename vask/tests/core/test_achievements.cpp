// Achievements: definitions, per-player completion, rewards waiting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qz_test_users.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZGameCenterManager.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

namespace {
// Each test starts with these definitions loaded into a fresh user folder. TearDown drops them so
// no later test inherits them.
class QZAchievementsTest : public QZUserStorageTest {
protected:
    void SetUp() override {
        QZUserStorageTest::SetUp();
        // Seven entries, of which four are kept. tutorial (50), big_boom (150), allstars (0) and
        // negative (-5) are kept. The dict without an ID, the second tutorial (999) and the plain
        // string are skipped.
        std::string path = tmp_.write("defs.plist", QZTestPlist(R"(<array>
  <dict><key>ID</key><string>tutorial</string><key>title</key><string>T</string>
        <key>description</key><string>Do it</string><key>earnedDescription</key><string>Done</string>
        <key>reward</key><integer>50</integer></dict>
  <dict><key>ID</key><string>big_boom</string><key>reward</key><integer>150</integer></dict>
  <dict><key>ID</key><string>allstars</string><key>reward</key><integer>0</integer></dict>
  <dict><key>title</key><string>no ID</string></dict>
  <dict><key>ID</key><string>tutorial</string><key>reward</key><integer>999</integer></dict>
  <dict><key>ID</key><string>negative</string><key>reward</key><integer>-5</integer></dict>
  <string>not a dictionary</string>
</array>)"));
        // The capture covers only the load, so definitionLog_ holds just the warnings about the
        // bad entries.
        QZLogCapture log;
        ASSERT_TRUE(achievements()->loadDefinitionsFromFile(path));
        definitionLog_ = log.text();
    }
    void TearDown() override {
        achievements()->resetDefinitions();
        QZUserStorageTest::TearDown();
    }
    static QZAchievementManager* achievements() { return QZAchievementManager::sharedManager(); }
    // achivementWithID is the manager's lookup name as spelled there.
    static QZRef<QZAchievement> ach(const char* id) { return achievements()->achivementWithID(id); }

    std::string definitionLog_;
};
}  // namespace

TEST_F(QZAchievementsTest, DefinitionsKeepFileOrderAndSkipBadEntries) {
    QZRef<QZArray> list = achievements()->achievements();
    // 4 is the kept entries from the file above, in file order.
    ASSERT_EQ(list->count(), 4u);
    const char* ids[] = {"tutorial", "big_boom", "allstars", "negative"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(list->objectAtIndexAs<QZAchievement>(i)->ID(), ids[i]);
    QZRef<QZAchievement> t = ach("tutorial");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title(), "T");
    EXPECT_EQ(t->descriptionText(), "Do it");
    EXPECT_EQ(t->earnedDescription(), "Done");
    EXPECT_EQ(t->reward(), 50);  // the first definition wins
    // A negative reward in the file reads back as 0.
    EXPECT_EQ(ach("negative")->reward(), 0);
    EXPECT_NE(definitionLog_.find("without an ID"), std::string::npos);
    EXPECT_NE(definitionLog_.find("defined twice"), std::string::npos);

    QZLogCapture log;
    EXPECT_FALSE(ach("nosuch"));
    // A failed lookup returns null and logs the ID it could not find.
    EXPECT_TRUE(log.contains("nosuch"));
}

// Each case checks the clamp and that earned() is true exactly when the clamped value is at least
// 100. 150 and infinity give 100, while -5 and NaN give 0.
TEST_F(QZAchievementsTest, CompletionIsHeldBetween0And100) {
    manager()->addUserWithName("A");
    QZRef<QZAchievement> a = ach("big_boom");
    const struct {
        float set, expect;
    } cases[] = {{0, 0},     {40, 40},  {99.5f, 99.5f}, {100, 100}, {150, 100},
                 {-5, 0},    {std::numeric_limits<float>::infinity(), 100},
                 {std::nanf(""), 0}};
    for (const auto& c : cases) {
        a->setCompletion(c.set);
        EXPECT_FLOAT_EQ(a->completion(), c.expect) << c.set;
        EXPECT_EQ(a->earned(), c.expect >= 100) << c.set;
    }
    // Reached by name too.
    QZSend(a, "setCompletion:", QZNumD(250));
    EXPECT_FLOAT_EQ(a->completion(), 100);
}

TEST_F(QZAchievementsTest, CompletionBelongsToEachPlayerAndIsStoredWithTheRecord) {
    QZLogCapture log;
    // Nobody is selected yet, so the value is dropped with a log line rather than stored.
    ach("tutorial")->setCompletion(100);  // no player: nothing kept
    EXPECT_TRUE(log.contains("no selected player"));
    EXPECT_EQ(ach("tutorial")->completion(), 0);

    QZRef<QZUser> alice = manager()->addUserWithName("Alice");
    QZRef<QZUser> bob = manager()->addUserWithName("Bob");
    // The 100 goes to the player selected after both adds. The later check on the first record
    // shows that this is the first record.
    ach("tutorial")->setCompletion(100);
    manager()->selectUser(bob);
    EXPECT_EQ(ach("tutorial")->completion(), 0);
    ach("tutorial")->setCompletion(30);
    // Saving and reloading proves each player's completion comes back from its own record file.
    ASSERT_TRUE(QZUserManager::saveUsers());
    manager()->reload();
    EXPECT_EQ(ach("tutorial")->completion(), 30);
    manager()->selectUser(manager()->users()->objectAtIndexAs<QZUser>(0));
    EXPECT_EQ(ach("tutorial")->completion(), 100);

    // The platform reset clears the selected player's progress only.
    QZGameCenterManager::sharedManager()->resetAchievements();
    EXPECT_EQ(ach("tutorial")->completion(), 0);
    manager()->selectUser(manager()->users()->objectAtIndexAs<QZUser>(1));
    EXPECT_EQ(ach("tutorial")->completion(), 30);
}

// Counts achievements that are earned, have a reward above 0, and whose ID is not in the player's
// achievementRewards array. Here tutorial counts, big_boom at 99 is not earned, and allstars has
// no reward, giving 1. big_boom at 100 makes 2, and claiming each ID lowers the count back to 0.
TEST_F(QZAchievementsTest, AvailableRewardsCountLeavesOutClaimedAndRewardless) {
    EXPECT_EQ(achievements()->availableRewardsCount(), 0);  // no player
    QZRef<QZUser> u = manager()->addUserWithName("A");
    ach("tutorial")->setCompletion(100);
    ach("big_boom")->setCompletion(99);  // not earned yet
    ach("allstars")->setCompletion(100);  // earned, no reward
    EXPECT_EQ(achievements()->availableRewardsCount(), 1);
    EXPECT_TRUE(achievements()->hasAchievementsWithRewards());

    ach("big_boom")->setCompletion(100);
    EXPECT_EQ(achievements()->availableRewardsCount(), 2);
    u->arrayNamed("achievementRewards")->addObject(QZStr("tutorial"));
    EXPECT_EQ(achievements()->availableRewardsCount(), 1);
    u->arrayNamed("achievementRewards")->addObject(QZStr("big_boom"));
    EXPECT_EQ(achievements()->availableRewardsCount(), 0);
    EXPECT_FALSE(achievements()->hasAchievementsWithRewards());
    // The class op returns a boxed number whose description is "0".
    EXPECT_EQ(QZSendToClass("QZAchievementManager", "availableRewardsCount").get()->description(), "0");
}

// A truncated file fails to load and leaves no definitions, not the ones loaded in SetUp.
TEST_F(QZAchievementsTest, BrokenDefinitionsFileGivesNoAchievements) {
    std::string path = tmp_.write("broken.plist", "<plist><array><dict>");
    QZLogCapture log;
    EXPECT_FALSE(achievements()->loadDefinitionsFromFile(path));
    EXPECT_EQ(achievements()->achievements()->count(), 0u);
    EXPECT_FALSE(achievements()->hasAchievementsWithRewards());
}

TEST_F(QZAchievementsTest, ShippedDefinitionsNameEveryAchievementTheGameUses) {
    // After the reset, the next achievements() call loads the shipped file, so the log capture
    // sees that load.
    achievements()->resetDefinitions();  // back to data/achievements.plist
    QZLogCapture log;
    QZRef<QZArray> list = achievements()->achievements();
    EXPECT_FALSE(log.contains("skipped")) << log.text();
    std::vector<std::string> ids = {"tutorial", "goldchest", "100kscore", "finishgame", "allstars",
                                    "big_boom", "rockets",   "match4",    "match5",     "match6"};
    // The game's content test matches the episode and jigsaw entries with the journey.
    ids.push_back("episode1complete");
    for (const auto& id : ids) {
        QZRef<QZAchievement> a = achievements()->achivementWithID(id);
        ASSERT_TRUE(a) << id;
        EXPECT_FALSE(a->title().empty()) << id;
        EXPECT_FALSE(a->descriptionText().empty()) << id;
        EXPECT_FALSE(a->earnedDescription().empty()) << id;
        EXPECT_GT(a->reward(), 0) << id;
    }
    std::size_t jigsaws = 0;
    for (const auto& item : list->items()) {
        const std::string& id = static_cast<QZAchievement*>(item.get())->ID();
        // rfind(…, 0) == 0 tests the prefix. The size above 14 (6 + 8) needs at least one
        // character between "jigsaw" and "complete": "jigsaw1complete" (15) counts,
        // "jigsawcomplete" (14) does not.
        if (id.rfind("jigsaw", 0) == 0 && id.size() > 14 && id.substr(id.size() - 8) == "complete") ++jigsaws;
    }
    EXPECT_GT(jigsaws, 0u);
}
