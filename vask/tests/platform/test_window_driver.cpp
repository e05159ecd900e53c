// A real window under X (an Xvfb of the test's own when no display is
// given): a click on a button goes through SDL's event queue, the button's
// click string switches the scene, and a screenshot of each scene is kept
// as build/artifacts/window_driver_<n>_<scene>.png.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <string>

#include "../support/qz_test_x11_window.h"
#include "vask/platform/QZWindowDriver.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZWidgets.h"

namespace {

QZRef<QZImageData> solidPicture(uint32_t argb) {
    std::vector<uint8_t> px(4 * 4 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4)
        px[i] = argb >> 16 & 0xFF, px[i + 1] = argb >> 8 & 0xFF, px[i + 2] = argb & 0xFF, px[i + 3] = argb >> 24;
    return QZMake<QZImageData>(4, 4, std::move(px));
}

uint32_t pixel(const QZImageData& img, std::pair<int, int> at) {
    const auto [x, y] = at;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
    const uint8_t* p = &img.rgba()[(static_cast<std::size_t>(y) * img.width() + x) * 4];
    return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// A full-screen picture of one colour, so the screenshot tells the scenes apart.
QZRef<QZImage> backdrop(uint32_t argb) {
    auto image = QZMake<QZImage>();
    image->setImageData(solidPicture(argb));
    image->setSize(CGSizeMake(1024, 768));
    return image;
}

}  // namespace

// The first scene: a red backdrop, a blue button that opens the second, and
// a drag box (100, 100, 200 × 100) whose yellow item reaches far below it.
class DriverFirstScene : public QZScene {
    QZ_DECLARE_CLASS(DriverFirstScene)
public:
    DriverFirstScene() {
        addChild(backdrop(0xFFFF0000u));
        auto box = QZMake<QZDragBox>();
        box->setPosition(CGPointMake(100, 100));
        box->setSize(CGSizeMake(200, 100));
        auto item = QZMake<QZImage>();
        item->setImageData(solidPicture(0xFFFFFF00u));
        item->setSize(CGSizeMake(200, 400));
        box->addChild(item);
        addChild(box);
        auto button = QZMake<QZImage>();  // a picture with a click string takes presses
        button->setName("next");
        button->setImageData(solidPicture(0xFF0000FFu));
        button->setPosition(CGPointMake(412, 334));
        button->setSize(CGSizeMake(200, 100));
        button->setOnClick("openSecond");
        addChild(button);
    }
    void openSecond();
};

class DriverSecondScene : public QZScene {
    QZ_DECLARE_CLASS(DriverSecondScene)
public:
    DriverSecondScene() { addChild(backdrop(0xFF00FF00u)); }
};

void DriverFirstScene::openSecond() { getDirector()->setScene(QZMake<DriverSecondScene>()); }

QZ_DEFINE_CLASS(DriverFirstScene, QZScene)
QZ_OP(DriverFirstScene, "openSecond", openSecond)
QZ_DEFINE_CLASS(DriverSecondScene, QZScene)

TEST(WindowDriver, AClickThroughSDLSwitchesTheSceneAndEachSceneIsPictured) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the system's X libraries keep memory the leak checker reports";
#endif
    QZTestDisplay display;
    if (!display.ok()) GTEST_SKIP() << display.why();
    std::string why;
    auto* driven = QZOpenTestX11Window<QZDrivenBackend>(display, QZInstallDrivenBackend, why);
    if (!driven) GTEST_SKIP() << why;
    QZDirector* director = getDirector();

    director->setScene(QZMake<DriverFirstScene>());
    for (int i = 0; i < 3; ++i) driven->frame(*director);
    driven->click(CGPointMake(512, 384));
    for (int i = 0; i < 3; ++i) driven->frame(*director);

    EXPECT_TRUE(dynamic_cast<DriverSecondScene*>(director->scene())) << "the click reached the button";
    const auto& shots = driven->sceneShots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].sceneClass, "DriverFirstScene");
    EXPECT_EQ(shots[1].sceneClass, "DriverSecondScene");
    const auto centre = driven->toWindow(CGPointMake(512, 384)), corner = driven->toWindow(CGPointMake(50, 50));
    EXPECT_EQ(pixel(*shots[0].image, centre), 0xFF0000FFu);  // the button
    EXPECT_EQ(pixel(*shots[0].image, corner), 0xFFFF0000u);
    // The drag box's item shows inside the box and is cut off below it.
    EXPECT_EQ(pixel(*shots[0].image, driven->toWindow(CGPointMake(200, 150))), 0xFFFFFF00u);
    EXPECT_EQ(pixel(*shots[0].image, driven->toWindow(CGPointMake(200, 250))), 0xFFFF0000u);
    EXPECT_EQ(pixel(*shots[1].image, centre), 0xFF00FF00u);
    const std::string folder = (std::filesystem::path(QZ_BINARY_DIR) / "artifacts").string();
    EXPECT_TRUE(driven->saveSceneShots(folder, "window_driver_"));

    director->reset();
    director->setBackend(nullptr);  // closes the window
    director->setHeadless(true);
}
