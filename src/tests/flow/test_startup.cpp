// The start-up on a headless director in a temporary working directory.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "KolvTaskManager.h"
#include "QZPurchaseManager.h"
#include "belmark/DataRoot.h"
#include "belmark/real_main.h"
#include "kolv_config.h"
#include "scenes/SplashScene.h"
#include "vask/core/QZLog.h"
#include "vask/platform/QZAudio.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/scene/QZDirector.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

namespace fs = std::filesystem;

namespace {
// The start-up's own paths to the content, from the test program's place.
std::vector<std::string> rootPaths(const std::string& locale) {
    const fs::path root = GameDataRoot();
    return {root.string() + "/ldata/" + locale + "/", root.string() + "/"};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        getDirector()->setHeadless(true);
    }
    void TearDown() override {
        ::unsetenv("LC_ALL");
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
    }
    TempUserStorage users;
};
}  // namespace

TEST_F(StartupTest, TheContentRootIsFoundFromTheProgramsPlace) {
    const fs::path root = GameDataRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(fs::equivalent(root, QZ_SOURCE_DIR));
    EXPECT_TRUE(GameDataRootFor("/nonexistent/bin/game").empty());
    QZTestTempDir elsewhere;
    elsewhere.write("share/game/data/config.plist", "<plist/>");
    EXPECT_EQ(GameDataRootFor(elsewhere.path() / "share/game/bin/game"), elsewhere.path() / "share/game");
    // An installed program finds the content under its prefix's share folder.
    QZTestTempDir prefix;
    prefix.write("bin/game", "");
    prefix.write("share/OrvennaTavuBelmark/data/config.plist", "<plist/>");
    EXPECT_EQ(GameDataRootFor(prefix.path() / "bin/game"), prefix.path() / "share/OrvennaTavuBelmark");
    // A program in a build tree outside the source tree finds the tree its
    // build's note names; a note naming a tree without content counts for
    // nothing, and the folders above are searched as without one.
    QZTestTempDir trees;
    trees.write("source/data/config.plist", "<plist/>");
    trees.write("build/src/game", "");
    trees.write("build/src/content-root.txt", (trees.path() / "source").string() + "\n");
    EXPECT_EQ(GameDataRootFor(trees.path() / "build/src/game"), trees.path() / "source");
    trees.write("build/src/content-root.txt", (trees.path() / "moved").string() + "\n");
    EXPECT_TRUE(GameDataRootFor(trees.path() / "build/src/game").empty());
    trees.write("data/config.plist", "<plist/>");
    EXPECT_EQ(GameDataRootFor(trees.path() / "build/src/game"), trees.path());
    // From the content folder itself the relative paths reach it already.
    QZTestChdir inRoot(root);
    EXPECT_TRUE(GameDataRootPaths(root, "en").empty());
}

// The program copied where no content can be found (no note beside it,
// none above it, none in the working folder): one line says so and it ends
// with its own status before any window opens (a game that went on would be
// ended after 30 s and fail the test).
TEST_F(StartupTest, AGameThatFindsNoContentSaysSoAndEnds) {
    QZTestTempDir nowhere;
    const fs::path program = nowhere.path() / "bin/game";
    fs::create_directories(program.parent_path());
    fs::copy_file(fs::path(QZ_BINARY_DIR) / "src/game", program);
    // The program finds its libraries beside its folder, as installed: the
    // same place relative to it as the build's library folder to src/.
    Dl_info lib{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&getDirector), &lib), 0);
    const fs::path libDir = fs::canonical(lib.dli_fname).parent_path();
    const fs::path libLink = (program.parent_path() / libDir.lexically_relative(fs::path(QZ_BINARY_DIR) / "src")).lexically_normal();
    fs::create_directories(libLink.parent_path());
    fs::create_directory_symlink(libDir, libLink);
    const std::string command = "cd '" + nowhere.str() + "' && XDG_DATA_HOME='" + nowhere.str() +
                                "/home' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 30 '" + program.string() +
                                "' 2>&1; echo \"status $?\"";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_TRUE(out);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    ::pclose(out);
    EXPECT_NE(text.find("The game's content (data/config.plist) was found neither from the program's place (" +
                        program.parent_path().string() + ") nor in the working folder; the game ends."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("status 2\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("QZSDLBackend: window"), std::string::npos) << "no window opens: " << text;
}

TEST_F(StartupTest, DataPathsInTheThreeCases) {
    struct Case {
        const char* pathsFile;  // none: no file
        std::vector<std::string> between;
    };
    const Case cases[] = {
        {nullptr, {"data_variants/portals/", "data_variants/vantrel/"}},
        {"<array><string>A/</string><string>B/</string></array>", {"A/", "B/"}},
        {"<dict><key>A</key><string>A/</string></dict>", {}},
    };
    for (const auto& c : cases) {
        QZTestTempDir cwd;
        if (c.pathsFile) cwd.write("paths.plist", QZTestPlist(c.pathsFile));
        QZTestChdir in(cwd.path());
        EXPECT_EQ(real_main(), 0);
        const std::vector<std::string> expected =
            concat(concat({"ldata/de/"}, c.between), rootPaths("de"));
        EXPECT_EQ(QZResourceManager::sharedManager()->dataPaths(), expected) << (c.pathsFile ? c.pathsFile : "-");
    }
}

TEST_F(StartupTest, EverythingIsSetInItsOrderAndTheSplashComesFirst) {
    QZTestTempDir cwd;
    QZTestChdir in(cwd.path());
    QZLogCapture log;
    EXPECT_EQ(real_main(), 0);

    EXPECT_EQ(KOLV_ACTIVE_TASKS_COUNT, 5u);
    EXPECT_EQ(KolvTaskManager::sharedManager()->slotCount(), 5u);
    EXPECT_FALSE(KolvTaskManager::sharedManager()->removeCompletedTasks());
    QZResourceManager* rm = QZResourceManager::sharedManager();
    EXPECT_EQ(rm->appDirName(), "OrvennaTavuBelmark");
    EXPECT_EQ(rm->appVersion(), "1.0.9");
    EXPECT_EQ(rm->appName(), "Orvenna Tavu: Belmark");
    EXPECT_EQ(QZUserManager::sharedManager()->usersCountLimit(), 9u);
    QZRef<QZProductSet> products = QZPurchaseManager::sharedManager()->productSet();
    ASSERT_TRUE(products);
    EXPECT_EQ(products->count(), 18u);
    EXPECT_TRUE(products->containsIdentifier("OrvennaTavuBelmark.goldPack1t0"));
    EXPECT_TRUE(products->containsIdentifier("OrvennaTavuBelmark.goldPack6t2"));
    EXPECT_TRUE(dynamic_cast<SplashScene*>(getDirector()->scene()));
    // The title music waits for the splash's first frame.
    EXPECT_EQ(getAudioManager()->currentMusic(), "");
    getDirector()->step(1.0f / 60);
    EXPECT_EQ(getAudioManager()->currentMusic(), "data/music/OV_music_belmark_01_v2.ogg");
    EXPECT_TRUE(log.contains("appDirName: OrvennaTavuBelmark"));
    EXPECT_TRUE(log.contains("PORTALS_VERSION = 1"));
    EXPECT_TRUE(log.contains("currentLocale = de"));
    EXPECT_EQ(getDirector()->windowSize().width, 1024.0f);
    EXPECT_EQ(getDirector()->windowIcon(), "data/gfx/icon.png");
}

TEST_F(StartupTest, AScreenFileLeavesTheWindowSizeAsTheEngineHasIt) {
    for (bool screenFile : {true, false}) {
        QZTestTempDir cwd;
        if (screenFile) cwd.write("screen.txt", "ignored");
        QZTestChdir in(cwd.path());
        getDirector()->setWindowSize(CGSize{800, 600});
        getDirector()->setWinAppSize(CGSize{800, 600});
        EXPECT_EQ(real_main(), 0);
        EXPECT_EQ(getDirector()->windowSize().width, screenFile ? 800.0f : 1024.0f);
        EXPECT_EQ(getDirector()->winAppSize().height, screenFile ? 600.0f : 768.0f);
        EXPECT_EQ(QZSceneManager::contentSize().width, 1024.0f);
    }
}

TEST_F(StartupTest, NoWindowEndsTheStartUpWithAnError) {
    getDirector()->setHeadless(false);
    QZDirector::setBackendFactory([] { return std::unique_ptr<QZPlatformBackend>(); });
    QZTestTempDir cwd;
    QZTestChdir in(cwd.path());
    QZLogCapture log;
    EXPECT_EQ(real_main(), kExitNoWindow);
    EXPECT_TRUE(log.contains("window could not be opened"));
    EXPECT_FALSE(getDirector()->scene());
    QZInstallSDLBackend();
    getDirector()->setHeadless(true);
}

TEST_F(StartupTest, PlayersAreKeptUnderTheDataHome) {
    QZTestTempDir home, cwd;
    ::setenv("XDG_DATA_HOME", home.str().c_str(), 1);
    QZUserManager::setStorageDirectory("");
    QZTestChdir in(cwd.path());
    EXPECT_EQ(real_main(), 0);
    EXPECT_EQ(QZUserManager::storageDirectory(), (home.path() / "OrvennaTavuBelmark").string());
    ::unsetenv("XDG_DATA_HOME");
}
