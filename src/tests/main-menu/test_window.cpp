// The shipped game in a real window (an Xvfb of the test's own when there is
// no display), played as a new player would: a name typed in, the first
// level won with the developer key, back on the map, the first episode's
// level list shows the second level open. Developer mode comes from the
// environment, as a developer would start the game. Screenshots of every
// scene and of the level list are kept in
// build/artifacts/main_menu_window/<test name>/.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <SDL2/SDL_keycode.h>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "../../../vask/tests/support/qz_test_window.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvTaskManager.h"
#include "config/Edition.h"
#include "game/GameEpisode.h"
#include "game/UserProgressController.h"
#include "game/UserResourcesController.h"
#include "game/flow/GameFlowManager.h"
#include "scenes/GameScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SplashScene.h"
#include "scenes/WelcomeScene.h"
#include "belmark/real_main.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZSettingsManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/services/QZUsersController.h"
#include "wiki/TipsManager.h"
#include "wiki/WikiManager.h"

namespace {
// Game time the test waits for any one thing at most (frames of 1/60 s).
constexpr int kPatienceFrames = 60 * 60;

class MainMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QZ_DEVMODE", "1", 1);
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZConfig::reset();
        // The start-up's settings of the board library and the edition.
        KOLV_ACTIVE_TASKS_COUNT = 5;
        KolvTaskManager::sharedManager()->setRemoveCompletedTasks(false);
        PORTALS_VERSION = true;
        QZLocale::setupLocaleFromString("en_GB.UTF-8");
        QZLocalizeReset();
        std::vector<std::string> paths = GameStartupDataPaths("en");
        QZResourceManager::sharedManager()->setDataPaths(paths);
        QZAchievementManager::sharedManager()->resetDefinitions();
        GameFlowManager::sharedManager()->reload();
        WikiManager::sharedManager()->load();
        TipsManager::sharedManager()->load();
        QZUsersController::initialize();
        UserProgressController::sharedController()->setSelectedEpisode(nullptr);
        // A folder of this test's own, emptied first: a run replaces the
        // last run's pictures, and no other test writes there.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder =
            std::filesystem::path(QZ_BINARY_DIR) / "artifacts" / "main_menu_window" / test->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        shots_ = folder.string();
    }
    void TearDown() override {
        UserProgressController::sharedController()->setSelectedEpisode(nullptr);
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        unsetenv("QZ_DEVMODE");
        KOLV_ACTIVE_TASKS_COUNT = activeTasks_;
        KolvTaskManager::sharedManager()->setRemoveCompletedTasks(removeCompleted_);
        PORTALS_VERSION = portals_;
    }

    // Steps frames until the condition holds (false when it never does).
    bool frameUntil(const std::function<bool()>& done, int frames = kPatienceFrames) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            driven_->frame(*getDirector());
        }
        return done();
    }
    template <class T>
    T* shown() const {
        return dynamic_cast<T*>(getDirector()->scene());
    }
    // The named node of the shown scene when it and every node above it
    // are visible and enabled (what a player can click), else none.
    QZNode* clickable(const std::string& name) const {
        QZScene* scene = getDirector()->scene();
        QZRef<QZNode> node = scene ? scene->getChildByName(name) : nullptr;
        for (QZNode* n = node.get(); n && n != scene; n = n->parent())
            if (!n->visible() || !n->enabled()) return nullptr;
        return node.get();
    }
    // Waits until the scene has finished its state change and the node can
    // be clicked, then clicks its centre through the window.
    bool clickWhenShown(const std::string& name) {
        QZNode* target = nullptr;
        const bool ready = frameUntil([&] {
            QZScene* scene = getDirector()->scene();
            target = clickable(name);
            return target && scene && !scene->isInStateTransition();
        });
        if (!ready) return false;
        driven_->click(target->absoluteCenter());
        for (int i = 0; i < 3; ++i) driven_->frame(*getDirector());
        return true;
    }
    void screenshot(const std::string& name) {
        driven_->frame(*getDirector());
        EXPECT_TRUE(QZSaveImagePNG(driven_->window().screenshot().get(), shots_ + "/" + name + ".png")) << name;
    }

    TempUserStorage users_;
    const unsigned activeTasks_ = KOLV_ACTIVE_TASKS_COUNT;
    const bool removeCompleted_ = KolvTaskManager::sharedManager()->removeCompletedTasks();
    const bool portals_ = PORTALS_VERSION;
    QZDrivenBackend* driven_ = nullptr;
    std::string shots_;
};

TEST_F(MainMenuWindowTest, ANewPlayerWinsTheFirstLevelAndFindsTheSecondOpen) {
    QZTestWindow window;
    if (!window.ok()) GTEST_SKIP() << window.why();
    QZDirector* director = getDirector();
    driven_ = window.driven();
    QZDirector::setPreloadHandler(nullptr);
    ASSERT_TRUE(QZSettingsManager::sharedManager()->devmode());

    // A new player: the welcome form, the proposed name replaced by another.
    director->setScene(QZMake<SplashScene>().get());
    ASSERT_TRUE(frameUntil([&] { return shown<WelcomeScene>() != nullptr; }));
    ASSERT_TRUE(frameUntil([&] { return clickable("add_player") && !director->scene()->isInStateTransition(); }));
    const std::size_t proposed = QZUsersController::sharedController()->newUserName()->string().size();
    for (std::size_t i = 0; i < proposed; ++i) {
        driven_->key(SDLK_BACKSPACE);
        driven_->frame(*director);
    }
    driven_->text("Mia");
    driven_->frame(*director);
    ASSERT_EQ(QZUsersController::sharedController()->newUserName()->string(), "Mia");
    ASSERT_TRUE(clickWhenShown("add_player"));

    // The first level opens; the developer key wins it.
    ASSERT_TRUE(frameUntil([&] { return shown<GameScene>() != nullptr; }));
    QZRef<QZUser> mia = QZUserManager::selectedUser();
    ASSERT_TRUE(mia);
    EXPECT_EQ(mia->name(), "Mia");
    GameScene* level = shown<GameScene>();
    ASSERT_TRUE(level->gamePart());
    ASSERT_EQ(level->gamePart()->ID(), 0u);
    // The level is on screen and its opening has settled.
    ASSERT_TRUE(frameUntil([&] {
        return !driven_->sceneShots().empty() && driven_->sceneShots().back().sceneClass == "GameScene" &&
               !level->isInStateTransition();
    }));
    screenshot("level1_start");
    // The developer key clears the tasks; the level opens at rest, so the
    // next move (a turn the board offers, clicked cell by cell) ends it.
    driven_->key(SDLK_w);
    driven_->frame(*director);
    ASSERT_TRUE(level->board());
    const auto turns = level->board()->findAllTurns();
    ASSERT_FALSE(turns.empty()) << "the first level opens with a turn";
    driven_->click(turns.front().second->absoluteCenter());
    driven_->frame(*director);
    driven_->click(turns.front().first->absoluteCenter());
    ASSERT_TRUE(frameUntil([&] { return clickable("win_continue") || clickable("win2_continue"); }));
    screenshot("level1_won");
    EXPECT_TRUE(GameFlowManager::sharedManager()->parts()[0]->completed());
    ASSERT_TRUE(clickWhenShown(clickable("win_continue") ? "win_continue" : "win2_continue"));

    // Back on the map; the first visit shows the map's tutorial first.
    ASSERT_TRUE(frameUntil([&] { return shown<MainMenuScene>() != nullptr; }));
    MainMenuScene* menu = shown<MainMenuScene>();
    ASSERT_TRUE(frameUntil([&] { return menu->state() == "tutorial" || menu->state() == "map"; }));
    for (int popups = 0; menu->state() != "map"; ++popups) {
        ASSERT_LT(popups, 4) << "the map's popups keep coming back (" << menu->state() << ")";
        if (menu->state() == "tutorial") {
            ASSERT_TRUE(clickWhenShown("ok"));
        } else if (menu->state() == "firstWiki" || menu->state() == "wiki") {
            QZNode* popup = clickable("firstWikiPopupCnt") ? clickable("firstWikiPopupCnt") : clickable("wikiPopupCnt");
            ASSERT_TRUE(popup);
            QZRef<QZNode> close = popup->getChildByName("close");
            ASSERT_TRUE(close);
            frameUntil([&] { return !menu->isInStateTransition(); });
            driven_->click(close->absoluteCenter());
            frameUntil([&] { return menu->state() != "firstWiki" && menu->state() != "wiki"; });
        } else {
            FAIL() << "the map shows state " << menu->state();
        }
        ASSERT_TRUE(frameUntil([&] { return !menu->isInStateTransition(); }));
    }
    screenshot("map");

    // The first episode's level list: level 1 done, level 2 open and marked.
    ASSERT_TRUE(clickWhenShown("eb1"));
    ASSERT_TRUE(frameUntil([&] { return menu->state() == "episode_levels" && !menu->isInStateTransition(); }));
    auto* box = dynamic_cast<QZDragBox*>(menu->getChildByName("items_dragbox").get());
    ASSERT_TRUE(box);
    ASSERT_GE(box->content()->childCount(), 2u);
    QZNode* second = box->content()->childAtIndex(1);
    EXPECT_TRUE(second->enabled());
    EXPECT_FALSE(second->getChildByName("imageLocked")->visible());
    EXPECT_TRUE(second->getChildByName("selectionMarker")->visible());
    EXPECT_EQ(dynamic_cast<QZLabel*>(second->getChildByName("number").get())->text(), "2");
    if (box->content()->childCount() > 2) {
        EXPECT_FALSE(box->content()->childAtIndex(2)->enabled());
    }
    screenshot("level_list");

    // Playing on relaxed from the list: the timer goes off and the next
    // level opens.
    QZRef<MainMenuScene> keep(menu);
    ASSERT_TRUE(clickWhenShown("play_relaxed"));
    EXPECT_FALSE(UserResourcesController::sharedController()->timerEnabled()->boolValue());
    ASSERT_TRUE(frameUntil([&] { return getDirector()->scene() != keep.get(); }));
    GameScene* next = shown<GameScene>();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->gamePart()->ID(), 1u);

    EXPECT_TRUE(driven_->saveSceneShots(shots_, "scene_"));
}

// A data home that cannot take the player's files: both player forms say so
// under the name field (the pictures are kept for a look at the message).
TEST_F(MainMenuWindowTest, BothPlayerFormsShowWhyNoPlayerWasCreated) {
    QZTestWindow window;
    if (!window.ok()) GTEST_SKIP() << window.why();
    QZDirector* director = getDirector();
    driven_ = window.driven();
    QZDirector::setPreloadHandler(nullptr);
    QZTestTempDir home;
    QZUserManager::setStorageDirectory(home.write("file", "not a folder") + "/game");
    QZUsersController::sharedController()->message()->setString("");

    director->setScene(QZMake<WelcomeScene>().get());
    ASSERT_TRUE(clickWhenShown("add_player"));
    EXPECT_FALSE(QZUserManager::selectedUser());
    const std::string expected = QZLocalize(QZUsersController::kAddUserFailedKey);
    auto message = [&] {
        auto* label = dynamic_cast<QZLabel*>(clickable("add_user_message"));
        return label ? label->text() : std::string("<not shown>");
    };
    EXPECT_EQ(message(), expected);
    screenshot("welcome_refused");

    QZUsersController::sharedController()->message()->setString("");
    director->setScene(QZMake<MainMenuScene>().get());
    ASSERT_TRUE(frameUntil([&] { return shown<MainMenuScene>() && shown<MainMenuScene>()->state() == "add_first_user"; }));
    ASSERT_TRUE(clickWhenShown("add_player"));
    EXPECT_EQ(message(), expected);
    screenshot("menu_form_refused");
    QZUsersController::sharedController()->message()->setString("");
}

}  // namespace
