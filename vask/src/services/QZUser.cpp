/*
 * Holds one player's record: a dictionary of options such as the name, and a map of named integer
 * amounts in which an absent name reads 0. Every amount change goes through storeAmount, which
 * erases zero entries and tells the owning user manager when the value really changed. Adding and
 * subtracting hold at the 64-bit limits instead of wrapping. Writing to disk is left to the
 * manager in manager_, so a user without one can change in memory but cannot save.
 */
#include "vask/services/QZUser.h"

#include <limits>

#include "vask/core/QZLog.h"
#include "vask/services/QZUserManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZUser, QZObject)
QZ_OP(QZUser, "name", name)
QZ_OP(QZUser, "removeAllObjects", removeAllObjects)
QZ_OP(QZUser, "save", save)
QZ_OP(QZUser, "commit", commit)

namespace {
// a + b, held at the 64-bit limits instead of wrapping.
int64_t saturatingAdd(int64_t a, int64_t b, std::string_view resource) {
    int64_t r = 0;
    // Overflow is only possible when both operands share a sign, so b's sign picks the limit. For
    // example, INT64_MAX + 1 gives INT64_MAX, and INT64_MIN + -1 gives INT64_MIN.
    if (!__builtin_add_overflow(a, b, &r)) return r;
    QZLog("QZUser: amount of %@ held at its limit (%li + %li does not fit)", resource, a, b);
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
}  // namespace

QZUser::QZUser() : options_(QZDictionary::dictionary()) {}

QZUser::~QZUser() = default;

std::string QZUser::name() const {
    QZString* s = options_->stringForKey("name");
    return s ? s->str() : std::string();
}

int64_t QZUser::amountOfResource(std::string_view resource) const {
    auto it = resources_.find(resource);
    return it == resources_.end() ? 0 : it->second;
}

void QZUser::storeAmount(std::string_view resource, int64_t amount) {
    int64_t old = amountOfResource(resource);
    // Zero is stored by erasing the entry, so the map never holds a zero and a written record
    // lists only non-zero amounts.
    if (amount == 0)
        resources_.erase(std::string(resource));
    else
        resources_.insert_or_assign(std::string(resource), amount);
    // The manager hears only of real changes; storing the same amount again is silent.
    if (old == amount) return;
    if (QZUserManager* m = manager_.get()) m->userResourcesChanged(this);
}

void QZUser::addAmountOfResource(int64_t amount, std::string_view resource) {
    storeAmount(resource, saturatingAdd(amountOfResource(resource), amount, resource));
}

void QZUser::addAmountOfResourceTransactionID(int64_t amount, std::string_view resource,
                                              std::string_view transactionID) {
    QZLog("QZUser %@: %li %@ credited for transaction %@", userID_, amount, resource, transactionID);
    addAmountOfResource(amount, resource);
}

void QZUser::subAmountOfResource(int64_t amount, std::string_view resource) {
    int64_t r = 0;
    int64_t cur = amountOfResource(resource);
    if (__builtin_sub_overflow(cur, amount, &r)) {
        QZLog("QZUser: amount of %@ held at its limit (%li - %li does not fit)", resource, cur, amount);
        // Here the sign of amount picks the opposite limit: subtracting a positive amount can only
        // fall below the minimum, so INT64_MIN - 1 stays at INT64_MIN.
        r = amount > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    storeAmount(resource, r);
}

void QZUser::setAmountOfResource(int64_t amount, std::string_view resource) { storeAmount(resource, amount); }

QZRef<QZObject> QZUser::objectForKey(std::string_view key) const { return options_->objectForKey(key); }

void QZUser::setObjectForKey(QZObject* object, std::string_view key) { options_->setObjectForKey(object, key); }

void QZUser::removeObjectForKey(std::string_view key) { options_->removeObjectForKey(key); }

QZRef<QZArray> QZUser::arrayNamed(std::string_view key) {
    QZObject* existing = options_->objectForKey(key);
    // An existing array is returned as it is stored, so changes to it change the options in place.
    if (auto* a = dynamic_cast<QZArray*>(existing)) return a;
    if (existing)
        QZLog("QZUser %@: option %@ is not an array (%@); a new empty array replaces it", userID_, key,
              existing);
    QZRef<QZArray> fresh = QZArray::array();
    // The fresh array is stored before it is returned, so later calls get this same array back.
    options_->setObjectForKey(fresh, key);
    return fresh;
}

void QZUser::removeAllObjects() {
    options_->removeAllObjects();
    // Clearing only options is silent; the manager is told only when some amounts existed.
    bool hadAmounts = !resources_.empty();
    resources_.clear();
    if (!hadAmounts) return;
    if (QZUserManager* m = manager_.get()) m->userResourcesChanged(this);
}

QZRef<QZDictionary> QZUser::options() const { return options_; }

bool QZUser::save() {
    QZUserManager* m = manager_.get();
    if (!m) {
        QZLog("QZUser %@: not a record of the user manager; nothing written", userID_);
        return false;
    }
    return m->writeUser(this);
}

bool QZUser::commit() {
    // Unlike save, commit also tells the manager whether or not the write worked, and the manager
    // passes this on only for the selected player.
    const bool written = save();
    if (QZUserManager* m = manager_.get()) m->userResourcesChanged(this);
    return written;
}

std::string QZUser::description() const {
    // A user not yet given an id shows as "(new)".
    return QZFormat("<QZUser %@ \"%@\">", userID_.empty() ? std::string("(new)") : userID_, name());
}
