#include "QZPurchaseManager.h"

const CGPoint CGPointZero{0.0f, 0.0f};
const CGSize CGSizeZero{0.0f, 0.0f};
const CGRect CGRectZero{{0.0f, 0.0f}, {0.0f, 0.0f}};

namespace {
// Retained once and never released: the shared instance lives until exit.
QZPurchaseManager* gShared = nullptr;
}  // namespace

std::string QZProductSet::description() const {
    std::string s = "{(";
    bool first = true;
    for (const auto& id : ids_) {
        s += first ? "" : ", ";
        s += id;
        first = false;
    }
    return s + ")}";
}

QZRef<QZPurchaseManager> QZPurchaseManager::sharedManager() {
    if (gShared) return QZRef<QZPurchaseManager>(gShared);
    QZRef<QZPurchaseManager> fresh = QZMake<QZPurchaseManager>();
    return fresh->init();
}

QZRef<QZPurchaseManager> QZPurchaseManager::init() {
    // Initialising the shared instance again changes nothing: it must not be
    // thrown away while it is the one everybody holds.
    if (gShared) return QZRef<QZPurchaseManager>(gShared);
    gShared = this;
    gShared->retain();
    delegate_ = nullptr;
    return QZRef<QZPurchaseManager>(this);
}

bool QZPurchaseManager::canMakePayments() const { return false; }

bool QZPurchaseManager::purchased(const std::string&) const { return false; }

void QZPurchaseManager::startPurchase(const std::string&) {}

void QZPurchaseManager::restorePurchases() {}

void QZPurchaseManager::requestProductData() {}

std::optional<std::string> QZPurchaseManager::priceForProduct(const std::string&) const {
    return std::nullopt;
}

std::string QZPurchaseManager::description() const {
    return "<QZPurchaseManager " + std::to_string(productSet_ ? productSet_->count() : 0) +
           " products>";
}
