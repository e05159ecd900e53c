// Every shipped board level opens at rest and in view: its start field
// holds no line and offers a swap, loading and settling it scores nothing,
// counts nothing and drops no ball, and no tutorial box or popup the game
// shows on it covers one of its cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "level_player.h"
#include "KolvBall.h"
#include "KolvCell.h"
#include "KolvTaskManager.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "game/flow/GameFlowManager.h"
#include "kolv_config.h"
#include "scenes/GameScene.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZDirector.h"
#include "vask/services/QZResourceManager.h"

namespace {

class LevelsAtRestTest : public LevelPlayerTest {};

// Seconds a freshly loaded level is left alone: longer than a fall from the
// top row, a line's removal and the first delayed line check.
constexpr float kSettleSeconds = 4.0f;
constexpr float kStep = 1.0f / 40.0f;

std::string levelName(const GamePart& part) {
    std::string name = std::filesystem::path(part.filename()).stem().string();
    return name.empty() ? QZFormat("part %u", part.ID()) : name;
}

TEST_F(LevelsAtRestTest, EveryLevelStartsAtRestWithALineToMake) {
    struct Quiet {
        QZLogSink old = QZSetLogSink([](std::string_view) {});
        ~Quiet() { QZSetLogSink(std::move(old)); }
    } quiet;
    unsigned levels = 0;
    for (const auto& part : GameFlowManager::sharedManager()->parts()) {
        if (!part->isBoard()) continue;
        ++levels;
        const std::string name = levelName(*part);
        SCOPED_TRACE(name);
        freshBoard();
        board->setGamePartID(part->ID());
        board->setLevelData(part->levelData());
        board->setArtifact(part->artifact().get());
        board->reset();
        board->unscheduleUpdate();
        KolvTaskManager::sharedManager()->fillActiveTasks();

        // The field as the level file places it, before any frame.
        EXPECT_TRUE(board->lineGrid(false).allLines().empty()) << name << ": a line stands on the start field";
        EXPECT_FALSE(board->findAllTurns().empty()) << name << ": the start field offers no turn";
        std::map<std::pair<int, int>, QZRef<KolvBall>> balls;
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y)
                if (QZRef<KolvCell> cell = board->cellAtXAndY(x, y)) balls[{x, y}] = cell->ball();
        const std::string tasks = QZPlistWriteBytes(KolvTaskManager::sharedManager()->stateDictionary().get());

        for (float t = 0.0f; t < kSettleSeconds; t += kStep) {
            getDirector()->step(kStep);
            board->clockTick(kStep);
        }
        EXPECT_EQ(board->score(), 0u) << name << ": the level scored before the first swap";
        EXPECT_EQ(QZPlistWriteBytes(KolvTaskManager::sharedManager()->stateDictionary().get()), tasks)
            << name << ": a task counted before the first swap";
        EXPECT_FALSE(board->moving()) << name;
        int moved = 0;
        for (const auto& [at, ball] : balls) {
            QZRef<KolvCell> cell = board->cellAtXAndY(at.first, at.second);
            if (!cell || cell->ball() != ball) ++moved;
        }
        EXPECT_EQ(moved, 0) << name << ": cells whose ball changed before the first swap";
        EXPECT_EQ(board->movesMade(), 0u) << name;
    }
    EXPECT_GT(levels, 0u);
}

// A tutorial part: a visible node named "tutorial_..." or inside one, with
// a size (the shade that dims the scene behind a popup is not one).
void tutorialBoxes(QZNode* node, bool inside, std::vector<std::pair<std::string, CGRect>>& out) {
    if (!node->visible()) return;
    inside = inside || node->name().rfind("tutorial_", 0) == 0;
    if (inside && node->size().width > 0 && node->size().height > 0)
        out.emplace_back(node->name(), CGRect{node->absolutePosition(), node->size()});
    for (const auto& child : node->children()) tutorialBoxes(child.get(), inside, out);
}

bool overlaps(const CGRect& a, const CGRect& b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// The tutorial states the game shows on a part: the board hints of the
// first two parts, the popup that tutorials.plist names for it, the timer
// popup of a timer level, and the help popup of every power-up (each
// partial in the help box).
TEST_F(LevelsAtRestTest, NoTutorialCoversACellOfItsLevel) {
    QZRef<QZDictionary> table = QZCast<QZDictionary>(
        QZPlistReadFile(QZResourceManager::sharedManager()->getPath(GameScene::kTutorialsFile)));
    ASSERT_TRUE(table);
    std::vector<std::string> helpPartials;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QZ_SOURCE_DIR) + "/data/partials/tutorial"))
        if (entry.path().extension() == ".xml") helpPartials.push_back(entry.path().stem().string());
    ASSERT_FALSE(helpPartials.empty());
    QZRef<QZNode> holder = scene->getChildByName("board");
    ASSERT_TRUE(holder);
    QZRef<QZNode> box = scene->getChildByName("tutorial_box");
    ASSERT_TRUE(box);
    const CGPoint origin = holder->absolutePosition();

    unsigned checked = 0;
    for (const auto& part : GameFlowManager::sharedManager()->parts()) {
        if (!part->isBoard()) continue;
        const std::string name = levelName(*part);
        KolvLevelData* level = part->levelData();
        ASSERT_TRUE(level);
        // (state, partial loaded into the help box or "")
        std::vector<std::pair<std::string, std::string>> shown;
        if (part->ID() == 0) shown = {{"tutorial_1", ""}, {"tutorial_2", ""}};
        if (part->ID() == 1) shown = {{"tutorial_3", ""}};
        if (auto* entry = dynamic_cast<QZString*>(table->objectForKey(part->IDString()))) shown.emplace_back(entry->str(), "");
        if (level->mode() == "timer") shown.emplace_back("tutorial_timer", "");
        for (const std::string& partial : helpPartials) shown.emplace_back("tutorial", partial);

        for (const auto& [state, partial] : shown) {
            SCOPED_TRACE(name + " " + state + " " + partial);
            ASSERT_TRUE(scene->stateNamed(state)) << state;
            box->removeAllChildren();
            if (!partial.empty()) {
                ASSERT_TRUE(box->loadFromFile(QZFormat(GameScene::kTutorialFileFormat, partial)));
            }
            scene->setStateForTime(state, 0.0f);
            getDirector()->step(kStep);
            std::vector<std::pair<std::string, CGRect>> boxes;
            tutorialBoxes(scene.get(), false, boxes);
            EXPECT_FALSE(boxes.empty()) << "the state shows a tutorial";
            QZRef<QZBoardLayerDefinition> map = level->mapData();
            int covered = 0;
            std::string first;
            for (int x = 0; x < KOLV_SIZE_X; ++x)
                for (int y = 0; y < KOLV_SIZE_Y; ++y) {
                    if (map->numberAtXAndY(x, y) == 0) continue;
                    const CGRect cell = CGRectMake(origin.x + x * KOLV_CELL_W, origin.y + y * KOLV_CELL_H,
                                                   KOLV_CELL_W, KOLV_CELL_H);
                    for (const auto& [node, rect] : boxes)
                        if (overlaps(rect, cell)) {
                            if (covered++ == 0) first = QZFormat("%@ covers the cell %i,%i", node, x, y);
                            break;
                        }
                }
            EXPECT_EQ(covered, 0) << name << " " << state << " " << partial << ": " << first;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
