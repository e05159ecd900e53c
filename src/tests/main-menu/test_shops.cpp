// The main menu's shops: the map's counters of lives and gold open the lives
// shop and the gold shop; lives are bought with gold through the shop's
// buttons, gold packs through the purchase manager (a recording double here
// that answers when the test says so, as a store would).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "../../../vask/tests/support/qz_text_fit.h"
#include "menu_test_support.h"
#include "QZPurchaseManager.h"
#include "game/UserResourcesController.h"
#include "scenes/MainMenuScene.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

namespace {

// Records the purchases it is asked for; tells the delegate of a purchase's
// end only when the test says so.
class RecordingPurchaseManager : public QZPurchaseManager {
public:
    // Only the product is recorded. No answer goes to the delegate until fail or succeed is
    // called, which is how the tests keep the waiting node visible.
    void startPurchase(const std::string& product) override { started.push_back(product); }
    // Both helpers forward to the delegate only if one is set; without a delegate they do nothing.
    void fail(const std::string& product) {
        if (QZRef<QZPurchaseManagerDelegate> d = delegate()) d->purchaseFailed(product);
    }
    // The product and the transaction identifier go to the delegate's success callback.
    void succeed(const std::string& product, const std::string& transaction) {
        if (QZRef<QZPurchaseManagerDelegate> d = delegate()) d->purchaseSuccessfullTransactionID(product, transaction);
    }
    std::vector<std::string> started;
};

// The double becomes the shared purchase manager before anything in this
// program asks for one (the other tests of the program see a store that
// does nothing, as the real one).
RecordingPurchaseManager* storeDouble() {
    // The function-local static runs the lambda once. The pointer from init() is cast back to the
    // double, so if init returned another type the result would be null and kStoreDoubleInstalled
    // false.
    static RecordingPurchaseManager* installed = [] {
        QZRef<RecordingPurchaseManager> made = QZMake<RecordingPurchaseManager>();
        return dynamic_cast<RecordingPurchaseManager*>(made->init().get());
    }();
    return installed;
}
// A namespace-scope constant makes the installation happen during static initialization, before
// any test body runs. SetUp asserts on it.
const bool kStoreDoubleInstalled = storeDouble() != nullptr;

// The store is asked for each product as this name, a dot, and the pack's product name. The app
// directory is set on the resource manager in SetUp.
constexpr const char* kAppDir = "OrvennaTavuBelmark";
// The price tier each pack's button buys, as the configuration names it.
constexpr const char* kPackProducts[] = {"goldPack1t0", "goldPack2t1", "goldPack3t2",
                                         "goldPack4t0", "goldPack5t2", "goldPack6t1"};
// The gold each pack credits, indexed in step with kPackProducts.
constexpr int kPackAmounts[] = {2100, 6200, 15300, 30400, 125500, 500600};
constexpr int kLifePrice = 300;
constexpr int kUnlimitedPrice = 1000;

class MainMenuShopsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kStoreDoubleInstalled) << "another purchase manager was made first";
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZResourceManager::sharedManager()->setDataPaths({std::string(QZ_SOURCE_DIR) + "/"});
        // Setting the app directory name gives the store's product identifiers their prefix, as
        // checked in the gold-pack test.
        QZResourceManager::sharedManager()->setAppDirName(kAppDir);
        QZAchievementManager::sharedManager()->resetDefinitions();
        configure();
        // The controller lives as long as the program: its prices are read
        // again for this test's configuration.
        store()->syncPrices();
        // With the flag off, the lives shop event carries hasRewardedVideo 0.
        store()->hasRewardedVideo()->setBool(false);
        // The double is shared by every test, so purchases recorded by earlier tests are cleared.
        storeDouble()->started.clear();
        player = users.addPlayer("Ann");
        // The map's first-visit tutorial was seen.
        QZRef<QZDictionary> seen = QZDictionary::dictionary();
        seen->setInt("map", 1);
        player->setObjectForKey(seen, "tutorials");
    }
    void TearDown() override {
        scene = nullptr;
        cleanBoardEngine();
        QZConfig::reset();
        QZResourceManager::sharedManager()->resetForTests();
    }
    // maxLives 5 drives the "lives already full" case, and 86400 seconds appears as "24 h". Pack n
    // gets kPackProducts[n-1] and kPackAmounts[n-1]; for example, pack 3 is "goldPack3t2" with
    // 15300 gold.
    static void configure() {
        auto lives = QZDictionary::dictionary();
        lives->setInt("lifePrice", kLifePrice);
        lives->setInt("unlimitedLivesPrice", kUnlimitedPrice);
        lives->setInt("unlimitedLivesDuration", 86400);
        lives->setInt("maxLives", 5);
        auto shop = QZDictionary::dictionary();
        for (int n = 1; n <= 6; ++n) {
            shop->setString(QZFormat("goldPack%iName", n), kPackProducts[n - 1]);
            shop->setInt(QZFormat("goldPack%iAmount", n), kPackAmounts[n - 1]);
        }
        auto root = QZDictionary::dictionary();
        root->setObjectForKey(lives, "lifeManager");
        root->setObjectForKey(shop, "shop");
        QZConfig::setRoot(root.get());
    }
    static UserResourcesController* store() { return UserResourcesController::sharedController(); }
    // The menu on its map.
    void showMap() {
        scene = QZCast<MainMenuScene>(QZClassNamed("MainMenuScene")->create());
        getDirector()->setScene(scene.get());
        getDirector()->step(0.0f);
        scene->showMapImmediately();
        getDirector()->step(0.5f);
        // ASSERT in a void helper returns only from the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        ASSERT_EQ(scene->state(), "map");
    }
    QZNode* node(const std::string& name) const { return scene->getChildByName(name).get(); }
    void click(const std::string& name) {
        QZNode* n = node(name);
        ASSERT_TRUE(n) << name;
        getDirector()->clickAt(n->absoluteCenter());
        getDirector()->step(0.5f);
    }
    // Here "shown" also requires the node to be enabled, so a disabled node reads as hidden.
    bool shown(const std::string& name) const {
        QZNode* n = node(name);
        return n && n->visible() && n->enabled();
    }
    // When the container or the label is missing, this returns a marker that names the label, so a
    // failed comparison says what was absent instead of dereferencing null.
    static std::string label(QZNode* within, const char* name) {
        auto* l = within ? dynamic_cast<QZLabel*>(within->getChildByName(name).get()) : nullptr;
        return l ? l->text() : "(no label " + std::string(name) + ")";
    }
    static std::vector<std::string> events(const std::string& name) { return analyticsEvents(name); }

    TempUserStorage users;
    QZRef<QZUser> player;
    QZRef<MainMenuScene> scene;
};

// Each case opens one shop from the map. Only that shop's popup must show, exactly one open event
// must be logged, and its close button must return to a visible map.
TEST_F(MainMenuShopsTest, TheMapsCountersOpenEachShopAndItsCloseButtonReturnsToTheMap) {
    player->setAmountOfResource(750, "gold");
    player->setAmountOfResource(3, "lives");
    ASSERT_NO_FATAL_FAILURE(showMap());
    EXPECT_EQ(label(node("goldshop_button"), "gold"), "750");
    EXPECT_EQ(label(node("livesshop_button"), "lives"), "3");
    struct Case {
        const char* button;
        const char* state;
        const char* popup;
        const char* otherPopup;
        const char* close;
        const char* event;
        QZRef<QZDictionary> parameters;
    };
    // Only the lives shop event carries hasRewardedVideo, with the 0 that SetUp arranged.
    auto fromMap = [](bool video) {
        QZRef<QZDictionary> p = QZDictionary::dictionary();
        p->setString("scene", "MainMenu");
        p->setString("fromState", "map");
        if (video) p->setObjectForKey(QZNumber::numberWithInt(0), "hasRewardedVideo");
        return p;
    };
    const Case cases[] = {
        {"goldshop_button", "goldshop", "goldshop_popup", "livesshop_popup", "goldshop_close", "goldShopOpened",
         fromMap(false)},
        {"livesshop_button", "livesshop", "livesshop_popup", "goldshop_popup", "livesshop_close", "livesShopOpened",
         fromMap(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The state's existence is checked before clicking, so a renamed state fails here rather
        // than at the state comparison.
        ASSERT_TRUE(scene->stateNamed(c.state));
        EXPECT_FALSE(shown(c.popup));
        click(c.button);
        EXPECT_EQ(scene->state(), c.state);
        EXPECT_TRUE(shown(c.popup));
        EXPECT_FALSE(shown(c.otherPopup));
        EXPECT_EQ(events(c.event), std::vector<std::string>{QZAnalytics::lineForEvent(c.event, c.parameters.get())});
        click(c.close);
        EXPECT_EQ(scene->state(), "map");
        EXPECT_FALSE(shown(c.popup));
        EXPECT_TRUE(shown("map"));
    }
    // The lives shop leads on to the gold shop, which says where it came from.
    click("livesshop_button");
    click("livesshop_get_gold");
    EXPECT_EQ(scene->state(), "goldshop");
    ASSERT_EQ(events("goldShopOpened").size(), 2u);
    EXPECT_NE(events("goldShopOpened").back().find("\"fromState\":\"livesshop\""), std::string::npos);
}

// Worked numbers: 300 gold and 2 lives buy a life, leaving 3 lives and 0 gold. 299 gold buys
// nothing. At 5 lives, maxLives blocks the purchase even with 5000 gold.
TEST_F(MainMenuShopsTest, ALifeIsBoughtThroughTheShopOnlyWhenItCanBeAndTheGoldCoversIt) {
    struct Case {
        const char* what;
        int64_t gold, lives;
        bool buys;
    };
    const Case cases[] = {
        {"gold exactly the price", kLifePrice, 2, true},
        {"one gold short", kLifePrice - 1, 2, false},
        {"lives already full", 5000, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->setAmountOfResource(c.gold, "gold");
        player->setAmountOfResource(c.lives, "lives");
        ASSERT_NO_FATAL_FAILURE(showMap());
        click("livesshop_button");
        ASSERT_EQ(scene->state(), "livesshop");
        QZNode* popup = node("livesshop_popup");
        EXPECT_EQ(label(popup, "lives"), std::to_string(c.lives));
        EXPECT_EQ(label(popup, "gold"), std::to_string(c.gold));
        EXPECT_EQ(label(popup, "life_price"), std::to_string(kLifePrice));
        EXPECT_EQ(node("livesshop_buy_life")->enabled(), c.buys) << "the button shows whether a life can be bought";
        // The button is clicked even when disabled, so a disabled button must leave both amounts
        // unchanged.
        click("livesshop_buy_life");
        const int64_t lives = c.lives + (c.buys ? 1 : 0);
        const int64_t gold = c.gold - (c.buys ? kLifePrice : 0);
        EXPECT_EQ(player->amountOfResource("lives"), lives);
        EXPECT_EQ(player->amountOfResource("gold"), gold);
        EXPECT_EQ(label(popup, "lives"), std::to_string(lives));
        EXPECT_EQ(label(node("livesshop_button"), "lives"), std::to_string(lives));
        EXPECT_EQ(label(popup, "gold"), std::to_string(gold));
        // The button's operation itself spends nothing it should not.
        ASSERT_TRUE(QZPerformClickString("UserResourcesController buyLife", nullptr));
        if (!c.buys) {
            EXPECT_EQ(player->amountOfResource("lives"), lives);
            EXPECT_EQ(player->amountOfResource("gold"), gold);
        }
        EXPECT_EQ(scene->state(), "livesshop");
    }
}

// Exactly 1000 gold buys unlimited lives and leaves 0. Giving 5000 gold afterwards keeps the
// button disabled, and clicking it spends nothing.
TEST_F(MainMenuShopsTest, UnlimitedLivesAreSoldOnceForTheirPrice) {
    player->setAmountOfResource(kUnlimitedPrice, "gold");
    ASSERT_NO_FATAL_FAILURE(showMap());
    click("livesshop_button");
    QZNode* popup = node("livesshop_popup");
    EXPECT_EQ(label(popup, "unlimited_price"), std::to_string(kUnlimitedPrice));
    EXPECT_EQ(label(popup, "unlimited_hours"), "24 h");
    ASSERT_TRUE(node("livesshop_buy_unlimited")->enabled());
    click("livesshop_buy_unlimited");
    EXPECT_TRUE(QZLifeManager::sharedManager()->unlimited());
    EXPECT_EQ(player->amountOfResource("gold"), 0);
    EXPECT_FALSE(node("livesshop_buy_unlimited")->enabled());
    // With gold again, lives already unlimited are not sold twice.
    player->setAmountOfResource(5000, "gold");
    EXPECT_FALSE(node("livesshop_buy_unlimited")->enabled());
    click("livesshop_buy_unlimited");
    EXPECT_EQ(player->amountOfResource("gold"), 5000);
}

// Each pack button starts a purchase of its prefixed product, shows the waiting node and logs
// buyGoldClick with that product. Odd packs fail; even packs succeed and credit 6200, 30400 and
// 500600 gold in turn.
TEST_F(MainMenuShopsTest, EachGoldPackButtonBuysItsProductThroughTheStoreWhileTheWaitingNodeShows) {
    player->setAmountOfResource(40, "gold");
    ASSERT_NO_FATAL_FAILURE(showMap());
    click("goldshop_button");
    ASSERT_EQ(scene->state(), "goldshop");
    const char* labels[] = {"$1.99", "$4.99", "$9.99", "$14.99", "$24.99", "$49.99"};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        // For pack 1, this is the app directory, a dot and "goldPack1t0".
        const std::string product = QZFormat("%@.%@", kAppDir, kPackProducts[n - 1]);
        QZNode* pack = node(QZFormat("pack%i", n));
        EXPECT_EQ(label(pack, "amount"), std::to_string(kPackAmounts[n - 1]));
        EXPECT_EQ(label(pack, "price"), labels[n - 1]);
        EXPECT_FALSE(shown("iap_loading"));
        click(QZFormat("buy%i", n));
        EXPECT_EQ(storeDouble()->started, std::vector<std::string>{product});
        EXPECT_TRUE(shown("iap_loading"));
        ASSERT_FALSE(events("buyGoldClick").empty());
        EXPECT_NE(events("buyGoldClick").back().find("\"productName\":\"" + product + "\""), std::string::npos);
        // The store's answer ends the wait: a failure credits nothing, a
        // success the pack's gold.
        const int64_t gold = player->amountOfResource("gold");
        if (n % 2) {
            // fail is given the bare pack name, while succeed is given the prefixed product.
            // Either answer ends the wait.
            storeDouble()->fail(kPackProducts[n - 1]);
            EXPECT_EQ(player->amountOfResource("gold"), gold);
        } else {
            storeDouble()->succeed(product, QZFormat("tx-%i", n));
            EXPECT_EQ(player->amountOfResource("gold"), gold + kPackAmounts[n - 1]);
            // The map's gold counter also reflects the credited amount.
            EXPECT_EQ(label(node("goldshop_button"), "gold"), std::to_string(gold + kPackAmounts[n - 1]));
        }
        EXPECT_FALSE(shown("iap_loading"));
        EXPECT_EQ(scene->state(), "goldshop");
        // Clearing the record lets the next pack's check see only its own purchase.
        storeDouble()->started.clear();
    }
    // Without an answer the waiting node stays until the shop is closed.
    click("buy1");
    EXPECT_TRUE(shown("iap_loading"));
    click("goldshop_close");
    EXPECT_EQ(scene->state(), "map");
    EXPECT_FALSE(shown("goldshop_popup"));
}

// The shops' fixed texts fit their boxes at their size in English, German
// and French: their wrapped lines are no taller than the text node.
TEST_F(MainMenuShopsTest, TheShopTextsFitTheirBoxesInEveryLanguage) {
    // The lambda runs once per locale and rebuilds the map each time. Requiring more than six
    // labels guards against passing with an empty collection.
    QZInEachLanguage([&](const char* locale) {
        ASSERT_NO_FATAL_FAILURE(showMap());
        std::vector<QZLabel*> found;
        for (const char* popup : {"goldshop_popup", "livesshop_popup"}) QZCollectKeyedLabels(node(popup), found);
        ASSERT_GT(found.size(), 6u) << locale;
        // Any text whose wrapped lines are taller than its node is listed; an empty list means
        // every text fits.
        EXPECT_EQ(QZTextsOverflowing(found), std::vector<std::string>{}) << locale;
    });
}

}  // namespace
