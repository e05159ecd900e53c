// A player for the shipped levels: one board of the real board library in a
// plain scene shown by the headless director, played with the fixed clock.
//
// Each move it looks at every turn the board offers and takes the one that
// scores best (balls a move would line up, weighted towards the level's
// objectives, the obstacles next to them and cascades from low rows), or now
// and then a random turn, all drawn from one seeded generator that also
// feeds the board's own draws; so a seed replays the same game. In a timer
// level the clock runs while the player looks (a fixed thinking time per
// move) as well as while the board moves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "KolvBoard.h"
#include "KolvLevelData.h"
#include "game/GamePart.h"
#include "vask/scene/QZScene.h"

class LevelPlayer {
public:
    // Playthroughs of all levels together, and the least and most one level gets.
    static constexpr int kPlayBudget = 150;
    static constexpr int kMinPlays = 5;
    static constexpr int kMaxPlays = 12;
    // The frame step: it divides the swap, fall, ghost and emitter times.
    static constexpr float kStep = 1.0f / 40.0f;
    // Seconds a player looks at the board before each move of a timer level.
    static constexpr float kThinkSeconds = 1.0f;
    // One move in this many is a random one.
    static constexpr int kRandomMoveOneIn = 6;
    // A relax level (no limit) is given up after this much play.
    static constexpr float kRelaxGiveUpSeconds = 900.0f;

    struct Result {
        bool won = false;
        bool lost = false;
        bool stuck = false;  // the board never came to rest
        unsigned moves = 0;
        float seconds = 0.0f;
    };

    // The task slots the game shows (the objectives a level may have).
    static unsigned taskSlots();

    // Needs the engine set up by LevelPlayerTest (scene shown, player chosen).
    void attach(QZScene* scene, KolvBoard* board, RecordingBoardDelegate* delegate);
    // Plays the part's level from a fresh board until it is won or lost.
    Result play(GamePart* part, uint32_t seed);

private:
    void step();
    bool settle(double limit);
    bool anyGhost() const;
    bool over() const;
    void makeMove(std::mt19937& rng);
    int score(const std::pair<QZRef<KolvCell>, QZRef<KolvCell>>& turn, const KolvLineGrid& grid) const;
    void click(KolvCell* cell);

    QZScene* scene_ = nullptr;
    KolvBoard* board_ = nullptr;
    RecordingBoardDelegate* delegate_ = nullptr;
    KolvLevelData* level_ = nullptr;
    double now_ = 0.0;
};

// The shipped journey on the data paths, a clean headless engine, a player
// in a temporary folder, the game's task slots, and a board ready to play.
class LevelPlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new board in the scene's place, as the game makes one per level: a
    // board keeps what a level leaves behind (a hidden picture marks it for
    // good), which must not decide the next level.
    void freshBoard();

    TempUserStorage users;
    QZRef<QZScene> scene;
    QZRef<KolvBoard> board;
    QZRef<RecordingBoardDelegate> delegate;
    LevelPlayer player;
};
