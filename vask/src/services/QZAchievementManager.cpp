/*
 * Keeps achievement definitions read from a property list, along with each player's completion,
 * which is stored in the selected user's record. The manager loads definitions lazily through
 * ensureLoaded on the first query. Achievements read and write progress through progressOf, under
 * kProgressOption and keyed by achievement ID, so progress always follows whichever user
 * QZUserManager reports as selected at the time of the call. Reward counting checks earned state
 * against the user's "achievementRewards" list. resetDefinitions makes the next query reload the
 * file, while resetProgress drops only the selected user's progress.
 */
#include "vask/services/QZAchievementManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZAchievement, QZObject)
QZ_OP(QZAchievement, "completion", completion)
QZ_OP(QZAchievement, "setCompletion:", setCompletion)
QZ_OP(QZAchievement, "earned", earned)
QZ_OP(QZAchievement, "reward", reward)

QZ_DEFINE_CLASS(QZAchievementManager, QZObject)
QZ_SHARED_INSTANCE(QZAchievementManager, sharedManager)
QZ_OP(QZAchievementManager, "achievements", achievements)
QZ_OP(QZAchievementManager, "availableRewardsCount", availableRewardsCount)
QZ_OP(QZAchievementManager, "hasAchievementsWithRewards", hasAchievementsWithRewards)

namespace {
// The selected player's progress dictionary; created in the record when asked.
QZRef<QZDictionary> progressOf(QZUser* user, bool create) {
    // Without a selected user there is no progress, so completion() reads 0 and setCompletion
    // never reaches this with a null user.
    if (!user) return nullptr;
    QZRef<QZObject> stored = user->objectForKey(QZAchievementManager::kProgressOption);
    // Only a dictionary counts as progress; any other stored value is treated as absent, and with
    // create it is replaced by a fresh dictionary below.
    if (auto* d = dynamic_cast<QZDictionary*>(stored.get())) return d;
    if (stored)
        QZLog("QZAchievementManager: progress of %@ is not a dictionary (%@); read as none", user,
              stored.get());
    if (!create) return nullptr;
    QZRef<QZDictionary> fresh = QZDictionary::dictionary();
    user->setObjectForKey(fresh, QZAchievementManager::kProgressOption);
    return fresh;
}
}  // namespace

// --- QZAchievement -------------------------------------------------------------

QZAchievement::QZAchievement(std::string ID, std::string title, std::string descriptionText,
                             std::string earnedDescription, int32_t reward)
    : ID_(std::move(ID)),
      title_(std::move(title)),
      descriptionText_(std::move(descriptionText)),
      earnedDescription_(std::move(earnedDescription)),
      reward_(reward) {}

// Reads without creating a record, so a query never changes the user. A missing, NaN or
// out-of-range stored value is brought into 0..kFullCompletion; for example, a stored -5 reads 0.
float QZAchievement::completion() const {
    QZRef<QZDictionary> progress = progressOf(QZUserManager::selectedUser(), false);
    if (!progress) return 0.0f;
    double v = progress->doubleForKey(ID_, 0.0);
    if (std::isnan(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, 0.0, static_cast<double>(kFullCompletion)));
}

// Stores the clamped value as a double under this achievement's ID in the selected user's
// progress, creating the progress dictionary if needed.
void QZAchievement::setCompletion(float percent) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) {
        QZLog("QZAchievement %@: no selected player; completion %.2f not kept", ID_, static_cast<double>(percent));
        return;
    }
    if (std::isnan(percent)) {
        QZLog("QZAchievement %@: completion is not a number; 0 kept", ID_);
        percent = 0.0f;
    }
    percent = std::clamp(percent, 0.0f, kFullCompletion);
    // This must be read before the write, because earned() reads the same stored value; the log
    // then fires only on the transition to earned, not on every later set at full.
    bool wasEarned = earned();
    progressOf(user, true)->setDouble(ID_, percent);
    if (!wasEarned && earned()) QZLog("QZAchievement %@ earned", ID_);
}

bool QZAchievement::earned() const { return completion() >= kFullCompletion; }

std::string QZAchievement::description() const {
    return QZFormat("<QZAchievement %@ %.2f%%>", ID_, static_cast<double>(completion()));
}

// --- QZAchievementManager --------------------------------------------------------

QZAchievementManager* QZAchievementManager::sharedManager() {
    // The object is built once, on the first call, by the function-local static. The extra retain
    // keeps its count above zero so it is never destroyed.
    static QZAchievementManager* shared = [] {
        auto* m = new QZAchievementManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

// loaded_ is set even when the file is missing, so the file is not searched for again until
// resetDefinitions.
void QZAchievementManager::ensureLoaded() {
    if (loaded_) return;
    std::string path = QZResourceManager::sharedManager()->getPath(kDefinitionsFile);
    if (path.empty()) {
        QZLog("QZAchievementManager: %@ not found; no achievements", kDefinitionsFile);
        achievements_.clear();
        loaded_ = true;
        return;
    }
    loadDefinitionsFromFile(path);
}

// The list is cleared and marked loaded before the file is read, so a file that fails to parse
// leaves no achievements and causes no retry.
bool QZAchievementManager::loadDefinitionsFromFile(const std::string& fullPath) {
    achievements_.clear();
    loaded_ = true;
    QZRef<QZObject> root = QZPlistReadFile(fullPath);
    auto* list = dynamic_cast<QZArray*>(root.get());
    if (!list) {
        QZLog("QZAchievementManager: %@ is not a list of achievements; no achievements", fullPath);
        return false;
    }
    for (const auto& item : list->items()) {
        auto* d = dynamic_cast<QZDictionary*>(item.get());
        // Entries that are not dictionaries, or that have an empty or missing ID, are skipped;
        // file order is kept for the rest.
        std::string id = d ? d->textForKey("ID") : std::string();
        if (id.empty()) {
            QZLog("QZAchievementManager: entry without an ID skipped: %@", item.get());
            continue;
        }
        bool repeated = false;
        // A linear scan over the entries already kept, so the first definition of an ID wins.
        for (const auto& a : achievements_) repeated = repeated || a->ID() == id;
        if (repeated) {
            QZLog("QZAchievementManager: achievement %@ defined twice; the first is kept", id);
            continue;
        }
        // The reward is read as 64-bit so that values outside the 32-bit range can be detected;
        // for example, 3000000000 or -1 becomes 0.
        int64_t reward = d->int64ForKey("reward", 0);
        if (reward < 0 || reward > std::numeric_limits<int32_t>::max()) {
            QZLog("QZAchievementManager: reward of %@ out of range (%li); 0 used", id, reward);
            reward = 0;
        }
        achievements_.push_back(QZMake<QZAchievement>(id, d->textForKey("title"), d->textForKey("description"),
                                                      d->textForKey("earnedDescription"),
                                                      static_cast<int32_t>(reward)));
    }
    return true;
}

void QZAchievementManager::resetDefinitions() {
    achievements_.clear();
    loaded_ = false;
}

// Each call returns a new array, so callers cannot change the manager's list, though the
// achievement objects inside are shared.
QZRef<QZArray> QZAchievementManager::achievements() {
    ensureLoaded();
    QZRef<QZArray> list = QZArray::array();
    for (const auto& a : achievements_) list->addObject(a);
    return list;
}

// Linear search by ID; an unknown ID is logged and gives null.
QZRef<QZAchievement> QZAchievementManager::achivementWithID(std::string_view ID) {
    ensureLoaded();
    for (const auto& a : achievements_)
        if (a->ID() == ID) return a;
    QZLog("QZAchievementManager: no achievement %@", ID);
    return nullptr;
}

// Counts achievements that have a positive reward, are earned, and whose ID matches the
// description() of no entry in the user's "achievementRewards" array. A missing or non-array list
// means nothing is claimed.
int QZAchievementManager::availableRewardsCount() {
    ensureLoaded();
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return 0;
    auto* claimed = dynamic_cast<QZArray*>(user->objectForKey("achievementRewards").get());
    int count = 0;
    for (const auto& a : achievements_) {
        if (a->reward() <= 0 || !a->earned()) continue;
        bool isClaimed = false;
        if (claimed)
            for (const auto& c : claimed->items()) isClaimed = isClaimed || (c && c->description() == a->ID());
        if (!isClaimed) ++count;
    }
    return count;
}

// Removes the whole progress dictionary, so every completion reads 0 until it is set again.
void QZAchievementManager::resetProgress() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    user->removeObjectForKey(kProgressOption);
}
