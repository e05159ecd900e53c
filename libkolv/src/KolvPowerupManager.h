// The power-ups by name. The board advances their fills; the board
// controller saves and restores the fills in the player's "powerupFills".
#pragma once

#include <string>
#include <string_view>

#include "KolvPowerup.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZDictionary;
class QZNumberDataSource;

class KolvPowerupManager : public QZObject {
    QZ_DECLARE_CLASS(KolvPowerupManager)
public:
    KolvPowerupManager();
    ~KolvPowerupManager() override;
    // Created on first use, never freed.
    static KolvPowerupManager* sharedManager();

    // Stores the power-up under its name, replacing one of that name.
    void addPowerup(KolvPowerup* powerup);
    KolvPowerup* powerupNamed(std::string_view name) const;
    // The named power-up's progress value; none when there is no such power-up.
    QZNumberDataSource* progress(const std::string& name) const;

    void reset();
    void fillFor(float seconds);
    void speedUpFill();
    // Sets each named power-up's fill from the dictionary (name → number).
    // Names without a power-up are skipped; a value that is no number, or is
    // negative, reads as 0.
    void loadFillsFromDictionary(const QZDictionary* fills);
    // A new dictionary: each power-up's name → its fill (a real number).
    QZRef<QZDictionary> powerupFills() const;

    // name → KolvPowerup.
    QZDictionary* powerups() const { return powerups_.get(); }

private:
    QZRef<QZDictionary> powerups_;
};
