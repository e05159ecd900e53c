/*
 * Keeps a powerup's fill meter and the selected player's stock of it, each published through data
 * sources. The named constructors subscribe to user changes, so the count and the available state
 * follow the selected user; the destructor unsubscribes. Fill grows through fillFor, in seconds
 * against fillTime_, and speedUpFill, but only while the player owns none. When the fill reaches
 * 1, one unit is added to the user's resource named by the plural, the meter goes back to 0, and
 * the board delegate is told the powerup is ready.
 */
#include "KolvPowerup.h"

#include <cmath>

#include "KolvBoardDelegate.h"
#include "KolvGameBoardController.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZUserManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(KolvBoardDelegate, QZObject)

QZ_DEFINE_CLASS(KolvPowerup, QZObject)
QZ_OP(KolvPowerup, "notifyUserChange:", notifyUserChange)
QZ_OP(KolvPowerup, "fillFor:", fillFor)
QZ_OP(KolvPowerup, "speedUpFill", speedUpFill)
QZ_OP(KolvPowerup, "handleFilled", handleFilled)
QZ_OP(KolvPowerup, "reset", reset)
QZ_OP(KolvPowerup, "setFill:", setFill)
QZ_OP(KolvPowerup, "name", name)
QZ_OP(KolvPowerup, "fill", fill)
QZ_OP(KolvPowerup, "progress", progress)
QZ_OP(KolvPowerup, "count", count)
QZ_OP(KolvPowerup, "availableState", availableState)
QZ_OP(KolvPowerup, "enabledState", enabledState)

namespace {
// A plain number of a configuration (no boolean, no text); none otherwise.
const QZNumber* plainNumber(const QZObject* value) {
    // A boolean, NaN or infinity is rejected, as is any object that is not a number.
    const auto* n = dynamic_cast<const QZNumber*>(value);
    return n && !n->isBool() && std::isfinite(n->doubleValue()) ? n : nullptr;
}
}  // namespace

KolvPowerup::KolvPowerup()
    : progress_(QZMake<QZNumberDataSource>()),
      count_(QZMake<QZNumberDataSource>()),
      availableState_(QZMake<QZStringDataSource>()),
      enabledState_(QZMake<QZStringDataSource>()) {
    progress_->setFloat(0.0f);
    availableState_->setString("unavailable");
    enabledState_->setString("disabled");
}

// The plural, such as "bomb" giving "bombs", is the user resource key. The immediate call sets the
// count and the available state before the first change notice.
KolvPowerup::KolvPowerup(std::string name, std::string selector) : KolvPowerup() {
    name_ = std::move(name);
    selector_ = std::move(selector);
    pluralName_ = QZFormat("%@s", name_);
    QZUserManager::sharedManager()->subscribeObserverWithSelector(this, "notifyUserChange:");
    subscribed_ = true;
    notifyUserChange(nullptr);
}

// Delegating subscribes and reads the count first; with no config, or a key missing, the defaults
// stay.
KolvPowerup::KolvPowerup(std::string name, std::string selector, const QZDictionary* config)
    : KolvPowerup(std::move(name), std::move(selector)) {
    QZLog("KolvPowerup initWithName");
    QZLog("config: %@", config ? config->description() : std::string());
    if (!config) return;
    if (const QZObject* value = config->objectForKey("fillTime")) {
        const QZNumber* n = plainNumber(value);
        // Must be positive because fillFor and speedUpFill divide by it; zero or a negative value
        // is logged and ignored.
        if (n && n->floatValue() > 0.0f)
            fillTime_ = n->floatValue();
        else
            QZLog("KolvPowerup %@: fillTime %@ is not a positive number, %@ kept", name_, value, fillTime_);
    }
    // Any finite number is taken, including zero or a negative one.
    if (const QZObject* value = config->objectForKey("speedUp")) {
        if (const QZNumber* n = plainNumber(value))
            speedUp_ = n->floatValue();
        else
            QZLog("KolvPowerup %@: speedUp %@ is not a number, %@ kept", name_, value, speedUp_);
    }
}

KolvPowerup::~KolvPowerup() {
    // Only the named constructors subscribe, so a default-constructed powerup has nothing to undo.
    if (subscribed_) QZUserManager::sharedManager()->unsubscribeObserver(this);
}

QZRef<KolvPowerup> KolvPowerup::powerupWithNameSelectorConfig(std::string name, std::string selector,
                                                              const QZDictionary* config) {
    return QZMake<KolvPowerup>(std::move(name), std::move(selector), config);
}

void KolvPowerup::notifyUserChange(QZObject*) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // With no selected user the count is 0, so the state reads "unavailable".
    count_->setLongLong(user ? user->amountOfResource(pluralName_) : 0);
    availableState_->setString(count_->intValue() <= 0 ? "unavailable" : "available");
}

void KolvPowerup::addFill(float amount) {
    if (count_->intValue() > 0) return;  // fills only while the player owns none
    // With fillTime_ 10, fillFor(2.5) adds 0.25; the fourth such call reaches 1.0 and hands over
    // to handleFilled instead of publishing 1.
    fill_ += amount;
    if (fill_ >= 1.0f)
        handleFilled();
    else
        progress_->setFloat(fill_);
}

void KolvPowerup::fillFor(float seconds) { addFill(seconds * (1.0f / fillTime_)); }

// Counts as speedUp_ seconds of filling: with speedUp_ 2 and fillTime_ 10 it adds 0.2.
void KolvPowerup::speedUpFill() { addFill(speedUp_ / fillTime_); }

void KolvPowerup::handleFilled() {
    // Keeps this object alive through the user and delegate calls below.
    QZRef<KolvPowerup> keep(this);
    if (QZRef<QZUser> user = QZUserManager::selectedUser()) user->addAmountOfResource(1, pluralName_);
    // The fill is cleared even when no user is selected, so that unit is not credited to anyone.
    fill_ = 0.0f;
    progress_->setFloat(0.0f);
    if (QZRef<KolvBoardDelegate> delegate = KolvGameBoardController::sharedController()->boardDelegate())
        delegate->powerupReady(name_);
}

void KolvPowerup::reset() {
    // Clears only the meter; the count and the available state are left as they are.
    fill_ = 0.0f;
    progress_->setFloat(0.0f);
}

void KolvPowerup::setFill(float fill) {
    // Unlike addFill, this does not check the count or the threshold of 1. A value at or above 1
    // leads to handleFilled only on the next addFill that runs.
    fill_ = fill;
    progress_->setFloat(fill);
}
