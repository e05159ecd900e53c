// The player form's engine side: the name being entered and adding a
// player through the user manager, then `userAdded` to the shown scene.
#include <gtest/gtest.h>

#include "../core/qz_test_users.h"
#include "scene_files_support.h"
#include "vask/services/QZControllerManager.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZUserManager.h"
#include "vask/services/QZUsersController.h"
#include "vask/scene/QZWidgets.h"

class UsersControllerTest : public SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        QZUserManager::setStorageDirectory(tmp_.str());
        users()->setUsersCountLimit(2);
        uc()->newUserName()->setString({});
        uc()->message()->setString({});
    }
    void TearDown() override {
        users()->setUsersCountLimit(0);
        QZUserManager::setStorageDirectory((tmp_.path() / "gone").string());
        SceneFileTest::TearDown();
    }
    static QZUserManager* users() { return QZUserManager::sharedManager(); }
    static QZUsersController* uc() { return QZUsersController::sharedController(); }
    QZTestTempDir tmp_;
};

TEST_F(UsersControllerTest, IsSharedAndRegisteredWithTheControllerManager) {
    QZControllerManager::sharedManager()->removeAllControllers();
    QZSendToClass("QZUsersController", "initialize");
    EXPECT_EQ(QZControllerManager::sharedManager()->controllerNamed("QZUsersController").get(), uc());
    auto ds = QZCast<QZStringDataSource>(QZSend(uc(), "newUserName"));
    EXPECT_EQ(ds.get(), uc()->newUserName());
}

TEST_F(UsersControllerTest, TheFormAddsAPlayerAndTellsTheShownScene) {
    auto scene = show(QZ_FIXTURE("welcome.sg.xml"));
    scene->setState("add_first_user");
    auto input = child<QZTextInput>(scene, "first_username_input");
    ASSERT_TRUE(input);

    // The scene proposes a name through the field's font.
    QZRef<QZString> proposed = input->font()->filterString(QZStr("R\xC3\xA9my\xE2\x98\x83").get());
    uc()->newUserName()->setString(proposed->str());
    EXPECT_EQ(input->text(), "R\xC3\xA9my");

    scene->setState("default");  // the form hidden: typing changes nothing
    director()->textInput("x");
    director()->step(0.0f);
    EXPECT_EQ(input->text(), "R\xC3\xA9my");
    scene->setState("add_first_user");
    director()->step(0.0f);
    EXPECT_EQ(scene->keyFocus(), input.get());  // the field shown takes the keys
    director()->textInput("  ");
    director()->clickAt(centre(child(scene, "ok")));
    director()->step(0.0f);
    ASSERT_EQ(users()->usersCount(), 1u);
    ASSERT_TRUE(QZUserManager::selectedUser());
    EXPECT_EQ(QZUserManager::selectedUser()->name(), "R\xC3\xA9my");  // outer blanks dropped
    EXPECT_EQ(scene->usersAdded, 1);
}

TEST_F(UsersControllerTest, BlankNamesAndTheProfileLimitAreRefused) {
    auto scene = show(QZ_FIXTURE("welcome.sg.xml"));
    for (const char* blank : {"", "   ", "\t \n"}) {
        uc()->newUserName()->setString(blank);
        QZLogCapture log;
        EXPECT_FALSE(uc()->addUser()) << '"' << blank << '"';
        EXPECT_TRUE(log.contains("needs a name"));
    }
    EXPECT_EQ(users()->usersCount(), 0u);
    EXPECT_EQ(scene->usersAdded, 0);

    for (const char* name : {"Ann", "Bob"}) {
        uc()->newUserName()->setString(name);
        EXPECT_TRUE(uc()->addUser());
        EXPECT_EQ(QZUserManager::selectedUser()->name(), name);  // the new player is selected
    }
    uc()->newUserName()->setString("Cid");
    QZLogCapture log;
    EXPECT_FALSE(uc()->addUser());
    EXPECT_TRUE(log.contains("Cid"));
    EXPECT_EQ(users()->usersCount(), 2u);
    EXPECT_EQ(QZUserManager::selectedUser()->name(), "Bob");
    EXPECT_EQ(scene->usersAdded, 2);
}

TEST_F(UsersControllerTest, AddingWithNoSceneShownStillAddsThePlayer) {
    uc()->newUserName()->setString("Dee");
    EXPECT_TRUE(QZPerformClickString("QZUsersController addUser", nullptr));
    EXPECT_EQ(users()->usersCount(), 1u);
}

// A folder that cannot take the record: the form says so, the scene hears of
// no new player, and none appears when the records are read again.
TEST_F(UsersControllerTest, APlayerThatCannotBeWrittenIsNotCreated) {
    auto scene = show(QZ_FIXTURE("welcome.sg.xml"));
    scene->setState("add_first_user");
    auto message = child<QZLabel>(scene, "message");
    ASSERT_TRUE(message);
    tmp_.write("users", "a file where the player folder belongs");
    users()->reload();

    uc()->newUserName()->setString("Eve");
    QZLogCapture log;
    director()->clickAt(centre(child(scene, "ok")));
    director()->step(0.0f);
    EXPECT_TRUE(log.contains("could not be created")) << log.text();
    EXPECT_TRUE(log.contains("could not be made: Not a directory")) << log.text();  // the real cause
    EXPECT_FALSE(log.contains("> added")) << log.text();  // never "player … added"
    EXPECT_EQ(scene->usersAdded, 0);
    EXPECT_EQ(users()->usersCount(), 0u);
    EXPECT_FALSE(QZUserManager::selectedUser());
    ASSERT_TRUE(message->textObject());
    EXPECT_EQ(message->textObject()->str(), "The player could not be created.");
    users()->reload();
    EXPECT_EQ(users()->usersCount(), 0u);

    // Once the folder can be written, the next try works and the text goes.
    std::filesystem::remove(tmp_.path() / "users");
    EXPECT_TRUE(uc()->addUser());
    EXPECT_EQ(message->textObject()->str(), "");
    EXPECT_EQ(scene->usersAdded, 1);
}
