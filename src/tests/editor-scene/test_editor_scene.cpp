// The level editor scene on a temporary copy of a fixture level: the handler
// table, the option texts, the backgrounds and the save back into the level
// the next game scene plays.
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "editor_scene_support.h"
#include "KolvEditorController.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZRegistry.h"
#include "vask/services/QZUserManager.h"

namespace fs = std::filesystem;

namespace {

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
    click("inc_prob:5");  // a type the level has no probability for
    EXPECT_FLOAT_EQ(editor->board()->getProb(5), 0.1f);
    EXPECT_EQ(text("prob_txt_5"), "0.10");
}

// Ball types named by the click strings of the node and its children
// ("ball:3", "inc_prob:3", ...).
void offeredBallTypes(QZNode* node, std::set<int>& types) {
    const std::string& click = node->onClick();
    for (const char* handler : {"ball:", "_prob:", "_delay:", "_limit:", "_objective:"}) {
        const std::size_t at = click.find(handler);
        if (at != std::string::npos) types.insert(std::atoi(click.c_str() + at + std::strlen(handler)));
    }
    for (const auto& child : node->children()) offeredBallTypes(child.get(), types);
}

TEST_F(EditorSceneTest, EveryBallTypeOfferedHasItsSpriteAndPictures) {
    open();
    std::set<int> types;
    offeredBallTypes(editor.get(), types);
    ASSERT_TRUE(types.count(1) && types.count(6)) << "the ball buttons and tables were not found";
    QZResourceManager* resources = QZResourceManager::sharedManager();
    for (int type : types) {
        EXPECT_TRUE(resources->fileExists(QZFormat("data/gfx/balls/%i.sprite.xml", type))) << type;
        EXPECT_TRUE(resources->fileExists(QZFormat("data/gfx/balls/%02i/01.png", type))) << type;
        EXPECT_TRUE(resources->fileExists(QZFormat("data/gfx/balls/%i.sprite.xml", 100 + type))) << type;
    }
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
    KolvEditorController* rows = KolvEditorController::sharedController();
    click("dec_plate_objective");
    EXPECT_EQ(rows->objectiveCount("plates"), 0);
    click("inc_plate_objective");
    EXPECT_EQ(text("objective_txt_plates"), "1");
    rows->setObjectiveCount(100, "score");
    QZNumberDataSource* score = rows->tasks().back()->count();
    score->setInt(50);  // as a level file may give it
    click("dec_score_objective");
    EXPECT_EQ(rows->objectiveCount("score"), 50);
    score->setInt(100);
    click("dec_score_objective");
    EXPECT_EQ(rows->objectiveCount("score"), 0);
    click("inc_score_objective");
    click("inc_score_objective");
    EXPECT_EQ(text("objective_txt_score"), "200");
}

// The objectives the save writes, as "type/ballType/count".
std::vector<std::string> savedObjectives(const fs::path& file) {
    std::vector<std::string> out;
    QZRef<QZObject> root = QZPlistReadFile(file.string());
    auto* dict = dynamic_cast<QZDictionary*>(root.get());
    QZArray* list = dict ? dict->arrayForKey("objectives") : nullptr;
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto* o = list->objectAtIndexAs<QZDictionary>(i))
            out.push_back(QZFormat("%@/%@/%@", o->stringForKey("type") ? o->stringForKey("type")->str() : "",
                                   o->int64ForKey("ballType", 0), o->int64ForKey("count", 0)));
    return out;
}

TEST_F(EditorSceneTest, EveryObjectiveCounterReachesTheSavedLevel) {
    open();
    click("inc_plate_objective");
    click("inc_plate_objective");
    click("inc_score_objective");
    click("inc_objective:2");
    click("dec_objective:1");
    click("saveexit");
    EXPECT_EQ(savedObjectives(copy.path() / "data/levels/win.xml"),
              (std::vector<std::string>{"balls/1/2", "plates/0/2", "score/0/100", "balls/2/1"}));
}

// Clicks a node of the shown scene at its centre moved by dx, as the player
// does (a spin box steps down in its left half and up in its right half);
// the click arrives with the next step.
void clickNode(QZNode* node, float dx = 0) {
    ASSERT_TRUE(node);
    const CGPoint c = node->absoluteCenter();
    getDirector()->clickAt(CGPointMake(c.x + dx, c.y));
    getDirector()->step(1.0f / 60);
}

TEST_F(EditorSceneTest, TheObjectiveCountersShowEveryRowChangeAtOnce) {
    open();
    KolvEditorController* rows = KolvEditorController::sharedController();
    clickNode(editor->getChildByName("add_task").get());
    ASSERT_EQ(rows->tasks().size(), 2u);
    QZNode* first = rows->tasks().front()->node();
    QZNode* added = rows->tasks().back()->node();
    ASSERT_TRUE(first && added);
    // The fixture's row is balls of type 1, count 3; the added row starts as
    // balls of type 1, count 1, and is stepped through plates to score.
    struct Step {
        QZNode* row;
        const char* box;
        int direction;
        const char* plates;
        const char* score;
        const char* type1;
    };
    const Step steps[] = {
        {added, "typeSpinbox", 1, "1", "0", "3"},   // → plates
        {added, "countSpinbox", 1, "2", "0", "3"},  //
        {added, "typeSpinbox", 1, "0", "0", "3"},   // → score, 2 rounds to 0
        {added, "countSpinbox", 1, "0", "100", "3"},
        {first, "countSpinbox", -1, "0", "100", "2"},
    };
    for (const Step& step : steps) {
        QZRef<QZNode> box = step.row->getChildByName(step.box);
        ASSERT_TRUE(box) << step.box;
        clickNode(box.get(), step.direction * box->size().width / 4);
        const std::string what = QZFormat("%@ %i", step.box, step.direction);
        EXPECT_EQ(text("objective_txt_plates"), step.plates) << what;
        EXPECT_EQ(text("objective_txt_score"), step.score) << what;
        EXPECT_EQ(text("objective_txt_1"), step.type1) << what;
    }
    clickNode(added->getChildByName("removeButton").get());
    ASSERT_EQ(rows->tasks().size(), 1u);
    EXPECT_EQ(text("objective_txt_score"), "0");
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

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A level name can resolve to a file outside the data folders (the working
// folder the resource manager falls back to, a link leading out) or to a
// player's record: the editor shows it but its Save writes nothing there.
TEST_F(EditorSceneTest, SaveWritesOnlyToAFileInsideTheDataFolders) {
    QZTestTempDir outside;
    const std::string levelText = fileText(copy.path() / "data/levels/win.xml");
    struct Case {
        const char* name;
        std::string filename;  // the part's level name
        fs::path written;      // the file that name reaches
        const char* logged;
    };
    // The working folder: found by the last resort of the look-up only.
    outside.write("cwd/data/levels/cwd_only.xml", levelText);
    // A link inside the data folders to a file outside them.
    const std::string target = outside.write("elsewhere/level.xml", levelText);
    fs::create_symlink(target, copy.path() / "data/levels/link.xml");
    // A player's record in a players' folder that lies in a data folder.
    QZUserManager::setStorageDirectory((copy.path() / "players").string());
    QZUserManager::sharedManager()->usersCount();  // read before the file appears
    const std::string record = (copy.path() / "players/users/player1.plist").string();
    fs::create_directories(fs::path(record).parent_path());
    std::ofstream(record) << levelText;
    const Case cases[] = {
        {"working folder", "data/levels/cwd_only.xml", outside.path() / "cwd/data/levels/cwd_only.xml",
         "lies outside the data folders; not saved"},
        {"link out", "data/levels/link.xml", target, "lies outside the data folders; not saved"},
        {"player record", "players/users/player1.plist", record, "lies in the players' folder; not saved"},
    };
    QZTestChdir inside(outside.path() / "cwd");
    for (const Case& c : cases) {
        part->setFilename(c.filename);
        open();
        ASSERT_TRUE(editor->board()) << c.name;
        click("inc_option:rate_limit");
        QZLogCapture log;
        click("saveexit");
        EXPECT_EQ(QZSceneManager::currentScene(), editor.get()) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.text();
        EXPECT_FALSE(log.contains("saving level data")) << c.name;
        EXPECT_EQ(fileText(c.written), levelText) << c.name;
    }
}

// Temporary files that cut-short saves left beside the level files go when
// the editor opens a level of that folder, once they are old enough to be
// nobody's save at work.
TEST_F(EditorSceneTest, OpeningALevelRemovesStaleTemporaryFilesOfItsFolder) {
    const fs::path levels = copy.path() / "data/levels";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Leftover {
        const char* name;
        bool old, removed;
    };
    const Leftover leftovers[] = {
        {"win.xml.tmp-a1B2c3", true, true},
        {"other.xml.tmp-Zz9900", true, true},
        {"win.xml.tmp-Q1w2E3", false, false},  // a save at work
        {"notes.txt.tmp-abcdef", true, false},  // no level's
        {"win.xml.tmp-abc", true, false},      // not a temporary file's name
    };
    for (const Leftover& l : leftovers) {
        std::ofstream(levels / l.name) << "<plist";
        if (l.old) fs::last_write_time(levels / l.name, old);
    }
    QZLogCapture log;
    open();
    ASSERT_TRUE(editor->board());
    for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(levels / l.name), !l.removed) << l.name;
    EXPECT_TRUE(log.contains("Removed win.xml.tmp-a1B2c3")) << log.text();
    EXPECT_TRUE(fs::exists(levels / "win.xml"));
}

}  // namespace
