/*
 * Offers a shared manager whose shown action, resetting achievements, logs the request and passes
 * it on to the shared achievement manager's progress reset. The manager is built on first use and
 * kept for the whole run.
 */
#include "vask/services/QZGameCenterManager.h"

#include "vask/services/QZAchievementManager.h"
#include "vask/core/QZLog.h"

QZ_DEFINE_CLASS(QZGameCenterManager, QZObject)
QZ_SHARED_INSTANCE(QZGameCenterManager, sharedManager)
QZ_OP(QZGameCenterManager, "resetAchievements", resetAchievements)
QZ_OP(QZGameCenterManager, "setGamecenterEnabled:", setGamecenterEnabled)
QZ_OP(QZGameCenterManager, "gamecenterEnabled", gamecenterEnabled)

QZGameCenterManager* QZGameCenterManager::sharedManager() {
    static QZGameCenterManager* shared = [] {
        auto* m = new QZGameCenterManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

void QZGameCenterManager::resetAchievements() {
    QZLog("QZGameCenterManager: achievements reset");
    QZAchievementManager::sharedManager()->resetProgress();
}
