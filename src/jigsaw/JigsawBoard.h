// The board of a jigsaw part: cuts its picture into 6 × 4 masked pieces,
// keeps the grid of the pieces lying on it and the shuffled queue of the
// pieces not handed out yet, rebuilds the groups of pieces that lie together
// in their true arrangement, says whether the puzzle is complete, counts the
// play time, and saves and restores a puzzle in progress in the selected
// player's option "savedGame".
//
// Geometry: the scene sets the board's size before it enters the stage; a
// cell (and every piece's size) is that size divided by 6 × 4. The masks and
// their piece data are made for a board of 840 × 560 points at double
// resolution (docs/formats/jigsaw-masks.md), so their numbers are halved.
//
// Saved game (the option "savedGame", a dictionary): "gamePartID" (the part
// number as text), "seed" (the engine generator's state before the shuffle)
// and "pieces" (a layer string of the 6 × 4 grid: 0 for an empty cell, else
// originalPosition.y × 6 + originalPosition.x + 1 of the piece on it).
//
// Random numbers: the shuffle uses the engine generator (ShuffleArray), so
// the same generator state always deals the same queue.
#pragma once

#include <cstdint>
#include <string>

#include "JigsawPiece.h"
#include "vask/core/QZBoard.h"
#include "vask/core/QZGeometry.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZNode.h"
#include "vask/scene/QZRenderer.h"

class JigsawBoard : public QZNode {
    QZ_DECLARE_CLASS(JigsawBoard)
public:
    static constexpr int kColumns = 6;
    static constexpr int kRows = 4;
    static constexpr int kPieceCount = kColumns * kRows;
    static constexpr const char* kDefaultPicture = "data/backgrounds/06/06_static.jpg";
    static constexpr const char* kPieceDataFile = "data/jigsaw/masks/840x560-2x/piece_data.plist";
    // With the row first and the column second.
    static constexpr const char* kMaskFormat = "data/jigsaw/masks/840x560-2x/piece_%i_%i.png";
    static constexpr const char* kSavedGameOption = "savedGame";

    // `init`: the default picture.
    JigsawBoard();
    // `initWithImageFilename:`: the picture at that path.
    explicit JigsawBoard(const std::string& picturePath);
    ~JigsawBoard() override;
    static QZRef<JigsawBoard> initWithImageFilename(const std::string& picturePath) {
        return QZMake<JigsawBoard>(picturePath);
    }

    unsigned gamePartID() const { return gamePartID_; }
    void setGamePartID(unsigned id) { gamePartID_ = id; }
    std::string gamePartIDString() const;
    int w() const { return kColumns; }
    int h() const { return kRows; }
    // The picture (none when it could not be loaded: the pieces then draw nothing).
    QZImageData* image() const { return image_.get(); }
    // The piece lying on each cell (none before the first reset).
    QZBoard* cells() const { return cells_.get(); }
    JigsawPiece* pieceAt(int x, int y) const;
    std::size_t queueCount() const { return queue_->count(); }
    JigsawPiece* queuePieceAt(std::size_t i) const { return queue_->objectAtIndexAs<JigsawPiece>(i); }
    float playTime() const { return playTime_; }
    uint32_t seed() const { return seed_; }
    // Size of one cell in points.
    CGSize cellSize() const;

    // --- hooks -----------------------------------------------------------
    // Enters the stage: a reset, then the per-frame update.
    void onEnterStage() override;
    void update(float dt) override;
    void draw(QZRenderer& r) override { (void)r; }

    // Cuts the picture anew: the old pieces go, the grid is emptied, and the
    // 24 new pieces wait in the queue, shuffled with the engine generator
    // (whose state before the shuffle becomes `seed`). The play time starts
    // from 0.
    void reset();

    // --- the queue -------------------------------------------------------
    // Takes the last piece out of the queue (none when it is empty).
    QZRef<JigsawPiece> popPieceFromQueue();
    // Appends the piece to the end of the queue.
    void returnPiece(JigsawPiece* piece);
    // Takes the first queued piece whose own cell is p out of the queue.
    QZRef<JigsawPiece> removePieceWithOriginalPosition(QZPosition p);

    // --- the grid --------------------------------------------------------
    // Clears every group and groups each piece on the grid with its
    // neighbours that lie as in the picture (on wrong cells too).
    void updateGroups();
    // Every piece on the grid goes to its own cell (cells whose pieces are
    // elsewhere stay empty).
    void placePiecesToOriginalPositions();
    // Every queued piece goes to its own cell and becomes a child of the board.
    void placeQueuePiecesToOriginalPositions();
    // Every cell holds a piece and each lies on its own cell.
    bool complete() const;
    // Cells not holding their own piece.
    unsigned piecesLeft() const;

    // --- saved game ------------------------------------------------------
    // Stores the puzzle as the selected player's "savedGame" (replacing any
    // saved game) and saves the players. Without a player: nothing.
    void save();
    // Restores the selected player's saved puzzle: the saved seed deals the
    // queue again, then the saved pieces go to their cells. A saved game of
    // another part places nothing; a "pieces" layer that is not 6 × 4 places
    // nothing; values outside 1 to 24 or repeated are skipped (all logged).
    void load();

private:
    void placeFromQueueAt(JigsawPiece* piece, QZPosition cell);

    unsigned gamePartID_ = 0;
    QZRef<QZImageData> image_;
    QZRef<QZBoard> cells_;
    QZRef<QZArray> queue_;
    float playTime_ = 0.0f;
    uint32_t seed_ = 0;
};

// Moves pieces from the end of the board's queue into the palette (at the
// palette's scale, not on the board) until the palette holds its six nodes
// or the queue is empty. The first piece appended is the last of the queue.
void JigsawFillPalette(QZNode* palette, JigsawBoard* board);
