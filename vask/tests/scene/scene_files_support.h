// Shared by the scene-file tests: a controller reached by class-named click
// strings and bindings, a scene class that files name, a game-like node
// class, and a fixture that runs a headless director with the file loader.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vask/core/QZDataSource.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZNode.h"
#include "vask/core/QZRegistry.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/core/QZValue.h"

#define QZ_FIXTURE(name) ("vask/tests/fixtures/scene/" name)

class TestController : public QZObject {
    QZ_DECLARE_CLASS(TestController)
public:
    static TestController* sharedController();
    void reset();

    void op(int v) { calls.push_back(v); }
    QZNumberDataSource* score() { return score_.get(); }
    QZStringDataSource* title() { return title_.get(); }
    QZNumberDataSource* canBuy() { return canBuy_.get(); }
    QZStringDataSource* name() { return name_.get(); }
    QZNumberDataSource* count() { return count_.get(); }
    QZStringDataSource* stars() { return stars_.get(); }
    QZStringDataSource* mode() { return mode_.get(); }
    QZNumberDataSource* progress(std::string powerup);

    std::vector<int> calls;
    QZRef<QZNumberDataSource> score_, canBuy_, count_;
    QZRef<QZStringDataSource> title_, name_, stars_, mode_;
    std::map<std::string, QZRef<QZNumberDataSource>> progress_;
};

class QZTestFileScene : public QZScene {
    QZ_DECLARE_CLASS(QZTestFileScene)
public:
    QZTestFileScene();
    void startPreload() { ++preloads; }
    void mark(int v) { marks.push_back(v); }
    QZNumberDataSource* scroll() { return scroll_.get(); }
    void userAdded() override { ++usersAdded; }

    int preloads = 0;
    int usersAdded = 0;
    std::vector<int> marks;
    QZRef<QZNumberDataSource> scroll_;
};

// Stands for a node class of the game that a file names by class.
class QZTestBoardNode : public QZNode {
    QZ_DECLARE_CLASS(QZTestBoardNode)
public:
    int made = 1;
};

class SceneFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        QZInstallSceneLoader();
        TestController::sharedController()->reset();
        director()->reset();
        director()->setHeadless(true);
        QZSetEffectSoundPlayer([this](const std::string& p) { sounds.push_back(p); });
    }
    void TearDown() override {
        director()->reset();
        QZSetEffectSoundPlayer(nullptr);
    }
    static QZDirector* director() { return getDirector(); }
    static TestController* controller() { return TestController::sharedController(); }

    // A scene of the test class loaded from a fixture and shown.
    QZRef<QZTestFileScene> show(const std::string& path) {
        auto scene = QZMake<QZTestFileScene>();
        EXPECT_TRUE(scene->loadFromFile(path)) << path;
        director()->setScene(scene);
        return scene;
    }
    template <class T = QZNode>
    static QZRef<T> child(QZNode* root, std::string_view name) {
        return QZCast<T>(root->getChildByName(name));
    }
    static CGPoint centre(QZNode* n) { return n->absoluteCenter(); }

    std::vector<std::string> sounds;
};
