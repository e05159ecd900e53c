// Controllers by name ("QZUsersController").
//
// A name that was registered gives the registered controller; any other name
// that is a registered class with a shared instance gives that instance
// (created on first use); anything else gives none with a log line.
#pragma once

#include <map>
#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZControllerManager : public QZObject {
    QZ_DECLARE_CLASS(QZControllerManager)
public:
    QZControllerManager() = default;
    // Created on first use, never freed.
    static QZControllerManager* sharedManager();

    // Registers (or, with none, removes) the controller under the name; the
    // manager holds it.
    void registerControllerForName(QZObject* controller, const std::string& name);
    QZRef<QZObject> controllerNamed(const std::string& name) const;
    // Forgets every registration (tests).
    void removeAllControllers() { controllers_.clear(); }

private:
    std::map<std::string, QZRef<QZObject>, std::less<>> controllers_;
};
