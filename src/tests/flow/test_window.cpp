// The game in a real window (an Xvfb of the test's own when there is no
// display): the README's run command, the game started from another folder,
// and a new player typed in through SDL's event queue. Screenshots of every
// scene are kept under build/artifacts.
#include "flow_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <SDL2/SDL_keycode.h>

#include "../../../vask/tests/support/qz_test_display.h"
#include "game/UserResourcesController.h"
#include "scenes/SplashScene.h"
#include "scenes/WelcomeScene.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/platform/QZWindowDriver.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZUsersController.h"

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr const char* kWelcomeLine = "WelcomeScene: asking for the first player's name";

// Runs a command in its own process group with the output in a file, until
// the line appears (true) or the time is up; then ends it.
bool runUntilLine(const std::string& command, const std::string& cwd, const std::string& logFile,
                  const std::string& line, int seconds, std::string& output) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    bool seen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!seen && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::ifstream in(logFile);
        std::stringstream text;
        text << in.rdbuf();
        output = text.str();
        seen = output.find(line) != std::string::npos;
        int status = 0;
        if (!seen && waitpid(pid, &status, WNOHANG) == pid) return false;
    }
    kill(-pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return seen;
}

using WindowTest = ShippedFlowTest;
}  // namespace

TEST_F(WindowTest, TheReadmeCommandOpensTheGameOnItsWelcome) {
    if (kSanitized) GTEST_SKIP() << "the X libraries keep memory the leak checker reports";
    QZTestDisplay display;
    if (!display.ok()) GTEST_SKIP() << display.why();
    QZTestTempDir home;
    std::string output;
    const std::string command = "XDG_DATA_HOME=" + home.str() + " SDL_AUDIODRIVER=dummy BUILD_DIR=" QZ_BINARY_DIR
                                " bash scripts/play.sh";
    EXPECT_TRUE(runUntilLine(command, QZ_SOURCE_DIR, home.str() + "/play.log", kWelcomeLine, 100, output))
        << output;
}

TEST_F(WindowTest, TheGameFindsItsContentFromAnotherFolder) {
    if (kSanitized) GTEST_SKIP() << "the X libraries keep memory the leak checker reports";
    QZTestDisplay display;
    if (!display.ok()) GTEST_SKIP() << display.why();
    QZTestTempDir elsewhere;
    std::string output;
    const std::string command = "XDG_DATA_HOME=" + elsewhere.str() + "/home SDL_AUDIODRIVER=dummy " QZ_BINARY_DIR
                                "/src/game";
    EXPECT_TRUE(runUntilLine(command, elsewhere.str(), elsewhere.str() + "/game.log", kWelcomeLine, 30, output))
        << output;
    // Nothing is written to the working folder.
    for (const char* name : {"data", "users", "OrvennaTavuBelmark"})
        EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / name)) << name;
}

TEST_F(WindowTest, ANewPlayerIsTypedInAndReachesTheFirstLevel) {
    if (kSanitized) GTEST_SKIP() << "the X libraries keep memory the leak checker reports";
    QZTestDisplay display;
    if (!display.ok()) GTEST_SKIP() << display.why();
    QZDirector* director = getDirector();
    director->setHeadless(false);
    QZInstallDrivenBackend();
    director->createWindow();
    QZInstallSDLBackend();
    auto* driven = dynamic_cast<QZDrivenBackend*>(director->backend());
    if (!driven) GTEST_SKIP() << "no window";
    QZDirector::setPreloadHandler(nullptr);

    director->setScene(QZMake<SplashScene>().get());
    for (int i = 0; i < 60 * 3 && !dynamic_cast<WelcomeScene*>(director->scene()); ++i) driven->frame(*director);
    auto* welcome = dynamic_cast<WelcomeScene*>(director->scene());
    ASSERT_TRUE(welcome);
    for (int i = 0; i < 40; ++i) driven->frame(*director);  // the form fades in

    // Clear the proposed name, type another, press the button.
    const std::size_t proposed = QZUsersController::sharedController()->newUserName()->string().size();
    for (std::size_t i = 0; i < proposed; ++i) {
        driven->key(SDLK_BACKSPACE);
        driven->frame(*director);
    }
    driven->text("Ann");
    driven->frame(*director);
    EXPECT_EQ(QZUsersController::sharedController()->newUserName()->string(), "Ann");
    // The form as the player sees it before pressing the button.
    driven->frame(*director);
    EXPECT_TRUE(QZSaveImagePNG(driven->window().screenshot().get(), QZ_BINARY_DIR "/artifacts/flow_new_player_form.png"));
    QZRef<QZNode> button = welcome->getChildByName("add_player");
    ASSERT_TRUE(button);
    driven->click(button->absoluteCenter());
    for (int i = 0; i < 5; ++i) driven->frame(*director);

    QZRef<QZUser> user = QZUserManager::selectedUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name(), "Ann");
    EXPECT_EQ(user->amountOfResource("gold"), QZConfig::intValueForPath("prices.initialGold"));
    ASSERT_TRUE(shownDouble());
    EXPECT_EQ(shownDouble()->part->ID(), 0u);

    std::vector<std::string> shown;
    for (const auto& shot : driven->sceneShots()) shown.push_back(shot.sceneClass);
    // splash, logo loading scene, welcome, logo loading scene, the level
    EXPECT_EQ(shown, (std::vector<std::string>{"SplashScene", "QZScene", "WelcomeScene", "QZScene", "FlowSceneDouble"}));
    EXPECT_TRUE(driven->saveSceneShots(QZ_BINARY_DIR "/artifacts", "flow_new_player_"));

    director->setBackend(nullptr);
    director->setHeadless(true);
}
