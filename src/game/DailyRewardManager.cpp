/*
 * Keeps each player's list of start days and turns it into a gift state that scene files read. The
 * shared instance is made lazily in a heap slot and registers today when it is made, whether it is
 * first reached from code or by name through the factory. registerDay appends today at most once,
 * and continuousUsageDays counts the run that ends with the newest entry. claimReward pays from
 * the five amounts read in the constructor, then stamps lastRewardDate so hasReward stays false
 * for the rest of the day. The state text is recomputed after each of these and on a change of
 * player.
 */
#include "game/DailyRewardManager.h"

#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZUserManager.h"

QZ_DEFINE_CLASS(DailyRewardManager, QZObject)
QZ_SHARED_INSTANCE(DailyRewardManager, sharedManager)
QZ_OP(DailyRewardManager, "usageDay1Reward", usageDay1Reward)
QZ_OP(DailyRewardManager, "usageDay2Reward", usageDay2Reward)
QZ_OP(DailyRewardManager, "usageDay3Reward", usageDay3Reward)
QZ_OP(DailyRewardManager, "usageDay4Reward", usageDay4Reward)
QZ_OP(DailyRewardManager, "usageDay5Reward", usageDay5Reward)
QZ_OP(DailyRewardManager, "rewardAvailableState", rewardAvailableState)
QZ_OP(DailyRewardManager, "claimReward", claimReward)
QZ_OP(DailyRewardManager, "registerDay", registerDay)
QZ_OP(DailyRewardManager, "continuousUsageDays", continuousUsageDays)
QZ_OP(DailyRewardManager, "hasReward", hasReward)
QZ_OP(DailyRewardManager, "setRewardState", setRewardState)
QZ_OP(DailyRewardManager, "notifyUserChange:", notifyUserChange)

namespace {
QZRef<DailyRewardManager>& sharedSlot() {
    // The slot is never deleted, so the shared manager's destructor, which calls the user manager,
    // does not run during exit.
    static auto* slot = new QZRef<DailyRewardManager>;  // lives until exit
    return *slot;
}

// Made by name: the shared instance.
const bool kFactorySet = [] {
    // Runs during static initialisation; the factory gives the shared instance rather than a new
    // object, so making the class by name also registers the day on first use.
    DailyRewardManager::staticClass()->setFactory(
        []() -> QZRef<QZObject> { return QZRef<QZObject>(DailyRewardManager::sharedManager()); });
    return true;
}();

std::string textAt(const QZArray& list, std::size_t i) {
    const auto* s = list.objectAtIndexAs<QZString>(i);
    return s ? s->description() : std::string();
}

std::string lastRewardDate() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return {};
    // A missing option, or one that is not a text, gives "", which never equals today's text.
    auto* s = dynamic_cast<QZString*>(user->objectForKey(DailyRewardManager::kLastRewardDateOption).get());
    return s ? s->description() : std::string();
}
}  // namespace

DailyRewardManager* DailyRewardManager::sharedManager() {
    QZRef<DailyRewardManager>& slot = sharedSlot();
    if (!slot) {
        slot = QZMake<DailyRewardManager>();
        // The day is registered once per instance made, so a use after resetSharedManager
        // registers again.
        slot->registerDay();
    }
    return slot.get();
}

void DailyRewardManager::resetSharedManager() { sharedSlot() = nullptr; }

DailyRewardManager::DailyRewardManager() {
    for (int n = 1; n <= kRewardDays; ++n) {
        // For n = 3 the path is "prices.usageDay3Reward", and the amount goes into rewards_[2].
        const std::string path = QZFormat("prices.usageDay%iReward", n);
        int amount = QZConfig::intValueForPath(path);
        if (amount < 0) {
            QZLog("DailyRewardManager: %@ is negative (%i); 0 used", path, amount);
            amount = 0;
        }
        rewards_[static_cast<std::size_t>(n - 1)] = QZMake<QZNumberDataSource>();
        rewards_[static_cast<std::size_t>(n - 1)]->setInt(amount);
    }
    // The subscription makes notifyUserChange: refresh the state; the destructor removes it.
    QZUserManager::sharedManager()->subscribeObserverWithSelector(this, "notifyUserChange:");
}

DailyRewardManager::~DailyRewardManager() { QZUserManager::sharedManager()->unsubscribeObserver(this); }

std::string DailyRewardManager::prevDateStringFor(const std::string& text) {
    std::optional<QZDay> day = dateFromString(text);
    // A text that does not parse as a day gives "", which ends any run count.
    return day ? stringFromDate(QZDayBefore(*day)) : std::string();
}

QZRef<QZArray> DailyRewardManager::usageDays() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    return user ? user->arrayNamed(kUsageDaysOption) : QZArray::array();
}

void DailyRewardManager::saveUsageDays(QZArray* days) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    user->setObjectForKey(days, kUsageDaysOption);
    QZUserManager::sharedManager()->save();
}

namespace {
// Days in a row that end with the newest entry, less one.
unsigned runBeforeNewest(const QZArray& days) {
    unsigned n = 0;
    // Walks back from the newest entry while each entry's day before equals the entry before it;
    // entries D-3, D-1, D give 1 (D-1 follows D, then D-2 is not D-3), and a single entry gives 0.
    for (std::size_t i = days.count(); i > 1; --i) {
        const std::string before = DailyRewardManager::prevDateStringFor(textAt(days, i - 1));
        if (before.empty() || before != textAt(days, i - 2)) break;
        ++n;
    }
    return n;
}
}  // namespace

// Counting reads the list without storing one (a change of player must not
// write into the new player's record).
unsigned DailyRewardManager::continuousUsageDays() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // Reads the option directly instead of calling usageDays, so no list is made or stored here.
    auto* days = user ? dynamic_cast<QZArray*>(user->objectForKey(kUsageDaysOption).get()) : nullptr;
    return days ? runBeforeNewest(*days) : 0;
}

// After a first start or a gap the run is 0, so no gift waits.
bool DailyRewardManager::hasReward() { return continuousUsageDays() != 0 && lastRewardDate() != todayString(); }

void DailyRewardManager::setRewardState() {
    const unsigned n = continuousUsageDays();
    // With a run of 2 and nothing taken today the state is "claim2"; once taken it is "reward2".
    if (n == 0)
        rewardAvailableState_->setString("skipped");
    else
        rewardAvailableState_->setString(QZFormat(hasReward() ? "claim%i" : "reward%i", n));
}

void DailyRewardManager::registerDay() {
    QZRef<QZArray> days = usageDays();
    // Counted before today is added: six entries in a row give 5 and are kept, and today makes a
    // run of 6; at the next start 6 exceeds kLongestRun, so the list is cleared and today starts a
    // new one.
    if (runBeforeNewest(*days) > kLongestRun) days->removeAllObjects();
    cancelTodaysLocalNotifications();
    const std::string today = todayString();
    // Several starts on one day keep one entry and save only once.
    if (days->count() == 0 || textAt(*days, days->count() - 1) != today) {
        days->addObject(QZStr(today).get());
        scheduleLocalNotification();
        saveUsageDays(days.get());
    }
    setRewardState();
}

void DailyRewardManager::notifyUserChange(QZObject*) { setRewardState(); }

void DailyRewardManager::claimReward() {
    if (!hasReward()) return;
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    const unsigned n = continuousUsageDays();
    QZScene* scene = QZSceneManager::currentScene();
    if (scene)
        if (QZRef<QZNode> card = scene->getChildByName(QZFormat("reward%i", n)))
            card->startEffect(QZFormat("data/effects/daily_reward_%i.xml", n));
    // A run of 6 passes hasReward but adds no gold; the day is still stamped as claimed.
    if (n >= 1 && n <= static_cast<unsigned>(kRewardDays))
        user->addAmountOfResource(rewards_[n - 1]->longLongValue(), "gold");
    // Stamping today makes hasReward false until todayString changes.
    user->setObjectForKey(QZStr(todayString()).get(), kLastRewardDateOption);
    QZUserManager::sharedManager()->commit();
    QZLog("Reward retrieved");
    QZRef<QZDictionary> params = QZDictionary::dictionary();
    params->setObjectForKey(QZNumber::numberWithInt(n).get(), "continuousUsageDays");
    QZAnalytics::logEventWithParameters("dailyRewardRetrieved", params.get());
    setRewardState();
    // popState runs kPopDelay seconds later, on the scene that was current at the claim.
    if (scene) scene->runAction(QZWait::waitForAndDo(kPopDelay, QZCall::actionWithSelectorName(QZNode::staticClass(), "popState").get()).get());
}
