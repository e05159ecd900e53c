/*
 * Builds and runs the 6 × 4 jigsaw board. reset cuts the picture into masked pieces and deals them
 * into a shuffled queue. cells_ records which piece lies on each cell, and the queue holds the
 * pieces not handed out yet. Pieces leave the queue through popPieceFromQueue (used by
 * JigsawFillPalette) or through removePieceWithOriginalPosition (used by load). updateGroups,
 * complete and piecesLeft only read the grid. save stores each cell's piece number with the seed;
 * load reseeds and resets before placing, so the queue it takes pieces from holds the same deal as
 * when the game was saved.
 */
#include "JigsawBoard.h"

#include <limits>

#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZRandom.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUser.h"
#include "vask/services/QZUserManager.h"

QZ_DEFINE_CLASS(JigsawBoard, QZNode)
QZ_OP(JigsawBoard, "reset", reset)
QZ_OP(JigsawBoard, "save", save)
QZ_OP(JigsawBoard, "load", load)
QZ_OP(JigsawBoard, "updateGroups", updateGroups)
QZ_OP(JigsawBoard, "complete", complete)
QZ_OP(JigsawBoard, "piecesLeft", piecesLeft)
QZ_OP(JigsawBoard, "playTime", playTime)

namespace {

// The four numbers of one piece's entry (mask pixels), or zeros: a missing
// file or entry cuts a plain rectangular piece.
struct Overhang {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Reads the entry "piece_<row>_<column>" (row 1, column 2 gives "piece_1_2"). Its first four
// elements may be numbers or numeric strings. A missing file or entry, fewer than four elements,
// or any other element type gives all zeros. The log line is written only when the key exists but
// is malformed.
Overhang overhangOf(const QZDictionary* data, int row, int column) {
    Overhang o;
    if (!data) return o;
    const std::string key = QZFormat("piece_%i_%i", row, column);
    QZObject* value = data->objectForKey(key);
    const auto* entry = dynamic_cast<const QZArray*>(value);
    float n[4] = {0, 0, 0, 0};
    bool ok = entry && entry->count() >= 4;
    // ok turns false at the first element that is neither kind, which ends the loop early.
    for (std::size_t i = 0; ok && i < 4; ++i) {
        if (const auto* number = entry->objectAtIndexAs<QZNumber>(i))
            n[i] = number->floatValue();
        else if (const auto* text = entry->objectAtIndexAs<QZString>(i))
            n[i] = text->floatValue();
        else
            ok = false;
    }
    if (!ok) {
        if (value) QZLog("jigsaw piece data: %@ is not four numbers; the piece is cut plain", key);
        return o;
    }
    return Overhang{n[0], n[1], n[2], n[3]};
}

// A null result is what overhangOf reads as "cut every piece plain", so a missing file still gives
// a playable board.
QZRef<QZDictionary> readPieceData() {
    QZResourceManager* resources = QZResourceManager::sharedManager();
    if (!resources->fileExists(JigsawBoard::kPieceDataFile)) {
        QZLog("jigsaw piece data: %@ not found; every piece is cut plain", JigsawBoard::kPieceDataFile);
        return nullptr;
    }
    return getPlatform()->dictionaryWithContentsOfFile(resources->getPath(JigsawBoard::kPieceDataFile));
}

// The piece number a saved layer holds for a piece (1 to 24), and back.
int pieceNumber(QZPosition original) { return original.y * JigsawBoard::kColumns + original.x + 1; }

}  // namespace

// Delegates, so both constructors create the queue and load the picture the same way.
JigsawBoard::JigsawBoard() : JigsawBoard(kDefaultPicture) {}

JigsawBoard::JigsawBoard(const std::string& picturePath) : queue_(QZMake<QZArray>()) {
    image_ = QZResourceManager::sharedManager()->getImage(picturePath);
}

JigsawBoard::~JigsawBoard() = default;

// Decimal text of the part number; load compares it with the saved "gamePartID" string.
std::string JigsawBoard::gamePartIDString() const { return QZFormat("%i", gamePartID_); }

// Null before the first reset creates the grid, or when the cell is empty.
JigsawPiece* JigsawBoard::pieceAt(int x, int y) const {
    if (!cells_) return nullptr;
    return dynamic_cast<JigsawPiece*>(cells_->objectAtXAndY(x, y).get());
}

// An 840 × 560 board gives 140 × 140 cells; reset gives every piece this size.
CGSize JigsawBoard::cellSize() const { return CGSize{size().width / kColumns, size().height / kRows}; }

// Every entry to the stage deals a fresh puzzle, so a saved game has to be loaded after this.
void JigsawBoard::onEnterStage() {
    QZNode::onEnterStage();
    reset();
    scheduleUpdate();
}

// The play time grows only while the update scheduled in onEnterStage runs.
void JigsawBoard::update(float dt) {
    QZNode::update(dt);
    playTime_ += dt;
}

// kx and ky turn board points into picture pixels. A 1680 × 1120 picture on an 840 × 560 board
// gives kx = ky = 2 and 280 × 280 pixel tiles. When the board has no size, both factors are 0 and
// the overhang leaves the source rectangle at the plain tile.
void JigsawBoard::reset() {
    playTime_ = 0.0f;
    const CGSize cell = cellSize();
    const float pictureW = image_ ? static_cast<float>(image_->width()) : 0.0f;
    const float pictureH = image_ ? static_cast<float>(image_->height()) : 0.0f;
    const CGSize tile{pictureW / kColumns, pictureH / kRows};
    // Board points to picture pixels.
    const float kx = size().width > 0 ? pictureW / size().width : 0.0f;
    const float ky = size().height > 0 ? pictureH / size().height : 0.0f;

    // The old pieces leave the node tree, the grid is replaced and the queue is emptied, so no
    // piece of the previous deal survives.
    removeAllChildren();
    cells_ = QZBoard::initWithWidthHeight(kColumns, kRows);
    queue_->removeAllObjects();

    QZRef<QZDictionary> data = readPieceData();
    QZResourceManager* resources = QZResourceManager::sharedManager();
    // Column by column, so that the same generator state gives the same order.
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y) {
            auto piece = QZMake<JigsawPiece>();
            piece->setBoard(this);
            piece->setOriginalPosition(QZPosition{x, y});
            piece->setSize(cell);
            // The mask set is drawn at double size: its numbers are halved.
            const Overhang a = overhangOf(data.get(), y, x);
            // Example: an entry {-20, -20, 20, 20} gives a displacement of (-10, -10) and adds
            // (20, 20), so the drawn rectangle reaches 10 points past the cell on every side. With
            // kx = 2, the source rectangle also starts 20 pixels before the tile.
            const CGPoint displacement{a.left / 2, a.top / 2};
            const CGSize add{(a.right - a.left) / 2, (a.bottom - a.top) / 2};
            piece->setPositionDisplacement(displacement);
            piece->setSizeAdd(add);
            if (image_)
                piece->setImage(image_
                                    ->subImage(CGRect{{x * tile.width + displacement.x * kx,
                                                       y * tile.height + displacement.y * ky},
                                                      {tile.width + add.width * kx, tile.height + add.height * ky}})
                                    .get());
            const std::string maskPath = QZFormat(kMaskFormat, y, x);
            // A piece without a mask file keeps no mask.
            if (resources->fileExists(maskPath)) piece->setMask(resources->getImage(maskPath).get());
            queue_->addObject(piece.get());
        }

    // The generator state is read before the shuffle. load calls QZSrand with the saved seed and
    // then reset, so this read returns that seed again and ShuffleArray repeats the same deal;
    // nothing between the two uses the generator.
    seed_ = QZSeed();
    ShuffleArray(queue_.get());
}

// Pieces come off the end of the queue, so a piece given back with returnPiece is the next one
// out.
QZRef<JigsawPiece> JigsawBoard::popPieceFromQueue() {
    if (queue_->count() == 0) return nullptr;
    // The reference is taken before the removal, so the piece stays alive once the array drops it.
    QZRef<JigsawPiece> piece(queuePieceAt(queue_->count() - 1));
    queue_->removeObjectAtIndex(queue_->count() - 1);
    return piece;
}

void JigsawBoard::returnPiece(JigsawPiece* piece) {
    if (piece) queue_->addObject(piece);
}

// Linear search that takes the first match. It returns null when no queued piece has that cell,
// which is how load spots a repeated number.
QZRef<JigsawPiece> JigsawBoard::removePieceWithOriginalPosition(QZPosition p) {
    for (std::size_t i = 0; i < queue_->count(); ++i) {
        JigsawPiece* piece = queuePieceAt(i);
        if (piece && piece->originalPosition() == p) {
            QZRef<JigsawPiece> keep(piece);
            queue_->removeObjectAtIndex(i);
            return keep;
        }
    }
    return nullptr;
}

// All groups are cleared first, so each group is rebuilt only from the present layout. Two grid
// neighbours join when their cell offset equals their offset in the picture, even away from their
// own cells. Example: originals (2,1) and (3,1) lying on cells (4,0) and (5,0) are grouped.
void JigsawBoard::updateGroups() {
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y)
            if (JigsawPiece* p = pieceAt(x, y)) p->setGroup(nullptr);
    struct Step {
        int dx, dy;
    };
    static constexpr Step kNeighbours[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y) {
            JigsawPiece* p = pieceAt(x, y);
            if (!p) continue;
            const QZPosition o = p->originalPosition();
            for (const Step& s : kNeighbours) {
                JigsawPiece* q = pieceAt(x + s.dx, y + s.dy);
                // groupWithPiece merges whole groups, so a chain of matching neighbours ends up as
                // one group.
                if (q && q->originalPosition() == QZPosition{o.x + s.dx, o.y + s.dy}) p->groupWithPiece(q);
            }
        }
}

// Every cell is emptied before any piece is placed. Placing as we go could let a later clear erase
// a piece just moved in, or let holdOnGrid overwrite a piece not yet moved. The vector's
// references keep each piece alive while its cell is cleared.
void JigsawBoard::placePiecesToOriginalPositions() {
    std::vector<QZRef<JigsawPiece>> placed;
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y)
            if (JigsawPiece* p = pieceAt(x, y)) {
                placed.emplace_back(p);
                cells_->setObjectAtXAndY(nullptr, x, y);
            }
    for (const auto& p : placed) {
        p->placeAt(p->originalPosition());
        p->holdOnGrid();
    }
}

// The grid takes the piece at the new cell, the piece joins the board's children, and its scale
// goes to the board's 1.0.
void JigsawBoard::placeFromQueueAt(JigsawPiece* piece, QZPosition cell) {
    piece->placeAt(cell);
    piece->holdOnGrid();
    addChild(piece);
    piece->setScale(1.0f);
}

// Runs until popPieceFromQueue returns null, emptying the whole queue.
void JigsawBoard::placeQueuePiecesToOriginalPositions() {
    while (QZRef<JigsawPiece> piece = popPieceFromQueue()) placeFromQueueAt(piece.get(), piece->originalPosition());
}

// Stops at the first empty cell or misplaced piece.
bool JigsawBoard::complete() const {
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y) {
            JigsawPiece* p = pieceAt(x, y);
            if (!p || !p->onOwnPlace()) return false;
        }
    return true;
}

// Counts the cells that hold their own piece; with 20 placed, 24 − 20 = 4 are left.
unsigned JigsawBoard::piecesLeft() const {
    unsigned placed = 0;
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y)
            if (JigsawPiece* p = pieceAt(x, y); p && p->onOwnPlace()) ++placed;
    return kPieceCount - placed;
}

// Only pieces on the grid are written; queued and palette pieces come back through the reseeded
// deal. Example: a piece whose own cell is (3,2) is stored as 2 × 6 + 3 + 1 = 16.
void JigsawBoard::save() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    QZLog("saving...");
    auto layer = QZBoardLayerDefinition::initWithWidthHeight(kColumns, kRows);
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y)
            if (JigsawPiece* p = pieceAt(x, y)) layer->setNumberAtXAndY(pieceNumber(p->originalPosition()), x, y);
    auto saved = QZMake<QZDictionary>();
    saved->setString("gamePartID", gamePartIDString());
    saved->setInt("seed", seed_);
    saved->setString("pieces", layer->dumpAsBase64String());
    // Replaces any earlier saved game for this player.
    user->setObjectForKey(saved.get(), kSavedGameOption);
    if (QZUserManager::sharedManager()->save())
        QZLog("save done");
    else
        QZLog("save failed: the player's record was not written");
}

void JigsawBoard::load() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    QZRef<QZObject> stored = user->objectForKey(kSavedGameOption);
    auto* saved = dynamic_cast<QZDictionary*>(stored.get());
    if (!saved) {
        if (stored) QZLog("jigsaw saved game: \"%@\" is not a dictionary; not loaded", kSavedGameOption);
        return;
    }
    // Kept alive while the reset below runs.
    QZRef<QZDictionary> keep(saved);

    // A valid seed resets the board before the part check below, so a saved game of another part
    // still leaves a fresh deal from that seed.
    if (QZObject* seed = saved->objectForKey("seed")) {
        const auto* number = dynamic_cast<const QZNumber*>(seed);
        // A non-number becomes -1, so one range test rejects both cases.
        const int64_t value = number ? number->int64Value() : -1;
        // Accepts 0 to 4294967295, the range that fits seed_.
        if (!number || value < 0 || value > std::numeric_limits<uint32_t>::max()) {
            QZLog("jigsaw saved game: seed %@ is not an unsigned 32-bit number; the deal is kept", seed);
        } else {
            seed_ = static_cast<uint32_t>(value);
            QZSrand(seed_);
            reset();
        }
    }

    const QZString* part = saved->stringForKey("gamePartID");
    if (!part || part->str() != gamePartIDString()) {
        QZLog("ERROR: part not match");
        return;
    }
    const QZString* pieces = saved->stringForKey("pieces");
    if (!pieces) {
        if (saved->hasKey("pieces")) QZLog("jigsaw saved game: \"pieces\" is not a layer string; no piece placed");
        return;
    }

    auto layer = QZBoardLayerDefinition::initWithBase64EncodedString(pieces->str());
    if (layer->width() != kColumns || layer->height() != kRows) {
        QZLog("jigsaw saved game: pieces layer is %ix%i, not %ix%i; no piece placed", layer->width(),
              layer->height(), kColumns, kRows);
        return;
    }
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y) {
            // 0 marks an empty cell.
            const int n = layer->numberAtXAndY(x, y);
            if (n == 0) continue;
            if (n < 1 || n > kPieceCount) {
                QZLog("jigsaw saved game: piece %i on (%i,%i) is outside 1 to %i; skipped", n, x, y, kPieceCount);
                continue;
            }
            // Inverse of the saved number: 16 gives (15 % 6, 15 / 6) = (3, 2).
            QZRef<JigsawPiece> piece = removePieceWithOriginalPosition(QZPosition{(n - 1) % kColumns, (n - 1) / kColumns});
            if (!piece) {
                // After the first occurrence of a number the piece has left the queue, so a repeat
                // finds nothing.
                QZLog("jigsaw saved game: piece %i on (%i,%i) is not in the queue (repeated); skipped", n, x, y);
                continue;
            }
            placeFromQueueAt(piece.get(), QZPosition{x, y});
            // placeFromQueueAt does not set this; without it, a drag that fails would treat the
            // piece as coming from the palette.
            piece->setOnBoard(true);
        }
    // Restores the groups, which are not saved.
    updateGroups();
}

// The palette's child count includes a placeholder left by a piece being dragged, so a held slot
// counts toward the six.
void JigsawFillPalette(QZNode* palette, JigsawBoard* board) {
    if (!palette || !board) return;
    while (palette->childCount() < JigsawPiece::kPaletteCapacity) {
        QZRef<JigsawPiece> piece = board->popPieceFromQueue();
        if (!piece) break;
        piece->setScale(JigsawPiece::kPaletteScale);
        piece->setOnBoard(false);
        palette->addChild(piece.get());
    }
}
