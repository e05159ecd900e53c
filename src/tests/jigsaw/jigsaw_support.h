// Shared by the jigsaw tests: a clean headless engine, players in a
// temporary folder, and a play area laid out like the jigsaw scene (palette
// row, board, effects node) whose palette refill and win test are recorded.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "jigsaw/JigsawBoard.h"
#include "jigsaw/JigsawPiece.h"
#include "vask/core/QZRandom.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

// The layout the scene file gives (scene points).
inline constexpr CGRect kPaletteFrame{{20, 16}, {840, 140}};
inline constexpr CGRect kBoardFrame{{20, 188}, {840, 560}};
inline constexpr float kCell = 140.0f;

// A scene with the jigsaw scene's nodes that fills its palette as the jigsaw
// scene does and records the calls a piece makes after a drop.
class JigsawTestArea : public QZScene, public JigsawPieceHost {
    QZ_DECLARE_CLASS(JigsawTestArea)
public:
    JigsawTestArea();
    void popPieces() override {
        ++popCalls;
        refill();
    }
    void checkWin() override { ++checkWins; }
    // Fills the palette from the end of the board's queue, as the scene does.
    void refill();

    QZRef<JigsawBoard> board;
    QZRef<QZNodeList> palette;
    QZRef<QZNode> effects;
    int popCalls = 0;
    int checkWins = 0;
};

class JigsawTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows a fresh play area (the board resets as it enters the stage),
    // dealt from the given generator state, and fills the palette unless asked not to.
    void showArea(uint32_t seed = 1234567, bool fillPalette = true);
    void steps(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) getDirector()->step(dt);
    }
    // Scene point of the centre of a board cell / of a palette slot.
    static CGPoint cellCentre(int x, int y) {
        return CGPoint{kBoardFrame.origin.x + (x + 0.5f) * kCell, kBoardFrame.origin.y + (y + 0.5f) * kCell};
    }
    static CGPoint slotCentre(int i) {
        return CGPoint{kPaletteFrame.origin.x + (i + 0.5f) * kCell, kPaletteFrame.origin.y + 0.5f * kCell};
    }
    // A scripted drag through the director: press, one move, release.
    void drag(CGPoint from, CGPoint to);
    // Takes the piece with that own cell out of the queue (or out of the
    // palette, which is then refilled) and lays it on a cell.
    JigsawPiece* lay(QZPosition own, QZPosition on);
    JigsawPiece* paletteAt(std::size_t i) const { return dynamic_cast<JigsawPiece*>(area->palette->childAtIndex(i)); }
    // Which piece each listed cell holds (none: empty).
    struct CellHolds {
        int x, y;
        const JigsawPiece* piece;
    };
    void expectCells(std::initializer_list<CellHolds> cells) const {
        for (const CellHolds& c : cells) EXPECT_EQ(board->pieceAt(c.x, c.y), c.piece) << "cell " << c.x << "," << c.y;
    }
    // Number of effects running on the effects node.
    std::size_t effectsRunning() const { return area->effects->childCount(); }

    TempUserStorage users;
    QZRef<JigsawTestArea> area;
    JigsawBoard* board = nullptr;
};
