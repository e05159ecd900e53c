// A level reached the way the player reaches it: the game flow starts a
// fixture board part, the loading scene shows, then the game scene; a level
// left in the middle is saved on suspend and reopened by the next run.
#include "game/flow/GameFlowManager.h"
#include "game_scene_support.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZUserManager.h"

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

