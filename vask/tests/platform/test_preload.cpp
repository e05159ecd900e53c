// The engine's default preload handler: a list's pictures, node files,
// sprite files and sounds are in memory afterwards, a missing entry is one
// log line, and the loading scene is what the director drew.
#include <gtest/gtest.h>

#include <filesystem>

#include "../core/qz_test_tempdir.h"
#include "vask/core/QZLog.h"
#include "vask/platform/QZPreload.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZRecordingRenderer.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZResourceManager.h"

namespace {

void writePicture(const std::string& path, uint32_t argb) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QZSoftwareRenderer canvas(4, 4);
    canvas.clear(argb);
    ASSERT_TRUE(canvas.savePNG(path));
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class PreloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        getDirector()->reset();
        QZResourceManager::sharedManager()->purgeImageCache();
        QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{dir.str() + "/"});
    }
    void TearDown() override {
        QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{});
        QZResourceManager::sharedManager()->purgeImageCache();
        getDirector()->reset();
    }
    QZTestTempDir dir;
};

const char* const kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <string>gfx/a.png</string>
  <string>gfx/b.png</string>
  <string>gfx/not_there.png</string>
  <string>scenes/panel.xml</string>
  <integer>3</integer>
</array></plist>)";

}  // namespace

TEST_F(PreloadTest, EveryListedPictureIsInTheCacheAndAMissingEntryLogsOnce) {
    writePicture(dir.str() + "/gfx/a.png", 0xFFFF0000u);
    writePicture(dir.str() + "/gfx/b.png", 0xFF00FF00u);
    dir.write("scenes/panel.xml", "<node width=\"10\"/>");
    dir.write("preload_test.plist", kList);

    auto loading = QZScene::scene();
    auto tip = QZLabel::labelWithText("Loading");
    loading->addChild(tip);
    QZLogCapture log;
    getDirector()->preloadWithSceneAndList(loading.get(), "preload_test.plist");

    EXPECT_EQ(occurrences(log.text(), "not_there.png"), 1u) << log.text();
    EXPECT_TRUE(log.contains("not text")) << "the number entry is skipped with a line";
    // Cache hits: the files no longer hold pictures, yet the pictures come back.
    for (const char* picture : {"gfx/a.png", "gfx/b.png"}) {
        dir.write(picture, "not a picture any more");
        EXPECT_TRUE(QZResourceManager::sharedManager()->getImage(picture)) << picture;
    }
    // The loading scene was drawn before the list loaded, and stays the last frame.
    EXPECT_EQ(QZSceneManager::currentScene(), loading.get());
    bool drewTip = false;
    for (const QZDrawOp& op : getDirector()->recordingRenderer().ops()) drewTip |= op.text == "Loading";
    EXPECT_TRUE(drewTip);
}

TEST_F(PreloadTest, CountsWhatLoadedAndABrokenListLoadsNothing) {
    writePicture(dir.str() + "/gfx/a.png", 0xFFFF0000u);
    dir.write("scenes/panel.xml", "<node width=\"10\"/>");
    dir.write("preload_test.plist", kList);
    dir.write("broken.plist", "<plist><dict></dict></plist>");
    QZLogCapture log;
    QZPreloadResult r = QZPreloadList("preload_test.plist");
    EXPECT_EQ(r.loaded, 2);   // a.png and the node file
    EXPECT_EQ(r.skipped, 3);  // b.png, not_there.png, the number
    r = QZPreloadList("broken.plist");
    EXPECT_EQ(r.loaded + r.skipped, 0);
    EXPECT_TRUE(log.contains("not an array"));
    r = QZPreloadList("no_such_list.plist");
    EXPECT_EQ(r.loaded + r.skipped, 0);
    EXPECT_TRUE(log.contains("no list no_such_list.plist"));
}

namespace {
// A node that holds the picture at a path.
QZRef<QZNode> nodeShowing(const char* picture) {
    auto image = QZMake<QZImage>();
    image->setImageData(QZResourceManager::sharedManager()->getImage(picture).get());
    return image;
}
QZRef<QZScene> sceneShowing(const char* picture) {
    auto scene = QZScene::scene();
    scene->addChild(nodeShowing(picture));
    return scene;
}
}  // namespace

// Pictures follow the scenes: a scene change lets go of what no node of the
// new scene holds, a picture still held is found again without the disk, and
// what a preload decoded for the coming scene stays until the next preload.
TEST_F(PreloadTest, ASceneChangeLetsGoOfPicturesNoNodeOfTheNewSceneHolds) {
    for (const char* p : {"gfx/menu.png", "gfx/both.png", "gfx/board.png", "gfx/effect.png"})
        writePicture(dir.str() + "/" + p, 0xFF102030u);
    dir.write("game.plist", R"(<plist><array><string>gfx/board.png</string><string>gfx/effect.png</string></array></plist>)");
    QZResourceManager* rm = QZResourceManager::sharedManager();

    // The menu, with a node the game takes over (a bar both scenes show).
    auto menu = sceneShowing("gfx/menu.png");
    QZRef<QZNode> bar = nodeShowing("gfx/both.png");
    menu->addChild(bar);
    getDirector()->setScene(menu.get());
    QZWeak<QZImageData> menuPicture = rm->getImage("gfx/menu.png").get();
    QZWeak<QZImageData> shared = rm->getImage("gfx/both.png").get();
    menu = nullptr;

    // Into the loading scene, then the game: its preload decodes two
    // pictures, its scene holds one of them and the shared one.
    getDirector()->preloadWithSceneAndList(QZScene::scene().get(), "game.plist");
    EXPECT_FALSE(menuPicture) << "the menu's picture is freed with the menu";
    EXPECT_FALSE(rm->holdsImage("gfx/both.png"));
    // From here a picture read from the disk again would not load.
    for (const char* p : {"gfx/both.png", "gfx/board.png", "gfx/effect.png"}) dir.write(p, "not a picture");
    auto game = sceneShowing("gfx/board.png");
    bar->removeFromParent();
    game->addChild(bar);
    EXPECT_EQ(rm->getImage("gfx/both.png").get(), shared.get()) << "a picture still held is found again";
    getDirector()->setScene(game.get());
    EXPECT_TRUE(shared);
    EXPECT_FALSE(rm->holdsImage("gfx/menu.png"));
    // The effect's picture, which no node holds yet, stays for the game's
    // first use of it.
    EXPECT_TRUE(rm->holdsImage("gfx/effect.png"));
    EXPECT_TRUE(rm->getImage("gfx/effect.png"));

    // Leaving the game: the next preload lets go of the game's pictures.
    QZWeak<QZImageData> effect = rm->getImage("gfx/effect.png").get();
    game = nullptr;
    bar = nullptr;
    dir.write("menu.plist", R"(<plist><array><string>gfx/menu.png</string></array></plist>)");
    writePicture(dir.str() + "/gfx/menu.png", 0xFF102030u);
    getDirector()->preloadWithSceneAndList(QZScene::scene().get(), "menu.plist");
    getDirector()->setScene(QZScene::scene().get());
    EXPECT_FALSE(effect);
    EXPECT_FALSE(shared);
    EXPECT_TRUE(rm->holdsImage("gfx/menu.png"));
}

TEST_F(PreloadTest, ASpritesPicturesGoWithTheLastSceneThatShowsIt) {
    for (const char* p : {"gfx/spin1.png", "gfx/spin2.png"}) writePicture(dir.str() + "/" + p, 0xFF405060u);
    for (const char* s : {"gfx/spin.sprite.xml", "gfx/kept.sprite.xml"})
        dir.write(s, std::string(R"(<sprite width="4" height="4"><animation name="default">)") + "<frame image=\"gfx/" +
                         (std::string(s) == "gfx/spin.sprite.xml" ? "spin1" : "spin2") + ".png\"/></animation></sprite>");
    QZResourceManager* rm = QZResourceManager::sharedManager();
    auto first = QZScene::scene();
    QZRef<QZSprite> spin = QZSprite::spriteWithFile("gfx/spin.sprite.xml");
    QZRef<QZSprite> kept = QZSprite::spriteWithFile("gfx/kept.sprite.xml");
    ASSERT_TRUE(spin && kept);
    first->addChild(spin);
    first->addChild(kept);
    getDirector()->setScene(first.get());
    QZWeak<QZImageData> spinPicture = rm->getImage("gfx/spin1.png").get();
    QZWeak<QZImageData> keptPicture = rm->getImage("gfx/spin2.png").get();
    ASSERT_TRUE(spinPicture && keptPicture);

    // The next scene shows the second sprite only.
    auto next = QZScene::scene();
    kept->removeFromParent();
    next->addChild(kept);
    first = nullptr;
    spin = nullptr;
    getDirector()->setScene(next.get());
    EXPECT_FALSE(spinPicture) << "a sprite's frames are freed with the last sprite that shows them";
    EXPECT_FALSE(rm->holdsImage("gfx/spin1.png"));
    EXPECT_TRUE(keptPicture) << "a sprite still shown keeps its frames";

    // Made again, the sprite reads its frames anew.
    QZRef<QZSprite> again = QZSprite::spriteWithFile("gfx/spin.sprite.xml");
    ASSERT_TRUE(again);
    EXPECT_TRUE(rm->holdsImage("gfx/spin1.png"));
}
