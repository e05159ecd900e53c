// The editor in a real window (an Xvfb of the test's own when no display is
// given), on a temporary copy of the level: a developer playing the level
// presses F4, clicks a probability button twice and the save button, all
// through SDL's event queue, adds a score objective row with the spin boxes,
// saves, and the level restarts with the changes and its configured move
// limit. Screenshots of every scene shown and of the editor
// after the change are kept as build/artifacts/editor_window_*.png.
#include <filesystem>
#include <fstream>
#include <memory>

#include <SDL2/SDL_keycode.h>

#include "../../../vask/tests/support/qz_test_window.h"
#include "editor_scene_support.h"
#include "KolvEditorController.h"
#include "KolvLevelObjective.h"
#include "vask/core/QZPlist.h"
#include "vask/platform/QZSoftwareRenderer.h"

namespace {

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The probability of ball type 5 in a level file (-1 when it has none).
double probOfType5(const std::filesystem::path& file) {
    QZRef<QZObject> root = QZPlistReadFile(file.string());
    auto* dict = dynamic_cast<QZDictionary*>(root.get());
    QZDictionary* probs = dict ? dict->dictionaryForKey("probs") : nullptr;
    return probs ? probs->doubleForKey("5", -1.0) : -1.0;
}

class EditorWindowTest : public EditorSceneTest {
protected:
    void SetUp() override {
        EditorSceneTest::SetUp();
        auto* settings = dynamic_cast<QZDictionary*>(QZConfig::valueForPath("settings").get());
        ASSERT_TRUE(settings);
        settings->setInt("devmode", 1);
    }
    void TearDown() override {
        getDirector()->reset();
        scene = nullptr;
        window.reset();
        EditorSceneTest::TearDown();
    }
    void frames(int n) { window->frames(n); }
    template <class Scene>
    Scene* framesUntilShown(int limit) {
        for (int i = 0; i < limit && !dynamic_cast<Scene*>(getDirector()->scene()); ++i) frames(1);
        return dynamic_cast<Scene*>(getDirector()->scene());
    }
    bool framesUntilState(GameScene* game, const std::string& state, int limit) {
        for (int i = 0; i < limit && game->state() != state; ++i) frames(1);
        return game->state() == state;
    }
    // Clicks the centre of a node of the shown scene.
    void clickNode(const char* name) {
        QZRef<QZNode> node = getDirector()->scene()->getChildByName(name);
        ASSERT_TRUE(node) << name;
        driven->click(node->absoluteCenter());
        frames(3);
    }
    // Plays from the pre-start of a new game scene to the board.
    void startLevel(GameScene* game) {
        ASSERT_TRUE(framesUntilState(game, "preStart", 60));
        frames(20);  // the popup's transition
        clickNode("play_button");
        ASSERT_TRUE(framesUntilState(game, "default", 30)) << "the click reached the play button";
        frames(10);
    }
    std::string shownText(const char* name) {
        QZRef<QZLabel> label = QZCast<QZLabel>(getDirector()->scene()->getChildByName(name));
        return label ? label->text() : "<no node>";
    }

    std::unique_ptr<QZTestWindow> window;
    QZDrivenBackend* driven = nullptr;
};

TEST_F(EditorWindowTest, F4OpensTheEditorAndTheSavedChangeRestartsTheLevelWithItsLimit) {
    window = std::make_unique<QZTestWindow>();
    if (!window->ok()) GTEST_SKIP() << window->why();
    driven = window->driven();
    QZDirector* director = getDirector();

    const std::filesystem::path level = copy.path() / "data/levels/win.xml";
    const std::string shipped = readText(gameSceneFixture("levels/win.xml"));
    ASSERT_EQ(probOfType5(level), -1.0);

    // The level's limit as the journey gives it.
    GameFlowManager::sharedManager()->applyLimits(part.get());
    scene = GameScene::initWithGamePart(part.get());
    director->setScene(scene.get());
    startLevel(scene.get());
    EXPECT_EQ(board()->movesLimit(), 17u);

    driven->key(SDLK_F4);
    EditorScene* shownEditor = framesUntilShown<EditorScene>(10);
    ASSERT_TRUE(shownEditor) << "F4 in developer mode opens the editor";
    EXPECT_EQ(shownEditor->gamePart(), part.get());
    frames(5);
    EXPECT_EQ(shownText("prob_txt_5"), "0.00");
    clickNode("inc_prob_5");
    clickNode("inc_prob_5");
    EXPECT_EQ(shownText("prob_txt_5"), "0.20");
    // A new objective row, made a score objective of 100 with its spin boxes.
    clickNode("add_task");
    QZRef<QZNode> list = shownEditor->getChildByName("taskList");
    ASSERT_EQ(list->children().size(), 2u) << "the level's row and the new one";
    QZNode* row = list->children().back().get();
    const auto rightHalf = [&](const char* name) {
        QZRef<QZNode> box = row->getChildByName(name);
        ASSERT_TRUE(box) << name;
        const CGPoint c = box->absoluteCenter();
        driven->click(CGPointMake(c.x + box->size().width / 4, c.y));
        frames(3);
    };
    rightHalf("typeSpinbox");
    rightHalf("typeSpinbox");
    rightHalf("countSpinbox");
    EXPECT_EQ(KolvEditorController::sharedController()->objectiveCount("score"), 100);
    frames(2);
    std::filesystem::create_directories(QZ_BINARY_DIR "/artifacts");
    EXPECT_TRUE(QZSaveImagePNG(driven->window().screenshot().get(), QZ_BINARY_DIR "/artifacts/editor_window_changed.png"));

    clickNode("saveexit_button");
    GameScene* restarted = framesUntilShown<GameScene>(10);
    ASSERT_TRUE(restarted) << "saving returns to a game scene";
    EXPECT_NE(restarted, scene.get());
    EXPECT_EQ(restarted->gamePart(), part.get());
    scene = restarted;
    startLevel(restarted);
    EXPECT_EQ(board()->movesLimit(), 17u) << "the configured limit survives the save";
    QZDictionary* probs = part->levelData()->data()->dictionaryForKey("probs");
    ASSERT_TRUE(probs);
    EXPECT_NEAR(probs->doubleForKey("5", 0.0), 0.2, 1e-6) << "the restarted level holds the change";
    EXPECT_NEAR(probOfType5(level), 0.2, 1e-6) << "the copy was written";
    EXPECT_EQ(part->levelData()->objectiveForScore()->count(), 100u) << "the new objective row was saved";
    EXPECT_EQ(readText(gameSceneFixture("levels/win.xml")), shipped) << "the shipped level is untouched";

    std::vector<std::string> shown;
    for (const auto& shot : driven->sceneShots()) shown.push_back(shot.sceneClass);
    EXPECT_EQ(shown, (std::vector<std::string>{"GameScene", "EditorScene", "GameScene"}));
    EXPECT_TRUE(driven->saveSceneShots(QZ_BINARY_DIR "/artifacts", "editor_window_"));
}

}  // namespace
