// The level editor's tests: the editor fixture scene (with "cells_count_txt"
// and "taskList") shown by the headless director, the editor fixtures and
// the shipped data on the data paths, a temporary folder for saved levels.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../board/board_test_support.h"
#include "KolvEditorBoard.h"
#include "KolvEditorCell.h"
#include "KolvEditorController.h"
#include "KolvLevelData.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZResourceManager.h"

inline std::string editorFixture(const std::string& rel) { return fixturePath("editor/" + rel); }

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->setDataPaths(
            std::vector<std::string>{editorFixture(""), fixturePath(""), std::string(QZ_SOURCE_DIR) + "/"});
        scene = QZScene::scene();
        ASSERT_TRUE(scene->loadFromFile(editorFixture("data/scenes/editor.sg.xml")));
        getDirector()->setScene(scene.get());
    }
    void TearDown() override {
        KolvEditorController::sharedController()->setLevelData(nullptr);
        board = nullptr;
        scene = nullptr;
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
    }

    // A new editor board on the level file, in the scene.
    void open(const std::string& path) {
        if (board) scene->removeChild(board.get());
        board = KolvEditorBoard::initWithRectAndLevelFilename(CGRect{{10, 10}, {100, 100}}, path);
        scene->addChild(board.get());
    }
    KolvEditorCell* cell(int x, int y) const { return board->editorCellAtXAndY(x, y); }
    // A release of the button at the offset from the cell's top left, with
    // the tool.
    void clickCell(int x, int y, unsigned mode, unsigned button = KolvEditorCell::kLeftButton,
                   CGPoint offset = CGPoint{27.0f, 27.0f}) {
        board->setMode(mode);
        QZRef<KolvEditorCell> c(cell(x, y));
        c->buttonUpPoint(button, CGPoint{c->position().x + offset.x, c->position().y + offset.y});
    }
    std::string tempLevel(const std::string& name) const { return (tmp.path() / name).string(); }
    static QZRef<QZDictionary> readPlist(const std::string& path) { return QZCast<QZDictionary>(QZPlistReadFile(path)); }

    QZTestTempDir tmp;
    QZRef<QZScene> scene;
    QZRef<KolvEditorBoard> board;
};
