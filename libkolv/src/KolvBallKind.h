// The rules of the ball kinds: which kind a type code makes, and what each
// kind answers to the board (matching, moving, removal, detonation, score).
//
// A value type with no node behind it: the ball sprites carry one and ask it,
// and code that only has a type code (saved games, the bonus table, the turn
// search) can ask the same questions without making a ball.
#pragma once

#include <array>
#include <cstdint>

#include "vask/core/QZGeometry.h"

enum class KolvBallKindId : uint8_t {
    Plain,          // KolvBall: a plain colour
    Ghost,          // KolvGhost: the placeholder a removed ball leaves
    Bomb,           // KolvBomb (52, 53)
    RocketBall,     // KolvRocketBall (56 to 59)
    Remcolor,       // KolvRemcolor (60, carried as 16)
    BadBall,        // KolvBadBall (66)
    LavaBall,       // KolvLavaBall (67)
    DiamondBall,    // KolvDiamondBall (68)
    LockBall,       // KolvLockBall (70, 72)
    KeyBall,        // KolvKeyBall (71, 73)
    LowerableBall,  // KolvLowerableBall (74 to 78)
    ArtifactPart,   // KolvArtifactPart (always 77; made only with its artifact)
    TypedBomb,      // KolvTypedBomb (101 to 115)
    TypedRocket,    // KolvTypedRocket (201 to 515)
};

// Fixed type codes.
constexpr unsigned KOLV_BALL_GHOST = 0;
constexpr unsigned KOLV_BALL_REMCOLOR_TYPE = 16;  // the type a remove-colour ball carries
constexpr unsigned KOLV_BALL_BOMB = 52;
constexpr unsigned KOLV_BALL_SMALL_BOMB = 53;
constexpr unsigned KOLV_BALL_ROCKET_FIRST = 56;  // rocket balls: 56 to 59
constexpr unsigned KOLV_BALL_ROCKET_LAST = 59;
constexpr unsigned KOLV_BALL_REMCOLOR = 60;  // the code that makes a remove-colour ball
constexpr unsigned KOLV_BALL_BAD = 66;
constexpr unsigned KOLV_BALL_LAVA = 67;
constexpr unsigned KOLV_BALL_DIAMOND = 68;
// Two pairs of lock and key: a key opens the locks of its code − 1.
constexpr unsigned KOLV_BALL_LOCK = 70;
constexpr unsigned KOLV_BALL_KEY = 71;
constexpr unsigned KOLV_BALL_LOCK_2 = 72;
constexpr unsigned KOLV_BALL_KEY_2 = 73;
constexpr unsigned KOLV_BALL_LOWERABLE_FIRST = 74;  // lowerable balls: 74 to 78
constexpr unsigned KOLV_BALL_LOWERABLE_LAST = 78;
constexpr unsigned KOLV_BALL_ARTIFACT_PART = 77;
// Plain colours run from 1 to this; the typed specials carry them too.
constexpr unsigned KOLV_BALL_MAX_COLOUR = 15;
// A typed bomb is this plus its colour (101 to 115); a typed rocket is its
// hundred (2 to 5, the direction + 1) times this plus its colour (201 to 515).
constexpr unsigned KOLV_BALL_TYPED_BOMB_BASE = 100;
constexpr unsigned KOLV_BALL_TYPED_ROCKET_STEP = 100;
constexpr unsigned KOLV_BALL_TYPED_ROCKET_FIRST_HUNDRED = 2;
constexpr unsigned KOLV_BALL_TYPED_ROCKET_LAST_HUNDRED = 5;

class KolvBallKind {
public:
    // The kind that the factory makes for a code, with the type, match type
    // and direction it is made with. 77 makes a lowerable ball; every code
    // that names no special kind is a plain ball of that colour.
    static KolvBallKind forCode(unsigned code);
    // Whether a kind knows the code: a special kind's code, a plain colour
    // (1 to KOLV_BALL_MAX_COLOUR) or the type a remove-colour ball carries.
    // Any other code would make a plain ball that nothing draws.
    static bool knowsCode(unsigned code);
    // An artifact part (type 77), which only board reset and saved-game load make.
    static KolvBallKind artifactPart();
    // A ghost (type 0).
    static KolvBallKind ghost() { return forCode(KOLV_BALL_GHOST); }
    // The rules of a kind with the values a ball of that class was made
    // with (a plain ball made with any code keeps plain answers).
    static KolvBallKind make(KolvBallKindId kind, unsigned type, unsigned matchType, unsigned direction = 0) {
        return KolvBallKind(kind, type, matchType, direction);
    }

    KolvBallKindId kind() const { return kind_; }
    // The type code the ball carries (16 for a remove-colour ball made from 60).
    unsigned type() const { return type_; }
    // The code compared by matchWith: the colour field of typed specials,
    // 16 for remove-colour, 0 for ghosts, else the type.
    unsigned matchType() const { return matchType_; }
    // Typed rockets: 1 horizontal, 2 vertical, 3 diagonal, 4 anti-diagonal; 0 otherwise.
    unsigned direction() const { return direction_; }

    // Plain balls, typed bombs and typed rockets match by colour.
    bool matchesByColour() const {
        return kind_ == KolvBallKindId::Plain || kind_ == KolvBallKindId::TypedBomb ||
               kind_ == KolvBallKindId::TypedRocket;
    }
    // Asked of this ball with the other as argument; only the asker's kind
    // decides whether matching is possible at all.
    bool matchWith(const KolvBallKind& other) const { return matchesByColour() && matchType_ == other.matchType_; }
    bool movable() const { return kind_ != KolvBallKindId::LockBall; }
    bool removable() const;
    // Bombs and remove-colour balls detonate once; rocket and diamond balls always.
    bool canDetonate(bool detonated) const;
    // Points for removing the ball: 10, the diamond its configured price.
    int score(int diamondBallScore) const;

    bool isGhost() const { return kind_ == KolvBallKindId::Ghost; }
    bool isLock() const { return kind_ == KolvBallKindId::LockBall; }
    bool isKey() const { return kind_ == KolvBallKindId::KeyBall; }
    // The lock code that a key opens (71 opens 70, 73 opens 72); 0 for other kinds.
    unsigned lockOpenedByKey() const { return isKey() ? type_ - 1 : 0; }

    // The two rocket directions (column step, row step; rows grow downward)
    // of a rocket ball or a typed rocket; both (0, 0) for other kinds.
    std::array<QZPosition, 2> rocketDirections() const;

    friend bool operator==(const KolvBallKind&, const KolvBallKind&) = default;

private:
    KolvBallKind(KolvBallKindId k, unsigned type, unsigned matchType, unsigned direction)
        : kind_(k), type_(type), matchType_(matchType), direction_(direction) {}

    KolvBallKindId kind_ = KolvBallKindId::Plain;
    unsigned type_ = 0;
    unsigned matchType_ = 0;
    unsigned direction_ = 0;
};

// The class name of a kind ("KolvBall", "KolvGhost", ...), for log lines.
const char* KolvBallKindName(KolvBallKindId kind);
