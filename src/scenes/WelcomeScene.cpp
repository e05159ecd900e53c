/*
 * Runs the first-player form. Entering the stage loads the scene file, pre-fills the engine's
 * new-user name with the system user name filtered by the name field's font, and switches to the
 * form state. When the form reports userAdded, the new player receives the initial resources, the
 * user data is saved and the first level starts.
 */
#include "scenes/WelcomeScene.h"

#include "game/UserResourcesController.h"
#include "game/flow/GameFlowManager.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/services/QZUsersController.h"

QZ_DEFINE_CLASS(WelcomeScene, QZScene)
QZ_OP(WelcomeScene, "userAdded", userAdded)

WelcomeScene::WelcomeScene() = default;

std::string WelcomeScene::proposedName() const {
    QZRef<QZTextInput> input = QZCast<QZTextInput>(getChildByName(kNameInput));
    // Without the field or its font the result is empty, and onEnterStage then leaves the engine's
    // proposed name as it was.
    if (!input || !input->font()) return {};
    return input->font()->filterText(QZResourceManager::osUserName());
}

void WelcomeScene::onEnterStage() {
    QZScene::onEnterStage();
    loadFromFile(kSceneFile);
    const std::string name = proposedName();
    if (!name.empty()) QZUsersController::sharedController()->newUserName()->setString(name);
    setState(kFormState);
    QZLog("WelcomeScene: asking for the first player's name");
}

void WelcomeScene::userAdded() {
    UserResourcesController::sharedController()->giveInitialResources();
    // Written at once, so a first player who leaves before any other save
    // keeps the initial resources (they are given only once).
    QZUserManager::sharedManager()->save();
    GameFlowManager::sharedManager()->startFirstLevel();
}
