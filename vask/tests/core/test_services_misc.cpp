// Analytics log, lives, the platform achievement service and rating.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "qz_test_users.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZGameCenterManager.h"
#include "vask/services/QZLifeManager.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZRateManager.h"
#include "vask/core/QZValue.h"

namespace {
// Splits text at each newline and drops the line ends; a trailing newline gives no empty last
// entry, so four logged events that each end in a newline become four entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
}  // namespace

using QZAnalyticsTest = QZUserStorageTest;

TEST_F(QZAnalyticsTest, EventsAreAppendedOneLineEach) {
    // The log sits directly in the temporary storage folder the fixture creates, so each test
    // starts with a file of its own.
    EXPECT_EQ(QZAnalytics::logPath(), (tmp_.path() / "analytics.log").string());
    QZAnalytics::logEvent("startLevel");
    QZRef<QZDictionary> params = QZDictionary::dictionary();
    params->setString("level_uid", "7");
    params->setString("gamePartID", "7");
    QZAnalytics::logEventWithParameters("winLevel", params);
    // A null parameter dictionary is written as an empty object, the same as an event logged with
    // no parameters.
    QZAnalytics::logEventWithParameters("none", nullptr);
    // Sending the message by name to the class reaches the same logging path as the direct calls,
    // giving the fourth line.
    QZSendToClass("QZAnalytics", "logEvent:", QZStr("resetGame"));

    std::vector<std::string> got = lines(readFile(tmp_.path() / "analytics.log"));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], R"({"event":"startLevel","parameters":{}})");
    // Keys come out sorted, so gamePartID is written before level_uid even though it was set
    // second.
    EXPECT_EQ(got[1], R"({"event":"winLevel","parameters":{"gamePartID":"7","level_uid":"7"}})");
    EXPECT_EQ(got[2], R"({"event":"none","parameters":{}})");
    EXPECT_EQ(got[3], R"({"event":"resetGame","parameters":{}})");
}

// Each case stores one value under key "v" and compares the whole line, so formatting of a single
// value is checked in place.
TEST_F(QZAnalyticsTest, ParameterValuesAreWrittenTheSameWayEachTime) {
    const struct {
        const char* what;
        QZRef<QZObject> value;
        const char* json;
    } cases[] = {
        {"yes", QZBool(true), "true"},
        {"no", QZBool(false), "false"},
        {"int64", QZNum(5'000'000'000), "5000000000"},
        {"negative", QZNum(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {"real", QZNumD(0.1), "0.1"},
        {"not a number", QZNumD(std::numeric_limits<double>::quiet_NaN()), "null"},
        {"text with quotes and a line end", QZStr("a \"b\"\n\\c\x01"), R"("a \"b\"\n\\c\u0001")"},
        {"array", [] {
             // The array is built in a lambda that is called at once, so it can sit inside the
             // aggregate initializer of the table.
             QZRef<QZArray> a = QZArray::array();
             a->addObject(QZNum(1));
             a->addObject(QZStr("x"));
             return QZRef<QZObject>(a);
         }(), R"([1,"x"])"},
        {"data", QZMake<QZData>(std::vector<uint8_t>{1, 2}), nullptr},
    };
    // NaN has no JSON form and is expected as null, and the int64 minimum must keep its sign and
    // all digits; raw data has no fixed text here, so for it only the absence of a newline is
    // checked, which keeps one event per log line.
    for (const auto& c : cases) {
        QZRef<QZDictionary> params = QZDictionary::dictionary();
        params->setObjectForKey(c.value, "v");
        // lineForEvent builds the text without writing it, so values are checked without touching
        // the log.
        std::string line = QZAnalytics::lineForEvent("e", params);
        if (c.json)
            EXPECT_EQ(line, std::string(R"({"event":"e","parameters":{"v":)") + c.json + "}}") << c.what;
        else
            EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
        // A second call on the same dictionary must give the same text, so nothing in the output
        // depends on state left by the first call.
        EXPECT_EQ(QZAnalytics::lineForEvent("e", params), line) << c.what;
    }
}

// --- Lives ---------------------------------------------------------------------------

namespace {
// Sets a maximum of three lives under the "lifeManager" key of the config root before each test,
// and resets the config afterwards so later tests see the default again.
class QZLivesTest : public QZUserStorageTest {
protected:
    void SetUp() override {
        QZUserStorageTest::SetUp();
        QZRef<QZDictionary> root = QZDictionary::dictionary();
        QZRef<QZDictionary> lm = QZDictionary::dictionary();
        lm->setInt("maxLives", 3);
        root->setObjectForKey(lm, "lifeManager");
        QZConfig::setRoot(root);
    }
    void TearDown() override {
        QZConfig::reset();
        QZUserStorageTest::TearDown();
    }
    // The manager is shared; the tests below change the config root and the selected player
    // between calls and expect it to follow both.
    static QZLifeManager* lives() { return QZLifeManager::sharedManager(); }
};
}  // namespace

// With no player there is nowhere to keep lives, so each change is expected to do nothing and the
// queries report zero lives and not unlimited.
TEST_F(QZLivesTest, WithoutAPlayerNothingChanges) {
    EXPECT_FALSE(lives()->canAddLife());
    EXPECT_FALSE(lives()->unlimited());
    lives()->addLife();
    lives()->removeLife();
    lives()->setUnlimited(true);
    lives()->reschedule();
    EXPECT_EQ(lives()->lives(), 0);
    EXPECT_FALSE(lives()->unlimited());
}

TEST_F(QZLivesTest, LivesAreTheLivesResourceUpToTheConfiguredMost) {
    QZRef<QZUser> u = manager()->addUserWithName("A");
    QZRef<QZTestUserChangeCounter> counter = QZMake<QZTestUserChangeCounter>();
    manager()->subscribeObserverWithSelector(counter, "notifyUserChange:");
    // Three adds reach the configured maximum of three, each raising the "lives" resource by one.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(lives()->canAddLife());
        lives()->addLife();
        EXPECT_EQ(u->amountOfResource("lives"), i);
    }
    EXPECT_EQ(counter->count, 3);  // each life is one change of the amount
    // At 3 of 3 a further add is refused and leaves the amount at 3.
    EXPECT_FALSE(lives()->canAddLife());
    lives()->addLife();
    EXPECT_EQ(u->amountOfResource("lives"), 3);
    // Five removals from three stop at zero instead of going negative.
    for (int i = 0; i < 5; ++i) lives()->removeLife();
    EXPECT_EQ(u->amountOfResource("lives"), 0);
    manager()->unsubscribeObserver(counter);

    // An empty config root has no maxLives, so the class default applies.
    QZConfig::setRoot(QZDictionary::dictionary());
    EXPECT_EQ(lives()->maxLives(), QZLifeManager::kDefaultMaxLives);
}

TEST_F(QZLivesTest, UnlimitedLivesBelongToThePlayer) {
    QZRef<QZUser> a = manager()->addUserWithName("A");
    QZRef<QZUser> b = manager()->addUserWithName("B");
    a->addAmountOfResource(2, "lives");
    lives()->setUnlimited(true);
    EXPECT_TRUE(lives()->unlimited());
    EXPECT_FALSE(lives()->canAddLife());
    // While unlimited, removing a life spends nothing: A keeps 2.
    lives()->removeLife();
    EXPECT_EQ(a->amountOfResource("lives"), 2);
    // Setting the flag through the message-by-name path must also be stored, since it is what
    // survives the save and reload below.
    QZSend(lives(), "setUnlimited:", QZBool(true));
    ASSERT_TRUE(QZUserManager::saveUsers());
    manager()->reload();
    EXPECT_TRUE(lives()->unlimited());

    // Index 1 is B, who never had the flag set, so unlimited is kept per player.
    manager()->selectUser(manager()->users()->objectAtIndexAs<QZUser>(1));
    EXPECT_FALSE(lives()->unlimited());
    manager()->selectUser(manager()->users()->objectAtIndexAs<QZUser>(0));
    lives()->setUnlimited(false);
    EXPECT_FALSE(lives()->unlimited());
    // With the flag cleared, A holds 2 of 3 and can add again.
    EXPECT_TRUE(lives()->canAddLife());
}

// --- Platform achievements and rating ------------------------------------------------------

TEST(QZGameCenterManagerTest, KeepsItsSettings) {
    // The manager is process-wide, so the settings written here stay visible to every later
    // caller.
    QZGameCenterManager* gc = QZGameCenterManager::sharedManager();
    gc->setAchievementPrefix("grp.Game.");
    gc->setGamecenterEnabled(false);
    EXPECT_EQ(gc->achievementPrefix(), "grp.Game.");
    EXPECT_FALSE(gc->gamecenterEnabled());
    // The class registry's shared instance must be the same object that sharedManager returns.
    EXPECT_EQ(QZClassNamed("QZGameCenterManager")->sharedInstance().get(), gc);
}

TEST(QZRateManagerTest, RateOnlyLogs) {
    // The capture collects log output while it is in scope; rating is expected only to write a log
    // line containing "rate".
    QZLogCapture log;
    EXPECT_TRUE(QZPerformClickString("QZRateManager rate", nullptr));
    EXPECT_TRUE(log.contains("rate"));
}
