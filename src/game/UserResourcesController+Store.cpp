// The store side: the gold packs, bought through the purchase manager, and
// the purchase manager's call-backs. The purchase manager of this build has
// no store: it never calls back, so a started purchase leaves the waiting
// node "iap_loading" shown until the scene is left (the node only says that
// the store is unavailable; it blocks nothing).
#include <optional>

#include "game/UserResourcesController.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

QZ_OP(UserResourcesController, "fullProductID:", fullProductID)
QZ_OP(UserResourcesController, "buy:", buy)
QZ_OP(UserResourcesController, "buyGold:", buyGold)
QZ_OP(UserResourcesController, "logSuccessfullPurchase:", logSuccessfullPurchase)
QZ_OP(UserResourcesController, "receivedProductData", receivedProductData)
QZ_OP(UserResourcesController, "purchaseFailed:", purchaseFailed)
QZ_OP(UserResourcesController, "provideContentAfterPurchase:", provideContentAfterPurchase)

namespace {

constexpr const char* kWaitingNode = "iap_loading";
// Each pack has three tier identifiers, t0 to t2.
constexpr int kPriceTiers = 3;

// Does nothing when there is no current scene or the scene has no such child.
void showWaiting(bool on) {
    QZScene* scene = QZSceneManager::currentScene();
    QZRef<QZNode> node = scene ? scene->getChildByName(kWaitingNode) : nullptr;
    if (!node) return;
    node->setEnabled(on);
    node->setVisible(on);
}

std::string appDir() { return QZResourceManager::sharedManager()->appDirName(); }

std::string packName(int pack) { return QZFormat("goldPack%i", pack); }

// The pack of one of the 18 registered identifiers, or none.
std::optional<int> packOfProduct(const std::string& product) {
    // Builds each candidate from the app directory, pack and tier and returns the first match.
    // Pack 2, tier 1 gives "<appDir>.goldPack2t1".
    for (int pack = 1; pack <= UserResourcesController::kGoldPacks; ++pack)
        for (int tier = 0; tier < kPriceTiers; ++tier)
            if (product == QZFormat("%@.goldPack%it%i", appDir(), pack, tier)) return pack;
    return std::nullopt;
}

void logWithOne(const char* event, const char* key, const std::string& value) {
    QZRef<QZDictionary> p = QZDictionary::dictionary();
    p->setObjectForKey(QZString::stringWithString(value).get(), key);
    QZAnalytics::logEventWithParameters(event, p.get());
}

}  // namespace

std::string UserResourcesController::fullProductID(const std::string& shortName) const {
    // Only the part after the last dot counts, so "x.goldPack3" and "goldPack3" both read
    // shop.goldPack3Name.
    const std::size_t dot = shortName.rfind('.');
    const std::string name = dot == std::string::npos ? shortName : shortName.substr(dot + 1);
    QZRef<QZObject> configured = QZConfig::valueForPath(QZFormat("shop.%@Name", name));
    auto* text = dynamic_cast<QZString*>(configured.get());
    if (!text) QZLog("UserResourcesController: no product name at shop.%@Name", name);
    // When no string is configured, the identifier is the app directory followed by a dot alone.
    return QZFormat("%@.%@", appDir(), text ? text->str() : std::string());
}

void UserResourcesController::buy(const std::string& shortName) { startBuying(shortName, "buyClick"); }

void UserResourcesController::buyGold(const std::string& shortName) { startBuying(shortName, "buyGoldClick"); }

void UserResourcesController::startBuying(const std::string& shortName, const char* event) {
    const std::string product = fullProductID(shortName);
    // The waiting node is shown once the purchase has started, and only the success or failure
    // call-back hides it again.
    QZPurchaseManager::sharedManager()->startPurchase(product);
    showWaiting(true);
    logWithOne(event, "productName", product);
}

bool UserResourcesController::productIDIsEqualTo(const std::string& productID, const std::string& name) const {
    // The name is appended as given, with no shop lookup, unlike fullProductID.
    return productID == QZFormat("%@.%@", appDir(), name);
}

void UserResourcesController::logSuccessfullPurchase(const std::string& productID) {
    logWithOne("purchaseSuccessfull", "productID", productID);
}

// Each pack's identifier goes through fullProductID, so it depends on shop.goldPackNName being
// configured.
void UserResourcesController::receivedProductData() {
    for (int pack = 1; pack <= kGoldPacks; ++pack) {
        // A product the store gives no price for keeps its label.
        if (std::optional<std::string> price =
                QZPurchaseManager::sharedManager()->priceForProduct(fullProductID(packName(pack))))
            goldPackPrice(pack)->setString(*price);
    }
}

void UserResourcesController::purchaseSuccessfullTransactionID(const std::string& product,
                                                               const std::string& transactionID) {
    QZLog("provideContentAfterPurchase: %@", product);
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // Gold is credited only for an identifier that matches a pack, and only when a user is
    // selected. The amount is the pack's current data-source value, which syncPrices set from
    // shop.goldPackNAmount, and any pack also sets noAds. Saving, logging and hiding the waiting
    // node happen in every case.
    if (std::optional<int> pack = packOfProduct(product); pack && user) {
        user->addAmountOfResourceTransactionID(goldPackAmount(*pack)->longLongValue(), "gold", transactionID);
        user->setObjectForKey(QZNumber::numberWithBool(true).get(), "noAds");
    }
    QZUserManager::saveUsers();
    logSuccessfullPurchase(product);
    showWaiting(false);
}

void UserResourcesController::purchaseFailed(const std::string& product) {
    // The identifier is passed through fullProductID again, so only its last part is used to look
    // up the logged name.
    QZLog("purchaseFailed: %@", fullProductID(product));
    showWaiting(false);
}
