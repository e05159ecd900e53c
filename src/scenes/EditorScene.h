// The developers' level editor ("data/scenes/editor.sg.xml"): the level of a
// board part on the editor board, buttons (bound by name in the scene file)
// that pick the board's tool and step the level's per-ball-type tables,
// objectives and integer options, the background picker, and `saveexit`,
// which writes the level back and returns to a new game scene of the part.
//
// Made by name ("EditorScene") the scene has run `init`; the game scene then
// sends it "setGamePart:".
//
// Rules this scene keeps:
// - The level is saved to the file it was read from (the resolved path), so
//   the game scene that follows plays the edit. A level file name that is
//   absolute or climbs out with ".." is never written.
// - After the save the part's level data is read again with the configured
//   move and time limits.
// - The backgrounds are offered in sorted order; an empty or missing
//   backgrounds folder changes nothing.
// - Probabilities never go below 0; delays, limits and counts never below 0.
// - The ball, plates and score objective counters change the editor
//   controller's objective rows, which the save writes as the level's
//   objectives (so an edit of any of them reaches the file).
// - The objective counters show the rows as they are: a row added, removed
//   or changed in its spin boxes shows in the counters at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KolvEditorBoard.h"
#include "game/GamePart.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZScene.h"

class EditorScene : public QZScene {
    QZ_DECLARE_CLASS(EditorScene)
public:
    static constexpr const char* kSceneFile = "data/scenes/editor.sg.xml";
    static constexpr const char* kBackgroundsFolder = "data/partials/backgrounds";
    static constexpr unsigned kFirstType = 1;
    static constexpr unsigned kLastType = 99;
    static constexpr float kProbStep = 0.1f;
    static constexpr int kScoreStep = 100;

    EditorScene() = default;
    ~EditorScene() override;
    // `init` on a new scene.
    static QZRef<EditorScene> make();
    // `initWithGamePart:`.
    static QZRef<EditorScene> initWithGamePart(GamePart* part);
    // No part, board or dictionary; the scene file loaded.
    void init();
    // Holds the part (none: nothing changes), then loads its level file.
    void setGamePart(GamePart* part);
    // Builds the editor board for the level file (resolved through the data
    // paths) in the node "board".
    void loadLevel(const std::string& levelFilename);

    GamePart* gamePart() const { return gamePart_.get(); }
    KolvEditorBoard* board() const { return board_.get(); }
    QZDictionary* levelData() const { return levelData_.get(); }
    // The path the level was read from ("" when none was found).
    const std::string& levelPath() const { return levelPath_; }

    void onEnterStage() override;

    // Refreshes every text, copies the options as text, links the option
    // texts and loads the background.
    void updateData();
    void linkTexts();
    // The option (created as "0" when absent) becomes its integer value + d.
    void changeIntOption(const std::string& key, int d);
    void switchBg(int step);
    void setBackground(const std::string& file);
    // The background files offered, sorted.
    std::vector<std::string> backgrounds() const;

    void updateProbTxts();
    void updateDelayTxts();
    void updateLimitTxts();
    void updateBallObjectiveTxts();
    void updateProbTxtFor(unsigned type);
    void updateDelayTxtFor(unsigned type);
    void updateLimitTxtFor(unsigned type);
    void updateBallObjectiveTxtFor(unsigned type);
    void updatePlatesObjectiveTxt();
    void updateScoreObjectiveTxt();

    // --- handlers of the scene file ---------------------------------------
    void board_mode() { setMode(EMODE_BOARD); }
    void locks_mode() { setMode(EMODE_LOCKS); }
    void emitters_mode() { setMode(EMODE_EMITTERS); }
    void wooden_crates_mode() { setMode(EMODE_WOODEN_CRATES); }
    void stone_crates_mode() { setMode(EMODE_STONE_CRATES); }
    void ice_mode();
    void walls_mode();
    void vine_mode();
    void hidden_mode();
    void snow_mode();
    void ball(const std::string& type);
    void inc_option(const std::string& key) { changeIntOption(key, 1); }
    void dec_option(const std::string& key) { changeIntOption(key, -1); }
    void inc_prob(const std::string& type);
    void dec_prob(const std::string& type);
    void inc_delay(const std::string& type);
    void dec_delay(const std::string& type);
    void inc_limit(const std::string& type);
    void dec_limit(const std::string& type);
    void inc_objective(const std::string& type);
    void dec_objective(const std::string& type);
    void inc_plate_objective();
    void dec_plate_objective();
    void inc_score_objective();
    void dec_score_objective();
    void prevBg() { switchBg(-1); }
    void nextBg() { switchBg(1); }
    // Saves the level, reloads the part's level data and shows a new game
    // scene of the part. Without a board or a writable level path it saves
    // nothing and stays.
    void saveexit();
    void switchLevel(const std::string&) {}
    void moveLevel(const std::string&) {}

private:
    void setMode(unsigned mode);
    void setNodeText(const std::string& name, const std::string& text);
    // The count of the editor controller's "plates" or "score" row (the rows
    // are what the save writes), and a step of it that stays at 0 or above.
    int objectiveCount(const char* type) const;
    void stepObjective(const char* type, int step);
    QZDictionary* options() const;
    // Hears the editor controller's row changes while the rows are those of
    // this scene's level, and refreshes the objective counters.
    void watchRows();

    QZRef<GamePart> gamePart_;
    QZRef<KolvEditorBoard> board_;
    QZRef<QZDictionary> levelData_;
    std::string levelPath_;
    uint64_t rowsToken_ = 0;
};
