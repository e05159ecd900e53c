// Shared by the flow tests: a clean headless engine, players in a temporary
// folder, the fixture journey (three episodes of 4, 5 and 6 parts) and scene
// doubles standing in for the part and menu scenes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "game/GamePart.h"
#include "game/flow/GameFlowManager.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZUserManager.h"

inline std::string flowFixture(const std::string& rel) {
    return std::string(QZ_SOURCE_DIR) + "/src/tests/flow/fixtures/" + rel;
}

// Made for "GameScene", "JigsawScene" and "MainMenuScene" while a test runs:
// remembers the name it was made for and the part it was given.
class FlowSceneDouble : public QZScene {
    QZ_DECLARE_CLASS(FlowSceneDouble)
public:
    void initWithGamePart(GamePart* p) { part = p; }
    std::string madeAs;
    QZRef<GamePart> part;
};

class FlowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Data paths (fixture folders, first wins) and the journey read again.
    void useData(const std::vector<std::string>& fixtureDirs);
    // A player whose "levelResults" hold these results; selected when first.
    QZRef<QZUser> addPlayer(const std::string& name, const std::map<std::string, double>& results = {});
    // The double made for a scene of that name (remembered in `scenesAsked`).
    const QZClass* sceneDouble(const std::string& name);
    // The shown scene when it is a double, else none.
    FlowSceneDouble* shownDouble() const;

    std::unique_ptr<TempUserStorage> users;
    // Scenes asked for by name, in order.
    std::vector<std::string> scenesAsked;
    // Preload lists loaded, in order.
    std::vector<std::string> preloads;
};

// The shipped journey, configuration and tips in place of the fixtures (the
// players stay in the temporary folder), the new-player form's controller
// registered with an empty name, and every glyph drawable again afterwards.
class ShippedFlowTest : public FlowTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
