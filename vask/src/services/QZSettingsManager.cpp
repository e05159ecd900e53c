/*
 * Gives a shared settings manager whose devmode is on when the QZ_DEVMODE variable is exactly "1",
 * or when the config's settings.devmode is not zero.
 */
#include "vask/services/QZSettingsManager.h"

#include <cstdlib>
#include <cstring>

#include "vask/services/QZConfig.h"

QZ_DEFINE_CLASS(QZSettingsManager, QZObject)
QZ_SHARED_INSTANCE(QZSettingsManager, sharedManager)
QZ_OP(QZSettingsManager, "devmode", devmode)
QZ_OP(QZSettingsManager, "setForceRGBA:", setForceRGBA)
QZ_OP(QZSettingsManager, "forceRGBA", forceRGBA)

QZSettingsManager* QZSettingsManager::sharedManager() {
    static QZSettingsManager* shared = [] {
        auto* m = new QZSettingsManager();
        m->retain();
        return m;
    }();
    return shared;
}

bool QZSettingsManager::devmode() const {
    const char* env = std::getenv("QZ_DEVMODE");
    // Any other value of QZ_DEVMODE, "0" included, does not force devmode off; the config is still
    // consulted.
    if (env && std::strcmp(env, "1") == 0) return true;
    return QZConfig::intValueForPath("settings.devmode") != 0;
}
