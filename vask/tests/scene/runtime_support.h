// Shared by the scene-graph runtime tests: a node and a scene that record
// what reaches them, and a fixture with a clean headless director.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZNode.h"
#include "vask/scene/QZRecordingRenderer.h"
#include "vask/scene/QZScene.h"

// Everything a recorder hears, in order, as short text lines.
std::vector<std::string>& RtJournal();

class RtNode : public QZNode {
    QZ_DECLARE_CLASS(RtNode)
public:
    RtNode() = default;
    explicit RtNode(std::string name, CGRect frame = {});
    ~RtNode() override;
    void mark(int v);
    void update(float dt) override;
    void onEnterStage() override;
    void onExitStage() override;
    void buttonDownPoint(unsigned button, CGPoint p) override;
    void buttonUpPoint(unsigned button, CGPoint p) override;
    void mouseMove(CGPoint p) override;
    void mouseEnter() override;
    void mouseLeave() override;
    void keyDown(unsigned code) override;
    void textInput(const std::string& utf8) override;

    std::vector<int> marks;
    std::vector<CGPoint> downs, ups, moves;
    int enters = 0, exits = 0, updates = 0;
    bool captureOnPress = false;  // sets itself as the mouse focus on a press
    std::function<void(int)> onMark;
    QZRef<QZAction> kept;  // an action the node keeps to stop later
};

class RtScene : public QZScene {
    QZ_DECLARE_CLASS(RtScene)
public:
    RtScene() = default;
    ~RtScene() override;
    void mark(int v);
    void goNext();
    void opening() { RtJournal().push_back("opening"); }
    void willSwitchFromStateToState(const std::string& oldState, const std::string& newState) override;
    void keyDown(unsigned code) override;
    void onSuspend() override { RtJournal().push_back("suspend"); }
    void beforeClose() override { RtJournal().push_back("beforeClose"); }
    void onDeactivate() override { RtJournal().push_back("deactivate"); }

    std::vector<int> marks;
    std::vector<std::string> switches;
    std::string tag;
    static inline QZRef<QZScene> next;  // what goNext shows
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh scene shown by the director.
    RtScene* show();
    void steps(int n, float dt) {
        for (int i = 0; i < n; ++i) getDirector()->step(dt);
    }
    QZRef<RtScene> scene_;
};
