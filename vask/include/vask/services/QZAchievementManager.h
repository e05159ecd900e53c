// Achievements: their definitions, and each player's progress on them.
//
// Definitions come from the property list "data/achievements.plist" (found
// through the resource manager's data paths, read on first use): an array of
// dictionaries with the keys "ID", "title", "description",
// "earnedDescription" (texts) and "reward" (whole gold amount, 0 for none).
// Entries without an ID, or repeating one, are skipped with a log line.
//
// Progress belongs to the selected player: each achievement's completion (in
// percent, 0 to 100) is kept in the player's record under the engine option
// "_achievements" (a dictionary from ID to a real number) and is read anew on
// every query, so it follows a change of player. It is written with the
// record's next save or commit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZArray;
class QZDictionary;
class QZUser;

class QZAchievement : public QZObject {
    QZ_DECLARE_CLASS(QZAchievement)
public:
    QZAchievement() = default;
    QZAchievement(std::string ID, std::string title, std::string descriptionText,
                  std::string earnedDescription, int32_t reward);

    const std::string& ID() const { return ID_; }
    const std::string& title() const { return title_; }
    // The achievement's `description` text. (QZObject::description() is the
    // "%@" text of the object, so the accessor carries another name.)
    const std::string& descriptionText() const { return descriptionText_; }
    const std::string& earnedDescription() const { return earnedDescription_; }
    // Gold paid once the achievement is earned.
    int32_t reward() const { return reward_; }

    // The scale of completion: a percentage, full (earned) at this.
    static constexpr float kFullCompletion = 100.0f;

    // The selected player's completion in percent (0 without a player).
    float completion() const;
    // Sets the selected player's completion, held between 0 and
    // kFullCompletion (a value that is not a number counts as 0). Without a
    // player: a log line only.
    void setCompletion(float percent);
    // Completion of kFullCompletion.
    bool earned() const;

    std::string description() const override;

private:
    std::string ID_, title_, descriptionText_, earnedDescription_;
    int32_t reward_ = 0;
};

class QZAchievementManager : public QZObject {
    QZ_DECLARE_CLASS(QZAchievementManager)
public:
    static constexpr const char* kDefinitionsFile = "data/achievements.plist";
    // The option of the player's record that holds the progress.
    static constexpr const char* kProgressOption = "_achievements";

    QZAchievementManager() = default;
    // Created on first use, never freed.
    static QZAchievementManager* sharedManager();

    // The identifier prefix of the platform service ("grp.<app>."). Kept;
    // achievements are looked up by their plain IDs.
    void setPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    const std::string& prefix() const { return prefix_; }

    // All achievements in the order of the definitions file.
    QZRef<QZArray> achievements();
    // `achivementWithID:` (so spelled): the achievement, or none after a log line.
    QZRef<QZAchievement> achivementWithID(std::string_view ID);
    // Earned achievements with a reward that the selected player has not
    // claimed yet (claimed IDs are listed in the player's option
    // "achievementRewards").
    int availableRewardsCount();
    bool hasAchievementsWithRewards() { return availableRewardsCount() > 0; }

    // Clears the selected player's progress on every achievement.
    void resetProgress();

    // Replaces the definitions with the file's (false, with a log line and no
    // achievements, when it cannot be read).
    bool loadDefinitionsFromFile(const std::string& fullPath);
    // Forgets the definitions; the next use reads the data file again.
    void resetDefinitions();

private:
    void ensureLoaded();

    std::string prefix_;
    std::vector<QZRef<QZAchievement>> achievements_;
    bool loaded_ = false;
};
