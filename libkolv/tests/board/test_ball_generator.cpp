/*
 * Checks the ball bag generator against a board that the test steers by hand. reset turns a
 * probability table into a bag of string entries, several per type, and setPlayTime or
 * fillPossibleColors refill the bag. A refill leaves out a type whose delay (moves, or play
 * seconds in a timer level) has not passed, or whose resting count has reached its limit. A draw
 * uses the next scripted value from the standard generator, modulo the bag size, as an index into
 * the bag. The factory turns a code into the ball class of its kind, and the ball belongs to the
 * board only when that board is also a node.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "KolvBall.h"
#include "KolvBallGenerator.h"
#include "board_test_support.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

namespace {

// A board that the test steers by hand.
class FakeBoard : public KolvBallGeneratorBoard {
public:
    float playTime() const override { return time; }
    unsigned movesMade() const override { return moves; }
    bool useTimer() const override { return timer; }
    // A type absent from the map has no resting balls, so it counts 0 and never reaches a limit.
    unsigned countBallsOfType(unsigned type) const override {
        auto it = resting.find(type);
        return it == resting.end() ? 0 : it->second;
    }
    // These are plain public fields, and each case sets them before the generator call that reads
    // them.
    float time = 0.0f;
    unsigned moves = 0;
    bool timer = false;
    std::map<unsigned, unsigned> resting;
};

// Keys are ball codes written as strings, the form the generator's tables are read in, and every
// value is stored as a number.
QZRef<QZDictionary> table(std::initializer_list<std::pair<const char*, double>> entries) {
    auto d = QZDictionary::dictionary();
    for (const auto& [k, v] : entries) d->setObjectForKey(QZNumD(v), k);
    return d;
}

// Each bag entry describes itself as its type code, so the map counts entries per code, for
// example {"1": 5, "2": 3}.
std::map<std::string, unsigned> bagCounts(const KolvBallGenerator& g) {
    std::map<std::string, unsigned> counts;
    for (const auto& item : g.possibleColors()->items()) ++counts[item->description()];
    return counts;
}

TEST(BallGenerator, EntriesPerProbability) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, unsigned> cases[] = {
        {0.5, 5}, {0.25, 3}, {1.0, 10}, {0.1, 2}, {0.2, 3}, {0.7, 7}, {0.05, 1},
        {0.0, 0}, {-0.5, 0}, {nan, 0},  {1e9, KolvBallGenerator::kMaxEntriesPerType},
    };
    for (const auto& [p, n] : cases) {
        SCOPED_TRACE(p);
        EXPECT_EQ(KolvBallGenerator::entriesForProbability(p), n);
    }
}

// Construction alone leaves the bag empty; only reset fills it, here with 5, 3 and 2 entries.
TEST(BallGenerator, ResetFillsTheBagFromTheProbabilities) {
    FakeBoard board;
    auto probs = table({{"1", 0.5}, {"2", 0.25}, {"3", 0.1}});
    KolvBallGenerator g(&board, probs, nullptr, nullptr);
    EXPECT_EQ(g.possibleColors()->count(), 0u);
    g.reset();
    EXPECT_EQ(bagCounts(g), (std::map<std::string, unsigned>{{"1", 5}, {"2", 3}, {"3", 2}}));
}

// Type "5" has a delay of 10. With 9 moves it stays out. At 10 moves it still waits for a refill,
// and setPlayTime makes one only once half a second has passed since the last: 0.4 s is too soon,
// while 0.5 s refills and records 0.5 as the update time.
TEST(BallGenerator, DelaysCountMovesOrPlaySecondsAndShowAtTheNextRefill) {
    FakeBoard board;
    auto probs = table({{"1", 1.0}, {"5", 0.5}});
    auto delays = table({{"5", 10}});
    KolvBallGenerator g(&board, probs, delays, nullptr);
    board.moves = 9;
    g.reset();
    EXPECT_EQ(bagCounts(g).count("5"), 0u);
    board.moves = 10;
    board.time = 0.4f;
    g.setPlayTime(board.time);  // not yet half a second since the last refill
    EXPECT_EQ(bagCounts(g).count("5"), 0u);
    board.time = 0.5f;
    g.setPlayTime(board.time);
    EXPECT_EQ(bagCounts(g)["5"], 5u);
    EXPECT_FLOAT_EQ(g.possibleColorsUpdatedAt(), 0.5f);

    // In a timer level the same delay is play seconds; moves do not count.
    board.timer = true;
    board.moves = 100;
    board.time = 9.9f;
    // The reset at 9.9 s refills at that time. 10.0 s meets the delay but is only 0.1 s after that
    // refill, so 10.4 s is the first time half a second has passed.
    g.reset();
    EXPECT_EQ(bagCounts(g).count("5"), 0u);
    board.time = 10.0f;
    g.setPlayTime(board.time);
    EXPECT_EQ(bagCounts(g).count("5"), 0u);  // 0.1 s since the refill at 9.9
    board.time = 10.4f;
    g.setPlayTime(board.time);
    EXPECT_EQ(bagCounts(g)["5"], 5u);
}

// Type "74" has a limit of 2 with 2 resting, so it is left out. Type "68" has a limit of 0 and
// stays in with 2 entries despite 40 resting, so a limit of 0 puts no cap on it. With one "74"
// resting, a refill adds its 3 entries.
TEST(BallGenerator, LimitsCountRestingBalls) {
    FakeBoard board;
    auto probs = table({{"1", 1.0}, {"74", 0.2}, {"68", 0.1}});
    auto limits = table({{"74", 2}, {"68", 0}});
    KolvBallGenerator g(&board, probs, nullptr, limits);
    board.resting = {{74, 2}, {68, 40}};
    g.reset();
    EXPECT_EQ(bagCounts(g), (std::map<std::string, unsigned>{{"1", 10}, {"68", 2}}));
    board.resting[74] = 1;
    g.fillPossibleColors();
    EXPECT_EQ(bagCounts(g)["74"], 3u);
}

// The bag holds 8 entries: indexes 0 to 4 are "1" and 5 to 7 are "2". Each draw takes the next
// scripted value modulo 8, so 4 gives "1", 5 and 7 give "2", 8 wraps to 0 and 13 wraps to 5.
TEST(BallGenerator, DrawsUniformlyWithTheStandardGenerator) {
    FakeBoard board;
    KolvBallGenerator g(&board, table({{"1", 0.5}, {"2", 0.25}}), nullptr, nullptr);
    g.reset();  // "1" x5 then "2" x3
    // The scripted values are handed out in order, one per draw, for as long as this object lives.
    ScriptedStdRand rand({4, 5, 7, 8, 13});
    EXPECT_EQ(g.drawBallType(), 1u);
    EXPECT_EQ(g.drawBallType(), 2u);
    EXPECT_EQ(g.drawBallType(), 2u);
    EXPECT_EQ(g.drawBallType(), 1u);  // 8 % 8
    EXPECT_EQ(g.drawBallType(), 2u);  // 13 % 8
}

// An empty bag draws nothing and takes no value from the generator, as draws() staying at 0 shows.
TEST(BallGenerator, WithoutProbabilitiesOrWithBadKeysTheBagIsEmpty) {
    FakeBoard board;
    KolvBallGenerator none(&board, nullptr, nullptr, nullptr);
    none.reset();
    EXPECT_EQ(none.possibleColors()->count(), 0u);
    ScriptedStdRand rand({3});
    EXPECT_EQ(none.drawBallType(), std::nullopt);
    EXPECT_EQ(rand.draws(), 0u);

    QZLogCapture log;
    // Of these keys only "4" is a usable code. A word, a negative number, an empty key and a text
    // value (set next under "6") add nothing, and the first two are named in the log.
    auto probs = table({{"red", 1.0}, {"-3", 1.0}, {"", 1.0}, {"4", 0.5}});
    probs->setObjectForKey(QZStr("much"), "6");
    KolvBallGenerator g(&board, probs, nullptr, nullptr);
    g.reset();
    EXPECT_EQ(bagCounts(g), (std::map<std::string, unsigned>{{"4", 5}}));
    EXPECT_TRUE(log.contains("\"red\""));
    EXPECT_TRUE(log.contains("\"-3\""));

    // A generator built with no arguments has no table either, so its bag stays empty after reset.
    KolvBallGenerator detached;
    detached.reset();
    EXPECT_EQ(detached.drawBallType(), std::nullopt);
}

}  // namespace

namespace {

// A board node for the factory: the balls it makes belong to it.
class FakeBoardNode : public QZNode, public FakeBoard {};

// Codes 1xx give typed bombs and 2xx to 5xx give typed rockets, each with the last two digits as
// match type. Code 60 gives a remove-colour ball of type 16, and codes such as 16, 116 and 999
// give plain balls. Every ball's board is the board node.
TEST(BallGenerator, TheFactoryMakesTheKindOfEveryCode) {
    auto board = QZMake<FakeBoardNode>();
    KolvBallGenerator g(board, nullptr, nullptr, nullptr);
    struct Row {
        unsigned code;
        const char* cls;
        unsigned type;
        unsigned matchType;
    };
    const Row rows[] = {
        {0, "KolvGhost", 0, 0},           {52, "KolvBomb", 52, 52},           {53, "KolvBomb", 53, 53},
        {56, "KolvRocketBall", 56, 56},   {59, "KolvRocketBall", 59, 59},     {60, "KolvRemcolor", 16, 16},
        {66, "KolvBadBall", 66, 66},      {67, "KolvLavaBall", 67, 67},       {68, "KolvDiamondBall", 68, 68},
        {70, "KolvLockBall", 70, 70},     {71, "KolvKeyBall", 71, 71},        {73, "KolvKeyBall", 73, 73},
        {74, "KolvLowerableBall", 74, 74}, {77, "KolvLowerableBall", 77, 77}, {101, "KolvTypedBomb", 101, 1},
        {115, "KolvTypedBomb", 115, 15},  {215, "KolvTypedRocket", 215, 15},  {301, "KolvTypedRocket", 301, 1},
        {16, "KolvBall", 16, 16},         {116, "KolvBall", 116, 116},        {999, "KolvBall", 999, 999},
    };
    QZLogCapture quiet;  // the test data has no ball sprites
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        QZRef<KolvBall> ball = g.generateBallOfType(r.code);
        ASSERT_TRUE(ball);
        EXPECT_EQ(ball->className(), r.cls);
        EXPECT_EQ(ball->type(), r.type);
        EXPECT_EQ(ball->matchType(), r.matchType);
        EXPECT_EQ(ball->board(), board.get());
    }
    // The hundreds digit sets a typed rocket's direction: 4xx gives 3 and 5xx gives 4.
    EXPECT_EQ(g.generateBallOfType(401)->kind().direction(), 3u);
    EXPECT_EQ(g.generateBallOfType(515)->kind().direction(), 4u);
    // A ghost is made already moving.
    EXPECT_TRUE(g.generateBallOfType(0)->moving());
}

// setBoard replaces the board. boardNode follows it only when the board is also a QZNode, so a
// plain board or null leaves every new ball, ghosts included, with no board.
TEST(BallGenerator, BallsBelongToTheBoardLastSet) {
    auto first = QZMake<FakeBoardNode>();
    auto second = QZMake<FakeBoardNode>();
    FakeBoard notANode;
    KolvBallGenerator g(first, nullptr, nullptr, nullptr);
    QZLogCapture quiet;
    EXPECT_EQ(g.boardNode(), first.get());
    EXPECT_EQ(g.generateBallOfType(3)->board(), first.get());
    const std::pair<KolvBallGeneratorBoard*, QZNode*> rows[] = {
        {second.get(), second.get()}, {nullptr, nullptr}, {&notANode, nullptr}, {first.get(), first.get()}};
    for (const auto& [board, node] : rows) {
        g.setBoard(board);
        EXPECT_EQ(g.board(), board);
        EXPECT_EQ(g.boardNode(), node);
        EXPECT_EQ(g.generateBallOfType(3)->board(), node);
        EXPECT_EQ(g.generateBallOfType(0)->board(), node);  // a ghost too
    }
    // The constructor applies the same rule: a board that is not a node gives no node.
    EXPECT_EQ(KolvBallGenerator(&notANode, nullptr, nullptr, nullptr).boardNode(), nullptr);
}

// Before reset the bag is empty and generateBall returns null. After reset, indexes 0 to 4 hold
// "3" and 5 to 9 hold "66". The scripted 2 therefore gives a plain ball of type 3, and 7 gives a
// bad ball.
TEST(BallGenerator, GenerateBallMakesADrawnTypeOrNothing) {
    auto board = QZMake<FakeBoardNode>();
    KolvBallGenerator g(board, table({{"3", 0.5}, {"66", 0.5}}), nullptr, nullptr);
    EXPECT_FALSE(g.generateBall());  // the bag is empty before the reset
    g.reset();                       // "3" x5 then "66" x5
    QZLogCapture quiet;
    ScriptedStdRand rand({2, 7});
    EXPECT_EQ(g.generateBall()->type(), 3u);
    EXPECT_EQ(g.generateBall()->className(), "KolvBadBall");
}

}  // namespace
