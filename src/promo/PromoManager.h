// The buttons of the promotion popup that point at other games: their click
// strings name this class ("PromoManager openGameByID:<id>"). Nothing opens
// here; the press is logged, and the one by identifier is also an analytics
// event that says which scene showed the button.
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class PromoManager : public QZObject {
    QZ_DECLARE_CLASS(PromoManager)
public:
    PromoManager() = default;
    // Created on first use, never freed. Making the class by name gives this
    // same instance back.
    static PromoManager* sharedManager();

    // Logs "PromoManager openGame:<id>".
    void openGame(const std::string& identifier);
    // Logs "PromoManager openGameByID:<id>" and the event "promoButtonClicked"
    // with "appleID" (the identifier) and "currentScene" (the class name of
    // the shown scene; "(null)" when none is shown).
    void openGameByID(const std::string& identifier);
};
