// What the selected player owns and what things cost, as observable values
// that the scene files show by name ("UserResourcesController gold"), and
// the buying operations their buttons name ("UserResourcesController
// buyHammer").
//
// Counts and gold follow the selected player's record: they are refreshed
// when the controller is made and on every notification of the user manager
// (a change of player or of one of the player's amounts) and by nothing
// else, so a purchase shows through that notification. Prices and gold-pack
// amounts are read from the configuration once, when the controller is made;
// the buying operations read the price in force at the moment of buying.
//
// Gold and counts are signed 64-bit amounts and are compared in full with
// prices widened from the configuration's 32-bit values.
//
// The lives shop shows the player's lives (`livesCount`) and whether buying
// one life or unlimited lives would go through now (`canBuyLife`: a life can
// be added and the gold covers "lifeManager.lifePrice"; `canBuyUnlimitedLife`:
// lives are not unlimited yet and the gold covers the unlimited price); they
// are refreshed with the counts.
//
// The timer choice `timerEnabled` mirrors the player's option "timerEnabled"
// both ways; it is written (and the record saved) only when its value differs
// from the stored one, so the refresh and the store never feed each other.
//
// The controller is the purchase manager's delegate (store side in
// UserResourcesController+Store.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "QZPurchaseManager.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class UserResourcesController : public QZPurchaseManagerDelegate {
    QZ_DECLARE_CLASS(UserResourcesController)
public:
    static constexpr int kGoldPacks = 6;
    // Completed parts beyond which each power-up is unlocked.
    static constexpr unsigned kHammerUnlockParts = 2;
    static constexpr unsigned kRemcolorUnlockParts = 23;
    static constexpr unsigned kRocketUnlockParts = 31;
    // The user option marking a player who has had the initial resources.
    static constexpr const char* kInitialResourcesOption = "initialResourcesGiven";
    static constexpr const char* kTimerEnabledOption = "timerEnabled";

    UserResourcesController();
    ~UserResourcesController() override;
    // Created on first use, never freed.
    static UserResourcesController* sharedController();

    // --- refreshing ---------------------------------------------------------
    void syncPrices();
    void syncResources();
    // The user manager's notification.
    void notifyUserChange(QZObject* sender);
    // `timerEnabled` changed: stores the choice when it differs.
    void notifyTimerEnabledChange(QZObject* sender);

    // --- unlocking and affordability ---------------------------------------
    bool hammerEnabled() const;
    bool remcolorEnabled() const;
    bool rocketEnabled() const;
    // The player's gold covers the price at "prices.<priceName>".
    bool canBuyPowerup(const std::string& priceName) const;

    // --- buying with gold (none saves the record) ---------------------------
    void buyHammer() { buyPowerup("hammer"); }
    void buyRemoveColor() { buyPowerup("remcolor"); }
    void buyRocket() { buyPowerup("rocket"); }
    void buyX5Hammer() { buyX5Powerup("hammer"); }
    void buyX5RemoveColor() { buyX5Powerup("remcolor"); }
    void buyX5Rocket() { buyX5Powerup("rocket"); }
    // One of the power-up (resource "<name>s") for "prices.<name>".
    void buyPowerup(const std::string& name);
    // Five for "prices.x5<name>s".
    void buyX5Powerup(const std::string& name);
    void buyLife();
    void buyUnlimitedLife();
    // Once per player: each of gold, hammers, remcolors and rockets below its
    // configured initial amount ("prices.initial...") gets that whole amount
    // added; the option "initialResourcesGiven" marks the player.
    void giveInitialResources();

    // --- store (UserResourcesController+Store.cpp) ---------------------------
    // The gold packs are bought through the purchase manager. A product's
    // short name ("goldPack2", or a full identifier) gives the full store
    // identifier: the application directory name, a point and the product
    // name configured at "shop.<short name>Name" ("goldPack2t0").
    std::string fullProductID(const std::string& shortName) const;
    // Start buying the product, show the waiting node "iap_loading" of the
    // current scene and log "buyClick" / "buyGoldClick" with the identifier.
    void buy(const std::string& shortName);
    void buyGold(const std::string& shortName);
    // `productID:isEqualTo:`: the identifier is the directory name, a point
    // and the product name.
    bool productIDIsEqualTo(const std::string& productID, const std::string& name) const;
    void logSuccessfullPurchase(const std::string& productID);
    // Kept for the store's call; does nothing.
    void provideContentAfterPurchase(QZObject* product) { (void)product; }
    // Each pack's label shows the store's price for it (a pack without a
    // price keeps its label).
    void receivedProductData() override;
    // The waiting node goes; nothing else changes.
    void purchaseFailed(const std::string& product) override;
    // One of the 18 registered pack identifiers credits the pack's amount of
    // gold (with the transaction identifier) and sets "noAds"; any other
    // product credits nothing. The records are saved and the waiting node
    // goes either way.
    void purchaseSuccessfullTransactionID(const std::string& product, const std::string& transactionID) override;

    // --- values -------------------------------------------------------------
    QZNumberDataSource* gold() const { return gold_.get(); }
    QZNumberDataSource* totalScore() const { return totalScore_.get(); }
    QZNumberDataSource* hammersCount() const { return hammersCount_.get(); }
    QZNumberDataSource* remcolorsCount() const { return remcolorsCount_.get(); }
    QZNumberDataSource* rocketsCount() const { return rocketsCount_.get(); }
    QZStringDataSource* hammerAvailableState() const { return hammerAvailable_.get(); }
    QZStringDataSource* remcolorAvailableState() const { return remcolorAvailable_.get(); }
    QZStringDataSource* rocketAvailableState() const { return rocketAvailable_.get(); }
    QZStringDataSource* hammerEnabledState() const { return hammerEnabled_.get(); }
    QZStringDataSource* remcolorEnabledState() const { return remcolorEnabled_.get(); }
    QZStringDataSource* rocketEnabledState() const { return rocketEnabled_.get(); }
    QZNumberDataSource* hammerPrice() const { return hammerPrice_.get(); }
    QZNumberDataSource* remcolorPrice() const { return remcolorPrice_.get(); }
    QZNumberDataSource* rocketPrice() const { return rocketPrice_.get(); }
    QZNumberDataSource* x5hammerPrice() const { return x5hammerPrice_.get(); }
    QZNumberDataSource* x5remcolorPrice() const { return x5remcolorPrice_.get(); }
    QZNumberDataSource* x5rocketPrice() const { return x5rocketPrice_.get(); }
    QZNumberDataSource* lifePrice() const { return lifePrice_.get(); }
    QZNumberDataSource* unlimitedLivesPrice() const { return unlimitedLivesPrice_.get(); }
    QZNumberDataSource* unlimitedLivesHours() const { return unlimitedLivesHours_.get(); }
    QZNumberDataSource* canBuyHammer() const { return canBuyHammer_.get(); }
    QZNumberDataSource* canBuyRemcolor() const { return canBuyRemcolor_.get(); }
    QZNumberDataSource* canBuyRocket() const { return canBuyRocket_.get(); }
    QZNumberDataSource* canBuyX5Hammer() const { return canBuyX5Hammer_.get(); }
    QZNumberDataSource* canBuyX5Remcolor() const { return canBuyX5Remcolor_.get(); }
    QZNumberDataSource* canBuyX5Rocket() const { return canBuyX5Rocket_.get(); }
    QZNumberDataSource* livesCount() const { return livesCount_.get(); }
    QZNumberDataSource* canBuyLife() const { return canBuyLife_.get(); }
    QZNumberDataSource* canBuyUnlimitedLife() const { return canBuyUnlimitedLife_.get(); }
    // Pack n = 1..6.
    QZNumberDataSource* goldPackAmount(int n) const;
    QZStringDataSource* goldPackPrice(int n) const;
    QZNumberDataSource* hasRewardedVideo() const { return hasRewardedVideo_.get(); }
    QZNumberDataSource* timerEnabled() const { return timerEnabled_.get(); }
    // The player's timed / relaxed choice (stored through the notification).
    void setTimerEnabled(bool on) { timerEnabled_->setBool(on); }

private:
    void startBuying(const std::string& shortName, const char* event);
    // The price at the configuration path when the selected player's gold
    // covers it; none otherwise (also without a player).
    static std::optional<int64_t> affordablePrice(const std::string& pricePath);
    // Whether buyLife / buyUnlimitedLife would buy now.
    static bool lifePurchasable();
    static bool unlimitedLifePurchasable();

    using Num = QZRef<QZNumberDataSource>;
    using Str = QZRef<QZStringDataSource>;
    Num gold_ = QZMake<QZNumberDataSource>(), totalScore_ = QZMake<QZNumberDataSource>();
    Num hammersCount_ = QZMake<QZNumberDataSource>(), remcolorsCount_ = QZMake<QZNumberDataSource>(),
        rocketsCount_ = QZMake<QZNumberDataSource>();
    Str hammerAvailable_ = QZMake<QZStringDataSource>(), remcolorAvailable_ = QZMake<QZStringDataSource>(),
        rocketAvailable_ = QZMake<QZStringDataSource>();
    Str hammerEnabled_ = QZMake<QZStringDataSource>(), remcolorEnabled_ = QZMake<QZStringDataSource>(),
        rocketEnabled_ = QZMake<QZStringDataSource>();
    Num hammerPrice_ = QZMake<QZNumberDataSource>(), remcolorPrice_ = QZMake<QZNumberDataSource>(),
        rocketPrice_ = QZMake<QZNumberDataSource>();
    Num x5hammerPrice_ = QZMake<QZNumberDataSource>(), x5remcolorPrice_ = QZMake<QZNumberDataSource>(),
        x5rocketPrice_ = QZMake<QZNumberDataSource>();
    Num lifePrice_ = QZMake<QZNumberDataSource>(), unlimitedLivesPrice_ = QZMake<QZNumberDataSource>(),
        unlimitedLivesHours_ = QZMake<QZNumberDataSource>();
    Num canBuyHammer_ = QZMake<QZNumberDataSource>(), canBuyRemcolor_ = QZMake<QZNumberDataSource>(),
        canBuyRocket_ = QZMake<QZNumberDataSource>();
    Num canBuyX5Hammer_ = QZMake<QZNumberDataSource>(), canBuyX5Remcolor_ = QZMake<QZNumberDataSource>(),
        canBuyX5Rocket_ = QZMake<QZNumberDataSource>();
    Num livesCount_ = QZMake<QZNumberDataSource>(), canBuyLife_ = QZMake<QZNumberDataSource>(),
        canBuyUnlimitedLife_ = QZMake<QZNumberDataSource>();
    std::array<Num, kGoldPacks> goldPackAmounts_;
    std::array<Str, kGoldPacks> goldPackPrices_;
    Num hasRewardedVideo_ = QZMake<QZNumberDataSource>();
    Num timerEnabled_ = QZMake<QZNumberDataSource>();
};
