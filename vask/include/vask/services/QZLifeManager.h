// Lives of the selected player: the user resource "lives", at most
// "lifeManager.maxLives" of them (configuration; 5 when absent or not
// positive), and a per-player switch for unlimited lives kept in the record
// as the engine option "_unlimitedLives". There is no timer: lives come back
// only through addLife, and unlimited lives stay on until switched off.
// Without a selected player nothing changes and every answer is NO.
#pragma once

#include <cstdint>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZLifeManager : public QZObject {
    QZ_DECLARE_CLASS(QZLifeManager)
public:
    static constexpr const char* kLivesResource = "lives";
    static constexpr const char* kUnlimitedOption = "_unlimitedLives";
    static constexpr const char* kMaxLivesPath = "lifeManager.maxLives";
    static constexpr int kDefaultMaxLives = 5;

    QZLifeManager() = default;
    // Created on first use, never freed.
    static QZLifeManager* sharedManager();

    int maxLives() const;
    int64_t lives() const;
    // A life can be added while lives are not unlimited and below the most.
    bool canAddLife() const;
    // Adds one life when one can be added.
    void addLife();
    // Takes one life when there is one and lives are not unlimited.
    void removeLife();
    bool unlimited() const;
    void setUnlimited(bool unlimited);
    // Re-registers timed work after the scheduler dropped its targets; the
    // manager has none, so this does nothing.
    void reschedule() {}
};
