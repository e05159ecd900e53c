// A running board in a game-like scene for the play tests: the play fixture
// scene (with the node names the board looks up) shown by the headless
// director, the play fixtures' data folder first on the data paths, a player
// in a temporary folder, a recording delegate, and a stepped clock at 1/40 s.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../board/board_test_support.h"
#include "KolvArtifact.h"
#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvTaskManager.h"
#include "vask/scene/QZAction.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZEffect.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"

// Makes QZStdRand return the given numbers over and over, for as long as it lives.
class CyclingStdRand {
public:
    explicit CyclingStdRand(std::vector<int> values) : values_(std::move(values)) {
        old_ = QZSetStdRandSource([this] { return values_[next_++ % values_.size()]; });
    }
    ~CyclingStdRand() { QZSetStdRandSource(std::move(old_)); }
    CyclingStdRand(const CyclingStdRand&) = delete;
    CyclingStdRand& operator=(const CyclingStdRand&) = delete;

private:
    std::vector<int> values_;
    std::size_t next_ = 0;
    std::function<int()> old_;
};

// Shows the task slots: every item a task takes flies for `flyTime` seconds
// before the task counts it.
class FlyingTaskDelegate : public KolvTaskManagerDelegate {
public:
    explicit FlyingTaskDelegate(float seconds) : flyTime(seconds) {}
    QZRef<QZNode> startRemoveEffectForTaskAtCell(KolvTask*, QZNode*) override {
        auto effect = QZNode::node();
        auto fly = QZMake<QZFly>();
        fly->setFlyTime(flyTime);
        effect->addChild(fly);
        return effect;
    }
    CGPoint taskAbsoluteDestinationForSlot(unsigned) override { return CGPoint{0.0f, 0.0f}; }
    void taskCompletedAtSlot(KolvTask*, unsigned slot) override { completed.push_back(slot); }
    void taskAppearedAtSlot(KolvTask*, unsigned) override {}
    void clearTaskSlot(unsigned) override {}

    float flyTime;
    std::vector<unsigned> completed;
};

// Drops every log line for as long as it lives (long runs on fixtures that
// lack most effect files).
class QuietLog {
public:
    QuietLog() : old_(QZSetLogSink([](std::string_view) {})) {}
    ~QuietLog() { QZSetLogSink(std::move(old_)); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    QZLogSink old_;
};

inline std::string playFixture(const std::string& rel) { return fixturePath("play/" + rel); }

// The frame step: it divides the swap, ghost, fall, emitter and rocket times.
constexpr float kStep = 1.0f / 40.0f;

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        cleanEngine();
        setDataPaths({});
        player = users.addPlayer();
        scene = QZScene::scene();
        ASSERT_TRUE(scene->loadFromFile(playFixture("data/scenes/game.sg.xml")));
        board = QZCast<KolvBoard>(scene->getChildByName("board"));
        ASSERT_TRUE(board);
        getDirector()->setScene(scene.get());
        delegate = QZMake<RecordingBoardDelegate>();
        board->setBoardDelegate(delegate.get());
        KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_DEFAULT);
    }
    void TearDown() override {
        releaseBoardCompanions();
        board = nullptr;
        scene = nullptr;
        cleanEngine();
        QZResourceManager::sharedManager()->resetForTests();
    }
    static void cleanEngine() { cleanBoardEngine(); }
    // Extra folders (under the play fixtures) looked up before the shared ones.
    static void setDataPaths(std::vector<std::string> extra) {
        std::vector<std::string> paths;
        for (const std::string& e : extra) paths.push_back(playFixture(e));
        paths.push_back(playFixture(""));
        paths.push_back(fixturePath(""));
        QZResourceManager::sharedManager()->setDataPaths(paths);
    }

    // The artifact table and its large pictures are the board fixtures'.
    static void useBoardArtifacts() {
        QZResourceManager::sharedManager()->setDataPaths(
            std::vector<std::string>{playFixture(""), fixturePath("board/"), fixturePath("")});
    }

    // Sets the level (with its limits) and resets; the board clock is then
    // run by `step` after each engine frame.
    // With `mode` set, the level is played in that mode instead of its own.
    void start(const std::string& name, unsigned moves = 30, float seconds = 60.0f, KolvArtifact* artifact = nullptr) {
        levelData = QZMake<KolvLevelData>(playFixture("levels/" + name + ".xml"));
        levelData->setMovesLimit(moves);
        levelData->setTimeLimit(seconds);
        if (!mode.empty()) levelData->setMode(mode);
        board->setLevelData(levelData.get());
        if (artifact) board->setArtifact(artifact);
        board->reset();
        board->unscheduleUpdate();
        delegate->calls.clear();
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            getDirector()->step(kStep);
            board->clockTick(kStep);
            now += kStep;
        }
    }
    // Steps until the time (from the test's start) is reached.
    void runTo(double t) {
        while (now + kStep / 2 < t) step();
    }
    // Steps until nothing moves and no line check is due (at most `limit` s).
    bool settle(double limit = 30.0) {
        const double end = now + limit;
        while (now < end) {
            step();
            if (!board->moving() && !board->delayedRemoveLinesDue() && !anyGhost()) return true;
        }
        return false;
    }
    bool anyGhost() const {
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y)
                if (KolvCell* c = cell(x, y); c && c->ball() && c->ball()->isGhost()) return true;
        return false;
    }
    KolvCell* cell(int x, int y) const { return board->gridCellAtXAndY(x, y).get(); }
    unsigned typeAt(int x, int y) const {
        KolvCell* c = cell(x, y);
        return c && c->ball() ? c->ball()->type() : 999999u;
    }
    // A click (press and release) on the cell.
    void click(int x, int y) {
        QZRef<KolvCell> c(cell(x, y));
        const CGPoint p{c->position().x + KOLV_CELL_W / 2, c->position().y + KOLV_CELL_H / 2};
        c->buttonDownPoint(256, p);
        c->buttonUpPoint(256, p);
    }
    // The move of the cascade layouts: swapping (2, 6) with (3, 6) makes the
    // line (2, 4) to (2, 6).
    void swapLine() {
        click(2, 6);
        step();
        click(3, 6);
        step();
    }
    // Puts a ball of the code into the cell (test set-ups).
    void put(int x, int y, unsigned code) {
        cell(x, y)->setBall(board->ballGenerator()->generateBallOfType(code).get());
    }
    // Fills the field with colours 1, 2, 4 and 5 in a pattern without lines.
    void fillFourColours() {
        const unsigned colours[4] = {1, 2, 4, 5};
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y) put(x, y, colours[((x % 2) * 2 + (y + x / 2) % 2) % 4]);
        ASSERT_TRUE(allRestingNoLine());
    }
    int movesLeft() const { return KolvGameBoardController::sharedController()->moves()->intValue(); }
    bool allRestingNoLine() const { return board->lineGrid(false).allLines().empty(); }

    TempUserStorage users;
    QZRef<QZUser> player;
    QZRef<QZScene> scene;
    QZRef<KolvBoard> board;
    QZRef<RecordingBoardDelegate> delegate;
    QZRef<KolvLevelData> levelData;
    double now = 0.0;
    std::string mode;
};
