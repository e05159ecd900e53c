/*
 * Looks up controller objects by name, checking explicitly registered objects first and then the
 * shared instance of a class with that name. Registering null under a name removes it.
 */
#include "vask/services/QZControllerManager.h"

#include "vask/core/QZLog.h"

QZ_DEFINE_CLASS(QZControllerManager, QZObject)
QZ_SHARED_INSTANCE(QZControllerManager, sharedManager)
QZ_OP(QZControllerManager, "controllerNamed:", controllerNamed)

QZControllerManager* QZControllerManager::sharedManager() {
    static QZControllerManager* shared = [] {
        auto* m = new QZControllerManager();
        m->retain();
        return m;
    }();
    return shared;
}

// A non-null controller replaces any earlier one under the same name; null removes the entry.
void QZControllerManager::registerControllerForName(QZObject* controller, const std::string& name) {
    if (controller)
        controllers_[name] = controller;
    else
        controllers_.erase(name);
}

QZRef<QZObject> QZControllerManager::controllerNamed(const std::string& name) const {
    if (auto it = controllers_.find(name); it != controllers_.end()) return it->second;
    // The fallback is used only when nothing is registered under the name, and only for a class
    // that exists and has a shared instance.
    if (const QZClass* cls = QZClassNamed(name); cls && cls->hasSharedInstance()) return cls->sharedInstance();
    QZLog("QZControllerManager: no controller named %@", name);
    return nullptr;
}
