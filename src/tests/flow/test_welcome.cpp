// A new player's way in, with the shipped content: the splash hands over to
// the welcome scene, the form creates the player, the player gets the
// initial resources once and the first part opens behind the logo.
#include "flow_support.h"

#include "game/UserResourcesController.h"
#include "../../../vask/tests/core/qz_test_tempdir.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SplashScene.h"
#include "scenes/WelcomeScene.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUsersController.h"

namespace {
// Steps the director in 0.1 s frames until the total reaches the given seconds. Float rounding
// decides whether the step near the end is taken, so run(3.0f) makes 30 or 31 steps.
void run(float seconds) {
    for (float t = 0; t < seconds; t += 0.1f) getDirector()->step(0.1f);
}

using WelcomeTest = ShippedFlowTest;
}  // namespace

TEST_F(WelcomeTest, ANewPlayerIsWelcomedAndSentToTheFirstPart) {
    const std::string osName = QZResourceManager::osUserName();
    ASSERT_FALSE(osName.empty());
    // The first byte of the OS user name becomes undrawable, along with every control character
    // below 0x20. expected is the name with each copy of that byte removed. For example, "anna"
    // refuses 'a' and gives "nn", which the welcome scene must propose.
    const char32_t refused = static_cast<unsigned char>(osName[0]);
    QZFont::setGlyphTest([refused](const QZFont&, char32_t c) { return c != refused && c >= 0x20; });
    std::string expected;
    for (char c : osName)
        if (static_cast<unsigned char>(c) != refused) expected += c;

    // Three seconds of splash are enough to reach the welcome scene, which preloads only its own
    // list.
    getDirector()->setScene(QZMake<SplashScene>().get());
    run(3.0f);
    auto* welcome = dynamic_cast<WelcomeScene*>(getDirector()->scene());
    ASSERT_TRUE(welcome);
    EXPECT_EQ(preloads, std::vector<std::string>{"data/preload_welcome.plist"});
    EXPECT_EQ(QZUsersController::sharedController()->newUserName()->string(), expected);
    EXPECT_EQ(welcome->state(), "add_first_user");

    // The player types a name and presses the form's button.
    run(0.5f);
    QZUsersController::sharedController()->newUserName()->setString("Ann");
    QZRef<QZNode> button = welcome->getChildByName("add_player");
    ASSERT_TRUE(button);
    std::vector<bool> logoBehind;
    // From now on each preload also records whether the scene shown at that moment has a "logo"
    // child. This is how the check below proves the game's single preload ran behind the logo.
    QZDirector::setPreloadHandler([&](const std::string& list) {
        preloads.push_back(list);
        logoBehind.push_back(getDirector()->scene() && getDirector()->scene()->getChildByName("logo"));
    });
    // One click and one frame create the player, give the initial resources and ask for GameScene.
    getDirector()->clickAt(button->absoluteCenter());
    getDirector()->step(0.1f);

    QZRef<QZUser> user = QZUserManager::selectedUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name(), "Ann");
    const std::pair<const char*, const char*> initial[] = {{"gold", "prices.initialGold"},
                                                           {"hammers", "prices.initialHammers"},
                                                           {"remcolors", "prices.initialRemColors"},
                                                           {"rockets", "prices.initialRockets"}};
    for (const auto& [resource, path] : initial) {
        // Each configured amount must be positive, so an amount of zero cannot pass the equality
        // check trivially.
        EXPECT_GT(QZConfig::intValueForPath(path), 0) << path;
        EXPECT_EQ(user->amountOfResource(resource), QZConfig::intValueForPath(path)) << resource;
    }
    EXPECT_EQ(preloads.back(), "data/preload_game.plist");
    EXPECT_EQ(logoBehind, std::vector<bool>{true});
    EXPECT_EQ(scenesAsked, std::vector<std::string>{"GameScene"});
    ASSERT_TRUE(shownDouble());
    // The shown double holds part 0, the first part of the journey.
    EXPECT_EQ(shownDouble()->part->ID(), 0u);

    // Once only, and already on disk.
    UserResourcesController::sharedController()->giveInitialResources();
    // A second grant leaves the gold unchanged, and the same amount comes back after reloading
    // from the files, so the first grant was saved.
    EXPECT_EQ(user->amountOfResource("gold"), QZConfig::intValueForPath("prices.initialGold"));
    QZUserManager::sharedManager()->reload();
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("gold"), QZConfig::intValueForPath("prices.initialGold"));
}

// A glyph test that refuses every character leaves nothing drawable to propose, so the name
// already in the field is kept.
TEST_F(WelcomeTest, WithoutADrawableNameTheProposalIsLeftAlone) {
    QZFont::setGlyphTest([](const QZFont&, char32_t) { return false; });
    QZUsersController::sharedController()->newUserName()->setString("kept");
    getDirector()->setScene(QZMake<WelcomeScene>().get());
    EXPECT_EQ(QZUsersController::sharedController()->newUserName()->string(), "kept");
    EXPECT_EQ(getDirector()->scene()->state(), "add_first_user");
}

// With a data folder that cannot take the player (a file stands where the
// folder belongs, as a read-only or full disk refuses it), both player forms
// say so under the name field, and the log names the cause.
TEST_F(WelcomeTest, BothPlayerFormsSayWhenThePlayerCannotBeCreated) {
    QZTestTempDir home;
    const std::string blocked = home.write("file", "not a folder");
    QZUserManager::setStorageDirectory(blocked + "/game");
    // Cleared so that each form's message label starts empty.
    QZUsersController::sharedController()->message()->setString("");
    const std::string expected = QZLocalize(QZUsersController::kAddUserFailedKey);
    // If the key had no translation, the localized text would equal the key and the message check
    // could not tell them apart.
    ASSERT_NE(expected, QZUsersController::kAddUserFailedKey);
    for (QZRef<QZScene> scene : {QZRef<QZScene>(QZMake<WelcomeScene>()), QZRef<QZScene>(QZMake<MainMenuScene>())}) {
        const std::string name = scene->className();
        getDirector()->setScene(scene.get());
        // One second brings each scene to its "add_first_user" form.
        run(1.0f);
        ASSERT_EQ(scene->state(), "add_first_user") << name;
        QZRef<QZLabel> message = QZCast<QZLabel>(scene->getChildByName("add_user_message"));
        ASSERT_TRUE(message) << name;
        EXPECT_EQ(message->text(), "") << name;
        QZUsersController::sharedController()->newUserName()->setString("Ann");
        // The capture starts just before the click, so only the failed creation's log is checked.
        QZLogCapture log;
        getDirector()->clickAt(scene->getChildByName("add_player")->absoluteCenter());
        getDirector()->step(0.1f);
        EXPECT_FALSE(QZUserManager::selectedUser()) << name;
        EXPECT_EQ(message->text(), expected) << name;
        EXPECT_TRUE(log.contains("the player folder " + blocked + "/game/users could not be made: ")) << log.text();
        // Cleared again so the next scene does not inherit the failure message.
        QZUsersController::sharedController()->message()->setString("");
    }
}
