// The chooser of the bonus ball that a group of 4, of 5, or of 6 and more
// balls of one type leaves behind.
//
// "data/bonuses.plist" maps each match category ("4", "5", "6") to either an
// array of entries (one bag for every match type, kept under "0") or a
// dictionary from a ball type code ("%i") to such an array. An entry is
// {"type": bonus ball code, "prob": share (0.01 per slot), "levels": completed
// parts from which it takes part (missing: 0)}. Each array becomes a bag of
// 100 slots; the answer is the code in a slot drawn with QZStdRand, 0 (no
// bonus) for an empty slot.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZArray;
class QZDictionary;

// A bag of 100 slots of ball type codes; 0 is an empty slot.
class BonusTypesSet : public QZObject {
    QZ_DECLARE_CLASS(BonusTypesSet)
public:
    static constexpr unsigned kSize = 100;

    BonusTypesSet() = default;

    // Fills size × p slots (p as a 32-bit float, truncated) from the first
    // empty one on, and at least one while any slot is empty.
    void setProbForType(float prob, unsigned type);
    // The code in a slot drawn with QZStdRand; 0 when that slot is empty.
    unsigned randomType() const;

    unsigned size() const { return kSize; }
    const std::array<unsigned, kSize>& types() const { return types_; }
    // How many slots hold the code (0 counts the empty ones).
    unsigned slotsOfType(unsigned type) const;

private:
    std::array<unsigned, kSize> types_{};
};

class KolvBonusManager : public QZObject {
    QZ_DECLARE_CLASS(KolvBonusManager)
public:
    static constexpr const char* kDefaultPath = "data/bonuses.plist";

    // Loads the table from the file (resolved through the resource manager)
    // with 0 completed parts.
    explicit KolvBonusManager(std::string path = kDefaultPath);
    // Created on first use from "data/bonuses.plist", never freed.
    static KolvBonusManager* sharedManager();

    // Stores the number and rebuilds the table.
    void setCompletedPartsCount(unsigned count);
    unsigned completedPartsCount() const { return completedPartsCount_; }

    // Rebuilds the table from the file; a missing or broken file gives an
    // empty table.
    void load();
    void reload() { load(); }

    // The bonus ball for a category and the removed balls' type code: the bag
    // under the code, else the bag under "0"; 0 when there is none or the
    // drawn slot is empty.
    unsigned bonusTypeForMatchType(std::string_view category, unsigned matchType) const;

    // category → (type code text → BonusTypesSet).
    QZDictionary* bonuses() const { return bonuses_.get(); }

private:
    QZRef<BonusTypesSet> bagFromEntries(const QZArray* entries, std::string_view where) const;

    std::string path_;
    QZRef<QZDictionary> bonuses_;
    unsigned completedPartsCount_ = 0;
};
