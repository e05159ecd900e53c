/*
 * Power-ups are run here against a fake running board set on the shared board controller, whose
 * recording delegate lists each message the board is sent. A power-up fills by elapsed seconds
 * over its fillTime, and by a speed-up step, but only while the selected player owns none of its
 * plural-named resource. Reaching a fill of 1 grants one resource, restarts the fill at 0 and
 * sends powerupReady once. The manager keeps one power-up per name, passes fill steps to each, and
 * moves fills through the player's record by way of the board controller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KolvGameBoardController.h"
#include "KolvPowerup.h"
#include "KolvPowerupManager.h"
#include "board_test_support.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRegistry.h"
#include "vask/services/QZUserManager.h"
#include "vask/core/QZValue.h"

namespace {

// Builds the configuration a power-up reads; rows that pass nullptr for a value expect the
// defaults, 60 for fillTime and 1 for speedUp.
QZRef<QZDictionary> config(QZObject* fillTime, QZObject* speedUp) {
    auto d = QZDictionary::dictionary();
    d->setObjectForKey(fillTime, "fillTime");
    d->setObjectForKey(speedUp, "speedUp");
    return d;
}

class PowerupTest : public ::testing::Test {
protected:
    // The board is reached through the shared controller, so each test installs a fresh fake board
    // and delegate here, and TearDown detaches it again so the next test does not inherit it.
    void SetUp() override {
        board = QZMake<FakeRunningBoard>();
        delegate = QZMake<RecordingBoardDelegate>();
        board->delegate = delegate;
        KolvGameBoardController::sharedController()->setBoard(board);
    }
    void TearDown() override { KolvGameBoardController::sharedController()->setBoard(nullptr); }

    // Scratch player storage; tests that need a selected player call addPlayer on it first, and
    // tests that skip that call run with no player.
    TempUserStorage storage;
    QZRef<FakeRunningBoard> board;
    QZRef<RecordingBoardDelegate> delegate;
};

// Zero, negative, NaN, text and boolean fillTimes and a text speedUp each keep the default and log
// a line containing "kept"; a whole number such as 45 is accepted as 45 seconds.
TEST_F(PowerupTest, ConfigurationSetsTheTimesAndBadFillTimesKeepTheDefault) {
    struct Case {
        QZRef<QZObject> fillTime, speedUp;
        float wantFillTime, wantSpeedUp;
        bool logsBadValue;
    };
    const Case cases[] = {
        {QZNumD(30.0), QZNumD(2.5), 30.0f, 2.5f, false},
        {QZNum(45), nullptr, 45.0f, 1.0f, false},
        {nullptr, nullptr, 60.0f, 1.0f, false},
        {QZNumD(0.0), nullptr, 60.0f, 1.0f, true},
        {QZNumD(-5.0), nullptr, 60.0f, 1.0f, true},
        {QZNumD(std::numeric_limits<double>::quiet_NaN()), nullptr, 60.0f, 1.0f, true},
        {QZStr("fast"), nullptr, 60.0f, 1.0f, true},
        {QZBool(true), nullptr, 60.0f, 1.0f, true},
        {nullptr, QZStr("lots"), 60.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fillTime ? c.fillTime->description() : std::string("no fillTime"));
        QZLogCapture log;
        auto p = KolvPowerup::powerupWithNameSelectorConfig("hammer", "", config(c.fillTime, c.speedUp));
        EXPECT_FLOAT_EQ(p->fillTime(), c.wantFillTime);
        EXPECT_FLOAT_EQ(p->speedUp(), c.wantSpeedUp);
        EXPECT_TRUE(log.contains("KolvPowerup initWithName"));
        EXPECT_TRUE(log.contains("config: "));
        EXPECT_EQ(log.contains("kept"), c.logsBadValue);
    }
    // No configuration at all still yields the default fillTime, the plural resource name and the
    // states of a power-up the player does not own.
    auto none = KolvPowerup::powerupWithNameSelectorConfig("rocket", "", nullptr);
    EXPECT_FLOAT_EQ(none->fillTime(), 60.0f);
    EXPECT_EQ(none->pluralName(), "rockets");
    EXPECT_EQ(none->availableState()->string(), "unavailable");
    EXPECT_EQ(none->enabledState()->string(), "disabled");
}

TEST_F(PowerupTest, FillsWithTimeAndBallsWhileThePlayerOwnsNone) {
    storage.addPlayer();
    auto p = KolvPowerup::powerupWithNameSelectorConfig("hammer", "", nullptr);
    // Default fillTime 60: 6 s adds 6 / 60 = 0.1, and the progress value mirrors the fill.
    p->fillFor(6.0f);
    EXPECT_NEAR(p->fill(), 0.1f, 1e-6);
    EXPECT_NEAR(p->progress()->floatValue(), 0.1f, 1e-6);
    // A speed-up step adds 1 / 60 here, with the default speedUp of 1 and the fillTime of 60.
    p->speedUpFill();
    EXPECT_NEAR(p->fill(), 0.1f + 1.0f / 60.0f, 1e-6);

    // Owning two, nothing fills.
    QZUserManager::selectedUser()->setAmountOfResource(2, "hammers");
    EXPECT_EQ(p->count()->intValue(), 2);
    EXPECT_EQ(p->availableState()->string(), "available");
    const float before = p->fill();
    p->fillFor(30.0f);
    p->speedUpFill();
    EXPECT_FLOAT_EQ(p->fill(), before);
    // Spent again, it fills on.
    QZUserManager::selectedUser()->setAmountOfResource(0, "hammers");
    EXPECT_EQ(p->availableState()->string(), "unavailable");
    p->fillFor(6.0f);
    // Filling resumes from the held value rather than from 0: before + 6 / 60.
    EXPECT_NEAR(p->fill(), before + 0.1f, 1e-6);
    // No fill in this test reached 1, so the board's delegate was never told anything.
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(PowerupTest, AFullPowerupGrantsExactlyOneAndTellsTheBoardsDelegateOnce) {
    storage.addPlayer();
    auto p = KolvPowerup::powerupWithNameSelectorConfig("hammer", "", config(QZNumD(30.0), nullptr));
    p->setFill(0.9f);
    p->fillFor(4.0f);  // 0.9 + 4/30 = 1.033
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("hammers"), 1);
    // The 0.033 above 1 is not carried over; fill and progress restart at exactly 0.
    EXPECT_FLOAT_EQ(p->fill(), 0.0f);
    EXPECT_FLOAT_EQ(p->progress()->floatValue(), 0.0f);
    EXPECT_EQ(p->count()->intValue(), 1);
    EXPECT_EQ(p->availableState()->string(), "available");
    // The delegate message carries the singular power-up name.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"powerupReady hammer"}));
    p->fillFor(100.0f);  // owned now: no second one
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("hammers"), 1);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(PowerupTest, WithoutAPlayerOrABoardNothingIsGrantedOrSent) {
    // No addPlayer yet, so there is no selected player and the count reads 0.
    auto p = KolvPowerup::powerupWithNameSelectorConfig("remcolor", "", nullptr);
    EXPECT_EQ(p->count()->intValue(), 0);
    KolvGameBoardController::sharedController()->setBoard(nullptr);
    // 0.99 + 1 / 60 passes 1: the fill still restarts at 0, but with no player and no board
    // nothing is granted and no message goes out.
    p->setFill(0.99f);
    p->fillFor(1.0f);
    EXPECT_FLOAT_EQ(p->fill(), 0.0f);
    EXPECT_TRUE(delegate->calls.empty());
    // A loaded fill of 1 or more completes at the next step.
    storage.addPlayer();
    KolvGameBoardController::sharedController()->setBoard(board);
    // setFill does not clamp, so 1.5 is held as it is until the next fill step completes it.
    p->setFill(1.5f);
    EXPECT_FLOAT_EQ(p->fill(), 1.5f);
    p->speedUpFill();
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("remcolors"), 1);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"powerupReady remcolor"}));
}

TEST_F(PowerupTest, ManagerHoldsOnePerNameAndReachesEach) {
    storage.addPlayer();
    KolvPowerupManager m;
    // A second power-up added under the name hammer replaces the first, so the manager holds two
    // and reaches only the later hammer.
    auto first = KolvPowerup::powerupWithNameSelectorConfig("hammer", "", nullptr);
    m.addPowerup(first);
    m.addPowerup(KolvPowerup::powerupWithNameSelectorConfig("rocket", "", config(QZNumD(10.0), nullptr)));
    auto second = KolvPowerup::powerupWithNameSelectorConfig("hammer", "", config(QZNumD(20.0), nullptr));
    m.addPowerup(second);
    EXPECT_EQ(m.powerups()->count(), 2u);
    EXPECT_EQ(m.powerupNamed("hammer"), second.get());
    EXPECT_EQ(m.progress("hammer"), second->progress());
    // An unknown name gives a null progress rather than a new entry.
    EXPECT_EQ(m.progress("remcolor"), nullptr);
    // Each held power-up takes 2 s over its own fillTime: hammer 2 / 20 = 0.1, rocket 2 / 10 =
    // 0.2; the replaced first hammer is no longer reached and stays at 0.
    m.fillFor(2.0f);
    EXPECT_NEAR(m.powerupNamed("hammer")->fill(), 0.1f, 1e-6);
    EXPECT_NEAR(m.powerupNamed("rocket")->fill(), 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(first->fill(), 0.0f);
    m.speedUpFill();
    // rocket gains 1 / 10 from a speed-up step: 0.2 + 0.1 = 0.3.
    EXPECT_NEAR(m.powerupNamed("rocket")->fill(), 0.3f, 1e-6);
    // reset zeroes each fill together with its progress value.
    m.reset();
    EXPECT_FLOAT_EQ(m.powerupNamed("rocket")->fill(), 0.0f);
    EXPECT_FLOAT_EQ(m.powerupNamed("rocket")->progress()->floatValue(), 0.0f);
}

TEST_F(PowerupTest, StoredFillsLoadWithBadValuesReadAsZero) {
    KolvPowerupManager m;
    for (const char* name : {"hammer", "remcolor", "rocket"})
        m.addPowerup(KolvPowerup::powerupWithNameSelectorConfig(name, "", nullptr));
    auto fills = QZDictionary::dictionary();
    fills->setDouble("hammer", 0.25);
    fills->setDouble("remcolor", -0.5);
    fills->setDouble("rocket", std::numeric_limits<double>::quiet_NaN());
    fills->setDouble("bomb", 0.75);  // no such power-up
    QZLogCapture log;
    // Negative and NaN fills read as 0 with a "read as 0" line, and the bomb entry, naming no held
    // power-up, is skipped without creating one.
    m.loadFillsFromDictionary(fills);
    EXPECT_FLOAT_EQ(m.powerupNamed("hammer")->fill(), 0.25f);
    EXPECT_FLOAT_EQ(m.powerupNamed("remcolor")->fill(), 0.0f);
    EXPECT_FLOAT_EQ(m.powerupNamed("rocket")->fill(), 0.0f);
    EXPECT_TRUE(log.contains("read as 0"));
    EXPECT_EQ(m.powerupNamed("bomb"), nullptr);

    // A text entry is not parsed as a number and reads as 0, while a fill above 1 is loaded
    // without clamping.
    fills->setString("remcolor", "0.5");
    fills->setDouble("rocket", 1.25);
    m.loadFillsFromDictionary(fills);
    EXPECT_FLOAT_EQ(m.powerupNamed("remcolor")->fill(), 0.0f);
    EXPECT_FLOAT_EQ(m.powerupNamed("rocket")->fill(), 1.25f);  // loaded unchanged
}

TEST_F(PowerupTest, FillsRoundTripThroughThePlayersRecord) {
    storage.addPlayer();
    KolvPowerupManager* shared = KolvPowerupManager::sharedManager();
    for (const char* name : {"hammer", "remcolor", "rocket"})
        shared->addPowerup(KolvPowerup::powerupWithNameSelectorConfig(name, "", nullptr));
    shared->powerupNamed("hammer")->setFill(0.25f);
    shared->powerupNamed("rocket")->setFill(0.5f);
    // powerupFills has one entry per held power-up, zero fills included.
    QZRef<QZDictionary> fills = shared->powerupFills();
    EXPECT_EQ(fills->count(), 3u);
    EXPECT_DOUBLE_EQ(fills->doubleForKey("hammer"), 0.25);
    EXPECT_DOUBLE_EQ(fills->doubleForKey("remcolor"), 0.0);
    EXPECT_DOUBLE_EQ(fills->doubleForKey("rocket"), 0.5);

    auto* controller = KolvGameBoardController::sharedController();
    QZLogCapture log;
    // The controller saves the manager's fills into the selected player's record and
    // loadPowerupsFill puts them back, each logging its own name.
    controller->savePowerupsFill();
    EXPECT_TRUE(log.contains("GameBoardController savePowerupsFill"));
    shared->reset();
    EXPECT_FLOAT_EQ(shared->powerupNamed("hammer")->fill(), 0.0f);
    controller->loadPowerupsFill();
    EXPECT_TRUE(log.contains("GameBoardController loadPowerupsFill"));
    EXPECT_FLOAT_EQ(shared->powerupNamed("hammer")->fill(), 0.25f);
    EXPECT_FLOAT_EQ(shared->powerupNamed("rocket")->fill(), 0.5f);

    // Also after the records are read again from disk.
    QZUserManager::sharedManager()->reload();
    shared->reset();
    controller->loadPowerupsFill();
    EXPECT_FLOAT_EQ(shared->powerupNamed("rocket")->fill(), 0.5f);
    // The scene files bind the progress by name.
    EXPECT_EQ(QZSendToClass("KolvPowerupManager", "progress:", QZStr("rocket")).get(),
              shared->powerupNamed("rocket")->progress());
}

}  // namespace
