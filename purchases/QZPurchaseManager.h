// The game's interface to an application store. This build has no store
// behind it: payments are never possible, nothing counts as bought, the
// requests do nothing, no price is known and the delegate is never called.
//
// The library stands alone: it shares the engine's header-only root object
// and geometry types and calls neither the engine nor the game.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "vask/core/QZGeometry.h"
#include "vask/core/QZObject.h"

// Zero values of the geometry types, every field 0.0.
extern const CGPoint CGPointZero;
extern const CGSize CGSizeZero;
extern const CGRect CGRectZero;

// The call-backs a purchase manager sends to its delegate. The delegate is a
// root object, so the manager can hold it; an adopting class derives from
// this interface (and through it from QZObject).
class QZPurchaseManagerDelegate : public QZObject {
public:
    // Product data (prices) have arrived; priceForProduct now gives texts.
    virtual void receivedProductData() = 0;
    // A purchase of the product ended without payment.
    virtual void purchaseFailed(const std::string& product) = 0;
    // The product (full identifier) was paid for under the store's
    // transaction identifier.
    virtual void purchaseSuccessfullTransactionID(const std::string& product,
                                                  const std::string& transactionID) = 0;
};

// A set of full store product identifiers, held by reference like any object.
class QZProductSet : public QZObject {
public:
    QZProductSet() = default;
    explicit QZProductSet(std::set<std::string> ids) : ids_(std::move(ids)) {}
    static QZRef<QZProductSet> setWithIdentifiers(std::initializer_list<std::string> ids) {
        return QZMake<QZProductSet>(std::set<std::string>(ids));
    }

    const std::set<std::string>& identifiers() const { return ids_; }
    std::size_t count() const { return ids_.size(); }
    bool containsIdentifier(const std::string& id) const { return ids_.count(id) != 0; }
    void addIdentifier(std::string id) { ids_.insert(std::move(id)); }

    std::string description() const override;

private:
    std::set<std::string> ids_;
};

class QZPurchaseManager : public QZObject {
public:
    // The shared instance, created on first use and kept until the program ends.
    static QZRef<QZPurchaseManager> sharedManager();

    QZPurchaseManager() = default;
    // While a shared instance exists, hands it back (the caller's own object
    // goes away with the caller's last reference); otherwise this object
    // becomes the shared instance with no delegate.
    QZRef<QZPurchaseManager> init();

    QZRef<QZProductSet> productSet() const { return productSet_; }
    void setProductSet(QZProductSet* set) { productSet_ = set; }
    QZRef<QZPurchaseManagerDelegate> delegate() const { return delegate_; }
    void setDelegate(QZPurchaseManagerDelegate* d) { delegate_ = d; }

    // Always false: there is no store.
    bool canMakePayments() const;
    // Always false, also for an identifier of the product set.
    bool purchased(const std::string& product) const;
    // These do nothing and never call the delegate. The store requests are
    // virtual so that a test double deriving from this class can stand in
    // for a store: made and initialised before anything asks for the shared
    // instance, it becomes that instance.
    virtual void startPurchase(const std::string& product);
    virtual void restorePurchases();
    virtual void requestProductData();
    // The localised price text; none, as no price is ever known.
    virtual std::optional<std::string> priceForProduct(const std::string& product) const;

    std::string description() const override;

private:
    QZRef<QZProductSet> productSet_;
    QZRef<QZPurchaseManagerDelegate> delegate_;
};
