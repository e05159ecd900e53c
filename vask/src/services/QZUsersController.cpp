/*
 * Keeps two string data sources, the name typed for a new player and a message shown back, and
 * turns that name into a player through the shared user manager. One instance is created on first
 * use and registered with the controller manager under its class name. initialize registers it
 * again if that name no longer maps to it. addUser clears the message, trims the name, adds and
 * selects the player, then tells the current scene. The class ops at the top make initialize,
 * newUserName, message and addUser reachable by name.
 */
#include "vask/services/QZUsersController.h"

#include "vask/services/QZControllerManager.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZLocale.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZUserManager.h"

QZ_DEFINE_CLASS(QZUsersController, QZObject)
QZ_SHARED_INSTANCE(QZUsersController, sharedController)
QZ_CLASS_OP(QZUsersController, "initialize", initialize)
QZ_OP(QZUsersController, "newUserName", newUserName)
QZ_OP(QZUsersController, "message", message)
QZ_OP(QZUsersController, "addUser", addUser)

namespace {
// Checks exactly these six bytes and calls no locale function, so the result never depends on the
// current locale.
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Moves b forward past leading blanks and e back past trailing ones. "  Ann \n" gives "Ann", and
// an all-blank string ends with b == e, giving "".
std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}
}  // namespace

// Both sources exist from construction, so addUser and description can call string() without a
// null check.
QZUsersController::QZUsersController()
    : newUserName_(QZMake<QZStringDataSource>()), message_(QZMake<QZStringDataSource>()) {}
QZUsersController::~QZUsersController() = default;

QZUsersController* QZUsersController::sharedController() {
    // The lambda runs once, on the first call, so registration happens exactly once here. Later
    // loss of the registration is handled by initialize.
    static QZUsersController* shared = [] {
        auto* c = new QZUsersController;
        c->retain();  // never freed
        QZControllerManager::sharedManager()->registerControllerForName(c, "QZUsersController");
        return c;
    }();
    return shared;
}

void QZUsersController::initialize() {
    QZUsersController* c = sharedController();
    // The registration may have been dropped (tests empty the manager).
    auto* cm = QZControllerManager::sharedManager();
    // Compares pointers, so a missing entry or another object under the same name both lead to
    // re-registration.
    if (cm->controllerNamed("QZUsersController").get() != c) cm->registerControllerForName(c, "QZUsersController");
}

bool QZUsersController::addUser() {
    // Runs before any early return, so a blank-name attempt also clears an earlier failure
    // message. It sets only when the message is non-empty.
    if (!message_->string().empty()) message_->setString("");
    std::string name = trimmed(newUserName_->string());
    // A name of only whitespace trims to "" and is refused before the user manager is asked. The
    // message stays empty.
    if (name.empty()) {
        QZLog("QZUsersController: a player needs a name; nothing added");
        return false;
    }
    QZUserManager* um = QZUserManager::sharedManager();
    QZRef<QZUser> user = um->addUserWithName(name);
    if (!user) {
        QZLog("QZUsersController: player \"%@\" was not added", name);
        // Uses the localized text when the key has one, otherwise the built-in English sentence.
        message_->setString(QZHasLocalizedText(kAddUserFailedKey) ? QZLocalize(kAddUserFailedKey)
                                                                  : "The player could not be created.");
        return false;
    }
    // Selection comes before the scene hook, so userAdded already sees the new player as selected.
    um->selectUser(user);
    if (QZScene* scene = QZSceneManager::currentScene()) {
        // The extra reference keeps the scene alive until userAdded returns, even if the hook
        // makes another scene current.
        QZRef<QZScene> hold(scene);  // the hook may replace the scene
        hold->userAdded();
    }
    return true;
}

std::string QZUsersController::description() const {
    return QZFormat("<QZUsersController newUserName=\"%@\">", newUserName_->string());
}
