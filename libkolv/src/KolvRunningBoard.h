// What the board controller and the power-ups read from the running board.
// The board node implements it beside its node class; the controller holds
// the board as a node and reaches this side with a cast.
#pragma once

class KolvBoardDelegate;
class KolvLevelData;

class KolvRunningBoard {
public:
    virtual ~KolvRunningBoard() = default;
    // The level being played; none before one is set.
    virtual KolvLevelData* levelData() const = 0;
    // Seconds of a timer level.
    virtual float timeLimit() const = 0;
    // Seconds played (stands still while paused).
    virtual float playTime() const = 0;
    virtual unsigned movesMade() const = 0;
    // Moves given on top of the level's limit (second chances); negative
    // when more were taken away than given.
    virtual int movesAdded() const = 0;
    virtual KolvBoardDelegate* boardDelegate() const = 0;
};
