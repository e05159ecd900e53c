/*
 * Builds and answers the bonus-ball table. load reads the plist through the resource manager and
 * turns each category into a dictionary of bags keyed by type-code text, with bagFromEntries
 * making one bag per array. Only entries whose "levels" is at most the completed-parts count go
 * into a bag, so setCompletedPartsCount rebuilds the whole table. bonusTypeForMatchType finds the
 * category, then the bag for the type code or else the one under "0", and draws a slot from it.
 * Entries fill slots in file order, so once a bag's 100 slots are full, later entries get none.
 */
#include "KolvBonusManager.h"

#include <cmath>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZRandom.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(BonusTypesSet, QZObject)
QZ_OP(BonusTypesSet, "randomType", randomType)

QZ_DEFINE_CLASS(KolvBonusManager, QZObject)
QZ_SHARED_INSTANCE(KolvBonusManager, sharedManager)
QZ_OP(KolvBonusManager, "setCompletedPartsCount:", setCompletedPartsCount)
QZ_OP(KolvBonusManager, "completedPartsCount", completedPartsCount)
QZ_OP(KolvBonusManager, "load", load)
QZ_OP(KolvBonusManager, "reload", reload)

void BonusTypesSet::setProbForType(float prob, unsigned type) {
    // The share is held as a 32-bit float, multiplied in full precision and
    // truncated, so 0.7 gives 69 slots and 0.3 gives 30. A share that is no number or not
    // above 0 still takes the one slot every entry gets.
    const double product = static_cast<double>(kSize) * static_cast<double>(prob);
    unsigned wanted = 0;
    if (std::isfinite(product) && product > 0.0)
        wanted = product >= static_cast<double>(kSize) ? kSize : static_cast<unsigned>(product);
    // Fills from the first empty slot on and checks the count only after a fill. A wanted count of
    // 0 therefore still takes one slot, and a full bag takes nothing. For example, entries of 0.7
    // and then 0.3 fill slots 0–68 and 69–98, and slot 99 stays 0, so one draw in 100 gives no
    // bonus.
    unsigned filled = 0;
    for (unsigned& slot : types_) {
        if (slot != 0) continue;
        slot = type;
        ++filled;
        if (filled >= wanted) break;
    }
}

unsigned BonusTypesSet::randomType() const {
    // The draw is reduced modulo kSize, so any QZStdRand value lands on a slot index from 0 to 99.
    const unsigned r = static_cast<unsigned>(QZStdRand());
    return types_[r % kSize];
}

unsigned BonusTypesSet::slotsOfType(unsigned type) const {
    unsigned n = 0;
    for (unsigned slot : types_)
        if (slot == type) ++n;
    return n;
}

// Loads in the constructor body, after path_ and bonuses_ are set, with completedPartsCount_ still
// at its default of 0.
KolvBonusManager::KolvBonusManager(std::string path)
    : path_(std::move(path)), bonuses_(QZDictionary::dictionary()) {
    load();
}

KolvBonusManager* KolvBonusManager::sharedManager() {
    // A function-local static is initialised once, on the first call, and the extra retain keeps
    // the instance alive for the program's life.
    static KolvBonusManager* shared = [] {
        auto* m = new KolvBonusManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

void KolvBonusManager::setCompletedPartsCount(unsigned count) {
    // The level filter is applied only when bags are built, so a new count takes effect only
    // through this reload.
    completedPartsCount_ = count;
    reload();
}

QZRef<BonusTypesSet> KolvBonusManager::bagFromEntries(const QZArray* entries, std::string_view where) const {
    auto bag = QZMake<BonusTypesSet>();
    for (std::size_t i = 0; i < entries->count(); ++i) {
        const auto* entry = entries->objectAtIndexAs<QZDictionary>(i);
        if (!entry) {
            QZLog("KolvBonusManager: entry %i of \"%@\" is not a dictionary, skipped", i, where);
            continue;
        }
        // A missing "levels" reads 0, so such an entry is always kept. An entry with levels 3 is
        // skipped while only 2 parts are completed.
        const int64_t levels = entry->int64ForKey("levels", 0);
        if (levels > static_cast<int64_t>(completedPartsCount_)) continue;
        const int64_t type = entry->int64ForKey("type", 0);
        // The range is checked on the 64-bit value before it is narrowed to unsigned. This stops
        // negative or oversized codes from wrapping into some other code.
        if (type < 0 || type > static_cast<int64_t>(UINT32_MAX)) {
            QZLog("KolvBonusManager: entry %i of \"%@\" has no valid type, skipped", i, where);
            continue;
        }
        // A missing "prob" reads 0.0, which still fills one slot.
        bag->setProbForType(static_cast<float>(entry->doubleForKey("prob", 0.0)), static_cast<unsigned>(type));
    }
    return bag;
}

void KolvBonusManager::load() {
    // Builds into a fresh table and assigns it only at the end, so bonuses_ is never left
    // half-built. On failure, the earlier table is replaced by an empty one.
    auto table = QZDictionary::dictionary();
    const std::string full = QZResourceManager::sharedManager()->getPath(path_);
    QZRef<QZObject> root = full.empty() ? nullptr : QZPlistReadFile(full);
    auto* rootDict = dynamic_cast<QZDictionary*>(root.get());
    if (!rootDict) {
        // A missing or unreadable file is silent; only a file that parsed to something other than
        // a dictionary is logged.
        if (root) QZLog("KolvBonusManager: %@ is not a dictionary", path_);
        bonuses_ = table;
        return;
    }
    for (const auto& [category, value] : rootDict->entries()) {
        auto bags = QZDictionary::dictionary();
        if (auto* entries = dynamic_cast<QZArray*>(value.get())) {
            // The array form is stored under "0", which serves every match type.
            bags->setObjectForKey(bagFromEntries(entries, category), "0");
        } else if (auto* byType = dynamic_cast<QZDictionary*>(value.get())) {
            for (const auto& [typeKey, typeValue] : byType->entries()) {
                auto* entries = dynamic_cast<QZArray*>(typeValue.get());
                if (!entries) {
                    QZLog("KolvBonusManager: \"%@\" \"%@\" is not an array, skipped", category, typeKey);
                    continue;
                }
                bags->setObjectForKey(bagFromEntries(entries, category + "/" + typeKey), typeKey);
            }
        } else {
            QZLog("KolvBonusManager: \"%@\" is neither an array nor a dictionary, skipped", category);
            continue;
        }
        // A category whose dictionary held no valid arrays still gets an empty bags entry. Lookups
        // in it then find no bag and answer 0.
        table->setObjectForKey(bags, category);
    }
    bonuses_ = table;
}

unsigned KolvBonusManager::bonusTypeForMatchType(std::string_view category, unsigned matchType) const {
    // For example, category "5" with match type 3 tries the bag under "3", then the one under "0".
    const QZDictionary* bags = bonuses_ ? bonuses_->dictionaryForKey(category) : nullptr;
    if (!bags) return 0;
    auto* bag = dynamic_cast<BonusTypesSet*>(bags->objectForKey(std::to_string(matchType)));
    if (!bag) bag = dynamic_cast<BonusTypesSet*>(bags->objectForKey("0"));
    return bag ? bag->randomType() : 0;
}
