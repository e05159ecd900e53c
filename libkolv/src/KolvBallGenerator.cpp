/*
 * Builds and samples the level's ball bag and turns type codes into ball objects.
 * fillPossibleColors keeps each probs key that is a decimal code, whose delay has passed and whose
 * limit is not reached. It adds the key text once per entry, swaps in the whole bag and stamps it
 * with the board's play time. setPlayTime refills on that stamp's interval, reset refills at once,
 * and generateBall hands a drawn code to generateBallOfType.
 */
#include "KolvBallGenerator.h"

#include <charconv>
#include <cmath>

#include "KolvBall.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRandom.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(KolvBallGenerator, QZObject)
QZ_OP(KolvBallGenerator, "reset", reset)
QZ_OP(KolvBallGenerator, "setPlayTime:", setPlayTime)
QZ_OP(KolvBallGenerator, "fillPossibleColors", fillPossibleColors)

namespace {
// The type code a table key names; none when the key is not a decimal code.
std::optional<unsigned> typeCodeOfKey(const std::string& key) {
    unsigned code = 0;
    const char* end = key.data() + key.size();
    auto [ptr, ec] = std::from_chars(key.data(), end, code);
    // Only whole keys of decimal digits pass: "12" gives 12, while "", "+12", " 12", "12a" and a
    // value past the unsigned range give none.
    if (key.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return code;
}
}  // namespace

KolvBallGenerator::KolvBallGenerator() : possibleColors_(QZArray::array()) {}

KolvBallGenerator::KolvBallGenerator(KolvBallGeneratorBoard* board, QZDictionary* probs, QZDictionary* delays,
                                     QZDictionary* limits)
    : probs_(probs),
      delays_(delays),
      limits_(limits),
      board_(board),
      boardNode_(dynamic_cast<QZNode*>(board)),
      possibleColors_(QZArray::array()) {}

KolvBallGenerator::~KolvBallGenerator() = default;

void KolvBallGenerator::setBoard(KolvBallGeneratorBoard* board) {
    board_ = board;
    boardNode_ = dynamic_cast<QZNode*>(board);
}

void KolvBallGenerator::reset() {
    possibleColors_ = QZArray::array();
    fillPossibleColors();
}

// Compares with the stamp fillPossibleColors took from the board, not an earlier argument: stamped
// at 3.0, a call with 3.4 does nothing and one with 3.5 refills.
void KolvBallGenerator::setPlayTime(float playTime) {
    if (playTime - possibleColorsUpdatedAt_ >= kRefillInterval) fillPossibleColors();
}

unsigned KolvBallGenerator::entriesForProbability(double prob) {
    // The narrowing to float is part of the rule: 0.3 becomes 0.300000011920929, so the product
    // sits just above 3 and ceil gives 4 entries, while 0.5 gives 5 and 0.25 gives 3.
    const double product = 10.0 * static_cast<double>(static_cast<float>(prob));
    // NaN, infinities and zero or negative probabilities give no entries; the cap comes before the
    // cast.
    if (!std::isfinite(product) || product <= 0.0) return 0;
    if (product >= static_cast<double>(kMaxEntriesPerType)) return kMaxEntriesPerType;
    return static_cast<unsigned>(std::ceil(product));
}

void KolvBallGenerator::fillPossibleColors() {
    auto bag = QZArray::array();
    const float playTime = board_ ? board_->playTime() : 0.0f;
    if (probs_) {
        for (const auto& [key, value] : probs_->entries()) {
            const auto code = typeCodeOfKey(key);
            if (!code) {
                QZLog("KolvBallGenerator: probs key \"%@\" is no ball type, skipped", key);
                continue;
            }
            const int64_t delay = delays_ ? delays_->int64ForKey(key, 0) : 0;
            // Timer levels compare play seconds with the delay, others moves made: a delay of 3
            // lets the type in once three moves are made.
            const bool due = !board_ ? delay <= 0
                             : board_->useTimer() ? static_cast<double>(board_->playTime()) >= static_cast<double>(delay)
                                                  : static_cast<int64_t>(board_->movesMade()) >= delay;
            if (!due) continue;
            const int64_t limit = limits_ ? limits_->int64ForKey(key, 0) : 0;
            // A missing limit or one of 0 or less means none; with limit 2 the type stays out
            // while two or more balls of exactly that code rest on the board.
            if (limit > 0 && board_ && static_cast<int64_t>(board_->countBallsOfType(*code)) >= limit) continue;
            const double prob = probs_->doubleForKey(key, 0.0);
            const unsigned n = entriesForProbability(prob);
            // The log tests the uncapped 10 × p, so a probability of exactly 100 reaches the cap
            // without a log line.
            if (n == kMaxEntriesPerType && 10.0 * prob > kMaxEntriesPerType)
                QZLog("KolvBallGenerator: probability %@ of type %@ cut to %i entries", value, key, n);
            for (unsigned i = 0; i < n; ++i) bag->addObject(QZStr(key));
        }
    }
    possibleColors_ = bag;
    possibleColorsUpdatedAt_ = playTime;
}

std::optional<unsigned> KolvBallGenerator::drawBallType() const {
    const std::size_t size = possibleColors_ ? possibleColors_->count() : 0;
    if (size == 0) return std::nullopt;
    // Each entry is equally likely, so a type's chance is its entry count over the bag size.
    const std::size_t index = static_cast<unsigned>(QZStdRand()) % size;
    const auto* text = possibleColors_->objectAtIndexAs<QZString>(index);
    return text ? typeCodeOfKey(text->str()) : std::nullopt;
}

QZRef<KolvBall> KolvBallGenerator::generateBall() const {
    const auto type = drawBallType();
    return type ? generateBallOfType(*type) : nullptr;
}

QZRef<KolvBall> KolvBallGenerator::generateBallOfType(unsigned type) const {
    QZNode* board = boardNode();
    const KolvBallKind kind = KolvBallKind::forCode(type);
    switch (kind.kind()) {
        case KolvBallKindId::Ghost: return QZMake<KolvGhost>(board, KOLV_GHOST_TIME);
        case KolvBallKindId::Bomb:
            return type == KOLV_BALL_BOMB ? QZMake<KolvBomb>(board) : QZMake<KolvBomb>(board, type);
        case KolvBallKindId::RocketBall: return QZMake<KolvRocketBall>(board, type);
        case KolvBallKindId::Remcolor: return QZMake<KolvRemcolor>(board);
        case KolvBallKindId::BadBall: return QZMake<KolvBadBall>(board);
        case KolvBallKindId::LavaBall: return QZMake<KolvLavaBall>(board);
        case KolvBallKindId::DiamondBall: return QZMake<KolvDiamondBall>(board);
        case KolvBallKindId::LockBall: return QZMake<KolvLockBall>(board, type);
        case KolvBallKindId::KeyBall: return QZMake<KolvKeyBall>(board, type);
        case KolvBallKindId::LowerableBall:
        // forCode never yields ArtifactPart, as 77 lies in the lowerable range; a real part needs
        // its artifact and is not made here.
        case KolvBallKindId::ArtifactPart: return QZMake<KolvLowerableBall>(board, type);
        case KolvBallKindId::TypedBomb: return QZMake<KolvTypedBomb>(board, type, kind.matchType());
        case KolvBallKindId::TypedRocket:
            return QZMake<KolvTypedRocket>(board, type, kind.matchType(), kind.direction());
        case KolvBallKindId::Plain: break;
    }
    return QZMake<KolvBall>(board, type);
}
