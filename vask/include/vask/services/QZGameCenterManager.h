// The platform's achievement service. There is none on this system: the
// manager keeps its settings, and resetting achievements clears the selected
// player's progress in the achievement manager.
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZGameCenterManager : public QZObject {
    QZ_DECLARE_CLASS(QZGameCenterManager)
public:
    QZGameCenterManager() = default;
    // Created on first use, never freed.
    static QZGameCenterManager* sharedManager();

    void setAchievementPrefix(std::string prefix) { achievementPrefix_ = std::move(prefix); }
    const std::string& achievementPrefix() const { return achievementPrefix_; }
    void setGamecenterEnabled(bool enabled) { enabled_ = enabled; }
    bool gamecenterEnabled() const { return enabled_; }

    // Clears the selected player's achievement progress (written with the
    // record's next save or commit).
    void resetAchievements();

private:
    std::string achievementPrefix_;
    bool enabled_ = false;
};
