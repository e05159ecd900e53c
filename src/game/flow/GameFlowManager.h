// The journey and the way into it.
//
// The shared manager reads the episodes and their parts from
// "data/episodes.plist" (docs/formats/journey.md), gives every board part
// the next level file of "data/levels.plist" and sets each board level's
// time or move limit from the configuration value "levelLimits" (level name
// -> number, matched against "data/levels/<name>.xml"). Every level file is
// read once, when the manager is made.
//
// Episode IDs are 1, 2, 3, ... in file order; part IDs 0, 1, 2, ... run on
// across the episodes. Part numbers that come from outside (click strings,
// saved games) are checked: an unknown one is logged and opens nothing.
//
// Progress answers (completion, stars, artifacts) read the selected player's
// record on every call.
//
// Scenes: the board, jigsaw and main-menu scenes are reached through their
// class names in the registry ("GameScene", "JigsawScene", "MainMenuScene");
// a part scene gets "initWithGamePart:" with its part before it is shown. A
// class that is not registered is logged and nothing changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

class QZScene;

class GameFlowManager : public QZObject {
    QZ_DECLARE_CLASS(GameFlowManager)
public:
    static constexpr const char* kEpisodesFile = "data/episodes.plist";
    static constexpr const char* kLevelsFile = "data/levels.plist";
    static constexpr const char* kLevelLimitsPath = "levelLimits";
    static constexpr const char* kLogoScene = "data/scenes/logo.sg.xml";
    static constexpr const char* kLoadingScene = "data/scenes/loading.sg.xml";
    static constexpr const char* kPreloadGame = "data/preload_game.plist";
    static constexpr const char* kPreloadJigsaw = "data/preload_jigsaw.plist";
    static constexpr const char* kPreloadWelcome = "data/preload_welcome.plist";
    static constexpr const char* kPreloadMenu = "data/preload.plist";
    static constexpr const char* kGameSceneClass = "GameScene";
    static constexpr const char* kJigsawSceneClass = "JigsawScene";
    static constexpr const char* kMainMenuSceneClass = "MainMenuScene";
    // Made without the scene lookup: a test that stands doubles in for the
    // other scenes still meets the real first-player scene.
    static constexpr const char* kWelcomeSceneClass = "WelcomeScene";
    // The time of a timer level without a configured limit: what the board
    // plays for a limit of 0, set on the level so that its stars are rated
    // against the time played.
    static constexpr float kDefaultTimeLimit = 60.0f;
    // Stars a part can earn.
    static constexpr unsigned kMaxStarsPerPart = 3;

    // Reads the journey (see above).
    GameFlowManager();
    ~GameFlowManager() override;
    // Created on first use, never freed.
    static GameFlowManager* sharedManager();
    // Reads the journey again from the files (tests, after the data paths
    // changed). Parts handed out before keep their old data.
    void reload();

    // --- the journey --------------------------------------------------------
    const std::vector<QZRef<GameEpisode>>& episodes() const { return episodes_; }
    // Every part in ID order.
    const std::vector<QZRef<GamePart>>& parts() const { return parts_; }
    unsigned partsCount() const { return static_cast<unsigned>(parts_.size()); }
    // `getGamePart:` with a part ID as decimal text; none (logged) when the
    // text is not a decimal number or names no part.
    QZRef<GamePart> getGamePart(const std::string& idText) const;
    // The part of that ID, or none (no log).
    QZRef<GamePart> partWithID(long id) const;
    // The episode of that ID (1-based), or none.
    QZRef<GameEpisode> episodeWithID(unsigned id) const;

    // --- progress -----------------------------------------------------------
    // NO (logged) for an unknown episode.
    bool episodeCompleted(unsigned episodeID) const;
    // The first uncompleted part of the first uncompleted episode; none when
    // every episode is completed.
    QZRef<GamePart> firstUncompletedPart() const;
    QZRef<GameEpisode> firstUncompletedEpisode() const;
    bool allPartsCompleted() const;
    // Artifact IDs of the completed parts, in order, up to and including the
    // first uncompleted episode.
    std::vector<std::string> collectedArtifactsIds() const;
    unsigned starsCount() const;
    unsigned artifactsCount() const;
    unsigned completedPartsCount() const;
    // "finishgame" and "allstars" in percent: finishgame is 100 once every
    // episode is completed; allstars is 0 for a journey without parts.
    float finishGamePercent() const;
    float allStarsPercent() const;
    // Sets "episode<N>complete" of every completed episode, "finishgame" and
    // "allstars", then refreshes the progress totals shown (the scenes call
    // it after recording a won part).
    void checkForAchievements();

    // --- limits -------------------------------------------------------------
    // "levelLimits" keyed by level file ("data/levels/<name>.xml"); none
    // without the configuration value.
    QZRef<QZDictionary> loadTimelimits() const;
    // Reads "levelLimits" again and sets every board level's time limit.
    void reloadTimelimits();
    // Sets the part's limit for its mode from the limits read last: a timer
    // level's time, a moves level's moves. A level without an entry keeps
    // its moves (30) in a moves level and gets 0 (played as 60 s) in a timer
    // level; both are logged.
    void applyLimits(GamePart* part) const;

    // --- opening scenes ----------------------------------------------------
    // `startGamePart:` with a part ID as decimal text: the loading scene
    // with a tip (the logo one for part "0"), the part's preload list, then
    // the part's scene. An unknown part or a scene class that is not
    // registered is logged and nothing changes.
    void startGamePart(const std::string& idText);
    // The same, answering whether the part's scene was shown.
    bool openGamePart(const std::string& idText);
    // Opens part "0"; the main menu (logged) when it opens no scene.
    void startFirstLevel();
    // Opens the first uncompleted part when its episode is available.
    void startFirstUncompletedGamePart();
    // The first real scene: the welcome scene without a player, the saved
    // part when a level was left in the middle, else the main menu (also,
    // logged, when the saved part opens no scene).
    static void startGame();
    // The main menu behind the logo loading scene.
    void showMainMenu();

    // Where scene classes are found by name: the registry unless replaced
    // (tests stand in for scenes that are not built; none restores it).
    using SceneClassLookup = std::function<const QZClass*(const std::string& name)>;
    static void setSceneClassLookup(SceneClassLookup lookup);

    std::string description() const override;

private:
    void load();
    void addEpisode(const QZObject* dictionary, const QZArray* levels, std::size_t& nextLevel);
    // Shows a loading scene from the file with the tip (none: no text) and
    // loads the list.
    static void preload(const char* sceneFile, std::optional<std::string> tip, const char* list);
    // The scene class of that name, or none (logged); a part scene must
    // also take "initWithGamePart:".
    static const QZClass* sceneClass(const char* name, bool forPart);
    // A new scene of the class, or none (logged).
    static QZRef<QZScene> makeScene(const QZClass* cls);

    std::vector<QZRef<GameEpisode>> episodes_;
    std::vector<QZRef<GamePart>> parts_;
    QZRef<QZDictionary> limits_;
};
