// A level played in a real window (an Xvfb of the test's own when no display
// is given): the clicks go through SDL's event queue to the pre-start's play
// button and to two cells; the line leaves, the task completes, the level is
// won. Screenshots of the pre-start, the board mid-cascade and the win popup
// are kept as build/artifacts/game_scene_<n>_<what>.png.
#include <filesystem>

#include "../../../vask/tests/support/qz_test_display.h"
#include "game_scene_support.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/platform/QZWindowDriver.h"

class WindowTest : public GameSceneTest {
protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i) driven->frame(*getDirector());
    }
    // Frames until the scene is in the state (at most `limit` frames).
    bool framesUntil(const std::string& state, int limit) {
        for (int i = 0; i < limit && scene->state() != state; ++i) frames(1);
        return scene->state() == state;
    }
    void shot(const std::string& what) {
        QZRef<QZImageData> image = driven->window().screenshot();
        ASSERT_TRUE(image) << what;
        const std::string folder = (std::filesystem::path(QZ_BINARY_DIR) / "artifacts").string();
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(QZSaveImagePNG(image.get(), QZFormat("%@/game_scene_%i_%@.png", folder, shots++, what))) << what;
    }
    CGPoint cellCentre(int x, int y) { return board()->gridCellAtXAndY(x, y)->absoluteCenter(); }

    QZDrivenBackend* driven = nullptr;
    int shots = 0;
};

TEST_F(WindowTest, ALevelIsWonWithClicksThroughTheWindow) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the system's X libraries keep memory the leak checker reports";
#endif
    QZTestDisplay display;
    if (!display.ok()) GTEST_SKIP() << display.why();
    QZDirector* director = getDirector();
    director->setHeadless(false);
    QZInstallDrivenBackend();
    director->createWindow();
    QZInstallSDLBackend();
    driven = dynamic_cast<QZDrivenBackend*>(director->backend());
    if (!driven) {
        director->setHeadless(true);
        GTEST_SKIP() << "no window on display " << display.display();
    }

    scene = GameScene::initWithGamePart(makePart(3, "win").get());
    director->setScene(scene.get());
    ASSERT_TRUE(framesUntil("preStart", 60));
    frames(20);  // the popup's transition
    shot("prestart");
    driven->click(node("play_button")->absoluteCenter());
    ASSERT_TRUE(framesUntil("default", 30)) << "the click reached the play button";
    frames(30);

    driven->click(cellCentre(2, 6));
    frames(2);
    driven->click(cellCentre(3, 6));
    for (int i = 0; i < 40 && board()->score() == 0; ++i) frames(1);
    ASSERT_GT(board()->score(), 0u) << "the swap made a line";
    frames(3);
    shot("cascade");

    ASSERT_TRUE(framesUntil("pre_win", 300));
    ASSERT_TRUE(framesUntil("win", 200));
    frames(20);
    shot("win");
    EXPECT_TRUE(node("win_popup")->visible());
    EXPECT_GT(player->amountOfResource("gold"), 0);

    director->reset();
    scene = nullptr;
    director->setBackend(nullptr);  // closes the window
    director->setHeadless(true);
}
