// The scene nodes the board library needs are listed in one place: the
// content check finds the ones a scene file lacks, and a missing one is
// logged once when the board looks it up.
#include <gtest/gtest.h>

#include <filesystem>

#include "KolvSceneNodes.h"
#include "board_test_support.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/scene/QZSceneLoader.h"

namespace {
std::vector<std::string> missingIn(const std::string& path) {
    std::vector<std::string> out;
    for (const QZContentProblem& p : QZCheckRequiredNodes(QZReadNodeFile(path), KolvRequiredSceneNodes()))
        out.push_back(p.what);
    return out;
}
}  // namespace

TEST(SceneNodes, TheContentCheckNamesEveryRequiredNodeAFileLacks) {
    // The board fixture scene has all but the low-timer container.
    EXPECT_EQ(missingIn(fixturePath("board/data/scenes/game.sg.xml")),
              std::vector<std::string>{"the required node \"low_timer_container\" is missing"});
    // The game's own scene, once it ships, has every one.
    const std::string game = std::string(QZ_SOURCE_DIR) + "/data/scenes/game.sg.xml";
    if (std::filesystem::exists(game)) {
        EXPECT_EQ(missingIn(game), std::vector<std::string>{});
    }
}

TEST(SceneNodes, AMissingRequiredNodeIsLoggedOnceAndOtherNamesStayQuiet) {
    auto scene = QZScene::scene();
    auto turns = QZNode::node();
    turns->setName("turns");
    scene->addChild(turns);
    QZLogCapture log;
    EXPECT_EQ(KolvSceneNode(scene.get(), "turns"), turns.get());
    EXPECT_EQ(KolvSceneNode(scene.get(), "highlights"), nullptr);
    EXPECT_EQ(KolvSceneNode(scene.get(), "highlights"), nullptr);
    EXPECT_EQ(KolvSceneNode(scene.get(), "not_a_required_name"), nullptr);
    EXPECT_EQ(KolvSceneNode(nullptr, "turns"), nullptr);
    EXPECT_EQ(log.text(), QZFormat("%@ has no node \"highlights\" that the game needs (its scene file lacks it)\n",
                                   scene.get()));
}
