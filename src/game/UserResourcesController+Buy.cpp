// Buying power-ups and lives with gold, and the initial resources.
#include "game/UserResourcesController.h"

#include "vask/core/QZFormat.h"
#include "vask/core/QZValue.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZUserManager.h"

QZ_OP(UserResourcesController, "buyHammer", buyHammer)
QZ_OP(UserResourcesController, "buyRemoveColor", buyRemoveColor)
QZ_OP(UserResourcesController, "buyRocket", buyRocket)
QZ_OP(UserResourcesController, "buyX5Hammer", buyX5Hammer)
QZ_OP(UserResourcesController, "buyX5RemoveColor", buyX5RemoveColor)
QZ_OP(UserResourcesController, "buyX5Rocket", buyX5Rocket)
QZ_OP(UserResourcesController, "buyPowerup:", buyPowerup)
QZ_OP(UserResourcesController, "buyX5Powerup:", buyX5Powerup)
QZ_OP(UserResourcesController, "buyLife", buyLife)
QZ_OP(UserResourcesController, "buyUnlimitedLife", buyUnlimitedLife)
QZ_OP(UserResourcesController, "giveInitialResources", giveInitialResources)

namespace {
// Five items cost the single configured x5 price, which need not be five single prices.
constexpr int64_t kX5Items = 5;
constexpr const char* kLifePricePath = "lifeManager.lifePrice";
constexpr const char* kUnlimitedLivesPricePath = "lifeManager.unlimitedLivesPrice";

struct InitialResource {
    const char* resource;
    const char* amountPath;
};
// Each entry pairs a user resource with the configuration path of its starting amount.
constexpr InitialResource kInitialResources[] = {
    {"gold", "prices.initialGold"},
    {"hammers", "prices.initialHammers"},
    {"remcolors", "prices.initialRemColors"},
    {"rockets", "prices.initialRockets"},
};
}  // namespace

// Returns the price only when a user is selected and holds at least that much gold, so callers can
// deduct without checking again. With 120 gold, a price of 120 passes and 121 gives none.
std::optional<int64_t> UserResourcesController::affordablePrice(const std::string& pricePath) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    const int64_t price = QZConfig::intValueForPath(pricePath);
    if (!user || user->amountOfResource("gold") < price) return std::nullopt;
    return price;
}

void UserResourcesController::buyPowerup(const std::string& name) {
    // The price path is "prices." plus the name, and the credited resource is the name plus "s":
    // "hammer" reads prices.hammer and adds to hammers.
    const std::optional<int64_t> price = affordablePrice("prices." + name);
    if (!price) {
        QZAnalytics::logEvent(QZFormat("buyPowerup_%@_nogold", name));
        return;
    }
    QZRef<QZUser> user = QZUserManager::selectedUser();
    user->addAmountOfResource(1, name + "s");
    user->subAmountOfResource(*price, "gold");
    QZAnalytics::logEvent(QZFormat("buyPowerup_%@_success", name));
}

void UserResourcesController::buyX5Powerup(const std::string& name) {
    // "rocket" reads prices.x5rockets and adds five to rockets.
    const std::optional<int64_t> price = affordablePrice(QZFormat("prices.x5%@s", name));
    if (!price) {
        QZAnalytics::logEvent(QZFormat("buyPowerup_x5_%@_nogold", name));
        return;
    }
    QZRef<QZUser> user = QZUserManager::selectedUser();
    user->addAmountOfResource(kX5Items, name + "s");
    user->subAmountOfResource(*price, "gold");
    QZAnalytics::logEvent(QZFormat("buyPowerup_x5_%@_success", name));
}

bool UserResourcesController::lifePurchasable() {
    // The optional price converts to true when one came back.
    return QZLifeManager::sharedManager()->canAddLife() && affordablePrice(kLifePricePath);
}

bool UserResourcesController::unlimitedLifePurchasable() {
    return !QZLifeManager::sharedManager()->unlimited() && affordablePrice(kUnlimitedLivesPricePath);
}

void UserResourcesController::buyLife() {
    QZLifeManager* lives = QZLifeManager::sharedManager();
    // A full life count returns without any analytics event, before gold is looked at.
    if (!lives->canAddLife()) return;
    const std::optional<int64_t> price = affordablePrice(kLifePricePath);
    if (!price) {
        QZAnalytics::logEvent("buyLife_nogold");
        return;
    }
    // Runs only after the affordability check, so the gold deducted next was proved present.
    lives->addLife();
    QZUserManager::selectedUser()->subAmountOfResource(*price, "gold");
    QZAnalytics::logEvent("buyLife_success");
}

void UserResourcesController::buyUnlimitedLife() {
    QZLifeManager* lives = QZLifeManager::sharedManager();
    if (lives->unlimited()) return;
    const std::optional<int64_t> price = affordablePrice(kUnlimitedLivesPricePath);
    if (!price) {
        QZAnalytics::logEvent("buyUnlimitedLife_nogold");
        return;
    }
    lives->setUnlimited(true);
    QZUserManager::selectedUser()->subAmountOfResource(*price, "gold");
    QZAnalytics::logEvent("buyUnlimitedLife_success");
}

void UserResourcesController::giveInitialResources() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // The "given" mark is stored before any amount, so a later call for the same user adds
    // nothing.
    if (!user || user->objectForKey(kInitialResourcesOption)) return;
    user->setObjectForKey(QZStr("given"), kInitialResourcesOption);
    for (const auto& r : kInitialResources) {
        const int64_t amount = QZConfig::intValueForPath(r.amountPath);
        // Tops up only when below the configured amount, and then adds the whole amount: 50 gold
        // with an initial 100 ends at 150, while 200 gold gains nothing.
        if (user->amountOfResource(r.resource) < amount) user->addAmountOfResource(amount, r.resource);
    }
}
