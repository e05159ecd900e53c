// Daily gifts for a player who comes back on days in a row.
//
// The manager records each calendar day on which it is made for the selected
// player (the option "usageDays": "yyyy-MM-dd" texts, oldest first, at most
// one a day), counts the days in a row that end with the newest entry, and
// offers a gift of gold from the second to the sixth day in a row, one a day;
// the day of the last gift taken is the option "lastRewardDate". A run longer
// than six days starts over at the next start.
//
// Scene files reach it by name: they show its five amounts
// ("DailyRewardManager usageDay1Reward" … 5, read from the configuration
// "prices.usageDayNReward" when the manager is made; a negative amount is
// taken as 0) and its state ("DailyRewardManager rewardAvailableState":
// "skipped", "claim<N>" while the gift of day N can be taken, "reward<N>"
// once it is taken), and a button runs "DailyRewardManager claimReward".
//
// The manager is made on first use, and making it registers the day: a run
// of the program that goes on past midnight counts the new day at its next
// start only. The state follows a change of player (the gift shown is then
// the newly selected player's). Today comes from QZToday (tests fix it).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "vask/core/QZDataSource.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/services/QZDay.h"

class QZArray;

class DailyRewardManager : public QZObject {
    QZ_DECLARE_CLASS(DailyRewardManager)
public:
    static constexpr int kRewardDays = 5;
    // A run with more days in a row than this before today starts over.
    static constexpr unsigned kLongestRun = 5;
    // How long the scene stays in its state after a gift is taken.
    static constexpr float kPopDelay = 3.0f;
    static constexpr const char* kUsageDaysOption = "usageDays";
    static constexpr const char* kLastRewardDateOption = "lastRewardDate";

    // Made (and the day registered) on first use; making the class by name
    // gives this same instance.
    static DailyRewardManager* sharedManager();
    // Lets the shared manager go: the next use makes a new one, as a new run
    // of the program would (tests).
    static void resetSharedManager();

    DailyRewardManager();
    ~DailyRewardManager() override;

    // --- data sources ---------------------------------------------------------
    QZNumberDataSource* usageDay1Reward() const { return rewards_[0].get(); }
    QZNumberDataSource* usageDay2Reward() const { return rewards_[1].get(); }
    QZNumberDataSource* usageDay3Reward() const { return rewards_[2].get(); }
    QZNumberDataSource* usageDay4Reward() const { return rewards_[3].get(); }
    QZNumberDataSource* usageDay5Reward() const { return rewards_[4].get(); }
    QZStringDataSource* rewardAvailableState() const { return rewardAvailableState_.get(); }

    // --- operations -----------------------------------------------------------
    // Takes today's gift when there is one: gold for days 1 to 5 in a row
    // (none beyond), the effect on the shown scene's "reward<N>", the day
    // remembered and saved, and the scene's `popState` three seconds later.
    // Without a gift waiting it does nothing at all.
    void claimReward();
    // Records today for the selected player and refreshes the state.
    void registerDay();
    // Days in a row before the newest entry (0 for none or one entry).
    unsigned continuousUsageDays();
    // A gift waits: days in a row and none taken today.
    bool hasReward();
    void setRewardState();
    // The player's option "usageDays" (stored when absent); without a player
    // a new list that is never stored.
    QZRef<QZArray> usageDays();
    // Stores the list and saves the player (nothing without a player).
    void saveUsageDays(QZArray* days);
    void notifyUserChange(QZObject* sender);

    // --- days -------------------------------------------------------------------
    static std::string todayString() { return stringFromDate(QZToday()); }
    static std::string stringFromDate(const QZDay& day) { return QZDayToString(day); }
    static std::optional<QZDay> dateFromString(const std::string& text) { return QZDayFromString(text); }
    // The day before, or "" for a text that is not a day.
    static std::string prevDateStringFor(const std::string& text);

    // Reminders of the operating system: none on this platform.
    void cancelTodaysLocalNotifications() {}
    void scheduleLocalNotification() {}

private:
    std::array<QZRef<QZNumberDataSource>, kRewardDays> rewards_;
    QZRef<QZStringDataSource> rewardAvailableState_ = QZMake<QZStringDataSource>();
};
