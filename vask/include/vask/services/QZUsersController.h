// The engine side of the player form: the name being entered
// (`newUserName`, shown and edited by the form's text field) and the
// operation "addUser" that the form's button reaches by its click string
// ("QZUsersController addUser"): it adds a player of that name through the
// user manager, within the profile limit, selects it and then sends
// `userAdded` to the shown scene. When the player cannot be created (the
// profile limit, or a record that could not be written) the form learns it
// through `message`, a text it can show.
//
// Shared; also registered with the controller manager as
// "QZUsersController" (the class initialisation, `initialize`, does it and
// is run on first use).
#pragma once

#include <string>

#include "vask/core/QZDataSource.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZUsersController : public QZObject {
    QZ_DECLARE_CLASS(QZUsersController)
public:
    QZUsersController();
    ~QZUsersController() override;
    // Created on first use, never freed.
    static QZUsersController* sharedController();
    // One-time class initialisation: makes the shared controller and
    // registers it with the controller manager. Safe to call again.
    static void initialize();

    QZStringDataSource* newUserName() const { return newUserName_.get(); }
    // Empty, or why the last `addUser` created no player: the text of
    // kAddUserFailedKey (or an English one when no string table has it) when
    // the user manager refused it. Cleared by each `addUser`.
    QZStringDataSource* message() const { return message_.get(); }
    static constexpr const char* kAddUserFailedKey = "USERS_ADD_FAILED";

    // Adds a player named by `newUserName` (leading and trailing blanks
    // dropped). Refused, with a log line, for an empty or all-blank name, and
    // with a log line and `message` when the user manager creates no player
    // (the profile limit, a record that could not be written). The new player
    // becomes the selected one and the shown scene gets `userAdded`.
    bool addUser();

    std::string description() const override;

private:
    QZRef<QZStringDataSource> newUserName_;
    QZRef<QZStringDataSource> message_;
};
