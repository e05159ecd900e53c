/*
 * Tests how a BonusTypesSet turns shares into a table of 100 slots, and how KolvBonusManager reads
 * a plist into such bags and picks a bonus type from them. A bag fills slots in the order its
 * entries are set. Each entry gets its share times 100, truncated, with at least one slot while
 * any remain, and unfilled slots give 0. randomType indexes the table with the standard random
 * number modulo 100, which ScriptedStdRand fixes so that each pick can be traced to one slot. The
 * manager keeps bags per category key and per match type, falls back to the bag under "0", and
 * adds entries gated on a parts count only once setCompletedPartsCount reaches that count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KolvBallKind.h"
#include "KolvBonusManager.h"
#include "board_test_support.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRegistry.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

namespace {

// Looks up the bag for one category and match type. It returns null when the category is missing
// or the entry is no BonusTypesSet, so callers can check for absence.
BonusTypesSet* bagOf(KolvBonusManager& m, const char* category, const char* type) {
    auto* bags = m.bonuses()->dictionaryForKey(category);
    return bags ? dynamic_cast<BonusTypesSet*>(bags->objectForKey(type)) : nullptr;
}

TEST(BonusTypesSet, SlotCountsFollowTheShareTruncated) {
    struct Case {
        float prob;
        unsigned slots;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{0.7f, 69}, {0.9f, 89}, {0.3f, 30},  {0.999f, 99}, {0.004f, 1},
                          {0.0f, 1},  {-2.0f, 1}, {nan, 1},    {1.0f, 100},  {5.0f, 100},
                          {1e30f, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prob);
        BonusTypesSet bag;
        bag.setProbForType(c.prob, KOLV_BALL_BOMB);
        EXPECT_EQ(bag.slotsOfType(KOLV_BALL_BOMB), c.slots);
        // Whatever the entry does not take stays empty, under type 0.
        EXPECT_EQ(bag.slotsOfType(0), 100 - c.slots);
    }
}

// REMCOLOR asks for 89 slots but only 70 are left after the bomb's 30. The DIAMOND entry would get
// its minimum of 1 slot, but a full bag has none left to give.
TEST(BonusTypesSet, EarlierEntriesWinAndAFullBagTakesNothing) {
    BonusTypesSet bag;
    bag.setProbForType(0.3f, KOLV_BALL_BOMB);
    bag.setProbForType(0.9f, KOLV_BALL_REMCOLOR);
    EXPECT_EQ(bag.slotsOfType(KOLV_BALL_BOMB), 30u);
    EXPECT_EQ(bag.slotsOfType(KOLV_BALL_REMCOLOR), 70u);
    // Slot 29 is the last of the first entry's 30 slots, and slot 30 is the first of the second's,
    // so the table is laid out in the order the entries were set.
    EXPECT_EQ(bag.types()[29], 52u);
    EXPECT_EQ(bag.types()[30], 60u);
    bag.setProbForType(0.004f, KOLV_BALL_DIAMOND);
    EXPECT_EQ(bag.slotsOfType(KOLV_BALL_DIAMOND), 0u);
}

TEST(BonusTypesSet, DrawsTheSlotOfTheStandardNumberModulo100) {
    BonusTypesSet bag;
    bag.setProbForType(0.3f, KOLV_BALL_BOMB);
    bag.setProbForType(0.5f, KOLV_BALL_REMCOLOR);  // slots 30 to 79; 80 to 99 stay empty
    // Each randomType call takes the next scripted number. For example, 129 % 100 = 29 lands in
    // the first entry's range.
    ScriptedStdRand rand({129, 30, 79, 80, 2147483647});
    EXPECT_EQ(bag.randomType(), 52u);  // slot 29
    EXPECT_EQ(bag.randomType(), 60u);  // slot 30
    EXPECT_EQ(bag.randomType(), 60u);  // slot 79
    EXPECT_EQ(bag.randomType(), 0u);   // slot 80: no bonus
    EXPECT_EQ(bag.randomType(), 60u);  // 2147483647 % 100: slot 47
}

class BonusManagerFile : public ::testing::Test {
protected:
    // Restores the shared resource manager after each test, since the last test here changes its
    // data paths.
    void TearDown() override { QZResourceManager::sharedManager()->resetForTests(); }
    std::string mainFile = fixturePath("bonuses/data/bonuses.plist");
};

TEST_F(BonusManagerFile, ReadsArraysAndDictionariesIntoBags) {
    QZLogCapture log;
    KolvBonusManager m(mainFile);
    // A freshly read manager starts with a parts count of 0, so entries gated on a parts count are
    // still left out.
    EXPECT_EQ(m.completedPartsCount(), 0u);
    // "5" is an array: one bag under "0".
    ASSERT_NE(bagOf(m, "5", "0"), nullptr);
    EXPECT_EQ(bagOf(m, "5", "0")->slotsOfType(KOLV_BALL_BOMB), 30u);
    EXPECT_EQ(bagOf(m, "5", "0")->slotsOfType(KOLV_BALL_REMCOLOR), 70u);
    // "4" is a dictionary: one bag per type.
    EXPECT_EQ(bagOf(m, "4", "3")->slotsOfType(203), 50u);
    EXPECT_EQ(bagOf(m, "4", "3")->slotsOfType(303), 50u);
    EXPECT_EQ(bagOf(m, "4", "0")->slotsOfType(58), 100u);
    // A value that is neither is skipped; so is a type whose value is no array.
    EXPECT_EQ(m.bonuses()->objectForKey("7"), nullptr);
    EXPECT_EQ(bagOf(m, "8", "1"), nullptr);
    EXPECT_NE(bagOf(m, "8", "2"), nullptr);
    // The skipped category is named in the log.
    EXPECT_TRUE(log.contains("\"7\""));
}

// Category "6" fills 69 + 1 = 70 slots before the gated entry joins. At a count of 4 the gated
// entry is still out, leaving 30 empty slots. At 5, 0.2 × 100 = 20 slots go to DIAMOND and 10 stay
// empty.
TEST_F(BonusManagerFile, EntriesTakePartFromTheirCompletedPartsCount) {
    KolvBonusManager m(mainFile);
    // "6": 60 at 0.7 (69 slots), 56 at 0.004 (1 slot), 68 at 0.2 from 5 parts.
    EXPECT_EQ(bagOf(m, "6", "0")->slotsOfType(KOLV_BALL_REMCOLOR), 69u);
    EXPECT_EQ(bagOf(m, "6", "0")->slotsOfType(KOLV_BALL_ROCKET_FIRST), 1u);
    m.setCompletedPartsCount(4);
    EXPECT_EQ(bagOf(m, "6", "0")->slotsOfType(KOLV_BALL_DIAMOND), 0u);
    EXPECT_EQ(bagOf(m, "6", "0")->slotsOfType(0), 30u);
    m.setCompletedPartsCount(5);
    EXPECT_EQ(m.completedPartsCount(), 5u);
    EXPECT_EQ(bagOf(m, "6", "0")->slotsOfType(KOLV_BALL_DIAMOND), 20u);
    EXPECT_EQ(bagOf(m, "6", "0")->slotsOfType(0), 10u);
}

// The manager tries the bag for the match type, then the category's "0" bag. Every lookup that
// finds a bag uses one scripted draw, so the five answers use five draws and the sixth value is
// never read.
TEST_F(BonusManagerFile, ChoosesFromTheTypesBagThenTheDefault) {
    KolvBonusManager m(mainFile);
    ScriptedStdRand rand({49, 50, 7, 29, 30, 0});
    EXPECT_EQ(m.bonusTypeForMatchType("4", 3), 203u);  // slot 49
    EXPECT_EQ(m.bonusTypeForMatchType("4", 3), 303u);  // slot 50
    EXPECT_EQ(m.bonusTypeForMatchType("4", 5), 58u);   // no bag for 5: the default
    EXPECT_EQ(m.bonusTypeForMatchType("5", 3), 52u);   // an array answers every type
    EXPECT_EQ(m.bonusTypeForMatchType("5", KOLV_BALL_ARTIFACT_PART), KOLV_BALL_REMCOLOR);
    EXPECT_EQ(rand.draws(), 5u);
    // No bag for the type and no default, or no category: 0 without a draw.
    EXPECT_EQ(m.bonusTypeForMatchType("8", 5), 0u);
    EXPECT_EQ(m.bonusTypeForMatchType("9", 3), 0u);
    EXPECT_EQ(rand.draws(), 5u);
}

// A missing file, an unreadable one, and one whose root is no dictionary all leave the table
// empty, so each lookup yields 0, and each case logs something.
TEST_F(BonusManagerFile, MissingOrBrokenFilesGiveAnEmptyTable) {
    for (const char* rel : {"bonuses/missing.plist", "bonuses/broken.plist", "bonuses/not_a_dict.plist"}) {
        SCOPED_TRACE(rel);
        QZLogCapture log;
        KolvBonusManager m(fixturePath(rel));
        EXPECT_EQ(m.bonuses()->count(), 0u);
        EXPECT_EQ(m.bonusTypeForMatchType("4", 3), 0u);
        EXPECT_FALSE(log.text().empty());
    }
}

// The shared manager reads its file from the resource manager's data paths, returns the same
// instance on every call, and is the class's shared instance in the registry. QZSendToClass
// reaches it by selector name.
TEST_F(BonusManagerFile, SharedManagerReadsTheDataFileAndAnswersByName) {
    QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{fixturePath("bonuses/")});
    KolvBonusManager* shared = KolvBonusManager::sharedManager();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(KolvBonusManager::sharedManager(), shared);
    EXPECT_EQ(QZClassNamed("KolvBonusManager")->sharedInstance().get(), shared);
    QZSendToClass("KolvBonusManager", "setCompletedPartsCount:", QZNum(5));
    EXPECT_EQ(shared->completedPartsCount(), 5u);
    EXPECT_EQ(bagOf(*shared, "6", "0")->slotsOfType(KOLV_BALL_DIAMOND), 20u);
    // Sets the shared instance's count back to 0 so that it does not carry a count of 5 into
    // anything else that uses it.
    shared->setCompletedPartsCount(0);
}

}  // namespace
