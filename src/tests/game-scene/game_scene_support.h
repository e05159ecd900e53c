// Shared by the game scene tests: a clean headless engine with the shipped
// content and this folder's fixtures on the data paths, a player in a
// temporary folder, configured prices, parts made from fixture levels, the
// scene shown by the director, scripted clicks on cells, and the analytics
// events read back from their log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvTaskManager.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "scenes/GameScene.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZInput.h"

inline std::string gameSceneFixture(const std::string& rel) {
    return std::string(QZ_SOURCE_DIR) + "/src/tests/game-scene/fixtures/" + rel;
}

// The frame step of the tests.
constexpr float kFrame = 1.0f / 40.0f;

class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A board part of the fixture level "levels/<name>.xml" with that ID and
    // the limits given, in the episode (the test's open episode by default).
    struct PartSpec {
        unsigned moves = 30;
        float seconds = 60.0f;
        std::string artifactID;
        std::string musicTrack;
        GameEpisode* episode = nullptr;
        PartSpec& limitMoves(unsigned n) { moves = n; return *this; }
        PartSpec& limitSeconds(float s) { seconds = s; return *this; }
        PartSpec& artifact(std::string id) { artifactID = std::move(id); return *this; }
        PartSpec& music(std::string track) { musicTrack = std::move(track); return *this; }
        PartSpec& in(GameEpisode* e) { episode = e; return *this; }
    };
    QZRef<GamePart> makePart(unsigned id, const std::string& level, const PartSpec& spec);
    QZRef<GamePart> makePart(unsigned id, const std::string& level) { return makePart(id, level, PartSpec{}); }
    // An episode made from its dictionary: its music track and `parts` board
    // parts of the fixture level "win" (numbered from 100, never completed).
    static QZRef<GameEpisode> makeEpisode(const std::string& musicTrack, int parts);
    // A new scene for the part, shown by the director.
    GameScene* show(GamePart* part);
    void steps(int n) {
        for (int i = 0; i < n; ++i) getDirector()->step(kFrame);
    }
    void runFor(double seconds) { steps(static_cast<int>(seconds / kFrame + 0.5)); }
    // A click on the cell through the director (press and release).
    void clickCell(int x, int y);
    // The winning swap of the cascade fixtures: (2, 6) with (3, 6).
    void swapLine() {
        clickCell(2, 6);
        clickCell(3, 6);
    }
    // Plays until the popup of the pre-start closes (parts 2 and above).
    void startPlaying();
    // Leaves the level by one of the scene's ways out (which shows another
    // scene), then one frame.
    void leaveBy(void (GameScene::*way)());
    // A new run of the program: nothing shown, the players read again from
    // their files.
    void newRun();
    // The ball types of the fixtures' 6 × 6 field (rows 1 to 6), column by column.
    std::vector<unsigned> fieldTypes() const;
    KolvBoard* board() const { return scene ? scene->board() : nullptr; }
    KolvGameBoardController* controller() const { return KolvGameBoardController::sharedController(); }
    QZNode* node(const char* name) const { return scene ? scene->getChildByName(name).get() : nullptr; }
    // The names of the analytics events logged since the test began, in order.
    std::vector<std::string> events() const;
    bool hasEvent(const std::string& name) const;
    // The line of the last event of that name ("" when none).
    std::string lastEventLine(const std::string& name) const;
    // Sets the configuration's prices and second-chance table, and the
    // developer mode.
    static void configure(bool devmode = false);

    TempUserStorage users;
    QZRef<QZUser> player;
    // An episode with a part that is never completed, and one without parts
    // (so completed).
    QZRef<GameEpisode> episode;
    QZRef<GameEpisode> completedEpisode;
    QZRef<GameScene> scene;
    QZLogCapture log;
};
