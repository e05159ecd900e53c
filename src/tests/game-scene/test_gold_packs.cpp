// The gold packs: product identifiers from the configuration, buying through
// the purchase manager with the waiting node, and the store's call-backs;
// and in the game scene, the no-store purchase manager leaves the shop open
// to close.
#include "game/UserResourcesController.h"
#include "game_scene_support.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

class GoldPackTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        QZResourceManager::sharedManager()->setAppDirName("OrvennaTavuBelmark");
        store()->syncPrices();
    }
    static UserResourcesController* store() { return UserResourcesController::sharedController(); }
    // Press and release at a node's centre through the director.
    void clickNode(const char* name) {
        QZNode* n = node(name);
        ASSERT_TRUE(n) << name;
        getDirector()->clickAt(n->absoluteCenter());
        steps(1);
    }
};

TEST_F(GoldPackTest, ProductIdentifiersComeFromTheConfiguration) {
    EXPECT_EQ(store()->fullProductID("goldPack2"), "OrvennaTavuBelmark.goldPack2t0");
    EXPECT_EQ(store()->fullProductID("OrvennaTavuBelmark.goldPack2"), "OrvennaTavuBelmark.goldPack2t0");
    EXPECT_EQ(store()->fullProductID("goldPack5"), "OrvennaTavuBelmark.goldPack5t2");
    EXPECT_EQ(store()->fullProductID("noSuchPack"), "OrvennaTavuBelmark.");
    EXPECT_TRUE(store()->productIDIsEqualTo("OrvennaTavuBelmark.goldPack1t1", "goldPack1t1"));
    EXPECT_FALSE(store()->productIDIsEqualTo("Other.goldPack1t1", "goldPack1t1"));
}

TEST_F(GoldPackTest, ACreditOnlyForTheRegisteredPacks) {
    store()->purchaseSuccessfullTransactionID("OrvennaTavuBelmark.goldPack5t2", "tx-1");
    EXPECT_EQ(player->amountOfResource("gold"), 125000);
    auto* noAds = dynamic_cast<QZNumber*>(player->objectForKey("noAds").get());
    ASSERT_TRUE(noAds);
    EXPECT_TRUE(noAds->boolValue());
    EXPECT_NE(lastEventLine("purchaseSuccessfull").find("\"productID\":\"OrvennaTavuBelmark.goldPack5t2\""),
              std::string::npos);

    // Another product: nothing credited, no "noAds", the records still saved.
    player->removeObjectForKey("noAds");
    player->setAmountOfResource(7, "gold");
    store()->purchaseSuccessfullTransactionID("OrvennaTavuBelmark.startersPack1t0", "tx-2");
    EXPECT_EQ(player->amountOfResource("gold"), 7);
    EXPECT_FALSE(player->objectForKey("noAds"));
    QZUserManager::sharedManager()->reload();
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("gold"), 7) << "saved";
}

TEST_F(GoldPackTest, LabelsKeepTheirTextsWithoutAStore) {
    store()->receivedProductData();
    const char* labels[] = {"$1.99", "$4.99", "$9.99", "$14.99", "$24.99", "$49.99"};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(store()->goldPackPrice(n)->string(), labels[n - 1]) << n;
}

TEST_F(GoldPackTest, BuyingInTheGameSceneShowsTheStoreIsUnavailableAndTheShopStillCloses) {
    show(makePart(3, "win").get());
    startPlaying();
    scene->showShop();
    steps(10);
    clickNode("get_gold");
    steps(10);
    ASSERT_EQ(scene->state(), "gold");
    EXPECT_FALSE(node("iap_loading")->visible());
    clickNode("buy2");
    EXPECT_TRUE(node("iap_loading")->visible());
    EXPECT_TRUE(node("iap_loading")->enabled());
    EXPECT_NE(lastEventLine("buyGoldClick").find("\"productName\":\"OrvennaTavuBelmark.goldPack2t0\""),
              std::string::npos);
    EXPECT_EQ(player->amountOfResource("gold"), 0);
    // The waiting node blocks nothing: back to the shop, then to play.
    clickNode("gold_close");
    steps(10);
    EXPECT_EQ(scene->state(), "shop");
    clickNode("shop_close");
    steps(10);
    EXPECT_EQ(scene->state(), "default");
    EXPECT_FALSE(board()->pause());
    // A failure only hides the waiting node.
    store()->purchaseFailed("goldPack2");
    EXPECT_FALSE(node("iap_loading")->visible());
    EXPECT_TRUE(log.contains("purchaseFailed: OrvennaTavuBelmark.goldPack2t0"));
}

TEST_F(GoldPackTest, TheShopSellsPowerUpsForGoldAndTheButtonsShowTheCounts) {
    show(makePart(3, "win").get());
    startPlaying();
    player->setAmountOfResource(50, "gold");
    scene->showShop();
    steps(10);
    clickNode("shop_buy_hammer");
    EXPECT_EQ(player->amountOfResource("hammers"), 1);
    EXPECT_EQ(player->amountOfResource("gold"), 0);
    auto* count = dynamic_cast<QZLabel*>(node("hammer_count"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), "1");
    EXPECT_FALSE(node("shop_buy_hammer")->enabled()) << "no gold left for another";
    // A power-up that is still locked shows a disabled button.
    EXPECT_FALSE(node("rocket_button")->enabled());
}
