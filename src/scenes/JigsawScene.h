// The scene of one jigsaw part ("data/scenes/jigsaw.sg.xml"): the board cut
// from the part's picture, the palette of unplaced pieces kept filled from
// the board's queue, a saved puzzle resumed, the tutorial of part 7, the win
// test after each successful drop, the part's best time in "levelResults",
// analytics and the achievement, and the way back to the main menu.
//
// Made by name ("JigsawScene") the scene has run `init` (its file is loaded
// there: a load holds the node, which a constructor cannot allow); the flow
// manager then sends it "initWithGamePart:".
//
// Named nodes of the file: "jigsawBoard" (its size becomes the board's, the
// board is its child), "jigsawQueue" (the palette, a node list),
// "jigsawEffects", "win_effect_holder"; states "default", "pause",
// "pre_win", "win", "jigsaw_tutorial"; the counter "piecesLeft".
//
// Rules this scene keeps:
// - A puzzle is won once: after the win the board takes no presses and a
//   complete board starts no second win until the puzzle is restarted.
// - A win changes no player resource: the jigsaw gold is only reported.
// - A scene without a part (the default picture, part number 0) resumes
//   nothing, shows no tutorial, never saves, records no result and sets no
//   achievement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/GamePart.h"
#include "jigsaw/JigsawBoard.h"
#include "jigsaw/JigsawPiece.h"
#include "vask/core/QZDataSource.h"
#include "vask/scene/QZScene.h"

class JigsawScene : public QZScene, public JigsawPieceHost {
    QZ_DECLARE_CLASS(JigsawScene)
public:
    static constexpr const char* kSceneFile = "data/scenes/jigsaw.sg.xml";
    static constexpr const char* kBoardNode = "jigsawBoard";
    static constexpr const char* kWinEffectHolder = "win_effect_holder";
    static constexpr const char* kWinEffect = "data/effects/jigsaw_win.xml";
    static constexpr CGPoint kWinEffectPoint{512, 384};
    static constexpr float kWinStateDelay = 2.0f;
    static constexpr unsigned kTutorialPart = 7;
    static constexpr uint32_t kTutorialSeed = 1234567;
    static constexpr const char* kTutorialState = "jigsaw_tutorial";
    static constexpr const char* kAchievementFormat = "jigsaw%@complete";

    JigsawScene();
    // `init` on a new scene.
    static QZRef<JigsawScene> make();
    // `initWithGamePart:`.
    static QZRef<JigsawScene> initWithGamePart(GamePart* part);
    // No board, no cheat, not skipped, a new counter, the scene file loaded.
    void init();
    // Logs and holds the part (none: nothing changes).
    void setGamePart(GamePart* part);

    GamePart* gamePart() const { return gamePart_.get(); }
    JigsawBoard* board() const { return board_.get(); }
    QZNumberDataSource* piecesLeft() const { return piecesLeft_.get(); }
    bool cheat() const { return cheat_; }
    bool skipped() const { return skipped_; }
    bool won() const { return won_; }

    // --- hooks -----------------------------------------------------------
    // Empties the scheduler, then builds the board for the part's picture
    // (sized by "jigsawBoard"), resumes the player's saved puzzle of this
    // part or deals a fresh one (part 7: the tutorial's seed and state),
    // fills the palette and starts the music.
    void onEnterStage() override;
    // Escape pauses (not during the tutorial) and goes no further; in
    // developer mode A lays the board's pieces on their own cells and F5/W
    // solve the puzzle (both mark the puzzle as cheated).
    void keyDown(unsigned code) override;
    void onSuspend() override;
    void beforeClose() override;

    // --- the palette (JigsawPieceHost) -----------------------------------
    // Fills the palette from the end of the board's queue up to 6 pieces.
    void popPieces() override;
    // Gives the palette's pieces back to the end of the queue, in order.
    void pushPieces();
    // After a successful drop: the counter follows the board; a complete
    // board wins (once), any other leaves the state "default".
    void checkWin() override;

    // --- the end of a puzzle ---------------------------------------------
    void win();
    void skip();
    // A fresh deal (part 7: the tutorial's), the palette refilled; the saved
    // game is left as it is.
    void restart();

    // --- leaving ---------------------------------------------------------
    void preloadMain();
    // Saves an incomplete puzzle (without "exitScene"), then the main menu.
    void toMainMenu();
    void toMainMenuAfterWin();
    void toMainMenuAfterLose();
    // Marks the player's saved game as this scene's ("exitScene" "jigsaw").
    void saveSaveScene();
    void startMusic();

    void logEvent(const std::string& name);
    void logEventWithParameters(const std::string& name, const QZDictionary* parameters);

private:
    // The nodes of the file.
    QZNode* palette() const;
    bool isTutorialPart() const { return gamePart_ && gamePart_->ID() == kTutorialPart; }
    // The board is saved (and marked as this scene's) when the scene has a
    // part and the puzzle is not complete.
    void saveUnlessComplete();
    // Lays every piece (board, palette, queue) on its own cell.
    void solve();
    // The best time in "levelResults"; the jigsaw gold of this win.
    int64_t recordResult();
    QZRef<QZDictionary> winParameters(int64_t gold) const;
    void showWinEffectHolder(bool on);

    QZRef<JigsawBoard> board_;
    QZRef<GamePart> gamePart_;
    bool cheat_ = false;
    bool skipped_ = false;
    bool won_ = false;
    QZRef<QZNumberDataSource> piecesLeft_;
};

// The time kept in "levelResults" after a jigsaw win, or none when the
// stored entry stays: the play time without an entry, else the play time
// only when it is smaller than the stored one.
std::optional<double> JigsawBestTime(std::optional<double> stored, float playTime);
