// The shipped piece masks and piece data: every entry matches its mask's
// size, and the 24 masks laid on their cells cover the board exactly once
// (knobs fill their neighbours' notches, nothing reaches past the board).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "jigsaw/JigsawBoard.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZValue.h"
#include "vask/services/QZResourceManager.h"

TEST(JigsawContent, MasksMatchTheirPieceDataAndTileTheBoard) {
    constexpr int kMaskCell = 280;  // 140 points at double resolution
    // The whole board in mask pixels is 1680 by 1120.
    constexpr int W = kMaskCell * 6, H = kMaskCell * 4;
    QZResourceManager::sharedManager()->resetForTests();
    QZRef<QZDictionary> data = getPlatform()->dictionaryWithContentsOfFile(JigsawBoard::kPieceDataFile);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->count(), 24u);

    // Sums each board pixel's mask alpha over all 24 pieces.
    std::vector<int> cover(static_cast<std::size_t>(W) * H, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(QZFormat("piece %i %i", r, c));
            const QZArray* entry = data->arrayForKey(QZFormat("piece_%i_%i", r, c));
            ASSERT_TRUE(entry);
            ASSERT_EQ(entry->count(), 4u);
            int a[4];
            for (int k = 0; k < 4; ++k) a[k] = entry->objectAtIndexAs<QZNumber>(k)->intValue();
            // Border pieces reach out only towards their neighbours.
            EXPECT_TRUE(c > 0 || a[0] == 0);
            EXPECT_TRUE(r > 0 || a[1] == 0);
            EXPECT_TRUE(c < 5 || a[2] == 0);
            EXPECT_TRUE(r < 3 || a[3] == 0);
            QZRef<QZImageData> mask = QZResourceManager::sharedManager()->getImage(QZFormat(JigsawBoard::kMaskFormat, r, c));
            ASSERT_TRUE(mask);
            // The mask must span its cell plus the offsets. For an entry of -40, 0, 30, 0, the
            // width is 280 + 30 + 40 = 350.
            ASSERT_EQ(mask->width(), kMaskCell + a[2] - a[0]);
            ASSERT_EQ(mask->height(), kMaskCell + a[3] - a[1]);
            for (int y = 0; y < mask->height(); ++y)
                for (int x = 0; x < mask->width(); ++x) {
                    const int alpha = mask->rgba()[(static_cast<std::size_t>(y) * mask->width() + x) * 4 + 3];
                    // Maps a mask pixel to its board pixel from the cell's corner plus the left
                    // and top offsets.
                    const int bx = c * kMaskCell + a[0] + x, by = r * kMaskCell + a[1] + y;
                    if (bx < 0 || by < 0 || bx >= W || by >= H) {
                        // Any mask pixel outside the board must be fully transparent.
                        ASSERT_EQ(alpha, 0) << "mask reaches past the board at " << bx << "," << by;
                        continue;
                    }
                    cover[static_cast<std::size_t>(by) * W + bx] += alpha;
                }
        }
    int gaps = 0;
    for (int v : cover)
        if (v < 250 || v > 260) ++gaps;
    EXPECT_EQ(gaps, 0) << "board pixels not covered exactly once";
}

TEST(JigsawContent, EveryJigsawPictureLoads) {
    std::size_t pictures = 0;
    // Walks data/jigsaw under the working folder and looks only at .png and .jpg files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/jigsaw")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".png" && ext != ".jpg") continue;
        SCOPED_TRACE(entry.path().string());
        QZRef<QZImageData> image = QZLoadImageFile(entry.path().string());
        ASSERT_TRUE(image);
        EXPECT_GT(image->width(), 0);
        // Only pictures directly inside a folder named "pictures" must be 840 by 560, and there
        // must be at least three of them.
        if (entry.path().parent_path().filename() == "pictures") {
            EXPECT_EQ(image->width(), 840);
            EXPECT_EQ(image->height(), 560);
            ++pictures;
        }
    }
    EXPECT_GE(pictures, 3u);
    // The fallback picture must load too, at the same width.
    QZRef<QZImageData> fallback = QZLoadImageFile(JigsawBoard::kDefaultPicture);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->width(), 840);
}
