// The main menu ("data/scenes/main_menu.sg.xml", loaded on every entry to
// the stage): the episode map with one button per episode and the level list
// of the selected episode.
//
// Map: the nodes "eb%i" (button, child "episode_active"), "eb%iia" and
// "eb%id" of episode N (counted from 1) under "episodesOnMap". Episodes open
// in sequence: the first, and every one after a completed episode, is open;
// an open, uncompleted episode is marked active; a locked one has its "d"
// node enabled (it carries the locked-episode popup) and that node's child
// "lock" shown (hidden on an open episode). The first showing of
// the map for a player sets "tutorial" 0.5 s later (remembered in the
// player's "tutorials" under "map"); its button leads to the map, with the
// wiki of part 0 (when there is one) pushed over it; once every part is
// completed the map shows "final_message" once per player.
//
// Level list: one item ("data/scenes/main_menu/item.xml") per part of the
// selected episode in the drag box "items_dragbox", numbered from the part's
// ID + 1; an item is open when its part or the previous part of the episode
// is completed (the first part is always open) and marked as next when its
// part is not completed and the previous one is. An open item's click string
// starts its part; a locked item is disabled. Episode numbers from click
// strings are checked: one outside the map's episodes logs and does nothing.
//
// Settings and leaving: the settings and exit popups are nodes shown and
// hidden by name; `exit` saves what closing the window saves, then ends the
// main loop. The game reset empties the selected player's record but for the
// name, the timer choice and the four amounts (each raised to the configured
// minimum), clears the achievement progress and shows the home screen.
// Web pages open only through the engine's safe shell (http and https).
// Keys: F3 and F4 for every player; the others only in developer mode.
//
// Achievements (MainMenuScene+Achievements.cpp): the list in the drag box
// "achievements_dragbox", one item ("data/scenes/main_menu/popups/
// achievements/achievement.xml") per achievement, showing its progress and,
// once it is earned, a claim button for its gold reward until the player has
// claimed it (the claimed IDs are the player's option "achievementRewards").
// The map's badge "availableRewardsCount" counts the rewards waiting.
//
// The scene subscribes to player changes while it lives and unsubscribes
// when freed.
#pragma once

#include <string>

#include "vask/core/QZDataSource.h"
#include "vask/scene/QZScene.h"

class GameEpisode;

class MainMenuScene : public QZScene {
    QZ_DECLARE_CLASS(MainMenuScene)
public:
    static constexpr const char* kSceneFile = "data/scenes/main_menu.sg.xml";
    static constexpr const char* kItemFile = "data/scenes/main_menu/item.xml";
    static constexpr const char* kMenuMusic = "data/music/OV_music_belmark_01.ogg";
    static constexpr float kTutorialDelay = 0.5f;
    // How many item heights stay in view at the end of the list.
    static constexpr float kItemsKeptInView = 2.8f;

    // Made through the class's factory (`init`): subscribes to player changes.
    static QZRef<MainMenuScene> make();
    MainMenuScene();
    ~MainMenuScene() override;

    void onEnterStage() override;
    void userAdded() override;
    void beforeClose() override;
    void onSuspend() override;
    void notifyUserChange(QZObject* sender);

    // --- the map ---------------------------------------------------------
    void showMap() { showMapImmediatelyFlag(false); }
    void showMapImmediately() { showMapImmediatelyFlag(true); }
    void showMapImmediatelyFlag(bool immediately);
    void syncEpisodesButtons();
    // The episode's number as text ("1" for the first); a number outside the
    // episodes, or not a number, logs and changes nothing.
    void showEpisode(const std::string& number);
    void showCurrentEpisode();
    void showDisabledPopupForEpisode(const std::string& episode);
    void continueFromFirstTutorial();
    void showFirstWiki();
    void wikiContinue();
    void setupUserData();
    void saveSaveScene();

    // --- the level list -----------------------------------------------------
    void showSelectedEpisodeLevels();
    void showWikiForPart(const std::string& partID);
    void playNextUnplayedLevel();
    void setTimedMode();
    void setRelaxedMode();

    // --- settings, reset, web links, promotion, keys -----------------------
    void settingsPopup();
    void exitPopup();
    void exitPopupBack();
    // Saves as closing the window does (saved game marked, players written),
    // then ends the director's main loop.
    void exit();
    void resetGame();
    // The shortcut "website.url" of the working folder.
    void openWebsiteUrl();
    // The page of another edition (see kPromoLinks); an unknown name opens nothing.
    void openPortalsCrossPromoUrl(const std::string& edition);
    void showPromoPopup();
    void rateGame();
    void showRewardedVideo();
    void showRateOrInterstitialAd(const std::string& when);
    void willSwitchFromStateToState(const std::string& oldState, const std::string& newState) override;
    void keyDown(unsigned code) override;

    // The promotion table: an edition's page, with optional German and
    // French pages (empty: the default one).
    struct PromoLink {
        const char* edition;
        const char* address;
        const char* addressDe;
        const char* addressFr;
    };
    static const PromoLink kPromoLinks[3];
    static constexpr const char* kWebsiteShortcut = "website.url";

    // --- achievements ---------------------------------------------------------
    static constexpr const char* kAchievementItemFile = "data/scenes/main_menu/popups/achievements/achievement.xml";
    static constexpr const char* kClaimEffect = "data/effects/claim_reward.xml";
    static constexpr const char* kClaimedRewardsOption = "achievementRewards";
    // Shows the number of rewards waiting on the map's badge; hides it at 0.
    void updateAchievementsBadge();
    // Rebuilds the list and sets state "achievements"; scrolls to the first
    // claimable item.
    void showAchievements();
    // Pays the achievement's reward into the player's gold once: only when it
    // is earned and not yet claimed (an unknown ID pays nothing).
    void clamRewardForAchievement(const std::string& ID);

    // --- accessors -------------------------------------------------------
    QZNumberDataSource* itemListScrollPosition() const { return itemListScrollPosition_.get(); }
    QZNumberDataSource* achievementListScrollPosition() const { return achievementListScrollPosition_.get(); }
    const std::string& wikiIDToShow() const { return wikiIDToShow_; }
    void setWikiIDToShow(const std::string& id) { wikiIDToShow_ = id; }
    // The lowest scroll offset of the last built list (may be positive when
    // the list is shorter than the kept view; the drag box then keeps 0).
    float computedMinDisplacementY() const { return computedMinDisplacementY_; }

private:
    void addAchievementItem(QZNode* box, const class QZAchievement& a, const class QZArray* claimed, float y,
                            QZNode*& firstClaimable);
    void addLevelItem(QZNode* box, const class GamePart& part, bool previousCompleted, float y, QZNode*& marked);

    QZRef<QZNumberDataSource> itemListScrollPosition_ = QZMake<QZNumberDataSource>();
    QZRef<QZNumberDataSource> achievementListScrollPosition_ = QZMake<QZNumberDataSource>();
    std::string wikiIDToShow_;
    float computedMinDisplacementY_ = 0.0f;
};
