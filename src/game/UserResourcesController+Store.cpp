// The store side: the purchase manager's call-backs. The purchase manager of
// this build has no store and never calls them.
#include "game/UserResourcesController.h"

void UserResourcesController::receivedProductData() {}

void UserResourcesController::purchaseFailed(const std::string&) {}

void UserResourcesController::purchaseSuccessfullTransactionID(const std::string&, const std::string&) {}
