/*
 * Keeps lives for the selected player as an amount of the lives resource on that player, capped by
 * a configured maximum, with an unlimited flag stored among the player's options. Each call looks
 * up the selected player again, so changing the selection changes which count is used. With no
 * selected player, lives read 0 and no call changes anything.
 */
#include "vask/services/QZLifeManager.h"

#include "vask/services/QZConfig.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZUserManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZLifeManager, QZObject)
QZ_SHARED_INSTANCE(QZLifeManager, sharedManager)
QZ_OP(QZLifeManager, "canAddLife", canAddLife)
QZ_OP(QZLifeManager, "addLife", addLife)
QZ_OP(QZLifeManager, "removeLife", removeLife)
QZ_OP(QZLifeManager, "unlimited", unlimited)
QZ_OP(QZLifeManager, "setUnlimited:", setUnlimited)
QZ_OP(QZLifeManager, "reschedule", reschedule)
QZ_OP(QZLifeManager, "lives", lives)

QZLifeManager* QZLifeManager::sharedManager() {
    static QZLifeManager* shared = [] {
        auto* m = new QZLifeManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

int QZLifeManager::maxLives() const {
    int n = QZConfig::intValueForPath(kMaxLivesPath);
    // A configured value that is not positive falls back to kDefaultMaxLives; for example, 0 or -1
    // both give the default.
    return n > 0 ? n : kDefaultMaxLives;
}

int64_t QZLifeManager::lives() const {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    return user ? user->amountOfResource(kLivesResource) : 0;
}

bool QZLifeManager::canAddLife() const {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // While lives are unlimited nothing is added, so the stored count stays as it was.
    return user && !unlimited() && user->amountOfResource(kLivesResource) < maxLives();
}

void QZLifeManager::addLife() {
    if (!canAddLife()) return;
    // canAddLife has just checked that a player is selected, so the pointer here is not null.
    QZUserManager::selectedUser()->addAmountOfResource(1, kLivesResource);
}

void QZLifeManager::removeLife() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // Unlimited lives are never spent, and a count of 0 or below is left alone rather than pushed
    // further down.
    if (!user || unlimited() || user->amountOfResource(kLivesResource) <= 0) return;
    user->subAmountOfResource(1, kLivesResource);
}

bool QZLifeManager::unlimited() const {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return false;
    // Only a number stored under the option counts; any other kind of value reads as not
    // unlimited.
    auto* n = dynamic_cast<QZNumber*>(user->objectForKey(kUnlimitedOption).get());
    return n && n->boolValue();
}

void QZLifeManager::setUnlimited(bool on) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) {
        QZLog("QZLifeManager: no selected player; unlimited lives not set");
        return;
    }
    // Turning the flag off removes the key rather than storing false, and unlimited() reads both
    // the same way.
    if (on)
        user->setObjectForKey(QZBool(true), kUnlimitedOption);
    else
        user->removeObjectForKey(kUnlimitedOption);
}
