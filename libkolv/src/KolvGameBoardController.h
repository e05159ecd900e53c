// The link between the running board and the screens: the board's state as
// observable values (level name, mode, score, time, moves, stars, the win
// screen's gold, the second chance's price and amount), the click mode that
// decides what a click on a cell does, the power-up activations with their
// hints, effects and cursor, and the player's saved power-up fills.
#pragma once

#include <string>
#include <string_view>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZNode;
class QZNumberDataSource;
class QZStringDataSource;
class KolvBoardDelegate;
class KolvRunningBoard;

enum ClickMode : unsigned {
    CLICK_MODE_DEFAULT = 0,
    CLICK_MODE_HAMMER = 1,
    CLICK_MODE_ROCKET = 2,
    CLICK_MODE_REMCOLOR = 3,
};

class KolvGameBoardController : public QZObject {
    QZ_DECLARE_CLASS(KolvGameBoardController)
public:
    // Every value created; time progress 1.0; no second chance offered.
    KolvGameBoardController();
    ~KolvGameBoardController() override;
    // Created on first use, never freed.
    static KolvGameBoardController* sharedController();

    // The running board node (it implements KolvRunningBoard), or none.
    QZNode* board() const { return board_.get(); }
    KolvRunningBoard* runningBoard() const { return running_; }
    // Keeps the board; default click mode; mode and moves from its level (an
    // empty mode and 0 moves without a board or level).
    void setBoard(QZNode* board);
    // The running board's delegate, or none.
    KolvBoardDelegate* boardDelegate() const;

    ClickMode clickMode() const { return clickMode_; }
    void setClickMode(ClickMode mode) { clickMode_ = mode; }

    QZStringDataSource* levelName() const { return levelName_.get(); }
    QZStringDataSource* artifactName() const { return artifactName_.get(); }
    QZNumberDataSource* gameScore() const { return gameScore_.get(); }
    QZStringDataSource* mode() const { return mode_.get(); }
    QZNumberDataSource* timeProgress() const { return timeProgress_.get(); }
    QZNumberDataSource* gameTime() const { return gameTime_.get(); }
    QZNumberDataSource* moves() const { return moves_.get(); }
    QZStringDataSource* stars() const { return stars_.get(); }
    QZNumberDataSource* platesCount() const { return platesCount_.get(); }
    QZNumberDataSource* tokensCount() const { return tokensCount_.get(); }
    QZNumberDataSource* levelTokensCount() const { return levelTokensCount_.get(); }
    QZNumberDataSource* itemGold() const { return itemGold_.get(); }
    QZNumberDataSource* scoreGold() const { return scoreGold_.get(); }
    QZNumberDataSource* timeGold() const { return timeGold_.get(); }
    QZNumberDataSource* totalGold() const { return totalGold_.get(); }
    QZNumberDataSource* hammerFillProgress() const { return hammerFillProgress_.get(); }
    QZNumberDataSource* remcolorFillProgress() const { return remcolorFillProgress_.get(); }
    QZNumberDataSource* rocketFillProgress() const { return rocketFillProgress_.get(); }
    QZNumberDataSource* secondChanceAmount() const { return secondChanceAmount_.get(); }
    QZNumberDataSource* secondChancePrice() const { return secondChancePrice_.get(); }
    QZNumberDataSource* userInteractionStarted() const { return userInteractionStarted_.get(); }

    unsigned secondChanceNum() const { return secondChanceNum_; }
    // n = 0 only stores it; otherwise the n-th configured price and amount
    // ("secondChance.<mode>.price<i>" / "amount<i>"), each missing or 0 step
    // keeping the one before.
    void setSecondChanceNum(unsigned n);

    // Time progress 1 - t / time limit (0 without a board or limit) and the
    // game time; then the stars.
    void updateTime(float playTime);
    // Moves left: limit + added - made, in signed arithmetic (moves taken
    // away can leave 0 or fewer); then the stars.
    void syncMoves();
    void updateStars();
    // Loads the saved fills, zeroes the fill progress values, hides the
    // power-up hints and starts the time at 0.
    void reset();
    void resetPowerupHints();
    void resetHammer();
    void resetRemoveColor();
    void resetRocket();

    // Toggle the power-up's click mode (only with one owned), with hint,
    // effect and cursor.
    void activateHammer();
    void activateRocket();
    void activateRemoveColor();
    // Hammer mode without owning one (no toggle, no check).
    void activateFreeHammer();

    // The player's "powerupFills" into the power-up manager, and back.
    void loadPowerupsFill();
    void savePowerupsFill();

    // Kept for the board's calls; they do nothing.
    void fillPowerupsFor(float seconds);
    void speedupPowerupFill();
    void fillHammer();

private:
    struct PowerupMode;
    static const PowerupMode kHammerMode;
    static const PowerupMode kRocketMode;
    static const PowerupMode kRemcolorMode;
    void activate(const PowerupMode& p, bool toggle);
    QZNode* sceneNodeNamed(std::string_view name) const;
    void setNodeVisible(std::string_view name, bool visible) const;
    void removeCursor() const;

    QZRef<QZNode> board_;
    KolvRunningBoard* running_ = nullptr;
    QZRef<QZStringDataSource> levelName_;
    QZRef<QZStringDataSource> artifactName_;
    QZRef<QZNumberDataSource> gameScore_;
    QZRef<QZStringDataSource> mode_;
    QZRef<QZNumberDataSource> timeProgress_;
    QZRef<QZNumberDataSource> gameTime_;
    QZRef<QZNumberDataSource> moves_;
    QZRef<QZStringDataSource> stars_;
    QZRef<QZNumberDataSource> platesCount_;
    QZRef<QZNumberDataSource> tokensCount_;
    QZRef<QZNumberDataSource> levelTokensCount_;
    QZRef<QZNumberDataSource> itemGold_;
    QZRef<QZNumberDataSource> scoreGold_;
    QZRef<QZNumberDataSource> timeGold_;
    QZRef<QZNumberDataSource> totalGold_;
    ClickMode clickMode_ = CLICK_MODE_DEFAULT;
    QZRef<QZNumberDataSource> hammerFillProgress_;
    QZRef<QZNumberDataSource> remcolorFillProgress_;
    QZRef<QZNumberDataSource> rocketFillProgress_;
    QZRef<QZNumberDataSource> secondChanceAmount_;
    QZRef<QZNumberDataSource> secondChancePrice_;
    unsigned secondChanceNum_ = 0;
    QZRef<QZNumberDataSource> userInteractionStarted_;
};
