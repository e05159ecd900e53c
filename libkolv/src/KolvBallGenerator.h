// The level's ball bag: which ball types may appear, with what chance, after
// what delay and up to what number on the board, from the level file's
// "probs", "delays" and "limits" (each: ball type code as decimal text →
// number).
//
// The bag holds one entry per tenth of probability (rounded up), so
// {"1": 0.5, "2": 0.25} gives five "1" and three "2". A type enters the bag
// once its delay has passed (play seconds in timer levels, moves made in the
// others) and stays out while its limit of resting balls is reached. Draws
// use the process standard generator (QZStdRand).
//
// The generator is also the factory that turns any type code into a ball of
// its kind for the board.
#pragma once

#include <optional>
#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZArray;
class QZDictionary;
class QZNode;
class KolvBall;

// What the generator reads from the board it serves.
class KolvBallGeneratorBoard {
public:
    virtual ~KolvBallGeneratorBoard() = default;
    // Play time in seconds (stands still while paused).
    virtual float playTime() const = 0;
    virtual unsigned movesMade() const = 0;
    // A timer level: delays count play seconds instead of moves.
    virtual bool useTimer() const = 0;
    // Balls of exactly this type code resting in the board's cells.
    virtual unsigned countBallsOfType(unsigned type) const = 0;
};

class KolvBallGenerator : public QZObject {
    QZ_DECLARE_CLASS(KolvBallGenerator)
public:
    // At most this many entries per type; a larger probability is cut with a
    // log line (a level file cannot make the bag eat the memory).
    static constexpr unsigned kMaxEntriesPerType = 1000;
    // Play seconds between two refills of the bag.
    static constexpr float kRefillInterval = 0.5f;

    // No board, no tables, an empty bag.
    KolvBallGenerator();
    // Keeps the board (not owned: the board detaches itself with setBoard
    // before it goes) and the three tables; the bag stays empty until reset.
    KolvBallGenerator(KolvBallGeneratorBoard* board, QZDictionary* probs, QZDictionary* delays,
                      QZDictionary* limits);
    ~KolvBallGenerator() override;

    KolvBallGeneratorBoard* board() const { return board_; }
    void setBoard(KolvBallGeneratorBoard* board);

    // Drops the bag and refills it.
    void reset();
    // Refills the bag when at least half a second of play has passed since
    // the last refill.
    void setPlayTime(float playTime);
    // Rebuilds the bag from the tables and the board's state.
    void fillPossibleColors();

    // A type drawn uniformly from the bag (QZStdRand modulo its size); none
    // when the bag is empty.
    std::optional<unsigned> drawBallType() const;
    // A ball of a drawn type; none when the bag is empty.
    QZRef<KolvBall> generateBall() const;
    // A new ball of the code's kind for the board, owned by nobody yet: 0 a
    // ghost, 52/53 bombs, 56-59 rocket balls, 60 remove-colour, 66 bad, 67
    // lava, 68 diamond, 70/72 locks, 71/73 keys, 74-78 lowerable balls (77
    // too: artifact parts are made with their artifact), 101-115 typed bombs,
    // 201-515 typed rockets, any other code a plain ball of that code.
    QZRef<KolvBall> generateBallOfType(unsigned type) const;
    // The board as a node (the board node implements KolvBallGeneratorBoard).
    QZNode* boardNode() const { return boardNode_; }

    // The bag: one type text per entry.
    QZArray* possibleColors() const { return possibleColors_.get(); }
    float possibleColorsUpdatedAt() const { return possibleColorsUpdatedAt_; }
    QZDictionary* probs() const { return probs_.get(); }
    QZDictionary* delays() const { return delays_.get(); }
    QZDictionary* limits() const { return limits_.get(); }

    // Entries a probability gets: the whole numbers i >= 0 with i < 10 × p,
    // p held as a 32-bit float and the product formed in full precision.
    static unsigned entriesForProbability(double prob);

private:
    QZRef<QZDictionary> probs_;
    QZRef<QZDictionary> delays_;
    QZRef<QZDictionary> limits_;
    KolvBallGeneratorBoard* board_ = nullptr;
    QZNode* boardNode_ = nullptr;  // the same board as a node, found when it is set
    QZRef<QZArray> possibleColors_;
    float possibleColorsUpdatedAt_ = 0.0f;
};
