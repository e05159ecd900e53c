/*
 * Exercises the store-less purchase manager: every query answers no, every request leaves the
 * delegate uncalled, the setters hold and release objects by reference, and sharedManager and init
 * always yield one instance. All tests work on that one shared instance, so a test that sets a
 * delegate clears it again at its end, and the weak references show when an object has been
 * released.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QZPurchaseManager.h"

namespace {

// Each call is recorded as text, so a single emptiness check covers all three call-backs.
class RecordingDelegate : public QZPurchaseManagerDelegate {
public:
    void receivedProductData() override { calls.push_back("receivedProductData"); }
    void purchaseFailed(const std::string& p) override { calls.push_back("purchaseFailed " + p); }
    void purchaseSuccessfullTransactionID(const std::string& p, const std::string& t) override {
        calls.push_back("purchaseSuccessfull " + p + " " + t);
    }
    std::vector<std::string> calls;
};

// One of the two identifiers put into the product set below, so purchased and priceForProduct are
// also asked about known products.
const char* const kGoldPack = "com.example.game.goldpack1";

// Every request of a store-less manager, for every kind of identifier: no
// payment, nothing bought, no price, and not one call to the delegate.
TEST(PurchaseManager, AnswersNothingAndNeverCallsTheDelegate) {
    QZRef<QZPurchaseManager> pm = QZPurchaseManager::sharedManager();
    auto delegate = QZMake<RecordingDelegate>();
    pm->setDelegate(delegate);
    pm->setProductSet(QZProductSet::setWithIdentifiers({kGoldPack, "com.example.game.goldpack2"}));

    // Set members, a short form of one, the empty string, an unknown identifier and a raw two-byte
    // string, so no kind of input gets an answer.
    const std::vector<std::string> identifiers = {
        kGoldPack, "com.example.game.goldpack2", "goldpack1", "", "unknown.product", "\xff\xfe"};
    struct Request {
        const char* name;
        std::function<void(const std::string&)> run;
    };
    // Every request takes the identifier so that all three run in one loop; restorePurchases and
    // requestProductData ignore it.
    const std::vector<Request> requests = {
        {"startPurchase", [&](const std::string& id) { pm->startPurchase(id); }},
        {"restorePurchases", [&](const std::string&) { pm->restorePurchases(); }},
        {"requestProductData", [&](const std::string&) { pm->requestProductData(); }},
    };

    EXPECT_FALSE(pm->canMakePayments());
    for (const auto& id : identifiers) {
        SCOPED_TRACE("identifier '" + id + "'");
        EXPECT_FALSE(pm->purchased(id));
        EXPECT_FALSE(pm->priceForProduct(id).has_value());
        for (const auto& r : requests) {
            SCOPED_TRACE(r.name);
            r.run(id);
            EXPECT_TRUE(delegate->calls.empty());
            // Nothing became bought or priced through the request.
            EXPECT_FALSE(pm->purchased(id));
            EXPECT_FALSE(pm->priceForProduct(id).has_value());
        }
    }
    EXPECT_FALSE(pm->canMakePayments());
    EXPECT_TRUE(delegate->calls.empty());
    // Releases the recorder so the later tests on the shared instance start with no delegate.
    pm->setDelegate(nullptr);
}

TEST(PurchaseManager, SettersHoldTheNewValueAndLetGoOfTheOld) {
    QZRef<QZPurchaseManager> pm = QZPurchaseManager::sharedManager();
    // A weak reference watches the set's lifetime without keeping it alive.
    QZWeak<QZProductSet> first;
    {
        auto set = QZProductSet::setWithIdentifiers({"a", "b"});
        first = set;
        pm->setProductSet(set);
    }
    // The local reference is gone after the block, so the set lives only through the manager's
    // reference.
    ASSERT_TRUE(first);  // held by the manager alone
    EXPECT_EQ(pm->productSet()->count(), 2u);

    auto second = QZProductSet::setWithIdentifiers({"c"});
    pm->setProductSet(second);
    // Replacing the set dropped the manager's reference, which was the last one.
    EXPECT_FALSE(first);  // the replaced set is gone
    EXPECT_EQ(pm->productSet().get(), second.get());
    EXPECT_TRUE(pm->productSet()->containsIdentifier("c"));
    EXPECT_FALSE(pm->productSet()->containsIdentifier("a"));

    QZWeak<RecordingDelegate> d1;
    {
        auto d = QZMake<RecordingDelegate>();
        d1 = d;
        pm->setDelegate(d);
    }
    ASSERT_TRUE(d1);
    pm->setDelegate(nullptr);
    // Setting null releases the delegate, whose only owner was the manager.
    EXPECT_FALSE(d1);
    EXPECT_FALSE(pm->delegate());
}

TEST(PurchaseManager, OneSharedInstance) {
    QZRef<QZPurchaseManager> a = QZPurchaseManager::sharedManager();
    QZRef<QZPurchaseManager> b = QZPurchaseManager::sharedManager();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());

    auto delegate = QZMake<RecordingDelegate>();
    a->setDelegate(delegate);
    EXPECT_EQ(b->delegate().get(), delegate.get());

    // A second object initialised while the shared instance exists hands the
    // shared instance back and goes away with its last reference.
    QZRef<QZPurchaseManager> other = QZMake<QZPurchaseManager>();
    QZWeak<QZPurchaseManager> otherWeak = other;
    // init on a second object hands back the existing shared instance and does not replace it.
    QZRef<QZPurchaseManager> fromInit = other->init();
    EXPECT_EQ(fromInit.get(), a.get());
    other = nullptr;
    EXPECT_FALSE(otherWeak);

    // Initialising the shared instance itself keeps it and its delegate.
    EXPECT_EQ(a->init().get(), a.get());
    EXPECT_EQ(QZPurchaseManager::sharedManager()->delegate().get(), delegate.get());
    a->setDelegate(nullptr);
}

// The zero constants are defined by the purchase library itself and must equal the made-from-zeros
// values.
TEST(PurchaseManager, ZeroGeometryValues) {
    EXPECT_EQ(CGPointZero, CGPointMake(0, 0));
    EXPECT_EQ(CGSizeZero, CGSizeMake(0, 0));
    EXPECT_EQ(CGRectZero, CGRectMake(0, 0, 0, 0));
}

}  // namespace
