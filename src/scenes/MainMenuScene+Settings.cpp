// MainMenuScene: the settings and exit popups, leaving the game, the game
// reset, the web links and the promotion popup, the rate-us and video popup
// hooks, the shop analytics, and the keys.
#include "game/GameEpisode.h"
#include "game/UserResourcesController.h"
#include "scenes/JigsawScene.h"
#include "scenes/MainMenuScene.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/platform/QZShell.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZInput.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZGameCenterManager.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZRateManager.h"
#include "vask/services/QZSettingsManager.h"
#include "vask/services/QZUserManager.h"

// Names used by click strings; "openPortalsCrossPromoUrl:" and "showRateOrInterstitialAd:" receive
// their one argument as text.
QZ_OP(MainMenuScene, "settings_popup", settingsPopup)
QZ_OP(MainMenuScene, "exit_popup", exitPopup)
QZ_OP(MainMenuScene, "exit_popup_back", exitPopupBack)
QZ_OP(MainMenuScene, "exit", exit)
QZ_OP(MainMenuScene, "resetGame", resetGame)
QZ_OP(MainMenuScene, "openWebsiteUrl", openWebsiteUrl)
QZ_OP(MainMenuScene, "openPortalsCrossPromoUrl:", openPortalsCrossPromoUrl)
QZ_OP(MainMenuScene, "showPromoPopup", showPromoPopup)
QZ_OP(MainMenuScene, "rateGame", rateGame)
QZ_OP(MainMenuScene, "showRewardedVideo", showRewardedVideo)
QZ_OP(MainMenuScene, "showRateOrInterstitialAd:", showRateOrInterstitialAd)

// Placeholder editions of this game and their pages.
const MainMenuScene::PromoLink MainMenuScene::kPromoLinks[3] = {
    {"belmark_classic", "https://belmark.example.org/editions/classic", "", ""},
    {"belmark_gardens", "https://belmark.example.org/editions/gardens", "https://belmark.example.org/de/editions/gardens",
     "https://belmark.example.org/fr/editions/gardens"},
    {"belmark_harbour", "https://belmark.example.org/editions/harbour", "", ""},
};

namespace {

// The player's amounts a reset keeps, each at least its configured value.
struct KeptAmount {
    const char* resource;
    const char* configPath;
};
// Each amount kept through resetGame is the larger of the player's current amount and the
// configured value: gold 30 with initialGold 50 keeps 50, gold 200 keeps 200.
constexpr KeptAmount kKeptAmounts[] = {
    {"gold", "initialGold"},
    {"hammers", "initialHammers"},
    {"remcolors", "initialRemColors"},
    {"rockets", "initialRockets"},
};
// Gold added per press of F6 or G in developer mode.
constexpr int64_t kDeveloperGold = 100;

// Visibility changes only when QZRequiredNodeNamed returns a node.
void setShown(QZNode* root, const char* name, bool on) {
    if (QZNode* n = QZRequiredNodeNamed(root, name)) n->setVisible(on);
}

// Shop analytics parameters: the scene name and the state the player came from.
QZRef<QZDictionary> eventParameters(const std::string& fromState) {
    QZRef<QZDictionary> params = QZDictionary::dictionary();
    params->setString("scene", "MainMenu");
    params->setString("fromState", fromState);
    return params;
}

}  // namespace

void MainMenuScene::settingsPopup() { setShown(this, "settings_popup", true); }

void MainMenuScene::exitPopup() { setShown(this, "exit_popup", true); }

void MainMenuScene::exitPopupBack() { setShown(this, "exit_popup", false); }

// beforeClose runs first, so the saved game is marked and the players are written before the
// director closes.
void MainMenuScene::exit() {
    QZDirector* director = getDirector();
    director->beforeClose();
    director->close();
}

// The name, the timer choice and the kept amounts are read before removeAllObjects empties the
// record that holds them, then written back into it.
void MainMenuScene::resetGame() {
    if (QZRef<QZUser> user = QZUserManager::selectedUser()) {
        const QZRef<QZObject> name = user->objectForKey("name");
        const auto* timer = dynamic_cast<const QZNumber*>(user->objectForKey(UserResourcesController::kTimerEnabledOption).get());
        const bool timerEnabled = timer && timer->boolValue();
        int64_t amounts[std::size(kKeptAmounts)];
        for (std::size_t i = 0; i < std::size(kKeptAmounts); ++i)
            amounts[i] = std::max(user->amountOfResource(kKeptAmounts[i].resource),
                                  static_cast<int64_t>(QZConfig::intValueForPath(kKeptAmounts[i].configPath)));
        user->removeAllObjects();
        user->setObjectForKey(QZString::stringWithString("given").get(), "initialResourcesGiven");
        user->setObjectForKey(name.get(), "name");
        // The amounts are added to the emptied record, so each ends at its saved value.
        for (std::size_t i = 0; i < std::size(kKeptAmounts); ++i) user->addAmountOfResource(amounts[i], kKeptAmounts[i].resource);
        user->setObjectForKey(QZNumber::numberWithBool(timerEnabled).get(), UserResourcesController::kTimerEnabledOption);
    } else {
        // With no player, only the achievements are reset; the same commit, refresh and return to
        // "default" follow.
        QZLog("resetGame: no player selected");
    }
    // Achievement progress goes with the record; the rewards it paid cannot be claimed again.
    QZGameCenterManager::sharedManager()->resetAchievements();
    // The reset record is committed before setupUserData and the state change refresh the screen.
    QZUserManager::sharedManager()->commit();
    setupUserData();
    setState("default");
    QZLog("resetGame");
    QZAnalytics::logEvent("resetGame");
}

void MainMenuScene::openWebsiteUrl() { QZShellOpen(kWebsiteShortcut); }

void MainMenuScene::openPortalsCrossPromoUrl(const std::string& edition) {
    // The edition must match a table entry exactly. The German or French page is used only when
    // the locale's name is exactly "de" or "fr" and that page is not empty; otherwise the default
    // page opens, so a German player asking for "belmark_harbour" gets its default page.
    for (const PromoLink& link : kPromoLinks) {
        if (edition != link.edition) continue;
        const std::string& language = QZLocale::currentLocale()->name();
        const char* address = link.address;
        if (language == "de" && *link.addressDe) address = link.addressDe;
        if (language == "fr" && *link.addressFr) address = link.addressFr;
        QZShellOpen(address);
        return;
    }
    QZLog("openPortalsCrossPromoUrl: no edition %@", edition);
}

void MainMenuScene::showPromoPopup() {
    // All three named nodes are made visible before the state is set.
    for (const char* name : {"promo_popup", "promoInner", "mac"}) setShown(this, name, true);
    setState("promo_popup");
}

void MainMenuScene::rateGame() {
    // The current state is left before the rate manager is asked to rate.
    popState();
    QZRateManager::rate();
}

void MainMenuScene::showRewardedVideo() { popState(); }

void MainMenuScene::showRateOrInterstitialAd(const std::string&) {}

// The base class handles the switch first. Entering "goldshop" or "livesshop" logs an event with
// the previous state. The lives shop also sends the rewarded-video flag, as a double when the data
// source holds a real number and as an integer otherwise.
void MainMenuScene::willSwitchFromStateToState(const std::string& oldState, const std::string& newState) {
    QZScene::willSwitchFromStateToState(oldState, newState);
    if (newState == "goldshop") {
        QZAnalytics::logEventWithParameters("goldShopOpened", eventParameters(oldState).get());
    } else if (newState == "livesshop") {
        QZRef<QZDictionary> params = eventParameters(oldState);
        const QZNumberDataSource* video = UserResourcesController::sharedController()->hasRewardedVideo();
        params->setObjectForKey(video->isReal() ? QZNumber::numberWithDouble(video->doubleValue()).get()
                                                : QZNumber::numberWithInt(video->longLongValue()).get(),
                                "hasRewardedVideo");
        QZAnalytics::logEventWithParameters("livesShopOpened", params.get());
    }
}

void MainMenuScene::keyDown(unsigned code) {
    // F3 opens the achievements and still falls through to the developer keys and the base
    // handler; F4 replaces the scene and returns at once.
    if (code == kbF3) {
        showAchievements();
    } else if (code == kbF4) {
        getDirector()->setScene(JigsawScene::make().get());
        return;
    }
    if (QZSettingsManager::sharedManager()->devmode()) {
        QZLifeManager* lives = QZLifeManager::sharedManager();
        switch (code) {
        case kbF6:
        case kbG:
            // Players are saved even when no player is selected and no gold was added.
            if (QZRef<QZUser> user = QZUserManager::selectedUser()) user->addAmountOfResource(kDeveloperGold, "gold");
            QZUserManager::saveUsers();
            break;
        case kbD: lives->removeLife(); break;
        case kbA: lives->addLife(); break;
        // U toggles unlimited lives; V below flips the shared rewarded-video flag that the lives
        // shop analytics reads.
        case kbU: lives->setUnlimited(!lives->unlimited()); break;
        case kbR: pushAndSetState("daily_reward"); break;
        case kbS: pushAndSetState("rate_us"); break;
        case kbP: QZUserManager::sharedManager()->reload(); break;
        case kbV: {
            QZNumberDataSource* video = UserResourcesController::sharedController()->hasRewardedVideo();
            video->setBool(!video->boolValue());
            break;
        }
        default: break;
        }
    }
    // Every key but F4 reaches the base scene's handler.
    QZScene::keyDown(code);
}
