/*
 * Mirrors the selected user's resources, prices and purchase options into data sources that scenes
 * reach by operation name. The constructor fills built-in defaults and installs the object as the
 * purchase delegate. It then reads the configured prices, subscribes to user changes and to its
 * own timer flag, and reads the resources. syncResources runs again on every user manager
 * notification. A power-up is available when its count is positive, enabled from the completed
 * parts, and buyable when gold covers its configured price. The timer flag is read from the user's
 * stored option and written back to it when a scene changes it.
 */
#include "game/UserResourcesController.h"

#include "game/flow/GameFlowManager.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZValue.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZUserManager.h"

QZ_DEFINE_CLASS(UserResourcesController, QZObject)
QZ_SHARED_INSTANCE(UserResourcesController, sharedController)
QZ_OP(UserResourcesController, "gold", gold)
QZ_OP(UserResourcesController, "totalScore", totalScore)
QZ_OP(UserResourcesController, "hammersCount", hammersCount)
QZ_OP(UserResourcesController, "remcolorsCount", remcolorsCount)
QZ_OP(UserResourcesController, "rocketsCount", rocketsCount)
QZ_OP(UserResourcesController, "hammerAvailableState", hammerAvailableState)
QZ_OP(UserResourcesController, "remcolorAvailableState", remcolorAvailableState)
QZ_OP(UserResourcesController, "rocketAvailableState", rocketAvailableState)
QZ_OP(UserResourcesController, "hammerEnabledState", hammerEnabledState)
QZ_OP(UserResourcesController, "remcolorEnabledState", remcolorEnabledState)
QZ_OP(UserResourcesController, "rocketEnabledState", rocketEnabledState)
QZ_OP(UserResourcesController, "hammerPrice", hammerPrice)
QZ_OP(UserResourcesController, "remcolorPrice", remcolorPrice)
QZ_OP(UserResourcesController, "rocketPrice", rocketPrice)
QZ_OP(UserResourcesController, "x5hammerPrice", x5hammerPrice)
QZ_OP(UserResourcesController, "x5remcolorPrice", x5remcolorPrice)
QZ_OP(UserResourcesController, "x5rocketPrice", x5rocketPrice)
QZ_OP(UserResourcesController, "lifePrice", lifePrice)
QZ_OP(UserResourcesController, "unlimitedLivesPrice", unlimitedLivesPrice)
QZ_OP(UserResourcesController, "unlimitedLivesHours", unlimitedLivesHours)
QZ_OP(UserResourcesController, "canBuyHammer", canBuyHammer)
QZ_OP(UserResourcesController, "canBuyRemcolor", canBuyRemcolor)
QZ_OP(UserResourcesController, "canBuyRocket", canBuyRocket)
QZ_OP(UserResourcesController, "canBuyX5Hammer", canBuyX5Hammer)
QZ_OP(UserResourcesController, "canBuyX5Remcolor", canBuyX5Remcolor)
QZ_OP(UserResourcesController, "canBuyX5Rocket", canBuyX5Rocket)
QZ_OP(UserResourcesController, "livesCount", livesCount)
QZ_OP(UserResourcesController, "canBuyLife", canBuyLife)
QZ_OP(UserResourcesController, "canBuyUnlimitedLife", canBuyUnlimitedLife)
QZ_OP(UserResourcesController, "hasRewardedVideo", hasRewardedVideo)
QZ_OP(UserResourcesController, "timerEnabled", timerEnabled)
QZ_OP(UserResourcesController, "syncPrices", syncPrices)
QZ_OP(UserResourcesController, "syncResources", syncResources)
QZ_OP(UserResourcesController, "notifyUserChange:", notifyUserChange)
QZ_OP(UserResourcesController, "notifyTimerEnabledChange:", notifyTimerEnabledChange)
QZ_OP(UserResourcesController, "hammerEnabled", hammerEnabled)
QZ_OP(UserResourcesController, "remcolorEnabled", remcolorEnabled)
QZ_OP(UserResourcesController, "rocketEnabled", rocketEnabled)
QZ_OP(UserResourcesController, "canBuyPowerup:", canBuyPowerup)

namespace {
// The state strings the scenes receive. Availability follows a positive count; enabling follows
// the completed-parts rule.
constexpr const char* kAvailable = "available";
constexpr const char* kUnavailable = "unavailable";
constexpr const char* kEnabled = "enabled";
constexpr const char* kDisabled = "disabled";
// Turns the configured duration in seconds into whole hours: 7200 gives 2, 5400 gives 1.
constexpr int64_t kSecondsPerHour = 3600;

// The packs' amounts and labels until the configuration and the store say
// otherwise.
constexpr std::array<int, UserResourcesController::kGoldPacks> kBuiltInPackAmounts = {2000,  6000,   15000,
                                                                                     30000, 125000, 500000};
// The labels stay until receivedProductData gets a store price. The amounts are already replaced
// by syncPrices in the constructor.
constexpr std::array<const char*, UserResourcesController::kGoldPacks> kBuiltInPackLabels = {
    "$1.99", "$4.99", "$9.99", "$14.99", "$24.99", "$49.99"};

// "goldPack1Amount" ... "goldPack6Price": getters with the pack in the name.
QZ_AT_LOAD([] {
    // Adds two operations per pack, each closing over its pack number. A call on an object that is
    // not a UserResourcesController returns null.
    for (int n = 1; n <= UserResourcesController::kGoldPacks; ++n) {
        QZOperation amount;
        amount.call = [n](QZObject* self, QZObject*) -> QZRef<QZObject> {
            auto* c = dynamic_cast<UserResourcesController*>(self);
            return c ? QZRef<QZObject>(c->goldPackAmount(n)) : nullptr;
        };
        UserResourcesController::staticClass()->addOperation(QZFormat("goldPack%iAmount", n), amount);
        QZOperation price;
        price.call = [n](QZObject* self, QZObject*) -> QZRef<QZObject> {
            auto* c = dynamic_cast<UserResourcesController*>(self);
            return c ? QZRef<QZObject>(c->goldPackPrice(n)) : nullptr;
        };
        UserResourcesController::staticClass()->addOperation(QZFormat("goldPack%iPrice", n), price);
    }
});

// With no selected user every resource reads 0.
int64_t selectedAmount(const char* resource) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    return user ? user->amountOfResource(resource) : 0;
}

void setAvailable(QZStringDataSource* state, int64_t count) { state->setString(count > 0 ? kAvailable : kUnavailable); }
void setEnabled(QZStringDataSource* state, bool enabled) { state->setString(enabled ? kEnabled : kDisabled); }
}  // namespace

UserResourcesController::UserResourcesController() {
    // Set before the flag subscription, so this first value writes nothing to the user.
    // syncResources later replaces it with the stored option.
    timerEnabled_->setBool(true);
    for (auto* s : {hammerAvailable_.get(), remcolorAvailable_.get(), rocketAvailable_.get()}) s->setString(kUnavailable);
    for (auto* s : {hammerEnabled_.get(), remcolorEnabled_.get(), rocketEnabled_.get()}) s->setString(kDisabled);
    // Slots are indexed from 0, while goldPackAmount and goldPackPrice take pack numbers from 1.
    for (int i = 0; i < kGoldPacks; ++i) {
        goldPackAmounts_[i] = QZMake<QZNumberDataSource>();
        goldPackAmounts_[i]->setInt(kBuiltInPackAmounts[i]);
        goldPackPrices_[i] = QZMake<QZStringDataSource>();
        goldPackPrices_[i]->setString(kBuiltInPackLabels[i]);
    }
    // Installed before any purchase can start, so the purchase manager's call-backs reach this
    // object.
    QZPurchaseManager::sharedManager()->setDelegate(this);
    // Comes after the defaults are filled, so configured pack amounts replace the built-in ones.
    syncPrices();
    QZUserManager::sharedManager()->subscribeObserverWithSelector(this, "notifyUserChange:");
    timerEnabled_->subscribeObserverWithSelector(this, "notifyTimerEnabledChange:");
    // Runs after subscribing to the flag. If setting the flag notifies, notifyTimerEnabledChange
    // finds it equal to the stored option and saves nothing.
    syncResources();
}

UserResourcesController::~UserResourcesController() {
    QZUserManager::sharedManager()->unsubscribeObserver(this);
    timerEnabled_->unsubscribeObserver(this);
}

UserResourcesController* UserResourcesController::sharedController() {
    static UserResourcesController* shared = [] {
        auto* c = new UserResourcesController();
        c->retain();  // never freed
        return c;
    }();
    return shared;
}

QZNumberDataSource* UserResourcesController::goldPackAmount(int n) const {
    // Pack numbers outside the range, 0 included, give null.
    return n >= 1 && n <= kGoldPacks ? goldPackAmounts_[n - 1].get() : nullptr;
}

QZStringDataSource* UserResourcesController::goldPackPrice(int n) const {
    return n >= 1 && n <= kGoldPacks ? goldPackPrices_[n - 1].get() : nullptr;
}

void UserResourcesController::syncPrices() {
    const std::pair<QZNumberDataSource*, const char*> prices[] = {
        {hammerPrice_, "prices.hammer"},         {remcolorPrice_, "prices.remcolor"},
        {rocketPrice_, "prices.rocket"},         {x5hammerPrice_, "prices.x5hammers"},
        {x5remcolorPrice_, "prices.x5remcolors"}, {x5rocketPrice_, "prices.x5rockets"},
    };
    // Single prices use the bare name, x5 prices the plural: hammerPrice reads prices.hammer,
    // x5hammerPrice reads prices.x5hammers.
    for (const auto& [value, path] : prices) value->setInteger(QZConfig::intValueForPath(path));
    // Rewrites every pack amount on each call; the price labels are left alone.
    for (int n = 1; n <= kGoldPacks; ++n)
        goldPackAmount(n)->setInteger(QZConfig::intValueForPath(QZFormat("shop.goldPack%iAmount", n)));
    lifePrice_->setInteger(QZConfig::intValueForPath("lifeManager.lifePrice"));
    unlimitedLivesPrice_->setInteger(QZConfig::intValueForPath("lifeManager.unlimitedLivesPrice"));
    unlimitedLivesHours_->setInteger(QZConfig::intValueForPath("lifeManager.unlimitedLivesDuration") /
                                     kSecondsPerHour);
}

void UserResourcesController::syncResources() {
    // The counts are read first, because the availability states below are derived from them.
    gold_->setLongLong(selectedAmount("gold"));
    hammersCount_->setLongLong(selectedAmount("hammers"));
    remcolorsCount_->setLongLong(selectedAmount("remcolors"));
    rocketsCount_->setLongLong(selectedAmount("rockets"));
    totalScore_->setLongLong(selectedAmount("total_score"));

    setAvailable(hammerAvailable_, hammersCount_->longLongValue());
    setAvailable(remcolorAvailable_, remcolorsCount_->longLongValue());
    setAvailable(rocketAvailable_, rocketsCount_->longLongValue());
    setEnabled(hammerEnabled_, hammerEnabled());
    setEnabled(remcolorEnabled_, remcolorEnabled());
    setEnabled(rocketEnabled_, rocketEnabled());

    // Uses the same paths as syncPrices, so a shown price and its buy flag agree. Gold equal to
    // the price is enough.
    canBuyHammer_->setBool(canBuyPowerup("hammer"));
    canBuyRemcolor_->setBool(canBuyPowerup("remcolor"));
    canBuyRocket_->setBool(canBuyPowerup("rocket"));
    canBuyX5Hammer_->setBool(canBuyPowerup("x5hammers"));
    canBuyX5Remcolor_->setBool(canBuyPowerup("x5remcolors"));
    canBuyX5Rocket_->setBool(canBuyPowerup("x5rockets"));
    livesCount_->setLongLong(QZLifeManager::sharedManager()->lives());
    canBuyLife_->setBool(lifePurchasable());
    // Both life flags also depend on the life manager: a full life count, or unlimited lives
    // already active, turns them off whatever the gold.
    canBuyUnlimitedLife_->setBool(unlimitedLifePurchasable());

    QZRef<QZUser> user = QZUserManager::selectedUser();
    // An absent option, or one that is not a number, leaves the flag false.
    QZRef<QZObject> stored = user ? user->objectForKey(kTimerEnabledOption) : nullptr;
    const auto* choice = dynamic_cast<const QZNumber*>(stored.get());
    timerEnabled_->setBool(choice && choice->boolValue());
}

void UserResourcesController::notifyUserChange(QZObject*) { syncResources(); }

void UserResourcesController::notifyTimerEnabledChange(QZObject*) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    const bool value = timerEnabled_->boolValue();
    QZRef<QZObject> stored = user->objectForKey(kTimerEnabledOption);
    const auto* old = dynamic_cast<const QZNumber*>(stored.get());
    // An absent option reads NO, as the refresh reads it.
    if ((old && old->boolValue()) == value) return;
    user->setObjectForKey(QZBool(value), kTimerEnabledOption);
    // Each real change is saved at once through the user manager.
    QZUserManager::sharedManager()->save();
}

bool UserResourcesController::hammerEnabled() const {
    // Strictly greater: if kHammerUnlockParts were 3, the hammer would enable only after the
    // fourth completed part.
    return GameFlowManager::sharedManager()->completedPartsCount() > kHammerUnlockParts;
}

bool UserResourcesController::remcolorEnabled() const {
    return GameFlowManager::sharedManager()->completedPartsCount() > kRemcolorUnlockParts;
}

bool UserResourcesController::rocketEnabled() const {
    return GameFlowManager::sharedManager()->completedPartsCount() > kRocketUnlockParts;
}

// Serves single and x5 names alike, since the path is "prices." plus the given name.
bool UserResourcesController::canBuyPowerup(const std::string& priceName) const {
    const int64_t price = QZConfig::intValueForPath("prices." + priceName);
    // With no selected user, gold reads 0, so only a price of 0 or less counts as buyable.
    return selectedAmount("gold") >= price;
}
