// The game scene's shipped content: the scene file, the pre-start item files,
// the tutorial node files and the tutorial table load, every click string
// and binding in them reaches a registered operation, and every node and
// state the scene, the board and the board controller name is there.
#include <filesystem>

#include "../../../vask/tests/support/qz_text_fit.h"
#include "game_scene_support.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZLocale.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/scene/QZSprite.h"
#include "vask/services/QZResourceManager.h"

namespace {

// Reads the node file at the path the resource manager resolves, runs the reference check on it
// and joins each problem as "file:line: what" on its own line. An empty result means no problems,
// so a test comparing it with "" prints every problem when it fails.
std::string problemsOf(const std::string& path) {
    std::string out;
    QZNodeFileDesc d = QZReadNodeFile(QZResourceManager::sharedManager()->getPath(path));
    for (const QZContentProblem& p : QZCheckNodeFileReferences(d)) out += QZFormat("%@:%i: %@\n", p.file, p.line, p.what);
    return out;
}

// What the game scene's code, the board and the board controller look up.
constexpr const char* kNodes[] = {
    "level_name", "board", "background", "timerProgress", "win_effect_holder", "tasksCnt", "artifact",
    "highlights", "turns", "hammer_button", "remcolor_button", "rc_button", "rocket_button", "winItemImage",
    "wiki_content", "preStartTaskList", "tutorial_box", "iap_loading", "selection_marker", "artifactCnt",
    "low_timer_container", "hammer_hint", "rc_hint", "rocket_hint",
};
// Each of these must come back from stateNamed on a freshly made scene; a missing one is reported
// by its name.
constexpr const char* kStates[] = {
    "default", "pause", "hide", "shop", "restart_question", "pre_win", "win", "win2", "lose", "moregold_addtime",
    "preStart", "tutorial", "tutorial_1", "tutorial_2", "tutorial_2_off", "tutorial_3", "tutorial_3_off",
    "tutorial_timer", "gold", "goldshop",
};

}  // namespace

// The scene is made two ways: through GameScene::make, and by class name through the registry. The
// second must also have loaded its scene file, which the "board" child shows.
TEST_F(GameSceneTest, TheSceneFileHoldsEveryNameAndState) {
    QZRef<GameScene> s = GameScene::make();
    EXPECT_TRUE(QZCast<GameScene>(QZClassNamed("GameScene")->create())->getChildByName("board")) << "made by name";
    // Each check carries its name, so one run reports every missing node and state instead of
    // stopping at the first.
    for (const char* name : kNodes) EXPECT_TRUE(s->getChildByName(name)) << name;
    for (const char* state : kStates) EXPECT_TRUE(s->stateNamed(state)) << state;
    QZRef<QZNode> slots = s->getChildByName("tasksCnt");
    // tasksCnt holds one child per active task slot, named by its index as a decimal string ("0",
    // "1", …), up to KOLV_ACTIVE_TASKS_COUNT. Each slot needs all three parts.
    for (unsigned i = 0; i < KOLV_ACTIVE_TASKS_COUNT; ++i) {
        QZRef<QZNode> slot = slots->getChildByName(std::to_string(i));
        // ASSERT, because the next line dereferences the slot.
        ASSERT_TRUE(slot) << i;
        for (const char* part : {"taskCount", "task_complete", "taskImage"}) EXPECT_TRUE(slot->getChildByName(part)) << i << part;
    }
    // Every state the tutorial table names is a state of the scene.
    QZRef<QZDictionary> table = QZCast<QZDictionary>(QZPlistReadFile(std::string(QZ_SOURCE_DIR) + "/data/tutorials.plist"));
    // The table is read from the source tree rather than through the resource manager. A missing
    // file or a non-dictionary gives nullptr after QZCast, and the loop below would dereference
    // it.
    ASSERT_TRUE(table);
    for (const std::string& key : table->allKeys()) {
        // Every value must be a string; a non-string value fails under its key.
        auto* state = dynamic_cast<QZString*>(table->objectForKey(key));
        ASSERT_TRUE(state) << key;
        EXPECT_TRUE(s->stateNamed(state->str())) << key << " names " << state->str();
    }
}

// Each file must pass two checks: the reference check must report nothing, and the file must load
// into a node.
TEST_F(GameSceneTest, ShippedFilesResolveThroughTheRegistry) {
    for (const char* file : {"data/scenes/game.sg.xml", "data/scenes/game/pre_start/task.xml",
                             "data/scenes/game/pre_start/task_artifact.xml", "data/partials/tutorial/hammer.xml",
                             "data/partials/tutorial/remcolor.xml", "data/partials/tutorial/rocket.xml"}) {
        EXPECT_EQ(problemsOf(file), "") << file;
        // A fresh empty node for each file, so children loaded from one file can never satisfy the
        // check of another.
        QZRef<QZNode> into = QZNode::node();
        EXPECT_TRUE(into->loadFromFile(file)) << file;
    }
    // Each part is looked for in its own freshly loaded copy of the task item.
    for (const char* item : {"data/scenes/game/pre_start/task.xml"})
        for (const char* part : {"taskImage", "taskCount"}) {
            QZRef<QZNode> n = QZNode::node();
            n->loadFromFile(item);
            EXPECT_TRUE(n->getChildByName(part)) << part;
        }
    QZRef<QZNode> artifact = QZNode::node();
    artifact->loadFromFile("data/scenes/game/pre_start/task_artifact.xml");
    // The artifact item must provide preStartArtifactCnt, whose first child the opening test reads
    // as the artifact picture.
    EXPECT_TRUE(artifact->getChildByName("preStartArtifactCnt"));
}

TEST_F(GameSceneTest, EveryFileTheSceneNamesIsShipped) {
    // Existence is checked on disk under QZ_SOURCE_DIR, not through the resource manager's paths.
    const std::string root = std::string(QZ_SOURCE_DIR) + "/";
    auto shipped = [&](const std::string& rel) { return std::filesystem::exists(root + rel); };
    // The effects it starts, the music and the low-time jingle.
    for (const char* f : {"data/effects/powerup_filled.xml", "data/effects/win.xml", "data/effects/lose.xml",
                          "data/effects/remove_plate1.xml", "data/effects/remove_score_t.xml",
                          "data/music/OV_music_belmark_01.ogg", "data/music/OV_music_belmark_02.ogg",
                          "data/music/OV_music_belmark_03.ogg", "data/sfx/jingles/low_timer.ogg"})
        EXPECT_TRUE(shipped(f)) << f;
    // Ball types 1 to 6 each need a removal effect and a task picture. For example, ball 3 needs
    // "data/effects/remove_ball3_t.xml" and taskImagePath("balls", 3), which is
    // "data/gfx/balls/03/01.png".
    for (unsigned ball = 1; ball <= 6; ++ball) {
        EXPECT_TRUE(shipped(QZFormat("data/effects/remove_ball%i_t.xml", ball))) << ball;
        EXPECT_TRUE(shipped(GameScene::taskImagePath("balls", ball))) << ball;
    }
    // Plates and score are asked for with index 0; taskImagePath gives one fixed picture for each
    // of them.
    EXPECT_TRUE(shipped(GameScene::taskImagePath("plates", 0)));
    EXPECT_TRUE(shipped(GameScene::taskImagePath("score", 0)));
    // The background of every shipped level is a safe name of a shipped node file.
    QZRef<QZArray> levels = QZCast<QZArray>(QZPlistReadFile(root + "data/levels.plist"));
    ASSERT_TRUE(levels);
    // levels.plist is an array of level file paths relative to the source root. Any entry that is
    // not a string stops the test.
    for (std::size_t i = 0; i < levels->count(); ++i) {
        auto* file = levels->objectAtIndexAs<QZString>(i);
        ASSERT_TRUE(file) << i;
        QZRef<KolvLevelData> level = QZMake<KolvLevelData>(root + file->str());
        QZRef<QZDictionary> data = level->data();
        // Each lookup tolerates a missing level data, options or background. A level without a
        // background string is skipped; only the backgrounds that are named get checked.
        auto* options = data ? dynamic_cast<QZDictionary*>(data->objectForKey("options")) : nullptr;
        auto* background = options ? dynamic_cast<QZString*>(options->objectForKey("background")) : nullptr;
        if (!background) continue;
        // The name must pass GameSafeFileName before it is looked for under
        // data/partials/backgrounds/.
        EXPECT_TRUE(GameSafeFileName(background->str())) << file->str();
        EXPECT_TRUE(shipped("data/partials/backgrounds/" + background->str())) << file->str();
    }
}

TEST_F(GameSceneTest, EveryPowerUpShowsItsCursorPicture) {
    show(makePart(3, "win").get());
    startPlaying();
    // Three of each resource, so every power-up has something to activate.
    for (const char* resource : {"hammers", "remcolors", "rockets"}) player->setAmountOfResource(3, resource);
    struct Case {
        const char* click;
        const char* image;
    };
    const Case cases[] = {
        {"KolvGameBoardController activateHammer", "data/gfx/hammer_cursor.png"},
        {"KolvGameBoardController activateRemoveColor", "data/gfx/remcolor_cursor.png"},
        {"KolvGameBoardController activateRocket", "data/gfx/rocket_cursor.png"},
    };
    for (const Case& c : cases) {
        // The same click string is performed a second time below to switch the power-up off again.
        ASSERT_TRUE(QZPerformClickString(c.click, nullptr)) << c.click;
        // The cursor is whatever the scene holds under the mouse. Its current frame must use the
        // very image object the resource manager gives for that path, compared by pointer.
        auto* cursor = dynamic_cast<QZSprite*>(scene->underMouse());
        ASSERT_TRUE(cursor) << c.click << ": the cursor is no sprite, so it draws nothing";
        const QZSpriteFrame* frame = cursor->currentFrame();
        ASSERT_TRUE(frame && frame->image) << c.click;
        EXPECT_EQ(frame->image.get(), QZResourceManager::sharedManager()->getImage(c.image).get()) << c.click;
        // A zero width would leave the cursor invisible even with the right picture.
        EXPECT_GT(cursor->size().width, 0.0f) << c.click;
        ASSERT_TRUE(QZPerformClickString(c.click, nullptr)) << c.click;  // off again
        // Nothing is left under the mouse, so the next case starts without a cursor.
        EXPECT_EQ(scene->underMouse(), nullptr) << c.click;
    }
}

// Every popup text of the scene file fits its box at its size in English,
// German and French: its wrapped lines are no taller than the text node.
TEST_F(GameSceneTest, PopupTextsFitTheirBoxesInEveryLanguage) {
    // A new scene per locale, so the labels are collected from a scene made under that language.
    QZInEachLanguage([](const char* locale) {
        QZRef<GameScene> s = GameScene::make();
        std::vector<QZLabel*> found;
        QZCollectKeyedLabels(s.get(), found);
        // More than 20 labels guards against a collector that finds nothing, which would let the
        // overflow check pass with an empty list.
        ASSERT_GT(found.size(), 20u) << locale;
        // Comparing with an empty vector prints the returned list of overflowing texts on failure.
        EXPECT_EQ(QZTextsOverflowing(found), std::vector<std::string>{}) << locale;
    });
}
