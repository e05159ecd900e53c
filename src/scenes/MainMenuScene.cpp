/*
 * Runs the main menu: each entry to the stage loads the scene file, opens the first-player form
 * when no player is selected, and syncs the map's episode buttons. The map locks episodes in
 * sequence, starts the one-time tutorial, and shows the final message once every part is
 * completed. Choosing an episode stores it as the selected episode in UserProgressController, and
 * showSelectedEpisodeLevels builds that episode's level rows into a drag box. A wiki ID left
 * pending in wikiIDToShow_ is shown once the list is up. Player changes arrive through the
 * subscription made in make and dropped in the destructor.
 */
#include "scenes/MainMenuScene.h"

#include <charconv>
#include <cmath>

#include "KolvArtifactManager.h"
#include "QZPurchaseManager.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "game/UserProgressController.h"
#include "game/UserResourcesController.h"
#include "game/flow/GameFlowManager.h"
#include "scenes/PartSceneSupport.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/services/QZUsersController.h"
#include "wiki/WikiManager.h"

// Colon-ended names take one argument; "showMapImmediately:" maps to the variant taking a bool
// flag.
QZ_DEFINE_CLASS(MainMenuScene, QZScene)
QZ_OP(MainMenuScene, "userAdded", userAdded)
QZ_OP(MainMenuScene, "notifyUserChange:", notifyUserChange)
QZ_OP(MainMenuScene, "showMap", showMap)
QZ_OP(MainMenuScene, "showMapImmediately", showMapImmediately)
QZ_OP(MainMenuScene, "showMapImmediately:", showMapImmediatelyFlag)
QZ_OP(MainMenuScene, "syncEpisodesButtons", syncEpisodesButtons)
QZ_OP(MainMenuScene, "showEpisode:", showEpisode)
QZ_OP(MainMenuScene, "showCurrentEpisode", showCurrentEpisode)
QZ_OP(MainMenuScene, "showDisabledPopupForEpisode:", showDisabledPopupForEpisode)
QZ_OP(MainMenuScene, "continueFromFirstTutorial", continueFromFirstTutorial)
QZ_OP(MainMenuScene, "showFirstWiki", showFirstWiki)
QZ_OP(MainMenuScene, "wikiContinue", wikiContinue)
QZ_OP(MainMenuScene, "setupUserData", setupUserData)
QZ_OP(MainMenuScene, "saveSaveScene", saveSaveScene)
QZ_OP(MainMenuScene, "showSelectedEpisodeLevels", showSelectedEpisodeLevels)
QZ_OP(MainMenuScene, "showWikiForPart:", showWikiForPart)
QZ_OP(MainMenuScene, "playNextUnplayedLevel", playNextUnplayedLevel)
QZ_OP(MainMenuScene, "setTimedMode", setTimedMode)
QZ_OP(MainMenuScene, "setRelaxedMode", setRelaxedMode)
QZ_OP(MainMenuScene, "itemListScrollPosition", itemListScrollPosition)
QZ_OP(MainMenuScene, "achievementListScrollPosition", achievementListScrollPosition)

// Scenes made by name are made through `make`, so they are subscribed.
QZ_FACTORY(MainMenuScene, make)

namespace {
// Both helpers do nothing when the named child is absent.
void showChild(QZNode* root, const char* name, bool on) {
    if (QZRef<QZNode> n = root->getChildByName(name)) n->setVisible(on);
}
void enableChild(QZNode* root, const char* name, bool on) {
    if (QZRef<QZNode> n = root->getChildByName(name)) n->setEnabled(on);
}

// A whole decimal number, or none.
bool parseNumber(const std::string& text, long& out) {
    // The whole text must be a decimal number with an optional leading minus: "3" gives 3, while
    // "", "3a", " 3" and "+3" fail, as does a value too large for long.
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}
}  // namespace

// The subscription makes the user manager call notifyUserChange: on player changes, and the
// destructor removes it; a scene made any other way receives none.
QZRef<MainMenuScene> MainMenuScene::make() {
    QZRef<MainMenuScene> scene = QZMake<MainMenuScene>();
    KolvArtifactManager::sharedManager();
    QZUserManager::sharedManager()->subscribeObserverWithSelector(scene.get(), "notifyUserChange:");
    return scene;
}

MainMenuScene::MainMenuScene() = default;

MainMenuScene::~MainMenuScene() { QZUserManager::sharedManager()->unsubscribeObserver(this); }

void MainMenuScene::onEnterStage() {
    // The life manager reschedules after all targets are cleared, so its schedule is not wiped
    // with the rest.
    QZScheduler::sharedScheduler()->removeAllTargets();
    QZLifeManager::sharedManager()->reschedule();
    loadFromFile(kSceneFile);
    QZScene::onEnterStage();
    QZRef<QZTextInput> input = QZCast<QZTextInput>(getChildByName("first_username_input"));
    if (input && input->font()) {
        // The system user name, filtered to what the input's font can draw, prefills the
        // new-player name; an empty result leaves the name as it was.
        const std::string name = input->font()->filterText(QZResourceManager::osUserName());
        if (!name.empty()) QZUsersController::sharedController()->newUserName()->setString(name);
    }
    if (!QZUserManager::selectedUser()) setState("add_first_user");
    if (QZAudioManager* audio = getAudioManager()) audio->playMusic(kMenuMusic);
    if (QZRef<QZPurchaseManager> purchases = QZPurchaseManager::sharedManager()) purchases->requestProductData();
    syncEpisodesButtons();
    setupUserData();
    updateAchievementsBadge();
}

// A new player receives the initial resources, is saved, and goes straight into the first level.
void MainMenuScene::userAdded() {
    UserResourcesController::sharedController()->giveInitialResources();
    QZUserManager::sharedManager()->save();
    GameFlowManager::sharedManager()->startFirstLevel();
}

// Called through the subscription made in make; the sender is ignored.
void MainMenuScene::notifyUserChange(QZObject*) {
    setupUserData();
    updateAchievementsBadge();
}

void MainMenuScene::setupUserData() { (void)QZUserManager::selectedUser(); }

void MainMenuScene::saveSaveScene() { PartSceneMarkSavedGame("main"); }

// Also run on suspend, so both paths mark the saved game and write the players.
void MainMenuScene::beforeClose() {
    saveSaveScene();
    QZUserManager::sharedManager()->save();
}

void MainMenuScene::onSuspend() { beforeClose(); }

// --- the map ----------------------------------------------------------------------------

void MainMenuScene::showMapImmediatelyFlag(bool immediately) {
    // The player's "tutorials" entries are copied into a fresh dictionary, and only that copy is
    // stored back.
    QZRef<QZUser> user = QZUserManager::selectedUser();
    QZRef<QZDictionary> tutorials = QZDictionary::dictionary();
    if (user)
        if (auto* old = dynamic_cast<QZDictionary*>(user->objectForKey("tutorials").get()))
            for (const std::string& key : old->allKeys()) tutorials->setObjectForKey(old->objectForKey(key), key);
    // The first showing marks "map" with 1, saves, and sets "tutorial" after kTutorialDelay; with
    // no player the mark is never stored, so every showing starts the tutorial. Later showings set
    // "map" at once, with zero time when immediately is true.
    if (!tutorials->hasKey("map")) {
        tutorials->setObjectForKey(QZNumber::numberWithInt(1).get(), "map");
        if (user) user->setObjectForKey(tutorials.get(), "tutorials");
        QZUserManager::saveUsers();
        runAction(QZWait::waitForAndDo(kTutorialDelay, QZSetState::actionWithState("tutorial").get()).get());
    } else if (immediately) {
        setStateForTime("map", 0.0f);
    } else {
        setState("map");
    }
    // Once every part is completed, "final_message" replaces the map state; the
    // "allLevelsCompletePopup" key keeps it to one showing per player.
    if (!user || !GameFlowManager::sharedManager()->allPartsCompleted()) return;
    if (user->objectForKey("allLevelsCompletePopup")) return;
    user->setObjectForKey(QZNumber::numberWithBool(true).get(), "allLevelsCompletePopup");
    setState("final_message");
    QZUserManager::sharedManager()->save();
}

// Walks the episodes in order, carrying whether the previous one is completed, which is true
// before the first. With completion yes, no, no, episode 1 is open, episode 2 open and active, and
// episode 3 locked. Missing nodes are skipped.
void MainMenuScene::syncEpisodesButtons() {
    QZLog("syncEpisodesButtons");
    QZRef<QZNode> map = getChildByName("episodesOnMap");
    bool previousCompleted = true;
    int n = 1;
    for (const auto& episode : GameFlowManager::sharedManager()->episodes()) {
        const bool completed = episode->completed();
        QZLog("episode (%i) completed: %i prev: %i", n, completed ? 1 : 0, previousCompleted ? 1 : 0);
        if (map) {
            QZRef<QZNode> button = map->getChildByName(QZFormat("eb%i", n));
            const bool open = completed || previousCompleted;
            if (button) {
                button->setEnabled(open);
                showChild(button.get(), "episode_active", open && !completed);
            }
            showChild(map.get(), QZFormat("eb%iia", n).c_str(), false);
            enableChild(map.get(), QZFormat("eb%id", n).c_str(), !open);
            // The cover's lock picture shows only on a locked episode.
            if (QZRef<QZNode> cover = map->getChildByName(QZFormat("eb%id", n))) showChild(cover.get(), "lock", !open);
        }
        previousCompleted = completed;
        ++n;
    }
}

void MainMenuScene::showEpisode(const std::string& number) {
    QZLog("showEpisode:%@", number);
    const auto& episodes = GameFlowManager::sharedManager()->episodes();
    long n = 0;
    // Numbers count from 1 and index at n - 1, so "2" selects the second episode; "0", a number
    // past the last, or text that is not a number logs and returns.
    if (!parseNumber(number, n) || n < 1 || n > static_cast<long>(episodes.size())) {
        QZLog("showEpisode: no episode %@ (the journey has %i)", number, static_cast<int>(episodes.size()));
        return;
    }
    UserProgressController::sharedController()->setSelectedEpisode(episodes[static_cast<std::size_t>(n - 1)].get());
    showSelectedEpisodeLevels();
}

void MainMenuScene::showCurrentEpisode() {
    QZLog("showCurrentEpisode");
    // The first uncompleted episode is selected even when its ID is past "lastAvailableEpisodeID";
    // the list is shown only when the ID is at most that value.
    QZRef<GameEpisode> episode = GameFlowManager::sharedManager()->firstUncompletedEpisode();
    if (!episode) return;
    UserProgressController::sharedController()->setSelectedEpisode(episode.get());
    const auto last = static_cast<uint32_t>(QZConfig::intValueForPath("lastAvailableEpisodeID"));
    if (last < episode->ID()) return;
    showSelectedEpisodeLevels();
}

void MainMenuScene::showDisabledPopupForEpisode(const std::string& episode) {
    // The episode text is only logged; every locked episode shows the same state.
    QZLog("showDisabledPopupForEpisode: %@", episode);
    setState("episode_locked");
}

void MainMenuScene::continueFromFirstTutorial() {
    // The map first, then the first wiki pushed over it: closing the wiki pops
    // back to the map (over the tutorial it would show the tutorial again,
    // whose button opens the wiki again, and the player would never leave).
    setState("map");
    if (WikiManager::sharedManager()->hasWikiForKey("0")) showFirstWiki();
}

void MainMenuScene::showFirstWiki() {
    QZAnalytics::logEvent("showFirstWiki");
    WikiManager::sharedManager()->showFirstWikiOnScene(this);
}

void MainMenuScene::wikiContinue() {
    QZAnalytics::logEvent("closeWiki");
    popState();
}

// --- the level list -----------------------------------------------------------------------

void MainMenuScene::addLevelItem(QZNode* box, const GamePart& part, bool previousCompleted, float y,
                                 QZNode*& marked) {
    // A row is open when its part or the previous part is completed. It is marked when its part is
    // not completed but the previous one is. When several rows qualify, e.g. completion yes, no,
    // yes, no, marked ends on the last of them.
    QZRef<QZNode> item = QZNode::node();
    item->loadFromFile(kItemFile);
    item->setPosition(CGPoint{0.0f, y});
    const bool completed = part.completed();
    const bool open = completed || previousCompleted;
    const bool hasArtifact = !part.artifactID().empty();
    QZRef<QZNode> cnt = item->getChildByName("cnt");
    QZNode* inner = cnt ? cnt.get() : item.get();
    // Rows are numbered from part ID + 1, so part 0 reads "1"; a part without an artifact gets
    // empty text.
    if (QZRef<QZNode> n = inner->getChildByName("number")) n->setTextString(QZFormat("%i", static_cast<int>(part.ID() + 1)));
    if (QZRef<QZNode> n = inner->getChildByName("text")) n->setTextString(hasArtifact ? QZLocalize(part.artifactID()) : "");
    if (cnt) cnt->setOnClick(
        QZCheckedClickString(QZFormat("GameFlowManager startGamePart:%i", static_cast<int>(part.ID())), nullptr));
    QZRef<QZNode> wiki = item->getChildByName("wikiBtn");
    const std::string id = QZFormat("%i", static_cast<int>(part.ID()));
    if (wiki) {
        // The wiki key is the part ID as decimal text; the button shows only when a wiki exists
        // and is enabled only on an open row.
        const bool has = WikiManager::sharedManager()->hasWikiForKey(id);
        wiki->setVisible(has);
        if (has) wiki->setOnClick(QZCheckedClickString("showWikiForPart:" + id, staticClass()));
        wiki->setEnabled(open);
    }
    box->addChild(item.get());
    item->setEnabled(open);
    enableChild(inner, "btn", open);
    QZRef<QZNode> done = inner->getChildByName("imageCompleted");
    QZRef<QZNode> shadow = inner->getChildByName("image");
    if (done) done->setVisible(hasArtifact && completed);
    if (shadow) shadow->setVisible(hasArtifact && !completed);
    // An artifact shows its full picture once completed and its "_s" picture before that; rows
    // without an artifact hide both.
    if (hasArtifact && completed && done) done->setImage(QZFormat("data/gfx/artifacts/%@.png", part.artifactID()));
    if (hasArtifact && !completed && shadow) shadow->setImage(QZFormat("data/gfx/artifacts/%@_s.png", part.artifactID()));
    // A locked level shows its padlock in place of its number.
    showChild(inner, "imageLocked", !open);
    showChild(inner, "number", open);
    // The star variant is chosen by the star count as text, e.g. "2".
    if (auto stars = QZCast<QZVariantContainer>(inner->getChildByName("timeStars"))) stars->selectChild(QZFormat("%i", part.stars()));
    const bool next = !completed && previousCompleted;
    showChild(inner, "selectionMarker", next);
    if (next) marked = item.get();
}

void MainMenuScene::showSelectedEpisodeLevels() {
    UserProgressController* progress = UserProgressController::sharedController();
    // With no selected episode the first uncompleted one is chosen; if that is null too, the list
    // stays empty.
    if (!progress->selectedEpisode())
        progress->setSelectedEpisode(GameFlowManager::sharedManager()->firstUncompletedEpisode().get());
    QZRef<QZDragBox> box = QZCast<QZDragBox>(getChildByName("items_dragbox"));
    if (box) box->removeAllChildren();
    float y = 0.0f;
    float lastHeight = 0.0f;
    QZNode* marked = nullptr;
    if (GameEpisode* episode = progress->selectedEpisode()) {
        // Starting true keeps the first part always open.
        bool previousCompleted = true;
        for (const auto& part : episode->parts()) {
            if (!part || !box) continue;
            addLevelItem(box.get(), *part, previousCompleted, y, marked);
            lastHeight = box->content()->children().back()->size().height;
            y = std::trunc(y + lastHeight);
            previousCompleted = part->completed();
        }
    }
    // Stored even without a drag box: 5 rows of 100 give -(500 - 280) = -220, while 2 rows give
    // +80.
    computedMinDisplacementY_ = -(y - kItemsKeptInView * lastHeight);
    if (box) {
        box->setMinDisplacementY(computedMinDisplacementY_);
        if (marked) {
            const CGRect f = marked->frame();
            box->scrollToImmediately(CGPoint{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, true);
        }
    }
    setState("episode_levels");
    // The pending ID is copied and cleared before showWikiForPart, so it is shown once, over the
    // level-list state just set.
    if (!wikiIDToShow_.empty()) {
        const std::string id = wikiIDToShow_;
        wikiIDToShow_.clear();
        showWikiForPart(id);
    }
}

// Logs the part ID, then shows that part's wiki on this scene.
void MainMenuScene::showWikiForPart(const std::string& partID) {
    QZRef<QZDictionary> params = QZDictionary::dictionary();
    params->setObjectForKey(QZStr(partID).get(), "partID");
    QZAnalytics::logEventWithParameters("showWiki", params.get());
    WikiManager::sharedManager()->showWikiForPartOnScene(partID, this);
}

void MainMenuScene::playNextUnplayedLevel() {
    QZLog("playNextUnplayedItem");
    GameFlowManager::sharedManager()->startFirstUncompletedGamePart();
}

// Both modes store the timer choice before the first uncompleted part starts.
void MainMenuScene::setTimedMode() {
    UserResourcesController::sharedController()->setTimerEnabled(true);
    GameFlowManager::sharedManager()->startFirstUncompletedGamePart();
}

void MainMenuScene::setRelaxedMode() {
    UserResourcesController::sharedController()->setTimerEnabled(false);
    GameFlowManager::sharedManager()->startFirstUncompletedGamePart();
}
