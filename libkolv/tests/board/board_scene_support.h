// A running board in a game-like scene for the board tests: the fixture
// scene file (with the node names the board looks up) shown by the
// headless director, the board's data folder first on the data paths, a
// player in a temporary folder and a recording delegate.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "KolvArtifactManager.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvTaskManager.h"
#include "board_test_support.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"

inline std::string boardFixture(const std::string& rel) { return fixturePath("board/" + rel); }

class BoardSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        cleanEngine();
        QZResourceManager::sharedManager()->setDataPaths(
            std::vector<std::string>{boardFixture(""), fixturePath("")});
        player = users.addPlayer();
        scene = QZScene::scene();
        ASSERT_TRUE(scene->loadFromFile(boardFixture("data/scenes/game.sg.xml")));
        board = QZCast<KolvBoard>(scene->getChildByName("board"));
        ASSERT_TRUE(board);
        getDirector()->setScene(scene.get());
        delegate = QZMake<RecordingBoardDelegate>();
        board->setBoardDelegate(delegate.get());
        artifacts = QZMake<KolvArtifactManager>(boardFixture("artifacts.plist"));
    }
    void TearDown() override {
        releaseBoardCompanions();
        board = nullptr;
        scene = nullptr;
        cleanEngine();
        QZResourceManager::sharedManager()->resetForTests();
    }
    static void cleanEngine() { cleanBoardEngine(); }

    // The level file under the board fixtures' "levels" folder.
    static QZRef<KolvLevelData> level(const std::string& name) {
        return QZMake<KolvLevelData>(boardFixture("levels/" + name + ".xml"));
    }
    // Sets the level (and the artifact of that ID, when given) and resets.
    void start(const std::string& levelName, const std::string& artifactID = {}) {
        levelData = level(levelName);
        board->setLevelData(levelData.get());
        if (!artifactID.empty()) board->setArtifact(artifacts->getArtifactByID(artifactID).get());
        board->reset();
    }
    void steps(int n, float dt) {
        for (int i = 0; i < n; ++i) getDirector()->step(dt);
    }
    KolvCell* cell(int x, int y) const { return board->gridCellAtXAndY(x, y).get(); }
    QZNode* sceneNode(const char* name) const { return scene->getChildByName(name).get(); }

    TempUserStorage users;
    QZRef<QZUser> player;
    QZRef<QZScene> scene;
    QZRef<KolvBoard> board;
    QZRef<RecordingBoardDelegate> delegate;
    QZRef<KolvArtifactManager> artifacts;
    QZRef<KolvLevelData> levelData;
};
