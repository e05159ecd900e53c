// The level editor scene on a temporary copy of a fixture level: the handler
// table, the option texts, the backgrounds and the save back into the level
// the next game scene plays.
#include <filesystem>
#include <fstream>

#include "../game-scene/game_scene_support.h"
#include "../../../vask/tests/core/qz_test_tempdir.h"
#include "KolvEditorController.h"
#include "scenes/EditorScene.h"
#include "vask/core/QZRegistry.h"
#include "vask/scene/QZWidgets.h"
#include "game/flow/GameFlowManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"

namespace fs = std::filesystem;

namespace {

class EditorSceneTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        // The temporary copy of the level comes first on the data paths.
        fs::create_directories(copy.path() / "data/levels");
        fs::copy_file(gameSceneFixture("levels/win.xml"), copy.path() / "data/levels/win.xml");
        QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{
            copy.path().string() + "/", gameSceneFixture(""), std::string(QZ_SOURCE_DIR) + "/"});
        // The configured move limit of the level.
        QZRef<QZDictionary> root = QZDictionary::dictionary();
        for (const char* key : {"prices", "shop", "secondChance", "settings"})
            root->setObjectForKey(QZConfig::valueForPath(key).get(), key);
        QZRef<QZDictionary> limits = QZDictionary::dictionary();
        limits->setObjectForKey(QZNumber::numberWithInt(17).get(), "win");
        root->setObjectForKey(limits.get(), "levelLimits");
        QZConfig::setRoot(root.get());
        GameFlowManager::sharedManager()->reloadTimelimits();
        QZRef<QZDictionary> d = QZDictionary::dictionary();
        d->setObjectForKey(QZString::stringWithString("kolv").get(), "type");
        d->setObjectForKey(QZString::stringWithString("data/levels/win.xml").get(), "filename");
        part = QZMake<GamePart>(d.get());
        part->setID(3);
        part->setEpisode(episode.get());
        ASSERT_TRUE(part->levelData());
    }
    void TearDown() override {
        editor = nullptr;
        part = nullptr;
        GameSceneTest::TearDown();
    }
    EditorScene* open() {
        editor = EditorScene::initWithGamePart(part.get());
        getDirector()->setScene(editor.get());
        steps(1);
        return editor.get();
    }
    void click(const std::string& clickString) { QZPerformClickString(clickString, editor.get()); }
    std::string text(const std::string& name) const {
        QZRef<QZLabel> l = QZCast<QZLabel>(editor->getChildByName(name));
        return l ? l->text() : "<no node " + name + ">";
    }
    std::string option(const char* key) const {
        QZDictionary* opts = dynamic_cast<QZDictionary*>(editor->levelData()->objectForKey("options"));
        QZString* s = opts ? opts->stringForKey(key) : nullptr;
        return s ? s->str() : "<absent>";
    }

    QZTestTempDir copy;
    QZRef<GamePart> part;
    QZRef<EditorScene> editor;
};

TEST_F(EditorSceneTest, MadeByNameItLoadsItsFileAndTheLevelOfThePartFromTheCopy) {
    const QZClass* cls = QZClassNamed("EditorScene");
    ASSERT_TRUE(cls);
    QZRef<EditorScene> made = QZCast<EditorScene>(cls->create());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->getChildByName("board"));
    EXPECT_TRUE(made->getChildByName("taskList"));
    EXPECT_TRUE(log.contains("EditorScene init"));
    open();
    EXPECT_EQ(editor->levelPath(), (copy.path() / "data/levels/win.xml").string());
    ASSERT_TRUE(editor->board());
    EXPECT_EQ(editor->board()->parent(), editor->getChildByName("board").get());
    EXPECT_EQ(text("levelname"), "data/levels/win.xml");
    EXPECT_EQ(text("prob_txt_1"), "1.00");
    EXPECT_EQ(text("objective_txt_1"), "3");
}

TEST_F(EditorSceneTest, ToolHandlersSetTheBoardsMode) {
    open();
    const std::pair<const char*, unsigned> cases[] = {
        {"locks_mode", 1}, {"emitters_mode", 2}, {"wooden_crates_mode", 3}, {"stone_crates_mode", 4},
        {"ice_mode", 5}, {"walls_mode", 7}, {"vine_mode", 8}, {"hidden_mode", 9}, {"snow_mode", 10},
        {"board_mode", 0}, {"ball:4", 6}};
    for (const auto& [clickString, mode] : cases) {
        click(clickString);
        EXPECT_EQ(editor->board()->mode(), mode) << clickString;
    }
    EXPECT_EQ(editor->board()->activeBallType(), 4u);
    EXPECT_TRUE(log.contains("snow mode"));
}

TEST_F(EditorSceneTest, ProbabilitiesStepByATenthNeverBelowZeroShownWithTwoDecimals) {
    open();
    editor->board()->setProbForType(0.05f, 2);
    click("dec_prob:2");
    EXPECT_FLOAT_EQ(editor->board()->getProb(2), 0.0f);
    EXPECT_EQ(text("prob_txt_2"), "0.00");
    click("dec_prob:2");
    EXPECT_FLOAT_EQ(editor->board()->getProb(2), 0.0f);
    click("inc_prob:7");  // a type the level has no probability for
    EXPECT_FLOAT_EQ(editor->board()->getProb(7), 0.1f);
    EXPECT_EQ(text("prob_txt_7"), "0.10");
}

TEST_F(EditorSceneTest, DelaysLimitsAndObjectivesStopAtZero) {
    open();
    struct Case { const char* name; int (KolvEditorBoard::*get)(unsigned) const; };
    const Case cases[] = {{"delay", &KolvEditorBoard::getDelay},
                          {"limit", &KolvEditorBoard::getLimit},
                          {"objective", &KolvEditorBoard::getBallObjective}};
    for (const Case& c : cases) {
        const std::string n = c.name;
        click("dec_" + n + ":5");
        EXPECT_EQ((editor->board()->*c.get)(5), 0) << n;
        click("inc_" + n + ":5");
        click("inc_" + n + ":5");
        click("dec_" + n + ":5");
        EXPECT_EQ((editor->board()->*c.get)(5), 1) << n;
        EXPECT_EQ(text(n + "_txt_5"), "1") << n;
    }
}

TEST_F(EditorSceneTest, PlatesAndScoreObjectivesKeepTheirFloors) {
    open();
    KolvLevelData* data = editor->board()->levelData();
    click("dec_plate_objective");
    EXPECT_EQ(data->objectiveForPlates()->count(), 0u);
    click("inc_plate_objective");
    EXPECT_EQ(text("objective_txt_plates"), "1");
    data->objectiveForScore()->setCount(50);
    click("dec_score_objective");
    EXPECT_EQ(data->objectiveForScore()->count(), 50u);
    data->objectiveForScore()->setCount(100);
    click("dec_score_objective");
    EXPECT_EQ(data->objectiveForScore()->count(), 0u);
    click("inc_score_objective");
    click("inc_score_objective");
    EXPECT_EQ(text("objective_txt_score"), "200");
}

TEST_F(EditorSceneTest, AnAbsentOptionIsCreatedAsZeroAndItsTextFollowsEachStep) {
    open();
    ASSERT_EQ(option("rate_limit"), "<absent>");
    click("inc_option:rate_limit");
    EXPECT_EQ(option("rate_limit"), "1");
    EXPECT_EQ(text("rate_limit_txt"), "1");
    click("dec_option:rate_limit");
    click("dec_option:rate_limit");
    EXPECT_EQ(text("rate_limit_txt"), "-1");
}

TEST_F(EditorSceneTest, BackgroundsAreOfferedSortedAndStayInsideTheList) {
    fs::create_directories(copy.path() / "data/partials/backgrounds");
    for (const char* name : {"c.xml", "a.xml", "b.xml"})
        fs::copy_file(fs::path(QZ_SOURCE_DIR) / "data/partials/backgrounds/forest.xml",
                      copy.path() / "data/partials/backgrounds" / name);
    open();
    EXPECT_EQ(editor->backgrounds(), (std::vector<std::string>{"a.xml", "b.xml", "c.xml"}));
    click("prevBg");  // "test_bg.xml" is not in the folder: the first entry
    EXPECT_EQ(option("background"), "a.xml");
    click("nextBg");
    click("nextBg");
    click("nextBg");
    EXPECT_EQ(option("background"), "c.xml");
}

TEST_F(EditorSceneTest, AnEmptyBackgroundsFolderChangesNothing) {
    fs::create_directories(copy.path() / "data/partials/backgrounds");
    open();
    EXPECT_TRUE(editor->backgrounds().empty());
    click("nextBg");
    click("prevBg");
    EXPECT_EQ(option("background"), "test_bg.xml");
}

TEST_F(EditorSceneTest, SaveexitWritesTheCopyAndPlaysTheChangeWithTheConfiguredLimit) {
    const std::string original = QZ_SOURCE_DIR "/src/tests/game-scene/fixtures/levels/win.xml";
    std::ifstream before(original);
    const std::string originalText((std::istreambuf_iterator<char>(before)), {});
    open();
    click("inc_prob:6");
    click("inc_option:rate_limit");
    click("saveexit");
    steps(1);
    GameScene* game = dynamic_cast<GameScene*>(QZSceneManager::currentScene());
    ASSERT_TRUE(game);
    EXPECT_EQ(game->gamePart(), part.get());
    KolvLevelData* data = part->levelData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->movesLimit(), 17u);
    QZDictionary* opts = dynamic_cast<QZDictionary*>(data->data()->objectForKey("options"));
    ASSERT_TRUE(opts);
    EXPECT_EQ(opts->stringForKey("rate_limit") ? opts->stringForKey("rate_limit")->str() : "", "1");
    std::ifstream copyFile(copy.path() / "data/levels/win.xml");
    const std::string written((std::istreambuf_iterator<char>(copyFile)), {});
    EXPECT_NE(written.find("rate_limit"), std::string::npos);
    std::ifstream after(original);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), originalText);
}

TEST_F(EditorSceneTest, ALevelNameOutsideTheDataIsNeverWritten) {
    for (const std::string& name : {std::string("data/../data/levels/win.xml"), (copy.path() / "data/levels/win.xml").string()}) {
        part->setFilename(name);
        open();
        EXPECT_FALSE(editor->board()) << name;
        click("saveexit");
        EXPECT_EQ(QZSceneManager::currentScene(), editor.get()) << name;
    }
}

}  // namespace
