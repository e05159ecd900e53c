// A level reached the way the player reaches it: the game flow starts a
// fixture board part, the loading scene shows, then the game scene; a level
// left in the middle is saved on suspend and reopened by the next run.
#include "game/flow/GameFlowManager.h"
#include "game_scene_support.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZWidgets.h"

class FlowTest : public GameSceneTest {
protected:
    GameScene* shown() const { return dynamic_cast<GameScene*>(QZSceneManager::currentScene()); }
};

TEST_F(FlowTest, StartingABoardPartShowsTheLoadingSceneThenTheLevel) {
    // What was shown while the list loaded (this program does not need the
    // pictures cached, so the recording handler stays).
    std::string loadingScene, list;
    QZDirector::setPreloadHandler([&](const std::string& path) {
        list = path;
        QZScene* s = QZSceneManager::currentScene();
        loadingScene = !s ? "none" : dynamic_cast<GameScene*>(s) ? "game" : "loading";
    });
    GameFlowManager::sharedManager()->startGamePart("3");
    QZDirector::setPreloadHandler([](const std::string&) {});
    GameScene* game = shown();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->gamePart()->ID(), 3u);
    EXPECT_EQ(loadingScene, "loading") << "the loading scene came first";
    EXPECT_FALSE(list.empty());
    EXPECT_TRUE(game->getChildByName("background")->getChildByName("test_bg_picture"));
    auto* image = dynamic_cast<QZImage*>(game->taskSlot(0)->getChildByName("taskImage").get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imagePath(), "data/gfx/balls/01/01.png");
    EXPECT_TRUE(hasEvent("startLevel"));
    runFor(0.45);
    EXPECT_NE(game->state(), "preStart");
    runFor(0.1);
    EXPECT_EQ(game->state(), "preStart");
}

TEST_F(FlowTest, ALevelSuspendedInTheMiddleIsReopenedAsItWas) {
    GameFlowManager::sharedManager()->startGamePart("3");
    scene = shown();
    ASSERT_TRUE(scene);
    startPlaying();
    clickCell(0, 1);
    clickCell(1, 1);  // a swap that makes no line: the balls go back
    runFor(1.0);
    const unsigned score = board()->score();
    const unsigned moves = board()->movesMade();
    const std::vector<unsigned> field = fieldTypes();
    getDirector()->onSuspend();
    auto* saved = dynamic_cast<QZDictionary*>(player->objectForKey("savedGame").get());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->textForKey("exitScene"), "game");
    EXPECT_EQ(saved->textForKey("gamePartID"), "3");
    EXPECT_TRUE(hasEvent("pressHomeOnLevel"));

    // A new run: the records are read again and the flow reopens the level.
    newRun();
    GameFlowManager::startGame();
    scene = shown();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->loadedFromSave());
    EXPECT_EQ(events().back(), "loadLevel");
    EXPECT_EQ(board()->score(), score);
    EXPECT_EQ(board()->movesMade(), moves);
    const std::vector<unsigned> again = fieldTypes();
    EXPECT_EQ(again, field);
    // A level resumed from the saved game shows the pre-start, never a tutorial.
    runFor(0.6);
    EXPECT_EQ(scene->state(), "preStart");
}

