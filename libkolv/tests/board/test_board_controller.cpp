/*
 * Checks the shared board controller against a FakeRunningBoard placed in a scene with named hint
 * and button nodes. Taking a board fills the controller's data sources: mode, moves left, stars,
 * time progress and second-chance price. Power-up activations toggle the click mode and show the
 * matching hint and a cursor, and reset clears the fills and starts the clock. The controller is
 * one object for all cases, so TearDown detaches the board and clears the config to keep each
 * case's state out of the next.
 */
#include <gtest/gtest.h>

#include "KolvGameBoardController.h"
#include "board_test_support.h"
#include "vask/services/QZConfig.h"
#include "vask/core/QZDataSource.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRegistry.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZUserManager.h"
#include "vask/core/QZValue.h"

namespace {

// Builds a level with the given mode and limits; unspecified limits default to 30 moves and 120
// seconds.
QZRef<KolvLevelData> level(const char* mode, unsigned moves = 30, float seconds = 120.0f) {
    auto l = QZMake<KolvLevelData>();
    l->setMode(mode);
    l->setMovesLimit(moves);
    l->setTimeLimit(seconds);
    return l;
}

class BoardControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        board = QZMake<FakeRunningBoard>();
        scene = QZScene::scene();
        // The controller shows and hides these nodes by name. They start visible, so a hidden one
        // shows that the controller acted on it.
        for (const char* name : {"hammer_hint", "rc_hint", "rocket_hint", "hammer_button", "rc_button",
                                 "remcolor_button", "rocket_button"}) {
            auto node = QZNode::node();
            node->setName(name);
            node->setPosition(CGPoint{100.0f, 600.0f});
            scene->addChild(node);
        }
        scene->addChild(board);
    }
    void TearDown() override {
        c->setBoard(nullptr);
        QZConfig::reset();
    }
    bool visible(const char* name) const { return scene->getChildByName(name)->visible(); }

    // This is the shared instance, the same object in every case, which is why TearDown leaves it
    // detached.
    KolvGameBoardController* c = KolvGameBoardController::sharedController();
    QZRef<FakeRunningBoard> board;
    QZRef<QZScene> scene;
};

// Taking a board drops any click mode set before it back to the default.
TEST_F(BoardControllerTest, TakingABoardShowsItsModeAndMoves) {
    board->level = level("moves", 20);
    c->setClickMode(CLICK_MODE_ROCKET);
    c->setBoard(board);
    EXPECT_EQ(c->board(), board.get());
    EXPECT_EQ(c->clickMode(), CLICK_MODE_DEFAULT);
    EXPECT_EQ(c->mode()->string(), "moves");
    EXPECT_EQ(c->moves()->intValue(), 20);

    // Moves left are limit plus added minus made: 20 + 3 - 22 = 1, 20 + 3 - 30 = -7, and 20 - 10 -
    // 0 = 10. The value can go below zero; it does not stop at 0.
    board->added = 3;
    board->made = 22;
    c->syncMoves();
    EXPECT_EQ(c->moves()->intValue(), 1);
    board->made = 30;
    c->syncMoves();
    EXPECT_EQ(c->moves()->intValue(), -7);
    // Moves taken away count against the limit.
    board->added = -10;
    board->made = 0;
    c->syncMoves();
    EXPECT_EQ(c->moves()->intValue(), 10);

    // Detaching clears the mode to an empty string, the moves to 0 and the delegate to null.
    c->setBoard(nullptr);
    EXPECT_EQ(c->mode()->string(), "");
    EXPECT_EQ(c->moves()->intValue(), 0);
    EXPECT_EQ(c->boardDelegate(), nullptr);
}

// Each case sits at or just past half or three quarters of the limit: 15 and 22.5 of 30 moves, or
// 60 and 90 of 120 seconds. Up to half earns 3 stars, up to three quarters 2, and beyond that 1,
// while a relax level shows 0.
TEST_F(BoardControllerTest, StarsFollowTheLevelsRating) {
    struct Case {
        const char* mode;
        float time;
        unsigned made;
        const char* stars;
    };
    const Case cases[] = {
        {"moves", 0.0f, 15, "3"}, {"moves", 0.0f, 16, "2"}, {"moves", 0.0f, 23, "1"},
        {"timer", 60.0f, 99, "3"}, {"timer", 60.5f, 0, "2"}, {"timer", 90.1f, 0, "1"},
        {"relax", 500.0f, 500, "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.mode) + " " + k.stars);
        board->level = level(k.mode);
        board->time = k.time;
        board->made = k.made;
        c->setBoard(board);
        c->updateStars();
        EXPECT_EQ(c->stars()->string(), k.stars);
    }
}

// Progress is the share of the time limit still left: 1 - 30 / 120 = 0.75.
TEST_F(BoardControllerTest, TimeShowsProgressAgainstTheLimit) {
    board->level = level("timer", 30, 120.0f);
    c->setBoard(board);
    c->updateTime(30.0f);
    EXPECT_FLOAT_EQ(c->timeProgress()->floatValue(), 0.75f);
    EXPECT_FLOAT_EQ(c->gameTime()->floatValue(), 30.0f);
    // No time limit, or no board: used up, never a division by 0.
    board->level->setTimeLimit(0.0f);
    c->updateTime(0.0f);
    EXPECT_FLOAT_EQ(c->timeProgress()->floatValue(), 0.0f);
    c->setBoard(nullptr);
    c->updateTime(5.0f);
    EXPECT_FLOAT_EQ(c->timeProgress()->floatValue(), 0.0f);
    EXPECT_FLOAT_EQ(c->gameTime()->floatValue(), 5.0f);
    EXPECT_EQ(c->stars()->string(), "0");
}

// Prices and amounts are read from secondChance.moves.priceN and amountN under the config root,
// where N is the chance number.
TEST_F(BoardControllerTest, SecondChancesCostTheirConfiguredPriceOrTheLastOneBefore) {
    auto moves = QZDictionary::dictionary();
    moves->setInt("price1", 100);
    moves->setInt("amount1", 5);
    moves->setInt("price2", 200);
    moves->setInt("amount2", 3);
    auto chances = QZDictionary::dictionary();
    chances->setObjectForKey(moves, "moves");
    auto root = QZDictionary::dictionary();
    root->setObjectForKey(chances, "secondChance");
    QZConfig::setRoot(root);

    board->level = level("moves");
    c->setBoard(board);
    c->setSecondChanceNum(1);
    EXPECT_EQ(c->secondChancePrice()->intValue(), 100);
    EXPECT_EQ(c->secondChanceAmount()->intValue(), 5);
    // Only chances 1 and 2 are configured, so chance 3 takes the values of chance 2.
    c->setSecondChanceNum(3);
    EXPECT_EQ(c->secondChanceNum(), 3u);
    EXPECT_EQ(c->secondChancePrice()->intValue(), 200);
    EXPECT_EQ(c->secondChanceAmount()->intValue(), 3);
    // A new level keeps the last values until its first loss.
    c->setSecondChanceNum(0);
    EXPECT_EQ(c->secondChancePrice()->intValue(), 200);
    // Nothing configured for timer levels: 0.
    board->level = level("timer");
    c->setBoard(board);
    c->setSecondChanceNum(1);
    EXPECT_EQ(c->secondChancePrice()->intValue(), 0);
    EXPECT_EQ(c->secondChanceAmount()->intValue(), 0);
}

// With a hammer owned, activation sets hammer mode, adds an effect to the scene, shows only the
// hammer hint and puts a cursor under the mouse. Activating again turns all of it back off.
TEST_F(BoardControllerTest, ActivationsToggleTheModeWithHintAndCursor) {
    TempUserStorage storage;
    storage.addPlayer();
    board->level = level("moves");
    c->setBoard(board);
    QZLogCapture log;

    c->activateHammer();  // owns none
    EXPECT_EQ(c->clickMode(), CLICK_MODE_DEFAULT);
    EXPECT_TRUE(log.contains("GameBoardController activateHammer"));

    QZUserManager::selectedUser()->setAmountOfResource(1, "hammers");
    c->activateHammer();
    EXPECT_EQ(c->clickMode(), CLICK_MODE_HAMMER);
    EXPECT_TRUE(scene->getChildByClass<QZEffect>());  // the activation effect
    EXPECT_TRUE(visible("hammer_hint"));
    EXPECT_FALSE(visible("rc_hint"));
    EXPECT_FALSE(visible("rocket_hint"));
    EXPECT_NE(scene->underMouse(), nullptr);

    c->activateRocket();  // owns no rockets: hammer mode stays
    EXPECT_EQ(c->clickMode(), CLICK_MODE_HAMMER);

    c->activateHammer();  // again: back to normal
    EXPECT_EQ(c->clickMode(), CLICK_MODE_DEFAULT);
    EXPECT_EQ(scene->underMouse(), nullptr);
    EXPECT_FALSE(visible("hammer_hint"));

    // A negative amount owns none.
    QZUserManager::selectedUser()->setAmountOfResource(-2, "remcolors");
    c->activateRemoveColor();
    EXPECT_EQ(c->clickMode(), CLICK_MODE_DEFAULT);
    EXPECT_TRUE(log.contains("GameBoardController activateRemoveColor"));
    QZUserManager::selectedUser()->setAmountOfResource(2, "remcolors");
    // Runs the same action, reached by class and method name as a click string.
    EXPECT_TRUE(QZPerformClickString("KolvGameBoardController activateRemoveColor", nullptr));
    EXPECT_EQ(c->clickMode(), CLICK_MODE_REMCOLOR);
    EXPECT_TRUE(visible("rc_hint"));
    EXPECT_FALSE(visible("hammer_hint"));

    // Hides the remove-colour hint that was shown just before.
    c->resetPowerupHints();
    EXPECT_FALSE(visible("rc_hint"));
}

// The free hammer sets hammer mode without checking resources, and unlike activateHammer a second
// call keeps the mode on.
TEST_F(BoardControllerTest, TheFreeHammerNeedsNoHammer) {
    TempUserStorage storage;
    storage.addPlayer();
    c->setBoard(board);
    c->activateFreeHammer();
    EXPECT_EQ(c->clickMode(), CLICK_MODE_HAMMER);
    EXPECT_TRUE(visible("hammer_hint"));
    EXPECT_NE(scene->underMouse(), nullptr);
    c->activateFreeHammer();  // no toggle
    EXPECT_EQ(c->clickMode(), CLICK_MODE_HAMMER);
}

// With no board the mode still toggles, but no scene node is touched.
TEST_F(BoardControllerTest, WithoutABoardActivationsOnlySetTheMode) {
    TempUserStorage storage;
    storage.addPlayer()->setAmountOfResource(1, "rockets");
    c->setBoard(nullptr);
    c->activateRocket();
    EXPECT_EQ(c->clickMode(), CLICK_MODE_ROCKET);
    EXPECT_TRUE(visible("rocket_hint"));  // not this board's scene: untouched
    c->activateRocket();
    EXPECT_EQ(c->clickMode(), CLICK_MODE_DEFAULT);
}

// After reset the fills read 0, and time progress is full although 60 s were shown before. Both
// hints are hidden again.
TEST_F(BoardControllerTest, ResetZeroesTheFillsHidesHintsAndStartsTheClock) {
    board->level = level("timer");
    c->setBoard(board);
    c->hammerFillProgress()->setFloat(0.5f);
    c->rocketFillProgress()->setFloat(0.5f);
    c->updateTime(60.0f);
    QZLogCapture log;
    c->reset();
    EXPECT_TRUE(log.contains("GameBoardController reset"));
    EXPECT_FLOAT_EQ(c->hammerFillProgress()->floatValue(), 0.0f);
    EXPECT_FLOAT_EQ(c->rocketFillProgress()->floatValue(), 0.0f);
    EXPECT_FLOAT_EQ(c->timeProgress()->floatValue(), 1.0f);
    EXPECT_FALSE(visible("hammer_hint"));
    EXPECT_FALSE(visible("rocket_hint"));
    // The values are bound by name.
    EXPECT_EQ(QZSendToClass("KolvGameBoardController", "stars").get(), c->stars());
}

}  // namespace
