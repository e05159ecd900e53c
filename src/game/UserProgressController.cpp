/*
 * Publishes the player's progress as data sources that scenes reach by operation name. syncValues
 * reads the totals from the flow manager, once in the constructor and again on each user manager
 * notification. setSelectedEpisode fills the episode name, stars and artifacts. With a null
 * episode it sets an empty localized name and two zeros.
 */
#include "game/UserProgressController.h"

#include "game/flow/GameFlowManager.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZUserManager.h"

QZ_DEFINE_CLASS(UserProgressController, QZObject)
QZ_SHARED_INSTANCE(UserProgressController, sharedController)
QZ_OP(UserProgressController, "totalArtifactsCount", totalArtifactsCount)
QZ_OP(UserProgressController, "totalStarsCount", totalStarsCount)
QZ_OP(UserProgressController, "selectedEpisodeName", selectedEpisodeName)
QZ_OP(UserProgressController, "episodeStarsCount", episodeStarsCount)
QZ_OP(UserProgressController, "episodeArtifactsCount", episodeArtifactsCount)
QZ_OP(UserProgressController, "secondChanceTimerDataSource", secondChanceTimerDataSource)
QZ_OP(UserProgressController, "selectedEpisode", selectedEpisode)
QZ_OP(UserProgressController, "setSelectedEpisode:", setSelectedEpisode)
QZ_OP(UserProgressController, "syncValues", syncValues)
QZ_OP(UserProgressController, "notifyUserChange:", notifyUserChange)

UserProgressController::UserProgressController() {
    syncValues();
    // Subscribes only after the first read, so the totals already hold current values when the
    // first notification comes.
    QZUserManager::sharedManager()->subscribeObserverWithSelector(this, "notifyUserChange:");
}

UserProgressController::~UserProgressController() { QZUserManager::sharedManager()->unsubscribeObserver(this); }

UserProgressController* UserProgressController::sharedController() {
    static UserProgressController* shared = [] {
        auto* c = new UserProgressController();
        c->retain();  // never freed
        return c;
    }();
    return shared;
}

void UserProgressController::setSelectedEpisode(GameEpisode* episode) {
    selectedEpisode_ = episode;
    // With no episode the empty string still goes through QZLocalize.
    selectedEpisodeName_->setString(QZLocalize(episode ? episode->name() : std::string()));
    episodeStarsCount_->setUnsignedInt(episode ? episode->starsCount() : 0);
    episodeArtifactsCount_->setUnsignedInt(episode ? episode->artifactsCount() : 0);
}

void UserProgressController::syncValues() {
    GameFlowManager* flow = GameFlowManager::sharedManager();
    // The artifact total is the number of collected ids, narrowed to unsigned.
    totalArtifactsCount_->setUnsignedInt(static_cast<unsigned>(flow->collectedArtifactsIds().size()));
    totalStarsCount_->setUnsignedInt(flow->starsCount());
}

void UserProgressController::notifyUserChange(QZObject*) { syncValues(); }
