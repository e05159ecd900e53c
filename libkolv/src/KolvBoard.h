// The running board of one level: a node that owns the grid of cells (as
// children and grid entries), the level's counters and limits, the frame,
// the ball generator, and holds the level data, the artifact and the
// delegate (the game scene).
//
// How the board is laid out in sources. KolvBoard is one class whose member
// definitions are split over several files by subject, all compiled into
// the kolv library; they share this header and nothing else:
//   KolvBoard.cpp                 construction, reset, cell look-up, pause,
//                                 counters and accessors, the controller
//                                 hand-over, the moving count, artifacts
//   KolvBoard+Lines.cpp           line tests, removal of balls and groups,
//                                 crates and vine around a removal, counts
//                                 of balls and plates
//   KolvBoard+BallMoving.cpp      selection, swap, the end of a move, falls
//                                 and refill from the emitters
//   KolvBoard+PowerupActions.cpp  detonations, rockets and the power-up
//                                 clicks, the bomb and rocket counters
//   KolvBoard+Clock.cpp           the per-frame update: timers, the low-time
//                                 jingle, vine growth, turn search, hints
//                                 and the no-turn repair
//   KolvBoard+Win.cpp             the win check, win and loss, the artifact
//                                 and the hidden picture
//   KolvBoard+Visuals.cpp         drawing hooks, light wave, idle
//                                 animations, plate and artifact highlights
//   KolvBoard+Frame.cpp           the frame images, KolvFrameSet and the
//                                 frame map around the cells
//   KolvBoard+Save.cpp            the saved game in progress: save and load
//   KolvBoard+Preload.cpp         the files a level may meet while it plays,
//                                 read when the level is set up
//
// Cells and balls see the board through KolvCellBoard, the board controller
// and the power-ups through KolvRunningBoard, the ball generator through
// KolvBallGeneratorBoard; the board implements all three.
//
// A new level, and a reset of the same level, never meet the old one:
// `reset` stops every pending action of the board and of every node under
// it, and lets the old cells (and their balls) go with setBoard(none) before
// it clears the counters. A late action on an old cell or ball then finds
// no board and does nothing. Operations that take a cell from outside (a
// delayed call, an effect on the scene) check it with `holdsCell` first.
#pragma once

#include <array>

#include <cstdint>
#include <string>
#include <vector>

#include "KolvBallGenerator.h"
#include "KolvBaseBoard.h"
#include "KolvBoardDelegate.h"
#include "KolvCellBoard.h"
#include "KolvFrameSet.h"
#include "KolvGridRange.h"
#include "KolvLineGrid.h"
#include "KolvRunningBoard.h"
#include "kolv_config.h"
#include "vask/platform/QZAudio.h"
#include "vask/core/QZValue.h"

class KolvArtifact;
class KolvArtifactPart;
class KolvBall;
class KolvCell;
class KolvKeyBall;
class KolvLevelData;

// A list of cells (lines, groups, fall paths).
using KolvCellList = std::vector<QZRef<KolvCell>>;

// An artifact identifier from a content file names image and effect files
// only when it is made of letters, digits, '_' and '-'.
bool KolvArtifactIDIsSafe(const std::string& id);

class KolvBoard : public KolvBaseBoard,
                  public KolvCellBoard,
                  public KolvRunningBoard,
                  public KolvBallGeneratorBoard {
    QZ_DECLARE_CLASS(KolvBoard)
public:
    // No delegate, level, artifact or cells; size (918, 648); state stop
    // set; the frame images loaded; the frame update scheduled.
    KolvBoard();
    ~KolvBoard() override;

    // --- set-up ---------------------------------------------------------------
    void onEnterStage() override;
    // Keeps the level; timer mode exactly when its mode is "timer".
    void setLevelData(KolvLevelData* levelData);
    KolvLevelData* levelData() const override { return levelData_.get(); }
    void setGamePartID(unsigned id) { gamePartID_ = id; }
    unsigned gamePartID() const { return gamePartID_; }
    void setBoardDelegate(KolvBoardDelegate* delegate) { boardDelegate_ = delegate; }
    KolvBoardDelegate* boardDelegate() const override { return boardDelegate_.get(); }
    void setTutorialName(std::string name) { level_.tutorialName = std::move(name); }
    const std::string& tutorialName() const { return level_.tutorialName; }
    // Keeps the artifact, one "not collected" flag per part, and its
    // localised name (when it has one) in the controller's artifact name.
    void setArtifact(KolvArtifact* artifact);
    KolvArtifact* artifact() const { return artifact_.get(); }

    // Builds the playing field from the level (ignored while a reset runs).
    void reset();
    // Reads every file the level may meet while it plays (ball sprites,
    // effects, cell sprites, settings), so play touches no disk; run by reset.
    void preloadPlayFiles() const;
    // Grows with every reset; a ball's report from before the last reset is
    // dropped.
    unsigned resetCount() const override { return resetCount_; }

    // --- cells --------------------------------------------------------------------
    // `cellAtX:andY:`: none off the grid, at holes and at emitters.
    QZRef<KolvCell> cellAtXAndY(int x, int y) const override;
    QZRef<KolvCell> gridCellAtXAndY(int x, int y) const override;
    // The grid entry without a reference taken: for walks that hold no cell
    // past a call that could change the field. None off the grid.
    KolvCell* gridCellAt(int x, int y) const {
        return x >= 0 && y >= 0 && x < KOLV_SIZE_X && y < KOLV_SIZE_Y
                   ? cellGrid_[static_cast<std::size_t>(y * KOLV_SIZE_X + x)]
                   : nullptr;
    }
    // The cell belongs to this board's current grid (not a cell of an
    // earlier reset, nor a cell let go).
    bool holdsCell(const KolvCell* cell) const;
    // The cells of the grid, emitters included, empty entries skipped, in
    // the walking order (KolvGridRange.h); each is held while the loop body
    // for it runs.
    auto gridCells(KolvGridOrder order = KolvGridOrder::ColumnsFromLeft) const {
        return KolvCellRange(KolvGridSquares(order), CellLookup{this, true});
    }
    // The playing cells: what cellAtXAndY finds (emitters left out).
    auto playingCells(KolvGridOrder order = KolvGridOrder::ColumnsFromLeft) const {
        return KolvCellRange(KolvGridSquares(order), CellLookup{this, false});
    }

    // --- pause and flags ------------------------------------------------------------
    // NO on a paused board clears the pause and runs onUnpause; otherwise
    // stores the flag.
    void setPause(bool pause);
    bool pause() const override { return level_.pause; }
    void onUnpause();
    // A board without a possible turn is mended.
    void checkAndHanleNoTurns();
    bool gameOver() const { return level_.gameOver; }
    void setGameOver(bool gameOver) { level_.gameOver = gameOver; }
    bool cheat() const { return level_.cheat; }
    void setCheat(bool cheat) { level_.cheat = cheat; }
    bool debugRender() const override { return level_.debugRender; }
    void setDebugRender(bool debugRender) { level_.debugRender = debugRender; }
    bool userInteractionStarted() const { return userInteractionStarted_; }
    // Stores the flag and shows it in the controller's value.
    void setUserInteractionStarted(bool started);
    bool inReset() const { return inReset_; }

    // --- the controller ---------------------------------------------------------------
    // Hands the board to the shared KolvGameBoardController: setBoard:, the
    // score, loadPowerupsFill, fillPowerupsFor: 0, reset, syncMoves.
    void setupGameBoardControllerData();

    // --- counters ---------------------------------------------------------------------
    unsigned score() const { return level_.score; }
    float playTime() const override { return level_.playTime; }
    float timeLimit() const override { return level_.timeLimit; }
    unsigned movesLimit() const { return level_.movesLimit; }
    unsigned movesMade() const override { return level_.movesMade; }
    // Signed: a negative total takes moves away.
    int movesAdded() const override { return level_.movesAdded; }
    bool useTimer() const override { return useTimer_; }
    // One move more made; the controller shows the moves left.
    void decMoves() override;
    // Moves given by a second chance (or a developer key).
    void addMoves(int moves);
    // Takes seconds off the play time, not below 0.
    void addTime(float seconds);
    unsigned hammerUseCount() const { return level_.hammerUseCount; }
    void setHammerUseCount(unsigned n) { level_.hammerUseCount = n; }
    unsigned rcUseCount() const { return level_.rcUseCount; }
    void setRcUseCount(unsigned n) { level_.rcUseCount = n; }
    unsigned rocketUseCount() const { return level_.rocketUseCount; }
    void setRocketUseCount(unsigned n) { level_.rocketUseCount = n; }
    int64_t bombsExploded() const { return level_.bombsExploded; }
    // Stores the total and sets the "big_boom" achievement's completion.
    void setBombsExploded(int64_t n);
    int64_t rocketsLaunched() const { return level_.rocketsLaunched; }
    // Stores the total and sets the "rockets" achievement's completion.
    void setRocketsLaunched(int64_t n);
    int64_t match4Count() const { return level_.match4Count; }
    int64_t match5Count() const { return level_.match5Count; }
    int64_t match6Count() const { return level_.match6Count; }
    unsigned explosions() const { return level_.explosions; }
    // Sum of the plate levels laid by the last reset.
    int platesCount() const { return level_.platesCount; }
    bool hasVine() const { return level_.hasVine; }
    // Timed vine growth counts its interval from the newest vine.
    void setHasVine(bool hasVine) override {
        level_.hasVine = hasVine;
        level_.vineT = 0.0f;
    }
    float cellW() const { return cellW_; }
    float cellH() const { return cellH_; }
    KolvBallGenerator* ballGenerator() const { return ballGenerator_.get(); }
    // The board's flag that the hidden picture was opened (the base class's
    // hiddenObjectOpened() asks the cells).
    bool hiddenObjectIsOpen() const { return level_.hiddenObjectOpenedFlag; }
    bool hiddenObjectOpenAnimationDone() const { return level_.hiddenObjectOpenAnimationFinished; }

    // --- the moving count --------------------------------------------------------------
    // `moving`: some ball is in motion (the count is above 0).
    bool moving() const { return level_.moving > 0; }
    int movingCount() const { return level_.moving; }
    void incMoving() override;
    // One less, never below 0; at 0 the end of motion.
    void decMoving() override;
    // Calls of decMoving at a count of 0 since the last reset: each is a
    // motion that ended without having been counted.
    unsigned movingUnderflows() const { return level_.movingUnderflows; }
    // The end of all motion: highlights, refill, a line check due.
    void onMoveEnd();
    // A line check and refill is due once nothing moves.
    void delayedRemoveLines() { level_.delayedRemoveLines = true; }
    bool delayedRemoveLinesDue() const { return level_.delayedRemoveLines; }
    // Refill: balls fall into empty cells and emitters feed new ones.
    void generate();

    // --- selection and swap ---------------------------------------------------------------
    KolvCell* selected() const override;
    void setSelected(KolvCell* cell) override;
    void startSwapWith(KolvCell* cell) override;
    KolvCell* lastTurnCell() const;
    void setLastTurnCell(KolvCell* cell);
    void powerupClickAtCell(KolvCell* cell, ClickMode mode) override;

    // --- removal and reports ---------------------------------------------------------------
    bool removeBallAtForced(KolvCell* cell, bool forced) override;
    bool removeBallAt(KolvCell* cell) { return removeBallAtForced(cell, false); }
    bool forcedRemoveBallAt(KolvCell* cell) { return removeBallAtForced(cell, true); }
    void reportKeyRemove(KolvKeyBall* key) override;
    void reportArtifactPartRemove(KolvArtifactPart* part) override;
    void reportRemovePlateFromCellPlateLevel(KolvCell* cell, int plateLevel) override;
    // Grid squares whose ball has the type (0 counts squares without a ball).
    unsigned countBallsOfType(unsigned type) const override;
    // Sum of the plate levels of the playing cells.
    unsigned plates() const;
    // Every cell's vine picture follows its neighbours.
    void syncVine() override;

    // --- artifacts -----------------------------------------------------------------------------
    // YES without an artifact; else when every part is collected.
    bool artifactCollected() const;
    // One flag per part, in part order.
    QZArray* collectedArtifactParts() const { return collectedArtifactParts_.get(); }
    bool artifactPartCollected(unsigned part) const;
    // Redraws the scene node "artifactCnt".
    void syncArtifact();

    // --- the clock ----------------------------------------------------------------------------------
    // The board clock (clockTick) every frame; it stands still while paused.
    void update(float dt) override;

    // --- visuals (KolvBoard+Visuals.cpp) --------------------------------------------------
    // The frame map, then the cells and balls (children) over it.
    void draw(QZRenderer& r) override;
    // Walls and vine over the balls.
    void drawAfterChildren(QZRenderer& r) override;
    // The idle effects' clocks.
    void updateVisualEffects(float dt);
    // A light wave over the field, diagonal by diagonal.
    void startLightWave();
    // One burst of idle animations of random balls.
    void startRandom();
    // With KOLV_PLATES_COUNT_HL plate levels or fewer left, each plate cell
    // carries a highlight in the scene node "highlights".
    void highlightPlates();
    // Once per KOLV_ARTIFACT_HIGHLIGHT_THESHOLD seconds of play, when only
    // the artifact is missing, its parts on the board are highlighted.
    void highlightArtifact();
    float lightwaveTime() const { return level_.lightwaveT; }
    float randomTime() const { return level_.randomT; }
    float lastArtifactHighlightTime() const { return level_.lastArtifactHighlightTime; }

    // --- frame (KolvBoard+Frame.cpp) --------------------------------------------------------
    // The twelve frame images.
    void loadData();
    // The flags of the frame map from the cells.
    void buildFrameSet();
    const KolvFrameImages& frameImages() const { return frame_; }
    // (KOLV_SIZE_X + 2) × (KOLV_SIZE_Y + 2) frame sets; position (fx, fy)
    // lies over cell (fx − 1, fy − 1).
    QZBoard* framemap() const { return framemap_.get(); }
    // Every position of the frame map, column by column.
    static constexpr KolvGridSquares kFrameMapSquares{KolvGridOrder::ColumnsFromLeft, 0, 0, KOLV_SIZE_X + 2,
                                                      KOLV_SIZE_Y + 2};
    KolvFrameSet* frameSetAt(int fx, int fy) const;

    // === play: lines and removal (KolvBoard+Lines.cpp) ===========================
    // The field as a still picture for the line rule and the turn search;
    // with `withMoves` each square also carries where its cell may swap to.
    KolvLineGrid lineGrid(bool withMoves) const;
    // Every grid square's cell (emitters included; none where there is no
    // cell), row after row; the board holds them.
    using CellPicture = std::array<KolvCell*, KOLV_SIZE_X * KOLV_SIZE_Y>;
    CellPicture cellPicture() const;
    KolvLineGrid lineGrid(bool withMoves, const CellPicture& cells) const;
    // The vertical and horizontal lines through the cell's ball, each cell once.
    KolvCellList checkLineAtCell(KolvCell* cell) const;
    // `checkLinesAt:removeList:`: appends the lines through a resting ball.
    KolvCellList& checkLinesAtRemoveList(KolvCell* cell, KolvCellList& list) const;
    // Every line of the field removed as one group; NO while balls move.
    bool removeLines();
    // Removes a group (the list is emptied); YES when three or more balls of
    // one type went.
    bool removeAtCells(KolvCellList& list);
    void removeCratesAt(KolvCell* cell);
    void removeVinesAt(KolvCell* cell);

    // === play: swap and refill (KolvBoard+BallMoving.cpp) =========================
    // Exchanges the two cells' balls in the model (no animation).
    void swapCellWithCell(KolvCell* a, KolvCell* b);
    // The end of a kept swap: lines around the last turn cell, the tutorial,
    // the move counted and its outcome.
    void onFinishSwap();
    // After a counted move (outside timer levels): an immediate win, a loss
    // when no move is left, else vine grows a second later.
    void endOfCountedMove();
    // A selected ball detonated by a second click: the move counts and ends
    // like a kept swap (nothing in a timer level).
    void moveCountedByDetonation() override;
    bool generateWithDiagonals(bool diagonals);
    // One square of a refill pass (checkDown already false): the falls and
    // new balls it starts.
    unsigned generateAtCell(KolvCell* cell, bool diagonals);
    unsigned generateBallsInEmitter(KolvCell* emitter);
    KolvCellList generateFallPathFromCellWithDiagonals(KolvCell* cell, bool diagonals) const;
    bool checkUp(QZPosition p) const;
    bool checkDown(QZPosition p) const;

    // === play: detonations and power-ups (KolvBoard+PowerupActions.cpp) ===========
    // The kinds' hooks: a bomb, rocket or diamond ball going off; a
    // remove-colour ball swapped with another; a typed bomb or rocket leaving.
    void detonateBall(KolvBall* ball);
    void detonateBallWith(KolvBall* ball, KolvBall* other);
    void ballLeaves(KolvBall* ball);
    void explodeAt(KolvCell* cell);
    void explodeSmallAt(KolvCell* cell);
    void startCrossRocketAt(KolvCell* cell);
    void startRocketAtWithVXAndVY(KolvCell* cell, int vx, int vy);
    // One rocket step per 0.05 s of play.
    void updateRockets(float dt);
    QZArray* rockets() const { return rockets_.get(); }
    // The bolts of colour strikes still on the scene (they live there, not
    // under the board); a reset takes them off.
    std::size_t boltsOnScene() const;
    void removeColorAtCell(unsigned type, KolvCell* origin);

    // === play: the clock (KolvBoard+Clock.cpp) ====================================
    // One frame of the board clock; `update:` runs it.
    void clockTick(float dt);
    void stopEverything();
    void growVine();
    bool checkTurns() const;
    bool checkTurnToFromCell(KolvCell* target, KolvCell* source) const;
    // Every turn as (cell, neighbour whose ball moves into it).
    std::vector<std::pair<QZRef<KolvCell>, QZRef<KolvCell>>> findAllTurns() const;
    void findTurn();
    unsigned findTurns();
    void handleNoTurns();
    // The body of `checkAndHanleNoTurns`.
    void checkAndHandleNoTurns();
    bool lowTimer() const { return level_.lowTimer; }
    QZSample* lowTimerJingle() const { return lowTimerJingle_.get(); }
    float timeFromLastSwap() const { return level_.timeFromLastSwap; }
    bool turnChecked() const { return level_.turnChecked; }

    // === play: winning and losing (KolvBoard+Win.cpp) ================================
    void checkWin();
    void win();
    void lose();
    // Opens the hidden picture once no hidden cell has snow left.
    void openHiddenObjectIfCleared();
    void openHiddenObject();
    void hiddenObjectOpenAnimationFinished();
    void removeHiddenObject();
    void instantWin();
    void instantLose();
    void removeAllDiamonds();

    // === the saved game in progress (KolvBoard+Save.cpp) ===========================
    // The player's option that holds the game in progress.
    static constexpr const char* kSavedGameOption = "savedGame";
    // The part number as decimal text ("gamePartID" of the saved game).
    std::string gamePartIDString() const;
    // Finishes every pending action, then stores the board in the selected
    // player's "savedGame" (replacing it, "exitScene" included) and writes
    // the record. A level that those actions ended (won or lost) is not
    // saved; without a selected player nothing is written.
    void save();
    // Restores the board from the player's "savedGame" after a reset of the
    // same part; a saved game of another part is refused ("ERROR: part not
    // match") and changes nothing. Every value read is checked: a layer of
    // the wrong size, a code or level out of range, an artifact part the
    // board cannot hold, is left out with a log line and the cell keeps what
    // the reset made. Document: docs/formats/saved-game.md.
    void load();

private:
    // The look-up behind gridCells and playingCells.
    struct CellLookup {
        const KolvBoard* board;
        bool emitters;
        QZRef<KolvCell> operator()(int x, int y) const;
    };

    // === play helpers ==========================================================
    KolvCellList cellsAt(const KolvGridLine& line) const;
    void countBombExploded();
    void countRocketLaunched();
    void blastAround(KolvCell* cell, const QZPosition* offsets, int n, const char* firstEffect);
    void endLevelCommon();

    // The scene node of that name, or none.
    QZNode* sceneNodeNamed(const std::string& name) const;
    // Stops the actions of every node under the board and lets the old
    // cells and balls go.
    void dropOldField();
    // Every cell of the grid forgets this board.
    void letCellsGo();
    void buildCells();
    void addPlatesObjective();
    void fillFrameMap();
    void stopLowTimerJingle();
    // load: the counters of the saved game, and the hidden picture's state
    // that the restored snow implies.
    void restoreSavedCounters(const QZDictionary& saved);
    void restoreHiddenPictureState();

    // The time limit of a timer level whose level data gives none, and of a
    // board before its first reset, in seconds.
    static constexpr float kDefaultTimeLimit = 60.0f;
    // Seconds left in a timer level at which the low-time warning and its
    // jingle start (and above which they stop again).
    static constexpr float kLowTimeWarning = 20.0f;

    // What one level starts afresh: every counter, clock and flag that a
    // reset clears. `reset` replaces the whole of it in one assignment, so a
    // field declared here cannot be left over from the old level.
    struct LevelState {
        QZWeak<KolvCell> selected;
        float rocketsCounter = 0.0f;
        bool pause = false;
        bool gameOver = false;
        float playTime = 0.0f;
        float timeFromLastSwap = 0.0f;
        float lastArtifactHighlightTime = 0.0f;
        unsigned score = 0;
        int moving = 0;
        unsigned movingUnderflows = 0;
        float lightwaveT = 0.0f;
        float randomT = 0.0f;
        float vineT = 0.0f;
        bool hasVine = false;
        float timeLimit = kDefaultTimeLimit;
        unsigned movesLimit = 0;
        int movesAdded = 0;
        unsigned movesMade = 0;
        unsigned explosions = 0;
        int64_t bombsExploded = 0;
        int64_t rocketsLaunched = 0;
        int64_t match4Count = 0;
        int64_t match5Count = 0;
        int64_t match6Count = 0;
        int platesCount = 0;
        bool hiddenObjectOpenedFlag = false;
        bool hiddenObjectOpenAnimationFinished = false;
        std::string tutorialName;
        bool debugRender = false;
        bool cheat = false;
        bool delayedRemoveLines = false;
        QZWeak<KolvCell> lastTurnCell;
        unsigned lastTurnBalls = 0;
        bool turnChecked = false;
        bool lowTimer = false;
        unsigned hammerUseCount = 0;
        unsigned rcUseCount = 0;
        unsigned rocketUseCount = 0;
        // The task manager's completions at the last frame (or the reset):
        // the clock runs the win test in the frame a task completes, as the
        // last flying item of it lands (a ball a task took schedules no test
        // of its own).
        unsigned long taskCompletionsSeen = 0;
        // The artifact was collected at the last frame: the clock runs the
        // win test in the frame its last part lands.
        bool artifactWasCollected = true;
    };
    LevelState level_;

    // Kept across resets: the game's hand-over, the level and its artifact,
    // what each reset rebuilds, and the board's own sound.
    QZRef<KolvBoardDelegate> boardDelegate_;
    QZRef<QZArray> rockets_;
    QZRef<QZBoard> framemap_;
    KolvFrameImages frame_;
    float cellW_ = KOLV_CELL_W;
    float cellH_ = KOLV_CELL_H;
    unsigned gamePartID_ = 0;
    QZRef<KolvLevelData> levelData_;
    QZRef<KolvArtifact> artifact_;
    QZRef<QZArray> collectedArtifactParts_;
    bool useTimer_ = false;
    bool userInteractionStarted_ = false;
    QZRef<KolvBallGenerator> ballGenerator_;
    bool inReset_ = false;
    unsigned resetCount_ = 0;
    QZRef<QZSample> lowTimerJingle_;
    // The colour strikes' bolts, added to the scene with their delayed steps.
    std::vector<QZWeak<QZNode>> bolts_;
    // The cells of `cells_` by square, typed: the grid holds them, this only
    // points (so a look-up costs neither a cast nor a reference). Written
    // only where `cells_` is: emptied before the grid is replaced, filled as
    // buildCells puts each cell in.
    CellPicture cellGrid_{};
};
