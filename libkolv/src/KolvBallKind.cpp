/*
 * Turns a type code into its kind with the type, match type and direction it carries, and answers
 * the board's rules per kind. forCode tests the fixed codes first, then the rocket and lowerable
 * ranges, then the typed bomb and typed rocket arithmetic, and makes every other code plain; the
 * rule answers and rocketDirections read the fields it sets.
 */
#include "KolvBallKind.h"

KolvBallKind KolvBallKind::forCode(unsigned code) {
    using K = KolvBallKindId;
    switch (code) {
        case KOLV_BALL_GHOST: return {K::Ghost, 0, 0, 0};
        case KOLV_BALL_BOMB:
        case KOLV_BALL_SMALL_BOMB: return {K::Bomb, code, code, 0};
        // Neither field keeps 60: type and match type both become 16.
        case KOLV_BALL_REMCOLOR: return {K::Remcolor, KOLV_BALL_REMCOLOR_TYPE, KOLV_BALL_REMCOLOR_TYPE, 0};
        case KOLV_BALL_BAD: return {K::BadBall, code, code, 0};
        case KOLV_BALL_LAVA: return {K::LavaBall, code, code, 0};
        case KOLV_BALL_DIAMOND: return {K::DiamondBall, code, code, 0};
        case KOLV_BALL_LOCK:
        case KOLV_BALL_LOCK_2: return {K::LockBall, code, code, 0};
        case KOLV_BALL_KEY:
        case KOLV_BALL_KEY_2: return {K::KeyBall, code, code, 0};
        default: break;
    }
    if (code >= KOLV_BALL_ROCKET_FIRST && code <= KOLV_BALL_ROCKET_LAST) return {K::RocketBall, code, code, 0};
    // 77 falls in this range, so a code alone always gives a lowerable ball; an artifact part
    // comes only from artifactPart.
    if (code >= KOLV_BALL_LOWERABLE_FIRST && code <= KOLV_BALL_LOWERABLE_LAST) return {K::LowerableBall, code, code, 0};
    // Strictly above 100: 107 gives match type 7, while 100 and 116 fall through.
    if (code > KOLV_BALL_TYPED_BOMB_BASE && code <= KOLV_BALL_TYPED_BOMB_BASE + KOLV_BALL_MAX_COLOUR)
        return {K::TypedBomb, code, code - KOLV_BALL_TYPED_BOMB_BASE, 0};
    // Example: 305 gives hundreds 3 and colour 5, so a typed rocket of colour 5 with direction 2
    // (vertical); 300, 216 and 600 fail the colour or hundred test and become plain.
    const unsigned hundreds = code / KOLV_BALL_TYPED_ROCKET_STEP;
    const unsigned colour = code % KOLV_BALL_TYPED_ROCKET_STEP;
    if (hundreds >= KOLV_BALL_TYPED_ROCKET_FIRST_HUNDRED && hundreds <= KOLV_BALL_TYPED_ROCKET_LAST_HUNDRED &&
        colour >= 1 && colour <= KOLV_BALL_MAX_COLOUR)
        return {K::TypedRocket, code, colour, hundreds - 1};
    return {K::Plain, code, code, 0};
}

bool KolvBallKind::knowsCode(unsigned code) {
    // Special kinds, ghost 0 included, are known; of the plain results only 1 to 15 and 16 are, so
    // 17 or 300 answer false.
    if (forCode(code).kind() != KolvBallKindId::Plain) return true;
    return (code >= 1 && code <= KOLV_BALL_MAX_COLOUR) || code == KOLV_BALL_REMCOLOR_TYPE;
}

KolvBallKind KolvBallKind::artifactPart() {
    return {KolvBallKindId::ArtifactPart, KOLV_BALL_ARTIFACT_PART, KOLV_BALL_ARTIFACT_PART, 0};
}

bool KolvBallKind::removable() const {
    switch (kind_) {
        case KolvBallKindId::Ghost:
        case KolvBallKindId::LockBall:
        case KolvBallKindId::KeyBall:
        case KolvBallKindId::LowerableBall:
        case KolvBallKindId::ArtifactPart: return false;
        default: return true;
    }
}

// Typed bombs, typed rockets and every other unlisted kind answer false.
bool KolvBallKind::canDetonate(bool detonated) const {
    switch (kind_) {
        case KolvBallKindId::Bomb:
        case KolvBallKindId::Remcolor: return !detonated;
        case KolvBallKindId::RocketBall:
        case KolvBallKindId::DiamondBall: return true;
        default: return false;
    }
}

int KolvBallKind::score(int diamondBallScore) const {
    return kind_ == KolvBallKindId::DiamondBall ? diamondBallScore : 10;
}

std::array<QZPosition, 2> KolvBallKind::rocketDirections() const {
    // 1 horizontal, 2 vertical, 3 diagonal, 4 anti-diagonal.
    static constexpr std::array<std::array<QZPosition, 2>, 5> byDirection = {{
        {{{0, 0}, {0, 0}}},
        {{{1, 0}, {-1, 0}}},
        {{{0, 1}, {0, -1}}},
        {{{-1, -1}, {1, 1}}},
        {{{1, -1}, {-1, 1}}},
    }};
    // Typed rockets index by the direction forCode set to the hundred minus 1: 405 gives direction
    // 3, so (-1, -1) and (1, 1).
    if (kind_ == KolvBallKindId::TypedRocket && direction_ >= 1 && direction_ <= 4) return byDirection[direction_];
    if (kind_ == KolvBallKindId::RocketBall) {
        // Rocket balls map by code instead: 56 diagonal, 57 anti-diagonal, 58 horizontal, 59
        // vertical.
        switch (type_) {
            case 56: return byDirection[3];
            case 57: return byDirection[4];
            case 58: return byDirection[1];
            case 59: return byDirection[2];
            default: break;
        }
    }
    return byDirection[0];
}

const char* KolvBallKindName(KolvBallKindId kind) {
    switch (kind) {
        case KolvBallKindId::Plain: return "KolvBall";
        case KolvBallKindId::Ghost: return "KolvGhost";
        case KolvBallKindId::Bomb: return "KolvBomb";
        case KolvBallKindId::RocketBall: return "KolvRocketBall";
        case KolvBallKindId::Remcolor: return "KolvRemcolor";
        case KolvBallKindId::BadBall: return "KolvBadBall";
        case KolvBallKindId::LavaBall: return "KolvLavaBall";
        case KolvBallKindId::DiamondBall: return "KolvDiamondBall";
        case KolvBallKindId::LockBall: return "KolvLockBall";
        case KolvBallKindId::KeyBall: return "KolvKeyBall";
        case KolvBallKindId::LowerableBall: return "KolvLowerableBall";
        case KolvBallKindId::ArtifactPart: return "KolvArtifactPart";
        case KolvBallKindId::TypedBomb: return "KolvTypedBomb";
        case KolvBallKindId::TypedRocket: return "KolvTypedRocket";
    }
    // Reached only for a value outside the enumerators.
    return "KolvBall";
}
