// A half-solved puzzle drawn by the software renderer: the placed pieces show
// their region of the picture through their masks, the empty cells show the
// background. The picture is kept as a test artefact.
#include <filesystem>

#include "scene_support.h"
#include "vask/core/QZFormat.h"
#include "vask/scene/QZRenderer.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/platform/QZWindowDriver.h"
#include "game/flow/GameFlowManager.h"
#include "vask/scene/QZWidgets.h"
#include "../../../vask/tests/support/qz_test_window.h"

namespace {
// Colours within a small distance (pictures are packed to 6-bit channels).
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -12 || d > 12) return false;
    }
    return true;
}
uint32_t pixelOf(const QZImageData* image, int x, int y) {
    const uint8_t* p = image->rgba().data() + (static_cast<std::size_t>(y) * image->width() + x) * 4;
    return 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}
}  // namespace

TEST_F(JigsawSceneTest, AHalfSolvedPuzzleShowsItsMaskedPieces) {
    show(part(7));
    for (int i = 0; i < 12; ++i) placeNextOnItsCell();
    steps(60);
    // The placement effects have played out and removed themselves.
    EXPECT_EQ(scene->getChildByName(JigsawPiece::kEffectsNode)->childCount(), 0u);

    QZSoftwareRenderer r(1024, 768);
    r.clear(0xFF000000u);
    scene->drawScene(r);
    const auto dir = std::filesystem::path(QZ_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(r.savePNG((dir / "jigsaw_half_solved.png").string()));

    QZRef<QZImageData> picture = QZLoadImageFile(part(7)->filename());
    QZRef<QZImageData> background = QZLoadImageFile("data/jigsaw/background.jpg");
    ASSERT_TRUE(picture && background);
    int placed = 0, empty = 0;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y) {
            SCOPED_TRACE(QZFormat("cell %i %i", x, y));
            const CGPoint c = cellCentre(x, y);
            const int px = static_cast<int>(c.x), py = static_cast<int>(c.y);
            const uint32_t shown = r.pixelAt(px, py);
            if (board->pieceAt(x, y)) {
                // The board has the picture's size: a piece on its own cell
                // shows the picture's pixel under it.
                EXPECT_TRUE(near(shown, pixelOf(picture.get(), px - 20, py - 188)));
                ++placed;
            } else {
                EXPECT_TRUE(near(shown, pixelOf(background.get(), px, py)));
                ++empty;
            }
        }
    EXPECT_EQ(placed, 12);
    EXPECT_EQ(empty, 12);

    // Knobs reach over the cell edges: some pixels just outside a placed
    // piece's cell show the picture (a neighbour's notch), so the mask shaped
    // the piece rather than a plain square.
    int knobPixels = 0;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y) {
            if (!board->pieceAt(x, y)) continue;
            const CGPoint c = cellCentre(x, y);
            for (int dx : {-80, 80})
                if (x + (dx > 0 ? 1 : -1) >= 0 && x + (dx > 0 ? 1 : -1) < 6 && !board->pieceAt(x + (dx > 0 ? 1 : -1), y)) {
                    const int px = static_cast<int>(c.x) + dx, py = static_cast<int>(c.y);
                    if (near(r.pixelAt(px, py), pixelOf(picture.get(), px - 20, py - 188)) &&
                        !near(r.pixelAt(px, py), pixelOf(background.get(), px, py)))
                        ++knobPixels;
                }
        }
    EXPECT_GT(knobPixels, 0);
}

// In a real window the counter's pixels change with every drop (its text
// drawn anew, not kept from an earlier frame). The window's pictures before
// and after three drops are kept as test artefacts.
TEST_F(JigsawSceneTest, TheWindowShowsTheCounterFollowingTheDrops) {
    QZTestWindow window;
    if (!window.ok()) GTEST_SKIP() << window.why();
    QZDirector::setPreloadHandler(nullptr);
    GameFlowManager::sharedManager()->startGamePart("7");
    for (int i = 0; i < 240 && !dynamic_cast<JigsawScene*>(getDirector()->scene()); ++i) window.frames(1);
    scene = dynamic_cast<JigsawScene*>(getDirector()->scene());
    ASSERT_TRUE(scene);
    window.frames(30);
    board = scene->board();
    QZRef<QZNode> counter = scene->getChildByName("pieces_left");
    ASSERT_TRUE(counter);
    const CGPoint at = counter->absolutePosition();
    const CGSize size = counter->size();
    QZDrivenBackend* driven = window.driven();
    // The counter's pixels in the window (the window shows the content 1:1).
    const auto counterPixels = [&] {
        QZRef<QZImageData> shot = driven->window().screenshot();
        std::vector<uint32_t> px;
        for (int y = static_cast<int>(at.y); y < static_cast<int>(at.y + size.height); ++y)
            for (int x = static_cast<int>(at.x); x < static_cast<int>(at.x + size.width); ++x) px.push_back(pixelOf(shot.get(), x, y));
        return std::make_pair(shot, px);
    };
    const auto dir = std::filesystem::path(QZ_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(dir);
    auto shown = counterPixels();
    ASSERT_EQ(shown.first->width(), 1024);
    EXPECT_TRUE(QZSaveImagePNG(shown.first.get(), (dir / "jigsaw_window_counter_24.png").string()));
    for (int drop = 0; drop < 3; ++drop) {
        JigsawPiece* piece = paletteAt(0);
        ASSERT_TRUE(piece);
        const QZPosition own = piece->originalPosition();
        const CGPoint from = piece->absoluteCenter(), to = cellCentre(own.x, own.y);
        driven->press(from);
        window.frames(1);
        driven->moveTo(CGPoint{(from.x + to.x) / 2, (from.y + to.y) / 2});
        window.frames(1);
        driven->moveTo(to);
        window.frames(1);
        driven->release(to);
        window.frames(20);
        ASSERT_EQ(board->pieceAt(own.x, own.y), piece);
        auto next = counterPixels();
        EXPECT_NE(next.second, shown.second) << "the counter looks the same after drop " << drop;
        shown = std::move(next);
    }
    EXPECT_EQ(dynamic_cast<QZLabel*>(counter.get())->text(), "21");
    EXPECT_TRUE(QZSaveImagePNG(shown.first.get(), (dir / "jigsaw_window_counter_21.png").string()));
}
