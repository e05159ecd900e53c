// Configuration by dotted path, prices by name, settings and the
// controller registry.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "qz_test_tempdir.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZControllerManager.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/services/QZPrices.h"
#include "vask/core/QZRegistry.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZSettingsManager.h"
#include "vask/core/QZValue.h"

namespace {
class ConfigTest : public ::testing::Test {
protected:
    // Resetting the resource manager and the configuration makes each test load its own root or
    // file. Clearing QZ_DEVMODE keeps the developer-mode test from leaking into the others.
    void SetUp() override {
        QZResourceManager::sharedManager()->resetForTests();
        QZConfig::reset();
        ::unsetenv("QZ_DEVMODE");
    }
    void TearDown() override {
        QZConfig::reset();
        ::unsetenv("QZ_DEVMODE");
    }
};

// Builds prices, a "v" block of values of each kind, and gameplay.powerups.rocket.fillTime for
// nested lookups.
QZRef<QZDictionary> sampleConfig() {
    auto root = QZDictionary::dictionary();
    auto prices = QZDictionary::dictionary();
    prices->setInt("hammer", 300);
    prices->setInt("diamondBallScore", 75);
    root->setObjectForKey(prices, "prices");
    auto values = QZDictionary::dictionary();
    values->setString("text", "42");
    values->setString("words", "abc");
    values->setDouble("real", 2.9);
    values->setDouble("negReal", -2.9);
    values->setInt("neg", -1);
    // 5000000000 does not fit in 32 bits, so an int read has to clamp it.
    values->setInt("big", 5000000000LL);
    values->setInt("small", -5000000000LL);
    values->setDouble("huge", 1e300);
    values->setBool("yes", true);
    values->setObjectForKey(QZArray::array(), "list");
    root->setObjectForKey(values, "v");
    auto rocket = QZDictionary::dictionary();
    rocket->setDouble("fillTime", 30.5);
    auto powerups = QZDictionary::dictionary();
    powerups->setObjectForKey(rocket, "rocket");
    auto gameplay = QZDictionary::dictionary();
    gameplay->setObjectForKey(powerups, "powerups");
    root->setObjectForKey(gameplay, "gameplay");
    return root;
}
}  // namespace

TEST_F(ConfigTest, IntValuesByDottedPath) {
    QZConfig::setRoot(sampleConfig());
    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        {"prices.hammer", 300},
        {"v.text", 42},          // numeric text reads
        {"v.words", 0},          // other text does not
        {"v.real", 2},           // reals are cut toward zero
        {"v.negReal", -2},
        {"v.neg", -1},
        {"v.big", INT_MAX},      // limited to 32 bits
        {"v.small", INT_MIN},
        {"v.huge", INT_MAX},
        {"v.yes", 1},
        {"v.list", 0},           // containers are not numbers
        {"prices", 0},
        {"missing", 0},
        {"prices.missing", 0},
        {"prices.hammer.deeper", 0},  // a number has no keys
        {"v.list.0", 0},
        {"", 0},
        {".prices", 0},
        {"prices.", 0},
        {"prices..hammer", 0},
    };
    // Each path must read its number or 0. Empty segments, as in "", ".prices", "prices." and
    // "prices..hammer", never match a key, and descending below a number or an array also gives 0.
    for (const auto& c : cases) EXPECT_EQ(QZConfig::intValueForPath(c.path), c.expected) << c.path;
}

TEST_F(ConfigTest, ValuesAndRealsByPath) {
    QZConfig::setRoot(sampleConfig());
    // Unlike the number getters, valueForPath returns containers too, here the rocket dictionary
    // itself.
    QZRef<QZObject> rocket = QZConfig::valueForPath("gameplay.powerups.rocket");
    auto* dict = dynamic_cast<QZDictionary*>(rocket.get());
    ASSERT_NE(dict, nullptr);
    EXPECT_DOUBLE_EQ(dict->doubleForKey("fillTime"), 30.5);
    EXPECT_FLOAT_EQ(QZConfig::floatValueForPath("gameplay.powerups.rocket.fillTime"), 30.5f);
    EXPECT_FLOAT_EQ(QZConfig::floatValueForPath("v.text"), 42.0f);
    // A dictionary reads as 0.0 from the float getter, just as it reads 0 from the int getter.
    EXPECT_FLOAT_EQ(QZConfig::floatValueForPath("gameplay.powerups"), 0.0f);
    EXPECT_FALSE(QZConfig::valueForPath("gameplay.powerups.hammer"));
    EXPECT_FALSE(QZConfig::valueForPath(""));
    // Reached by name, as content files do.
    QZRef<QZObject> byName = QZSendToClass("QZConfig", "intValueForPath:", QZStr("prices.hammer"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->description(), "300");
}

TEST_F(ConfigTest, BrokenOrMissingFileGivesAnEmptyConfigurationWithALogLine) {
    QZTestTempDir dir;
    const std::string broken = dir.write("broken.plist", "<plist><dict><key>a</key>");
    const std::string array = dir.write("array.plist", QZTestPlist("<array><integer>1</integer></array>"));
    QZLogCapture log;
    // The broken file, the file whose root is an array, and the missing file each return false and
    // log a line naming QZConfig. A value then reads 0.
    EXPECT_FALSE(QZConfig::loadFromFile(broken));
    EXPECT_EQ(QZConfig::intValueForPath("a"), 0);
    EXPECT_FALSE(QZConfig::loadFromFile(array));
    EXPECT_FALSE(QZConfig::loadFromFile(dir.str() + "/missing.plist"));
    EXPECT_TRUE(log.contains("QZConfig"));

    const std::string good = dir.write(
        "good.plist", QZTestPlist("<dict><key>prices</key><dict><key>hammer</key><integer>7</integer></dict></dict>"));
    // A good load afterwards replaces the empty configuration.
    EXPECT_TRUE(QZConfig::loadFromFile(good));
    EXPECT_EQ(QZConfig::intValueForPath("prices.hammer"), 7);
}

TEST_F(ConfigTest, FileIsFoundThroughTheDataPathsOnFirstUse) {
    QZTestTempDir dir;
    dir.write("variant/data/config.plist",
              QZTestPlist("<dict><key>lastAvailableEpisodeID</key><integer>3</integer></dict>"));
    dir.write("data/config.plist", QZTestPlist("<dict><key>lastAvailableEpisodeID</key><integer>9</integer></dict>"));
    QZTestChdir cd(dir.path());
    // With the data path "variant/", variant/data/config.plist is found first, giving 3. With no
    // data paths, data/config.plist gives 9.
    QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{"variant/"});
    EXPECT_EQ(QZConfig::intValueForPath("lastAvailableEpisodeID"), 3);

    // New data paths: the file is looked up again.
    QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{});
    EXPECT_EQ(QZConfig::intValueForPath("lastAvailableEpisodeID"), 9);

    // A configuration given explicitly stays until reset.
    QZConfig::setRoot(sampleConfig());
    QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{"variant/"});
    EXPECT_EQ(QZConfig::intValueForPath("lastAvailableEpisodeID"), 0);
    EXPECT_EQ(QZConfig::intValueForPath("prices.hammer"), 300);

    // No file at all: every value reads 0.
    QZConfig::reset();
    QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{});
    std::filesystem::remove(dir.path() / "data/config.plist");
    QZLogCapture log;
    EXPECT_EQ(QZConfig::intValueForPath("lastAvailableEpisodeID"), 0);
    EXPECT_TRUE(log.contains("data/config.plist"));
}

// The shipped configuration holds every value the game reads.
TEST_F(ConfigTest, ShippedConfigurationHasTheGamesKeys) {
    const char* positive[] = {
        "prices.hammer", "prices.remcolor", "prices.rocket", "prices.x5hammers", "prices.x5remcolors",
        "prices.x5rockets", "prices.goldForItem", "prices.goldFor10kScore", "prices.goldForTime",
        "prices.goldForMoves", "prices.goldForJigsaw", "prices.initialGold", "prices.initialHammers",
        "prices.initialRemColors", "prices.initialRockets", "prices.usageDay1Reward", "prices.usageDay2Reward",
        "prices.usageDay3Reward", "prices.usageDay4Reward", "prices.usageDay5Reward", "prices.diamondBallScore",
        "lifeManager.lifePrice", "lifeManager.unlimitedLivesPrice", "lifeManager.unlimitedLivesDuration",
        "secondChance.timer.price1", "secondChance.timer.amount1", "secondChance.moves.price1",
        "secondChance.moves.amount1", "initialGold", "initialHammers", "initialRemColors", "initialRockets",
    };
    // Every listed price, life, second-chance and initial-stock value must be present and above 0.
    for (const char* path : positive) EXPECT_GT(QZConfig::intValueForPath(path), 0) << path;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_GT(QZConfig::intValueForPath(QZFormat("shop.goldPack%iAmount", i)), 0) << i;
        QZRef<QZObject> name = QZConfig::valueForPath(QZFormat("shop.goldPack%iName", i));
        ASSERT_TRUE(dynamic_cast<QZString*>(name.get())) << i;
        // Each of the six gold packs needs a positive amount and a string name starting with
        // "goldPack<i>t". rfind(…, 0) == 0 is that prefix test.
        EXPECT_EQ(name->description().rfind(QZFormat("goldPack%it", i), 0), 0u) << name->description();
    }
    // The three power-ups each need a dictionary with positive fillTime and speedUp.
    for (const char* p : {"hammer", "remcolor", "rocket"}) {
        auto* d = dynamic_cast<QZDictionary*>(QZConfig::valueForPath(std::string("gameplay.powerups.") + p).get());
        ASSERT_NE(d, nullptr) << p;
        EXPECT_GT(d->doubleForKey("fillTime"), 0.0) << p;
        EXPECT_GT(d->doubleForKey("speedUp"), 0.0) << p;
    }
    EXPECT_TRUE(dynamic_cast<QZDictionary*>(QZConfig::valueForPath("levelLimits").get()));
    EXPECT_TRUE(QZConfig::valueForPath("lastAvailableEpisodeID"));
    // The shipped file does not turn developer mode on, whether the key holds 0 or is absent,
    // since both read 0.
    EXPECT_EQ(QZConfig::intValueForPath("settings.devmode"), 0);
}

TEST_F(ConfigTest, PricesByName) {
    QZConfig::setRoot(sampleConfig());
    EXPECT_EQ(QZPrices::priceNamed("diamondBallScore"), 75);
    EXPECT_EQ(QZPrices::priceNamed("hammer"), 300);
    EXPECT_EQ(QZPrices::priceNamed("nothing"), 0);
}

TEST_F(ConfigTest, DeveloperModeFromEnvironmentOrConfiguration) {
    auto settings = QZDictionary::dictionary();
    auto root = QZDictionary::dictionary();
    root->setObjectForKey(settings, "settings");
    QZConfig::setRoot(root);
    auto* sm = QZSettingsManager::sharedManager();
    EXPECT_FALSE(sm->devmode());
    // settings is changed after setRoot and the change is seen, so the configuration keeps this
    // same dictionary.
    settings->setInt("devmode", 1);
    EXPECT_TRUE(sm->devmode());
    settings->setInt("devmode", 0);
    ::setenv("QZ_DEVMODE", "0", 1);
    EXPECT_FALSE(sm->devmode());
    ::setenv("QZ_DEVMODE", "1", 1);
    EXPECT_TRUE(sm->devmode());

    sm->setForceRGBA(true);
    EXPECT_TRUE(sm->forceRGBA());
    // The class op takes a boxed bool and reaches the same setting as the direct call.
    QZSendToClass("QZSettingsManager", "setForceRGBA:", QZBool(false));
    EXPECT_FALSE(sm->forceRGBA());
}

TEST_F(ConfigTest, ControllersByName) {
    auto* cm = QZControllerManager::sharedManager();
    cm->removeAllControllers();
    auto controller = QZStr("a controller");
    cm->registerControllerForName(controller, "SomeController");
    EXPECT_EQ(cm->controllerNamed("SomeController").get(), controller.get());
    // A class with a shared instance answers by its own name.
    EXPECT_EQ(cm->controllerNamed("QZSettingsManager").get(), QZSettingsManager::sharedManager());
    QZLogCapture log;
    EXPECT_FALSE(cm->controllerNamed("NoSuchController"));
    EXPECT_TRUE(log.contains("NoSuchController"));
    // Registering null under a name removes it, so the later lookup returns null.
    cm->registerControllerForName(nullptr, "SomeController");
    EXPECT_FALSE(cm->controllerNamed("SomeController"));
    // Leaves the registry empty for later tests.
    cm->removeAllControllers();
}
