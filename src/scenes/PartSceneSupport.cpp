/*
 * Free helpers the part scenes call for analytics, music, the selected player's saved game and
 * result dictionaries, showing child nodes, and leaving for the main menu. They keep no state of
 * their own: each call goes straight to the selected user, the audio manager, the scheduler or the
 * scene manager. PartSceneAfterLeaving acts on whatever scene is current, so it only reaches the
 * menu once PartSceneShowMainMenu has set it.
 */
#include "scenes/PartSceneSupport.h"

#include <iterator>
#include <vector>

#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "game/UserProgressController.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRandom.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZUserManager.h"

namespace {

constexpr const char* kMusicTracks[] = {
    "data/music/OV_music_belmark_01.ogg",
    "data/music/OV_music_belmark_02.ogg",
    "data/music/OV_music_belmark_03.ogg",
};
// How many times the episode's own track joins the list.
constexpr int kEpisodeTrackWeight = 4;
constexpr const char* kSavedGameOption = "savedGame";
constexpr const char* kLoadingSceneFile = "data/scenes/loading.sg.xml";
constexpr const char* kMainPreloadList = "data/preload.plist";

}  // namespace

void PartSceneLogEvent(const GamePart* part, const std::string& name, const QZDictionary* parameters) {
    QZRef<QZDictionary> params = QZDictionary::dictionary();
    // The caller's entries are copied first, so the part keys written after them replace any
    // caller values of the same name; the caller's dictionary is only read.
    if (parameters)
        for (const std::string& key : parameters->allKeys()) params->setObjectForKey(parameters->objectForKey(key), key);
    if (part) {
        params->setObjectForKey(QZString::stringWithString(part->IDString()).get(), "gamePartID");
        params->setObjectForKey(QZString::stringWithString(part->IDString()).get(), "level_uid");
    }
    QZAnalytics::logEventWithParameters(name, params.get());
}

void PartScenePut(QZDictionary* d, const char* key, const QZRef<QZObject>& value) {
    d->setObjectForKey(value.get(), key);
}

QZRef<QZObject> PartSceneNumber(int64_t v) { return QZNumber::numberWithInt(v); }

std::string PartSceneText(const QZObject* o) {
    if (auto* s = dynamic_cast<const QZString*>(o)) return s->str();
    return {};
}

QZRef<QZDictionary> PartSceneUserDictionary(QZUser* user, const char* key) {
    // QZCast gives null both when the key is absent and when it holds another kind of object; the
    // second objectForKey call tells these apart so only the second case is logged.
    QZRef<QZDictionary> d = QZCast<QZDictionary>(user->objectForKey(key));
    if (!d) {
        if (user->objectForKey(key)) QZLog("PartScene: user option \"%@\" is not a dictionary; replaced", key);
        d = QZDictionary::dictionary();
        user->setObjectForKey(d.get(), key);
    }
    return d;
}

void PartSceneShowChild(QZNode* scene, const char* name, bool on) {
    if (QZRef<QZNode> node = scene->getChildByName(name)) {
        node->setEnabled(on);
        node->setVisible(on);
    }
}

void PartSceneStartMusic(const GamePart* part) {
    // Copied into a vector because the episode's track may be appended and the list is then moved
    // into the audio manager.
    std::vector<std::string> list(std::begin(kMusicTracks), std::end(kMusicTracks));
    int chosen = -1;
    // If the part's track matches more than one entry, the last match wins; -1 means no match and
    // leads to the random pick.
    if (part)
        for (std::size_t i = 0; i < list.size(); ++i)
            if (part->musicTrack() == list[i]) chosen = static_cast<int>(i);
    GameEpisode* episode = part ? part->episode() : nullptr;
    // The episode track is appended kEpisodeTrackWeight times. With the three shared tracks it
    // fills indices 3 to 6 of the seven the random pick draws from.
    if (episode && !episode->musicTrack().empty())
        for (int i = 0; i < kEpisodeTrackWeight; ++i) list.push_back(episode->musicTrack());
    // Taken before the move on the next line, after which list is no longer read.
    const int count = static_cast<int>(list.size());
    getAudioManager()->setMusicList(std::move(list));
    // A preferred index can only be 0 to 2, because it was found before the episode entries were
    // appended. So the episode track plays only through the random pick.
    if (chosen < 0) chosen = QZRandI(0, count - 1);
    getAudioManager()->playMusicIdx(chosen);
}

QZRef<QZDictionary> PartSceneSavedGame() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // Without a selected user there is no saved game, and callers get null.
    if (!user) return nullptr;
    return QZCast<QZDictionary>(user->objectForKey(kSavedGameOption));
}

void PartSceneMarkSavedGame(const char* exitScene) {
    if (QZRef<QZDictionary> saved = PartSceneSavedGame())
        saved->setObjectForKey(QZString::stringWithString(exitScene).get(), "exitScene");
}

void PartSceneRemoveSavedGame() {
    if (QZRef<QZUser> user = QZUserManager::selectedUser()) user->removeObjectForKey(kSavedGameOption);
}

void PartScenePreloadMain() {
    QZScheduler::sharedScheduler()->removeAllTargets();
    // Runs after removeAllTargets, so the life manager is scheduled again after the clear rather
    // than before it.
    QZLifeManager::sharedManager()->reschedule();
    QZActionManager::sharedManager()->stopAllActions();
    QZRef<QZScene> loading = QZScene::scene();
    loading->loadFromFile(kLoadingSceneFile);
    if (QZRef<QZNode> tip = loading->getChildByName("tip")) tip->setTextString("");
    getDirector()->preloadWithSceneAndList(loading.get(), kMainPreloadList);
}

void PartSceneShowMainMenu(const std::string& openingOperation) {
    const QZClass* cls = QZClassNamed("MainMenuScene");
    // The menu is looked up by registered name. A missing class and a class whose instance is not
    // a QZScene both end in the log line below.
    QZRef<QZScene> menu = cls ? QZCast<QZScene>(cls->create()) : nullptr;
    if (!menu) {
        QZLog("no main menu scene to open");
        return;
    }
    if (openingOperation.empty())
        QZSceneManager::sharedManager()->setScene(menu.get());
    else
        QZSceneManager::sharedManager()->setSceneWithSelectorName(menu.get(), openingOperation);
}

std::string PartSceneMenuAfterPart(const GamePart* part, bool rewardsFirst) {
    GameEpisode* episode = part ? part->episode() : nullptr;
    // A part with ID 0, no episode, or a completed episode always goes to the map. These checks
    // come before the reward check, so rewardsFirst has no effect on them.
    if (!part || part->ID() == 0 || !episode || episode->completed()) return "showMapImmediately";
    // An empty result makes PartSceneShowMainMenu use plain setScene, so the menu opens with no
    // operation.
    if (rewardsFirst && QZAchievementManager::sharedManager()->hasAchievementsWithRewards()) return "";
    // Side effect: the episode becomes the selected one before the operation name is returned.
    UserProgressController::sharedController()->setSelectedEpisode(episode);
    return "showSelectedEpisodeLevels";
}

void PartSceneAfterLeaving(const char* when) {
    QZScene* current = QZSceneManager::currentScene();
    // The check comes first, so a current scene without the operation is skipped silently.
    if (current && QZRespondsTo(current, "showRateOrInterstitialAd:")) QZSendText(current, "showRateOrInterstitialAd:", when);
}
