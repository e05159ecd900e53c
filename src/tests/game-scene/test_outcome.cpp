// Winning, losing and the second chance, played through the scene: scripted
// clicks on the cells, the board's own outcome, the gold, the records, the
// achievements and the outcome states.
#include "KolvArtifact.h"
#include "game/UserProgressController.h"
#include "game/UserResourcesController.h"
#include "game/flow/GameFlowManager.h"
#include "game_scene_support.h"
#include "menu_doubles.h"
#include "vask/platform/QZAudio.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZUserManager.h"
#include "vask/scene/QZWidgets.h"

namespace {

double levelResult(QZUser* user, const std::string& key) {
    auto* results = dynamic_cast<QZDictionary*>(user->objectForKey("levelResults").get());
    auto* n = results ? dynamic_cast<QZNumber*>(results->objectForKey(key)) : nullptr;
    return n ? n->doubleValue() : -1.0;
}

// A saved game of the part, as leaving the level in the middle writes it.
QZRef<QZDictionary> savedGameOfPart(const char* id) {
    QZRef<QZDictionary> saved = QZDictionary::dictionary();
    saved->setString("gamePartID", id);
    saved->setString("exitScene", "game");
    return saved;
}

float achievement(const char* id) {
    QZRef<QZAchievement> a = QZAchievementManager::sharedManager()->achivementWithID(id);
    return a ? a->completion() : -1.0f;
}

}  // namespace

class OutcomeTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        QZAchievementManager::sharedManager()->resetDefinitions();
    }
};

TEST_F(OutcomeTest, AScriptedSwapWinsTheLevel) {
    MenuDoubles menus;
    QZRef<GamePart> part = makePart(3, "win");
    show(part.get());
    startPlaying();
    player->addAmountOfResource(1000, "total_score");
    // The level was left in the middle once: the win forgets it.
    player->setObjectForKey(savedGameOfPart("3").get(), "savedGame");
    swapLine();
    int frames = 0;
    while (scene->state() != "pre_win" && frames++ < 200) steps(1);
    ASSERT_EQ(scene->state(), "pre_win");
    EXPECT_TRUE(node("win_effect_holder")->visible());
    EXPECT_TRUE(scene->popup());
    EXPECT_FALSE(getAudioManager()->isMusicPlaying());
    const int64_t score = board()->score();
    ASSERT_GT(score, 0);

    // Gold: 30 points pay nothing at 10 per 10000; 29 of 30 moves left pay
    // 100 × 29 ÷ 30 = 96.
    EXPECT_EQ(controller()->scoreGold()->longLongValue(), score * 10 / 10000);
    EXPECT_EQ(controller()->timeGold()->longLongValue(), 96);
    EXPECT_EQ(controller()->itemGold()->longLongValue(), 0);
    const int64_t total = controller()->totalGold()->longLongValue();
    EXPECT_EQ(total, score * 10 / 10000 + 96);
    EXPECT_EQ(player->amountOfResource("gold"), total);
    EXPECT_EQ(player->amountOfResource("total_gold"), total);
    EXPECT_EQ(player->amountOfResource("total_score"), 1000 + score);
    EXPECT_DOUBLE_EQ(levelResult(player.get(), "3"), 1.0);
    EXPECT_FALSE(player->objectForKey("savedGame"));
    EXPECT_FLOAT_EQ(achievement("goldchest"), static_cast<float>(total / 50000.0 * 100.0));
    EXPECT_FLOAT_EQ(achievement("100kscore"), static_cast<float>((1000 + score) / 1000000.0 * 100.0));
    EXPECT_EQ(achievement("tutorial"), 0.0f);
    const std::string line = lastEventLine("winLevel");
    for (const char* p : {"\"mode\":\"moves\"", "\"movesMade\":1", "\"movesLimit\":30", "\"movesAdded\":0",
                          "\"gamePartID\":\"3\"", "\"PORTALS_VERSION\":true", "\"hammerPwsUsed\":0"})
        EXPECT_NE(line.find(p), std::string::npos) << p << " in " << line;
    EXPECT_EQ(line.find("timeLimit"), std::string::npos);

    // The win popup two seconds later.
    runFor(1.9);
    EXPECT_EQ(scene->state(), "pre_win");
    runFor(0.2);
    EXPECT_EQ(scene->state(), "win");
    EXPECT_TRUE(node("win_popup")->visible());

    // Leaving opens the episode's level list, where the part shows its stars.
    leaveBy(&GameScene::toMainMenuAfterWin);
    EXPECT_EQ(menus.lastOperation(), "showSelectedEpisodeLevels");
    EXPECT_EQ(UserProgressController::sharedController()->selectedEpisode(), episode.get());
    EXPECT_EQ(part->stars(), part->levelData()->starsWithResult(1.0f));
}

TEST_F(OutcomeTest, LeavingAfterAWinOpensTheMapForTheFirstPartOrACompletedEpisode) {
    MenuDoubles menus;
    struct Case {
        unsigned id;
        bool completed;
        bool rewardWaiting;  // an achievement's reward not yet claimed
        const char* op;
    };
    // With a reward waiting the menu opens as it is, on its rewards.
    for (const Case& c : {Case{0, false, false, "showMapImmediately"}, Case{3, true, false, "showMapImmediately"},
                          Case{3, false, false, "showSelectedEpisodeLevels"}, Case{3, false, true, "<none>"}}) {
        RecordingMenuScene::lastOperation = "<none>";
        if (c.rewardWaiting) QZAchievementManager::sharedManager()->achivementWithID("goldchest")->setCompletion(100.0f);
        ASSERT_EQ(QZAchievementManager::sharedManager()->hasAchievementsWithRewards(), c.rewardWaiting);
        show(makePart(c.id, "win", PartSpec().in(c.completed ? completedEpisode.get() : episode.get())).get());
        leaveBy(&GameScene::toMainMenuAfterWin);
        EXPECT_EQ(menus.lastOperation(), c.op) << c.id;
        EXPECT_EQ(menus.adWhen(), "after_win");
    }
}

TEST_F(OutcomeTest, AnArtifactPaysItsGoldOnTheFirstWinOnly) {
    configure(true);
    for (int round = 0; round < 2; ++round) {
        show(makePart(3, "artifact", PartSpec().artifact("vase")).get());
        startPlaying();
        // The developer win sends the part away; its arrival wins.
        getDirector()->key(kbF5);
        int frames = 0;
        while (scene->state() != "pre_win" && frames++ < 200) steps(1);
        ASSERT_EQ(scene->state(), "pre_win") << round;
        EXPECT_EQ(controller()->itemGold()->longLongValue(), round == 0 ? 500 : 0) << round;
        runFor(2.1);
        EXPECT_EQ(scene->state(), "win2") << round;
        auto* image = dynamic_cast<QZImage*>(node("winItemImage"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imagePath(), "data/gfx/artifacts/vase.png");
    }
    auto* found = dynamic_cast<QZDictionary*>(player->objectForKey("artifacts").get());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->hasKey("vase"));
    // The developer win set the cheat flag: no outcome event.
    EXPECT_FALSE(hasEvent("winLevel"));
}

TEST_F(OutcomeTest, LossSecondChanceAndTheNextPrice) {
    show(makePart(3, "lose", PartSpec().limitMoves(1)).get());
    startPlaying();
    player->setAmountOfResource(100, "gold");
    // The level was left in the middle once: the loss forgets it.
    player->setObjectForKey(savedGameOfPart("3").get(), "savedGame");
    swapLine();
    runFor(0.5);
    ASSERT_EQ(scene->state(), "lose");
    EXPECT_FALSE(player->objectForKey("savedGame"));
    EXPECT_TRUE(scene->popup());
    EXPECT_EQ(controller()->secondChanceNum(), 1u);
    EXPECT_EQ(controller()->secondChancePrice()->intValue(), 100);
    EXPECT_TRUE(node("win_effect_holder")->visible());
    EXPECT_TRUE(hasEvent("loseLevel"));

    // Exactly the price is enough: five more moves, the gold paid.
    scene->addSecondChanceAndContinue();
    EXPECT_EQ(scene->state(), "default");
    EXPECT_EQ(player->amountOfResource("gold"), 0);
    EXPECT_EQ(controller()->moves()->intValue(), 5);
    EXPECT_FALSE(board()->gameOver());
    EXPECT_FALSE(board()->pause());
    EXPECT_FALSE(scene->popup());
    EXPECT_FALSE(node("win_effect_holder")->visible());
    EXPECT_NE(lastEventLine("addSecondChanceAndContinueSuccess").find("\"secondChanceNum\":1"), std::string::npos);

    // Lost again: the second price; one gold short changes nothing.
    board()->lose();
    ASSERT_EQ(scene->state(), "lose");
    EXPECT_EQ(controller()->secondChancePrice()->intValue(), 200);
    player->setAmountOfResource(199, "gold");
    scene->addSecondChanceAndContinue();
    EXPECT_EQ(scene->state(), "moregold_addtime");
    EXPECT_EQ(player->amountOfResource("gold"), 199);
    EXPECT_EQ(controller()->moves()->intValue(), 5);
    EXPECT_TRUE(board()->gameOver());
    scene->popState();
    EXPECT_EQ(scene->state(), "lose");

    // A restart keeps the count: the third offer costs the last price again.
    scene->restart();
    board()->lose();
    EXPECT_EQ(controller()->secondChanceNum(), 3u);
    EXPECT_EQ(controller()->secondChancePrice()->intValue(), 200);
}

// The last move removes a line and ends the level: the popup, the score
// above the board and the event all count that line's points.
TEST_F(OutcomeTest, ALossOnTheLastMoveCountsThatMovesLines) {
    show(makePart(3, "lose", PartSpec().limitMoves(1)).get());
    startPlaying();
    ASSERT_EQ(controller()->gameScore()->intValue(), 0);
    swapLine();
    runFor(0.5);
    ASSERT_EQ(scene->state(), "lose");
    const int64_t score = board()->score();
    ASSERT_GT(score, 0);
    auto* onPopup = dynamic_cast<QZLabel*>(node("lose_score"));
    ASSERT_TRUE(onPopup);
    EXPECT_TRUE(node("lose_popup")->visible());
    EXPECT_EQ(onPopup->text(), std::to_string(score));
    EXPECT_EQ(dynamic_cast<QZLabel*>(node("score"))->text(), std::to_string(score));
    const std::string line = lastEventLine("loseLevel");
    EXPECT_NE(line.find("\"score\":" + std::to_string(score) + ","), std::string::npos) << line;
    // Nothing else about the loss changes: the moves are spent, the board is over.
    EXPECT_EQ(controller()->moves()->intValue(), 0);
    EXPECT_TRUE(board()->gameOver());
    EXPECT_EQ(controller()->secondChanceNum(), 1u);
}

// The hammer unlocks with the third completed part. Winning that part
// enables it at once, so the next level's hammer answers clicks although the
// player's gold does not change again before it.
TEST_F(OutcomeTest, WinningTheUnlockingPartEnablesTheHammerOnTheNextLevel) {
    UserResourcesController* resources = UserResourcesController::sharedController();
    QZRef<QZDictionary> results = QZDictionary::dictionary();
    for (const char* done : {"0", "1"}) results->setObjectForKey(QZNumber::numberWithDouble(1.0).get(), done);
    player->setObjectForKey(results.get(), "levelResults");
    resources->syncResources();
    ASSERT_EQ(resources->hammerEnabledState()->string(), "disabled");

    show(makePart(2, "win").get());
    startPlaying();
    swapLine();
    int frames = 0;
    while (scene->state() != "pre_win" && frames++ < 200) steps(1);
    ASSERT_EQ(scene->state(), "pre_win");
    ASSERT_EQ(GameFlowManager::sharedManager()->completedPartsCount(), 3u);
    EXPECT_EQ(resources->hammerEnabledState()->string(), "enabled");

    const int64_t gold = player->amountOfResource("gold");
    show(makePart(3, "win").get());
    startPlaying();
    EXPECT_EQ(player->amountOfResource("gold"), gold);
    QZNode* hammer = node("hammer_button");
    ASSERT_TRUE(hammer);
    EXPECT_TRUE(hammer->enabled());
    EXPECT_EQ(scene->nodeAtPoint(hammer->absoluteCenter()).get(), hammer) << "a click reaches the hammer";
}

TEST_F(OutcomeTest, ATimerLevelGivesSecondsBack) {
    show(makePart(3, "timer", PartSpec().limitSeconds(10.0f)).get());
    startPlaying();
    player->setAmountOfResource(150, "gold");
    runFor(10.5);
    ASSERT_EQ(scene->state(), "lose");
    scene->addSecondChanceAndContinue();
    EXPECT_EQ(scene->state(), "default");
    EXPECT_NEAR(board()->playTime(), 0.0f, 0.6f) << "30 seconds given back, not below 0";
    EXPECT_EQ(player->amountOfResource("gold"), 0);
}
