// The player's progress as the scene files show it: total stars and
// collected artifacts over the journey, and the name, stars and artifacts of
// the episode the main menu selected. The totals follow the user manager's
// notification (a change of player or of the player's amounts) and the flow
// manager's checkForAchievements after a won part; the episode values
// change only when an episode is selected.
#pragma once

#include "game/GameEpisode.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class UserProgressController : public QZObject {
    QZ_DECLARE_CLASS(UserProgressController)
public:
    // Creates the values, reads the totals and listens to the user manager.
    UserProgressController();
    ~UserProgressController() override;
    // Created on first use, never freed.
    static UserProgressController* sharedController();

    GameEpisode* selectedEpisode() const { return selectedEpisode_.get(); }
    // Selects the episode (or none) and refreshes its name, stars and artifacts.
    void setSelectedEpisode(GameEpisode* episode);
    // Refreshes the two totals.
    void syncValues();
    // The user manager's notification.
    void notifyUserChange(QZObject* sender);

    QZNumberDataSource* totalArtifactsCount() const { return totalArtifactsCount_.get(); }
    QZNumberDataSource* totalStarsCount() const { return totalStarsCount_.get(); }
    QZStringDataSource* selectedEpisodeName() const { return selectedEpisodeName_.get(); }
    QZNumberDataSource* episodeStarsCount() const { return episodeStarsCount_.get(); }
    QZNumberDataSource* episodeArtifactsCount() const { return episodeArtifactsCount_.get(); }
    // Offered to the scene files; nothing sets it.
    QZNumberDataSource* secondChanceTimerDataSource() const { return secondChanceTimer_.get(); }

private:
    QZRef<GameEpisode> selectedEpisode_;
    QZRef<QZNumberDataSource> totalArtifactsCount_ = QZMake<QZNumberDataSource>();
    QZRef<QZNumberDataSource> totalStarsCount_ = QZMake<QZNumberDataSource>();
    QZRef<QZStringDataSource> selectedEpisodeName_ = QZMake<QZStringDataSource>();
    QZRef<QZNumberDataSource> episodeStarsCount_ = QZMake<QZNumberDataSource>();
    QZRef<QZNumberDataSource> episodeArtifactsCount_ = QZMake<QZNumberDataSource>();
    QZRef<QZNumberDataSource> secondChanceTimer_ = QZMake<QZNumberDataSource>();
};
