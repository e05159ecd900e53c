// The scene of one board level (a part of type "kolv").
//
// It loads "data/scenes/game.sg.xml", builds the level's KolvBoard under the
// node "board", and hears the board and the shared task manager through two
// small forwarding delegates (an object has one reference count, so the
// scene cannot be a delegate object itself; the delegates hold the scene
// weakly, so the board never keeps it alive). It opens the level with its
// pre-start popup or tutorial, runs the pause, shop and restart, pays a won
// level, offers the second chance after a loss, answers the keys, saves the
// level in progress on suspend and close, and leaves for a new main menu.
//
// Sources, one concern each, all sharing this header:
//   GameScene.cpp           creation, set-up of the level, stage, analytics,
//                           popups and pause, restart, click modes, leaving,
//                           suspend and close
//   GameScene+Tasks.cpp     task slots and the board's call-backs
//   GameScene+Outcome.cpp   win, loss and the second chance
//   GameScene+Opening.cpp   pre-start popup, tutorials, timed/relaxed play, music
//   GameScene+Keys.cpp      keys and developer commands
//
// Lifetime: the director holds the shown scene; the scene owns its board and
// part. From `setGamePart:` until it leaves the stage it is the delegate of
// its board and of the shared KolvTaskManager; leaving the stage detaches it
// from both and from the board controller and restores KOLV_SWITCH_TIME;
// freeing it restores KOLV_FALL_TIME as well.
#pragma once

#include <string>

#include "KolvBoard.h"
#include "KolvBoardDelegate.h"
#include "KolvTaskManagerDelegate.h"
#include "vask/scene/QZScene.h"

class GamePart;
class GameScene;
class KolvCell;
class KolvTask;
class QZDictionary;

// The board's call-backs, passed on to the scene (none once it is gone).
class GameSceneBoardDelegate : public KolvBoardDelegate {
    QZ_DECLARE_CLASS(GameSceneBoardDelegate)
public:
    GameSceneBoardDelegate() = default;
    explicit GameSceneBoardDelegate(GameScene* scene);
    void powerupReady(const std::string& name) override;
    void win() override;
    void lose() override;
    void reset() override;

private:
    QZWeak<GameScene> scene_;
};

// The task manager's call-backs, passed on to the scene.
class GameSceneTaskDelegate : public KolvTaskManagerDelegate {
    QZ_DECLARE_CLASS(GameSceneTaskDelegate)
public:
    GameSceneTaskDelegate() = default;
    explicit GameSceneTaskDelegate(GameScene* scene);
    QZRef<QZNode> startRemoveEffectForTaskAtCell(KolvTask* task, QZNode* cell) override;
    CGPoint taskAbsoluteDestinationForSlot(unsigned slot) override;
    void taskCompletedAtSlot(KolvTask* task, unsigned slot) override;
    void taskAppearedAtSlot(KolvTask* task, unsigned slot) override;
    void clearTaskSlot(unsigned slot) override;

private:
    QZWeak<GameScene> scene_;
};

class GameScene : public QZScene {
    QZ_DECLARE_CLASS(GameScene)
public:
    static constexpr const char* kSceneFile = "data/scenes/game.sg.xml";
    static constexpr const char* kBackgroundFormat = "data/partials/backgrounds/%@";
    static constexpr const char* kTutorialsFile = "data/tutorials.plist";
    static constexpr const char* kTutorialFileFormat = "data/partials/tutorial/%@.xml";
    static constexpr const char* kPreStartTaskFile = "data/scenes/game/pre_start/task.xml";
    static constexpr const char* kPreStartArtifactFile = "data/scenes/game/pre_start/task_artifact.xml";
    static constexpr const char* kArtifactImageFormat = "data/gfx/artifacts/%@.png";
    // The slow-motion switch and fall time (key T).
    static constexpr float kSlowMotionTime = 1.25f;
    // Delay before the pre-start, tutorial and timer-tutorial states.
    static constexpr float kPopupDelay = 0.5f;
    // Delay between "pre_win" and the win popup.
    static constexpr float kWinPopupDelay = 2.0f;

    // An empty scene; `make` (and the registry's factory) runs `init` on it.
    GameScene();
    ~GameScene() override;
    // `init`: a new scene that registered the three power-ups anew,
    // remembered the board's switch and fall times and loaded the scene file.
    // (The file is loaded once the scene is held: loading takes and drops a
    // reference to the node it fills.)
    static QZRef<GameScene> make();
    // `initWithGamePart:`.
    static QZRef<GameScene> initWithGamePart(GamePart* part);

    // --- set-up and life cycle (GameScene.cpp) ---------------------------
    // A new board for the part, reset, with the delegates set and the task
    // slots filled; a saved game of this part is loaded into it.
    void setGamePart(GamePart* part);
    GamePart* gamePart() const { return gamePart_.get(); }
    KolvBoard* board() const { return board_.get(); }
    bool popup() const { return popup_; }
    bool loadedFromSave() const { return loadedFromSave_; }
    float defaultSwitchTime() const { return defaultSwitchTime_; }
    float defaultFallTime() const { return defaultFallTime_; }
    // The delegates the board and the task manager are given.
    KolvBoardDelegate* boardDelegate() const { return boardDelegate_.get(); }
    KolvTaskManagerDelegate* taskDelegate() const { return taskDelegate_.get(); }

    void onEnterStage() override;
    void onExitStage() override;

    // Analytics with "gamePartID" and "level_uid" added when there is a part.
    void logEvent(const std::string& name);
    void logEventWithParameters(const std::string& name, const QZDictionary* parameters);

    // Popups and pause (bound by name from the scene file).
    void pause();
    void continue_();
    void hide();
    void showShop();
    void showRestartPopup();
    void restart();
    // Click modes.
    void default_();
    void hammer();
    // A right click first returns to the normal click mode.
    void buttonDownPoint(unsigned button, CGPoint p) override;
    void buttonUpPoint(unsigned button, CGPoint p) override;
    void willSwitchFromStateToState(const std::string& oldState, const std::string& newState) override;

    // Leaving the level.
    void preloadMain();
    void toMainMenu();
    void toMainMenuAfterWin();
    void toMainMenuAfterLose();

    // Suspend, close and focus.
    void saveSaveScene();
    void onSuspend() override;
    void beforeClose() override;
    void onDeactivate() override;
    // Answered by name; they do nothing.
    void syncResources() {}
    void setTimer() {}

    // --- task slots and board call-backs (GameScene+Tasks.cpp) -----------
    // The slot node "tasksCnt"/"<index>" (none when missing); drops the
    // "artifact" place from "tasksCnt" when the board has no artifact.
    QZRef<QZNode> taskSlot(unsigned index);
    QZRef<QZNode> startRemoveEffectForTaskAtCell(KolvTask* task, QZNode* cell);
    CGPoint taskAbsoluteDestinationForSlot(unsigned index);
    void taskCompletedAtSlot(KolvTask* task, unsigned index);
    void taskAppearedAtSlot(KolvTask* task, unsigned index);
    void clearTaskSlot(unsigned index);
    void powerupReady(const std::string& name);
    // The board reset: no cursor, no highlights, no hints.
    void reset();
    // The slot picture of a task type ("" for a type without one).
    static std::string taskImagePath(const std::string& type, unsigned ballType);

    // --- outcome (GameScene+Outcome.cpp) ----------------------------------
    void win();
    void lose();
    void addSecondChanceAndContinue();

    // --- opening and music (GameScene+Opening.cpp) ----------------------
    void showPreStart();
    void continueAfterPreStart();
    bool showTutorials();
    void showTutorial(const std::string& name);
    void setTimedMode();
    void setRelaxedMode();
    void startMusic();

    // --- keys (GameScene+Keys.cpp) ---------------------------------------
    void keyDown(unsigned code) override;
    // Opens the level editor for the part.
    void edit();

private:
    void init();
    // Removes "savedGame" from the selected player's record (not saved).
    static void removeSavedGame();
    // The board's save and load of the level in progress.
    void saveBoard();
    void loadBoard();
    // While a board tutorial of parts 0 and 1 runs, pause is refused.
    bool inBoardTutorial() const;
    // Stops and takes away what the old level still has playing on the
    // scene: effects and bolts (the board's removals, flights to the task
    // slots, the outcome effects), so none of them lands in a restarted level.
    void clearLevelEffects();
    // Shows (or hides) and enables (or disables) the named node.
    void showNode(const char* name, bool on);
    // The state change after a wait, run on the scene.
    void setStateAfter(const std::string& state, float seconds);
    void loadBackground();
    // The level's background node file; "" when the level names none that
    // is usable (logged when asked).
    std::string backgroundFile(bool logged) const;
    // The item and task entries of the pre-start list.
    void fillPreStartList();
    // Parameters of "winLevel" and "loseLevel".
    QZRef<QZDictionary> outcomeParameters(bool won, int64_t gold);
    void recordResult();
    void updateWinAchievements();

    bool popup_ = false;
    QZRef<KolvBoard> board_;
    QZRef<GamePart> gamePart_;
    bool loadedFromSave_ = false;
    float defaultSwitchTime_ = 0.0f;
    float defaultFallTime_ = 0.0f;
    QZRef<GameSceneBoardDelegate> boardDelegate_;
    QZRef<GameSceneTaskDelegate> taskDelegate_;
};

// A name from data (a level's background, a tutorial) names a file only when
// it is not empty and holds neither "/" nor "\" nor "..".
bool GameSafeFileName(const std::string& name);
