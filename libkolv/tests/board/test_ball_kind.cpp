/*
 * Checks the ball kind table and the balls built from it. KolvBallKind::forCode sorts each code
 * into a kind with its type, match type and rocket direction, and with rules for matching, moving,
 * removal, detonation and score. The generator's factory then makes the ball class named after
 * that kind, and each ball must answer as its kind does. Matching is one-sided: the asking kind
 * compares its own match type with the other's, so a pair can match one way and not the other.
 * Typed bombs and rockets carry their colour in the last two digits and their kind in the hundreds
 * digit.
 */
#include <gtest/gtest.h>

#include "KolvBallKind.h"
#include "ball_cell_support.h"
#include "vask/services/QZPrices.h"

namespace {

using K = KolvBallKindId;

// Holds one set of expected answers per code, shared by the kind checks and the ball checks so
// both must agree.
struct Row {
    unsigned code;
    K kind;
    unsigned type;
    unsigned matchType;
    // Only typed rockets have a direction, 1 to 4 for hundreds digits 2 to 5; every other kind
    // answers 0.
    unsigned direction;
    bool selfMatch;  // matchWith: a ball of the same code
    bool movable;
    bool removable;
    // canDetonate(false) asks before the ball has gone off and canDetonate(true) asks after; only
    // rockets and diamond balls can go off again.
    bool canDetonateFresh;
    bool canDetonateAfter;  // after its detonation
    int score;              // with a diamond price of 250
};

// Every code range of the type table.
const Row kRows[] = {
    {0, K::Ghost, 0, 0, 0, false, true, false, false, false, 10},
    {16, K::Plain, 16, 16, 0, true, true, true, false, false, 10},
    {52, K::Bomb, 52, 52, 0, false, true, true, true, false, 10},
    {53, K::Bomb, 53, 53, 0, false, true, true, true, false, 10},
    {56, K::RocketBall, 56, 56, 0, false, true, true, true, true, 10},
    {57, K::RocketBall, 57, 57, 0, false, true, true, true, true, 10},
    {58, K::RocketBall, 58, 58, 0, false, true, true, true, true, 10},
    {59, K::RocketBall, 59, 59, 0, false, true, true, true, true, 10},
    {60, K::Remcolor, 16, 16, 0, false, true, true, true, false, 10},
    {66, K::BadBall, 66, 66, 0, false, true, true, false, false, 10},
    {67, K::LavaBall, 67, 67, 0, false, true, true, false, false, 10},
    {68, K::DiamondBall, 68, 68, 0, false, true, true, true, true, 250},
    {70, K::LockBall, 70, 70, 0, false, false, false, false, false, 10},
    {71, K::KeyBall, 71, 71, 0, false, true, false, false, false, 10},
    {72, K::LockBall, 72, 72, 0, false, false, false, false, false, 10},
    {73, K::KeyBall, 73, 73, 0, false, true, false, false, false, 10},
    {74, K::LowerableBall, 74, 74, 0, false, true, false, false, false, 10},
    {75, K::LowerableBall, 75, 75, 0, false, true, false, false, false, 10},
    {76, K::LowerableBall, 76, 76, 0, false, true, false, false, false, 10},
    {77, K::LowerableBall, 77, 77, 0, false, true, false, false, false, 10},
    {78, K::LowerableBall, 78, 78, 0, false, true, false, false, false, 10},
    {101, K::TypedBomb, 101, 1, 0, true, true, true, false, false, 10},
    {115, K::TypedBomb, 115, 15, 0, true, true, true, false, false, 10},
    {116, K::Plain, 116, 116, 0, true, true, true, false, false, 10},
    {201, K::TypedRocket, 201, 1, 1, true, true, true, false, false, 10},
    {215, K::TypedRocket, 215, 15, 1, true, true, true, false, false, 10},
    {216, K::Plain, 216, 216, 0, true, true, true, false, false, 10},
    {301, K::TypedRocket, 301, 1, 2, true, true, true, false, false, 10},
    {401, K::TypedRocket, 401, 1, 3, true, true, true, false, false, 10},
    {515, K::TypedRocket, 515, 15, 4, true, true, true, false, false, 10},
    {999, K::Plain, 999, 999, 0, true, true, true, false, false, 10},
};

// Each row is checked on a kind value alone, with no ball or board built.
TEST(BallKind, EveryCodeRangeAnswersItsRules) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.code);
        const KolvBallKind b = KolvBallKind::forCode(r.code);
        EXPECT_EQ(b.kind(), r.kind) << KolvBallKindName(b.kind());
        EXPECT_EQ(b.type(), r.type);
        EXPECT_EQ(b.matchType(), r.matchType);
        EXPECT_EQ(b.direction(), r.direction);
        // Compares against a second kind of the same code. Plain and typed kinds match themselves,
        // while specials, ghosts, locks, keys and lowerable balls do not.
        EXPECT_EQ(b.matchWith(KolvBallKind::forCode(r.code)), r.selfMatch);
        EXPECT_EQ(b.movable(), r.movable);
        EXPECT_EQ(b.removable(), r.removable);
        EXPECT_EQ(b.canDetonate(false), r.canDetonateFresh);
        EXPECT_EQ(b.canDetonate(true), r.canDetonateAfter);
        // The diamond ball scores the price passed in; every other kind scores 10.
        EXPECT_EQ(b.score(250), r.score);
    }
}

// The factory makes the ball class of each kind, and the ball answers as
// its kind does.
TEST(BallKind, EveryCodeRangeMakesABallOfItsKind) {
    FixtureDataPaths paths;
    // The config root holds prices.diamondBallScore of 250, so a diamond ball's own score() gives
    // the 250 the table expects.
    auto prices = QZDictionary::dictionary();
    prices->setObjectForKey(QZNumber::numberWithInt(250).get(), "diamondBallScore");
    auto config = QZDictionary::dictionary();
    config->setObjectForKey(prices.get(), "prices");
    QZConfig::setRoot(config.get());
    // A generator with no board, so the balls it makes belong to none.
    auto generator = QZMake<KolvBallGenerator>();
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.code);
        QZRef<KolvBall> ball = generator->generateBallOfType(r.code);
        ASSERT_TRUE(ball);
        EXPECT_EQ(ball->className(), KolvBallKindName(r.kind));
        EXPECT_EQ(ball->kind().kind(), r.kind);
        EXPECT_EQ(ball->type(), r.type);
        EXPECT_EQ(ball->matchType(), r.matchType);
        EXPECT_EQ(ball->matchWith(generator->generateBallOfType(r.code).get()), r.selfMatch);
        EXPECT_EQ(ball->movable(), r.movable);
        EXPECT_EQ(ball->removable(), r.removable);
        EXPECT_EQ(ball->canDetonate(), r.canDetonateFresh);
        EXPECT_EQ(ball->score(), r.score);
        // Setting detonated back to false is ignored: once a ball has gone off, it stays so.
        ball->setDetonated(true);
        EXPECT_EQ(ball->canDetonate(), r.canDetonateAfter);
        ball->setDetonated(false);
        EXPECT_TRUE(ball->detonated()) << "a detonation is never undone";
        // The cast succeeds only for typed rockets, the one class checked here for its own
        // direction.
        if (auto rocket = QZCast<KolvTypedRocket>(ball)) {
            EXPECT_EQ(rocket->direction(), r.direction);
        }
    }
    // The config root and the autoreleased balls are cleared so that no later case sees them.
    QZConfig::reset();
    QZDrainAutoreleasePool();
}

TEST(BallKind, BallsMatchAsTheirKindsDo) {
    FixtureDataPaths paths;
    auto generator = QZMake<KolvBallGenerator>();
    auto ball = [&](unsigned code) { return generator->generateBallOfType(code); };
    // A colour 3 typed special and a plain 3 line up in both directions, because both compare
    // match type 3.
    EXPECT_TRUE(ball(103)->matchWith(ball(3).get())) << "a typed bomb of colour 3 lines up with plain 3";
    EXPECT_TRUE(ball(3)->matchWith(ball(103).get()));
    EXPECT_TRUE(ball(3)->matchWith(ball(503).get()));
    EXPECT_FALSE(ball(52)->matchWith(ball(52).get())) << "a bomb never lines up";
    EXPECT_FALSE(ball(3)->matchWith(ball(52).get()));
    // A plain ball asked about a remove-colour ball compares 16 with its colour.
    EXPECT_TRUE(ball(16)->matchWith(ball(60).get()));
    // The remove-colour ball asking about plain 16 does not match, although the reverse does.
    EXPECT_FALSE(ball(60)->matchWith(ball(16).get()));
    EXPECT_FALSE(ball(3)->matchWith(nullptr));
    // A plain ball keeps plain answers whatever code it is made with.
    auto plain = KolvBall::initWithBoardAndType(nullptr, 52);
    // initWithBoardAndType builds a plain ball even from the bomb code 52, so it matches a ball
    // made the same way and cannot detonate.
    EXPECT_EQ(plain->kind().kind(), KolvBallKindId::Plain);
    EXPECT_TRUE(plain->matchWith(KolvBall::initWithBoardAndType(nullptr, 52).get()));
    EXPECT_FALSE(plain->canDetonate());
    QZDrainAutoreleasePool();
}

// Every typed special of colour 3, from 103 to 503, matches plain 3 and another colour 3 special,
// but never colour 4 in either form.
TEST(BallKind, TypedSpecialsMatchPlainBallsOfTheirColourOnly) {
    const auto plain3 = KolvBallKind::forCode(3);
    for (unsigned code : {103u, 203u, 303u, 403u, 503u}) {
        SCOPED_TRACE(code);
        const auto special = KolvBallKind::forCode(code);
        EXPECT_TRUE(special.matchWith(plain3));
        EXPECT_TRUE(plain3.matchWith(special));
        EXPECT_TRUE(special.matchWith(KolvBallKind::forCode(203)));
        EXPECT_FALSE(special.matchWith(KolvBallKind::forCode(4)));
        EXPECT_FALSE(special.matchWith(KolvBallKind::forCode(104)));
    }
    // A bomb never makes a line with plain balls, whatever their code.
    const auto bomb = KolvBallKind::forCode(52);
    EXPECT_FALSE(bomb.matchWith(KolvBallKind::forCode(52)));
    EXPECT_FALSE(KolvBallKind::forCode(3).matchWith(bomb));
}

TEST(BallKind, OnlyTheAskerDecidesWhetherMatchingIsPossible) {
    // A plain ball of colour 16 asked about a remove-colour ball compares 16 with 16.
    const auto plain16 = KolvBallKind::forCode(16);
    const auto remcolor = KolvBallKind::forCode(60);
    EXPECT_TRUE(plain16.matchWith(remcolor));
    // Asked the other way round, the remove-colour kind refuses plain 16.
    EXPECT_FALSE(remcolor.matchWith(plain16));
    // A ghost matches nothing and nothing of colour 0 exists to match it.
    EXPECT_FALSE(KolvBallKind::ghost().matchWith(KolvBallKind::ghost()));
}

// artifactPart is a kind of its own with type 77, although forCode(77) gives a lowerable ball. It
// moves, cannot be removed and matches nothing, not even itself. A key opens the lock one code
// below it (71 opens 70, 73 opens 72), and a lock opens nothing, answering 0.
TEST(BallKind, ArtifactPartsAndKeys) {
    const auto part = KolvBallKind::artifactPart();
    EXPECT_EQ(part.kind(), K::ArtifactPart);
    EXPECT_EQ(part.type(), 77u);
    EXPECT_TRUE(part.movable());
    EXPECT_FALSE(part.removable());
    EXPECT_FALSE(part.matchWith(part));
    EXPECT_EQ(KolvBallKind::forCode(71).lockOpenedByKey(), 70u);
    EXPECT_EQ(KolvBallKind::forCode(73).lockOpenedByKey(), 72u);
    EXPECT_EQ(KolvBallKind::forCode(70).lockOpenedByKey(), 0u);
}

// Each rocket fires two opposite steps. Codes 56 and 57 cover the two diagonals, 58 the horizontal
// and 59 the vertical. Typed rockets fire horizontally for 2xx, vertically for 3xx, along the 56
// diagonal for 4xx and along the 57 diagonal for 5xx. A plain ball answers two zero steps.
TEST(BallKind, RocketDirections) {
    using D = std::array<QZPosition, 2>;
    EXPECT_EQ(KolvBallKind::forCode(56).rocketDirections(), (D{{{-1, -1}, {1, 1}}}));
    EXPECT_EQ(KolvBallKind::forCode(57).rocketDirections(), (D{{{1, -1}, {-1, 1}}}));
    EXPECT_EQ(KolvBallKind::forCode(58).rocketDirections(), (D{{{1, 0}, {-1, 0}}}));
    EXPECT_EQ(KolvBallKind::forCode(59).rocketDirections(), (D{{{0, 1}, {0, -1}}}));
    EXPECT_EQ(KolvBallKind::forCode(207).rocketDirections(), (D{{{1, 0}, {-1, 0}}}));
    EXPECT_EQ(KolvBallKind::forCode(307).rocketDirections(), (D{{{0, 1}, {0, -1}}}));
    EXPECT_EQ(KolvBallKind::forCode(407).rocketDirections(), (D{{{-1, -1}, {1, 1}}}));
    EXPECT_EQ(KolvBallKind::forCode(507).rocketDirections(), (D{{{1, -1}, {-1, 1}}}));
    EXPECT_EQ(KolvBallKind::forCode(7).rocketDirections(), (D{{{0, 0}, {0, 0}}}));
}

// A typed code needs a colour from 1 to 15 and a hundreds digit from 1 to 5. So x00, x16 and
// above, 600 and up, and everything to the largest unsigned value read as plain, each with the
// code itself as match type.
TEST(BallKind, CodesBetweenTheTypedRangesArePlain) {
    for (unsigned code : {100u, 200u, 300u, 500u, 600u, 601u, 316u, 4294967295u}) {
        SCOPED_TRACE(code);
        const auto b = KolvBallKind::forCode(code);
        EXPECT_EQ(b.kind(), K::Plain);
        EXPECT_EQ(b.matchType(), code);
    }
}

}  // namespace
