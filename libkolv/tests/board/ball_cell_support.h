// Helpers for the ball and cell tests: the fixture data folder on the data
// paths with the file loader installed, and a board built by hand (cells in
// a grid, no level) that records what its cells and balls ask of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolvBall.h"
#include "KolvBallGenerator.h"
#include "KolvCell.h"
#include "KolvCellBoard.h"
#include "KolvGameBoardController.h"
#include "board_test_support.h"
#include "kolv_config.h"
#include "vask/scene/QZAction.h"
#include "vask/core/QZBoard.h"
#include "vask/services/QZConfig.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZRecordingRenderer.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/core/QZValue.h"

// The fixture folder "libkolv/tests/fixtures/" is the only data path (so
// "data/gfx/balls/1.sprite.xml" resolves there) for as long as this lives.
class FixtureDataPaths {
public:
    FixtureDataPaths() : old_(QZResourceManager::sharedManager()->dataPaths()) {
        QZInstallSceneLoader();
        QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{fixturePath("")});
    }
    ~FixtureDataPaths() { QZResourceManager::sharedManager()->setDataPaths(old_); }
    FixtureDataPaths(const FixtureDataPaths&) = delete;
    FixtureDataPaths& operator=(const FixtureDataPaths&) = delete;

private:
    std::vector<std::string> old_;
};

// A board of cells placed by hand. Counts what reaches it.
class HandBoard : public QZNode, public KolvCellBoard, public KolvBallGeneratorBoard {
public:
    HandBoard() : grid_(QZMake<QZBoard>(KOLV_SIZE_X, KOLV_SIZE_Y)) {
        setSize(CGSize{KOLV_SIZE_X * KOLV_CELL_W, KOLV_SIZE_Y * KOLV_CELL_H});
        generator_ = QZMake<KolvBallGenerator>(this, nullptr, nullptr, nullptr);
    }
    ~HandBoard() override {
        // As the running board does: its cells go without a report.
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            for (int x = 0; x < KOLV_SIZE_X; ++x)
                if (QZRef<KolvCell> c = gridCellAtXAndY(x, y)) c->setBoard(nullptr);
        generator_->setBoard(nullptr);
    }

    // A cell at the grid position, added as a child.
    KolvCell* addCell(int x, int y) {
        auto cell = KolvCell::initWithRectAndBoardAndXAndY(
            CGRect{{x * KOLV_CELL_W, y * KOLV_CELL_H}, {KOLV_CELL_W, KOLV_CELL_H}}, this, x, y);
        grid_->setObjectAtXAndY(cell.get(), x, y);
        addChild(cell.get());
        return cell.get();
    }
    // Cells over the rectangle of positions.
    void addCells(int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) addCell(x, y);
    }
    KolvCell* at(int x, int y) const { return gridCellAtXAndY(x, y).get(); }
    // A ball of the code from the factory, put into the cell.
    KolvBall* put(int x, int y, unsigned code) {
        QZRef<KolvBall> ball = generator_->generateBallOfType(code);
        at(x, y)->setBall(ball.get());
        return ball.get();
    }
    KolvBallGenerator* generator() const { return generator_.get(); }
    // The scene point at the centre of a cell (the board sits at 0,0).
    static CGPoint centre(int x, int y) {
        return CGPoint{(x + 0.5f) * KOLV_CELL_W, (y + 0.5f) * KOLV_CELL_H};
    }

    // --- KolvCellBoard ---------------------------------------------------------
    void incMoving() override {
        ++moving;
        ++incs;
    }
    void decMoving() override {
        ++decs;
        if (moving > 0) --moving;
        if (moving == 0) ++moveEnds;
    }
    QZRef<KolvCell> cellAtXAndY(int x, int y) const override {
        QZRef<KolvCell> c = gridCellAtXAndY(x, y);
        return c && !c->emitter() ? c : nullptr;
    }
    QZRef<KolvCell> gridCellAtXAndY(int x, int y) const override {
        return QZCast<KolvCell>(grid_->objectAtXAndY(x, y));
    }
    KolvCell* selected() const override { return selected_.get(); }
    void setSelected(KolvCell* cell) override {
        if (KolvCell* old = selected_.get(); old && old->ball()) old->ball()->setSelected(false);
        selected_ = cell;
        if (cell && cell->ball()) cell->ball()->setSelected(true);
    }
    void startSwapWith(KolvCell* cell) override {
        KolvCell* from = selected();
        swaps.push_back({from ? from->boardPosition() : QZPosition{-1, -1}, cell->boardPosition()});
        setSelected(nullptr);
    }
    bool pause() const override { return paused; }
    bool useTimer() const override { return timer; }
    void decMoves() override { ++movesCounted; }
    void powerupClickAtCell(KolvCell* cell, ClickMode mode) override {
        powerupClicks.push_back({cell->boardPosition(), mode});
    }
    bool removeBallAtForced(KolvCell* cell, bool forced) override {
        removals.push_back({cell ? cell->boardPosition() : QZPosition{-1, -1}, forced});
        if (cell) cell->setBall(KolvGhost::ghost().get());
        return false;
    }
    void reportKeyRemove(KolvKeyBall* key) override { keyReports.push_back(key->type()); }
    void reportArtifactPartRemove(KolvArtifactPart* part) override { partReports.push_back(part->part()); }
    void reportRemovePlateFromCellPlateLevel(KolvCell* cell, int plateLevel) override {
        plateReports.push_back({cell->boardPosition(), plateLevel});
    }
    void setHasVine(bool v) override { hasVine = v; }
    void syncVine() override {
        ++vineSyncs;
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            for (int x = 0; x < KOLV_SIZE_X; ++x)
                if (KolvCell* c = at(x, y)) c->syncVine();
    }
    bool debugRender() const override { return debug; }
    unsigned resetCount() const override { return resets; }

    // --- KolvBallGeneratorBoard ----------------------------------------------------
    float playTime() const override { return 0.0f; }
    unsigned movesMade() const override { return 0; }
    unsigned countBallsOfType(unsigned) const override { return 0; }

    struct Swap {
        QZPosition from, to;
    };
    struct Removal {
        QZPosition at;
        bool forced;
    };
    struct PowerupClick {
        QZPosition at;
        ClickMode mode;
    };
    struct PlateReport {
        QZPosition at;
        int level;
    };
    int moving = 0, incs = 0, decs = 0, moveEnds = 0;
    bool paused = false, timer = false, hasVine = false, debug = false;
    int movesCounted = 0, vineSyncs = 0;
    unsigned resets = 0;
    std::vector<Swap> swaps;
    std::vector<Removal> removals;
    std::vector<PowerupClick> powerupClicks;
    std::vector<unsigned> keyReports, partReports;
    std::vector<PlateReport> plateReports;

private:
    QZRef<QZBoard> grid_;
    QZWeak<KolvCell> selected_;
    QZRef<KolvBallGenerator> generator_;
};

// A hand board shown in a scene by the headless director, with the fixture
// data; every test starts with a clean clock, action list and click mode.
class HandBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        clean();
        getDirector()->setHeadless(true);
        scene = QZMake<QZScene>();
        board = QZMake<HandBoard>();
        scene->addChild(board.get());
        getDirector()->setScene(scene.get());
        getDirector()->step(0.0f);
    }
    void TearDown() override {
        KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_DEFAULT);
        board = nullptr;
        scene = nullptr;
        clean();
    }
    static void clean() {
        getDirector()->reset();
        QZActionManager::sharedManager()->stopAllActions();
        QZScheduler::sharedScheduler()->removeAllTargets();
        QZDrainAutoreleasePool();
    }
    static void step(float dt, int n = 1) {
        for (int i = 0; i < n; ++i) getDirector()->step(dt);
    }
    // A press and release at the centre of a cell, delivered in one frame.
    static void clickCell(int x, int y) {
        getDirector()->clickAt(HandBoard::centre(x, y));
        step(0.0f);
    }

public:
    FixtureDataPaths paths;
    QZRef<QZScene> scene;
    QZRef<HandBoard> board;
};
