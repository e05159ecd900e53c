// The engine side of the player form: the name being entered
// (`newUserName`, shown and edited by the form's text field) and the
// operation "addUser" that the form's button reaches by its click string
// ("QZUsersController addUser"): it adds a player of that name through the
// user manager, within the profile limit, selects it and then sends
// `userAdded` to the shown scene.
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

    // Adds a player named by `newUserName` (leading and trailing blanks
    // dropped). Refused, with a log line, for an empty or all-blank name and
    // at the profile limit. The new player becomes the selected one and the
    // shown scene gets `userAdded`.
    bool addUser();

    std::string description() const override;

private:
    QZRef<QZStringDataSource> newUserName_;
};
