/*
 * Builds the play area and the fixture steps the jigsaw tests share. The area copies the jigsaw
 * scene's node layout and counts the calls a dropped piece makes. The fixture seeds the generator,
 * shows the area, drives drags one frame per input, and can lay a chosen piece straight onto a
 * cell.
 */
#include "jigsaw_support.h"

QZ_DEFINE_CLASS(JigsawTestArea, QZScene)

JigsawTestArea::JigsawTestArea() {
    setSize(CGSize{1024, 768});
    auto holder = QZNode::node();
    holder->setName("jigsawBoard");
    holder->setPosition(kBoardFrame.origin);
    holder->setSize(kBoardFrame.size);
    addChild(holder.get());
    board = QZMake<JigsawBoard>();
    board->setSize(holder->size());
    holder->addChild(board.get());

    palette = QZMake<QZNodeList>();
    palette->setName(JigsawPiece::kPaletteNode);
    palette->setPosition(kPaletteFrame.origin);
    palette->setSize(kPaletteFrame.size);
    addChild(palette.get());

    effects = QZNode::node();
    effects->setName(JigsawPiece::kEffectsNode);
    // No size: it takes no press (the pieces below it do).
    addChild(effects.get());
}

void JigsawTestArea::refill() { JigsawFillPalette(palette.get(), board.get()); }

void JigsawTest::SetUp() {
    cleanBoardEngine();
    QZResourceManager::sharedManager()->resetForTests();
}

void JigsawTest::TearDown() {
    // The area is released before the engine is cleaned; the raw board pointer is cleared with it
    // because the area owns the board.
    area = nullptr;
    board = nullptr;
    cleanBoardEngine();
    QZResourceManager::sharedManager()->resetForTests();
}

void JigsawTest::showArea(uint32_t seed, bool fillPalette) {
    // Seeding before the area is made means the same seed gives the same deal every time.
    QZSrand(seed);
    area = QZMake<JigsawTestArea>();
    board = area->board.get();
    getDirector()->setScene(area.get());
    if (fillPalette) area->refill();
}

void JigsawTest::drag(CGPoint from, CGPoint to) {
    // A frame is stepped after each of press, move and release, so the director handles them in
    // separate frames.
    getDirector()->pressAt(from);
    steps(1);
    getDirector()->moveTo(to);
    steps(1);
    getDirector()->releaseAt(to);
    steps(1);
}

JigsawPiece* JigsawTest::lay(QZPosition own, QZPosition on) {
    // Looks in the board's queue first, then in the palette; returns nullptr if the piece is in
    // neither.
    QZRef<JigsawPiece> piece = board->removePieceWithOriginalPosition(own);
    for (std::size_t i = 0; !piece && i < area->palette->childCount(); ++i)
        if (JigsawPiece* p = paletteAt(i); p && p->originalPosition() == own) piece = p;
    if (!piece) return nullptr;
    board->addChild(piece.get());
    // The palette is refilled before placing, so any slot the piece left is taken up again.
    area->refill();
    piece->placeAt(on);
    piece->holdOnGrid();
    piece->setOnBoard(true);
    piece->setScale(1.0f);
    return piece.get();
}
