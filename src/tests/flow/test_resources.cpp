// The player's resources as shown, prices, buying with gold and the initial
// resources.
#include "flow_support.h"

#include <climits>

#include "game/UserResourcesController.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZLifeManager.h"

namespace {
// Each test reaches the controller through this shared accessor, so what a test reads depends on
// the user that is selected at that moment, not on a controller instance of its own.
UserResourcesController* res() { return UserResourcesController::sharedController(); }

// Reads the whole analytics log file again on every call, so a check sees every event written up
// to that point; FiveAtOnceAndLives compares two such reads to show nothing was appended.
std::string analyticsLog() {
    std::string text;
    getPlatform()->readTextFile(QZAnalytics::logPath(), text);
    return text;
}

// The event name is matched with its double quotes around it, so "buyPowerup_hammer" would not
// match inside "buyPowerup_hammer_success"; only the exact logged name counts.
bool logged(const std::string& event) { return analyticsLog().find("\"" + event + "\"") != std::string::npos; }

// Builds the completed-parts map that addPlayer takes: n = 3 gives keys "0", "1" and "2", each set
// to 1, and n = 0 gives an empty map.
std::map<std::string, double> completedParts(int n) {
    std::map<std::string, double> r;
    for (int i = 0; i < n; ++i) r[std::to_string(i)] = 1;
    return r;
}
}  // namespace

TEST_F(FlowTest, PricesAreReadOnceFromTheConfiguration) {
    EXPECT_EQ(res()->hammerPrice()->intValue(), 300);
    EXPECT_EQ(res()->x5rocketPrice()->intValue(), 1600);
    EXPECT_EQ(res()->lifePrice()->intValue(), 300);
    EXPECT_EQ(res()->unlimitedLivesPrice()->intValue(), 2000);
    EXPECT_EQ(res()->unlimitedLivesHours()->intValue(), 23);  // 86 399 s
    // Without configured pack amounts the configuration's 0 is shown.
    EXPECT_EQ(res()->goldPackAmount(1)->intValue(), 0);
    // Pack 6 still has a configured price string, while pack 7 below yields no object.
    EXPECT_EQ(res()->goldPackPrice(6)->string(), "$49.99");
    EXPECT_FALSE(res()->goldPackAmount(7));
}

// No user is added, so every shown value falls back to zero, "unavailable" or false; the buy and
// give calls at the end only have to run without changing anything.
TEST_F(FlowTest, WithoutAPlayerEverythingIsEmpty) {
    res()->syncResources();
    EXPECT_EQ(res()->gold()->longLongValue(), 0);
    EXPECT_EQ(res()->hammerAvailableState()->string(), "unavailable");
    EXPECT_FALSE(res()->canBuyHammer()->boolValue());
    EXPECT_FALSE(res()->timerEnabled()->boolValue());
    res()->buyHammer();  // logs its no-gold event, changes nothing
    res()->giveInitialResources();
}

// Player A has 299 gold, one short of the 300 hammer price, so buying is refused even though A
// already owns a hammer and has passed the hammer threshold.
TEST_F(FlowTest, CountsStatesAndAffordabilityFollowThePlayer) {
    QZRef<QZUser> a = addPlayer("A", completedParts(3));
    a->setAmountOfResource(299, "gold");
    a->setAmountOfResource(1, "hammers");
    EXPECT_EQ(res()->gold()->longLongValue(), 299);
    EXPECT_EQ(res()->hammerAvailableState()->string(), "available");
    EXPECT_EQ(res()->remcolorAvailableState()->string(), "unavailable");
    EXPECT_EQ(res()->hammerEnabledState()->string(), "enabled");
    EXPECT_FALSE(res()->canBuyHammer()->boolValue());

    QZRef<QZUser> b = addPlayer("B", completedParts(2));
    b->setAmountOfResource(300, "gold");
    // Selecting B is enough to change every shown value without calling syncResources; B has not
    // passed the hammer threshold yet can afford a hammer, so affordability depends only on gold
    // against the price.
    QZUserManager::sharedManager()->selectUser(b);
    EXPECT_EQ(res()->gold()->longLongValue(), 300);
    EXPECT_EQ(res()->hammerAvailableState()->string(), "unavailable");
    EXPECT_EQ(res()->hammerEnabledState()->string(), "disabled");
    EXPECT_TRUE(res()->canBuyHammer()->boolValue());
    EXPECT_FALSE(res()->canBuyRocket()->boolValue());
    EXPECT_EQ(res()->hammerPrice()->intValue(), 300);
}

// Each threshold is checked at its edge, one below and exactly at it: the hammer unlocks at 3
// completed parts, remcolor at 24 and rocket at 32.
TEST_F(FlowTest, PowerupsUnlockPastTheirThresholds) {
    struct Case {
        int completed;
        bool hammer, remcolor, rocket;
    };
    const Case cases[] = {{2, false, false, false}, {3, true, false, false}, {23, true, false, false},
                          {24, true, true, false},  {31, true, true, false}, {32, true, true, true}};
    useData({"long"});  // one episode of 33 jigsaw parts
    for (const auto& c : cases) {
        QZRef<QZUser> u = addPlayer("P" + std::to_string(c.completed), completedParts(c.completed));
        QZUserManager::sharedManager()->selectUser(u);
        // Guards that the flow manager counts exactly the parts given to addPlayer, because the
        // unlock checks below are meaningful only for that count.
        ASSERT_EQ(GameFlowManager::sharedManager()->completedPartsCount(), unsigned(c.completed));
        EXPECT_EQ(res()->hammerEnabled(), c.hammer) << c.completed;
        EXPECT_EQ(res()->remcolorEnabled(), c.remcolor) << c.completed;
        EXPECT_EQ(res()->rocketEnabled(), c.rocket) << c.completed;
        EXPECT_EQ(res()->rocketEnabledState()->string(), c.rocket ? "enabled" : "disabled") << c.completed;
    }
}

// 300 gold at a price of 300 is enough, so the affordability check passes when gold equals the
// price; afterwards 300 - 300 = 0 gold remains and one hammer is added.
TEST_F(FlowTest, BuyingAHammerExactlyAtThePrice) {
    QZRef<QZUser> u = addPlayer("A");
    u->setAmountOfResource(300, "gold");
    res()->buyHammer();
    EXPECT_EQ(u->amountOfResource("hammers"), 1);
    EXPECT_EQ(u->amountOfResource("gold"), 0);
    EXPECT_TRUE(logged("buyPowerup_hammer_success"));
    // The shown values came through the user manager's notification.
    EXPECT_EQ(res()->gold()->longLongValue(), 0);
    EXPECT_EQ(res()->hammersCount()->longLongValue(), 1);
    // With one hammer owned the state becomes "available", but 0 gold can no longer buy a second
    // one.
    EXPECT_EQ(res()->hammerAvailableState()->string(), "available");
    EXPECT_FALSE(res()->canBuyHammer()->boolValue());
}

TEST_F(FlowTest, OneGoldShortChangesNothing) {
    struct Case {
        // A pointer to a member function, so one loop can drive each of the five buy methods
        // through ->* with its own price.
        void (UserResourcesController::*buy)();
        int64_t price;
        const char* resource;
        const char* event;
    };
    const Case cases[] = {
        {&UserResourcesController::buyHammer, 300, "hammers", "buyPowerup_hammer_nogold"},
        {&UserResourcesController::buyX5Rocket, 1600, "rockets", "buyPowerup_x5_rocket_nogold"},
        {&UserResourcesController::buyX5RemoveColor, 2000, "remcolors", "buyPowerup_x5_remcolor_nogold"},
        {&UserResourcesController::buyLife, 300, "lives", "buyLife_nogold"},
        {&UserResourcesController::buyUnlimitedLife, 2000, "gold", "buyUnlimitedLife_nogold"},
    };
    QZRef<QZUser> u = addPlayer("A");
    for (const auto& c : cases) {
        // Gold is reset on every pass, so a case never depends on what an earlier case left
        // behind.
        u->setAmountOfResource(c.price - 1, "gold");
        // For the unlimited-lives case the resource is gold itself, so this check repeats the gold
        // check on the line above it.
        const int64_t before = u->amountOfResource(c.resource);
        (res()->*c.buy)();
        EXPECT_EQ(u->amountOfResource("gold"), c.price - 1) << c.event;
        EXPECT_EQ(u->amountOfResource(c.resource), before) << c.event;
        EXPECT_TRUE(logged(c.event)) << c.event;
    }
    // None of the refused purchases turned on unlimited lives.
    EXPECT_FALSE(QZLifeManager::sharedManager()->unlimited());
}

TEST_F(FlowTest, FiveAtOnceAndLives) {
    QZRef<QZUser> u = addPlayer("A");
    // 1600 + 300 + 2000 = 3900 gold pays exactly for a five-rocket pack, one life and unlimited
    // lives, which is why gold ends at 0.
    u->setAmountOfResource(1600 + 300 + 2000, "gold");
    res()->buyX5Rocket();
    EXPECT_EQ(u->amountOfResource("rockets"), 5);
    res()->buyLife();
    EXPECT_EQ(u->amountOfResource("lives"), 1);
    res()->buyUnlimitedLife();
    EXPECT_TRUE(QZLifeManager::sharedManager()->unlimited());
    EXPECT_EQ(u->amountOfResource("gold"), 0);
    EXPECT_TRUE(logged("buyPowerup_x5_rocket_success"));
    EXPECT_TRUE(logged("buyUnlimitedLife_success"));

    // Unlimited already: nothing spent, nothing logged.
    u->setAmountOfResource(5000, "gold");
    // The log is taken as a snapshot, so that comparing it after the second purchase shows nothing
    // was appended.
    const std::string before = analyticsLog();
    res()->buyUnlimitedLife();
    EXPECT_EQ(u->amountOfResource("gold"), 5000);
    EXPECT_EQ(analyticsLog(), before);
}

// Gold is set to 2^32 = 4294967296; if it were compared in 32 bits it would read 0 and every
// purchase would be refused.
TEST_F(FlowTest, GoldBeyondThirtyTwoBitsComparesInFull) {
    QZRef<QZUser> u = addPlayer("A");
    const int64_t big = int64_t{1} << 32;  // wraps to 0 in 32 bits
    u->setAmountOfResource(big, "gold");
    EXPECT_TRUE(res()->canBuyPowerup("x5remcolors"));
    EXPECT_EQ(res()->gold()->longLongValue(), big);
    res()->buyHammer();
    // 4294967296 - 300 = 4294966996, so the subtraction also keeps all 64 bits.
    EXPECT_EQ(u->amountOfResource("gold"), big - 300);
    EXPECT_EQ(u->amountOfResource("hammers"), 1);
}

// Starting amounts: gold 500, hammers 3, remcolors 2 and rockets 1, added only where the player
// holds fewer than that amount.
TEST_F(FlowTest, InitialResourcesAreGivenOnceAndOnlyBelowTheirAmount) {
    QZRef<QZUser> u = addPlayer("A");
    u->setAmountOfResource(2, "hammers");
    u->setAmountOfResource(7, "rockets");
    res()->giveInitialResources();
    EXPECT_EQ(u->amountOfResource("gold"), 500);
    EXPECT_EQ(u->amountOfResource("hammers"), 5);  // the whole 3 added to 2
    EXPECT_EQ(u->amountOfResource("remcolors"), 2);
    EXPECT_EQ(u->amountOfResource("rockets"), 7);  // already at or above 1
    // The stored string marker is what the second call below checks in order to refuse.
    EXPECT_EQ(QZCast<QZString>(u->objectForKey("initialResourcesGiven"))->str(), "given");
    // Once only: a player who spent everything gets nothing a second time.
    for (const char* r : {"gold", "hammers", "remcolors", "rockets"}) u->setAmountOfResource(0, r);
    res()->giveInitialResources();
    for (const char* r : {"gold", "hammers", "remcolors", "rockets"}) EXPECT_EQ(u->amountOfResource(r), 0) << r;
}

TEST_F(FlowTest, TheTimerChoiceIsStoredOnlyWhenItChanges) {
    QZRef<QZUser> u = addPlayer("A");
    res()->syncResources();
    EXPECT_FALSE(res()->timerEnabled()->boolValue());  // no option: NO
    // The refresh wrote nothing: the option is still absent.
    EXPECT_FALSE(u->objectForKey("timerEnabled"));

    // Setting the timer choice writes a number object to the user, which a refresh alone never
    // does.
    res()->setTimerEnabled(true);
    QZRef<QZNumber> stored = QZCast<QZNumber>(u->objectForKey("timerEnabled"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->boolValue());
    // A refresh after the change reads the stored choice back unchanged.
    res()->syncResources();
    EXPECT_TRUE(res()->timerEnabled()->boolValue());
    // The pointer stays identical, so the refresh read the stored option back and did not replace
    // it.
    EXPECT_EQ(u->objectForKey("timerEnabled").get(), stored.get());
}
