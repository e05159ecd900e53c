/*
 * Tests for KolvLevelObjective. They cover reading it from plist dictionaries, logging and zeroing
 * numbers that do not fit, the blank defaults, the count data source that changes only on reset,
 * and the dictionary it writes back. dictFromPlist wraps a plist body in a full document and
 * parses it into the dictionary each case starts from.
 */
#include <gtest/gtest.h>

#include "KolvLevelObjective.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {

// The body is dropped between the plist tags, so each case only writes the element inside; callers
// assert the result before use.
QZRef<QZDictionary> dictFromPlist(const std::string& body) {
    // For example, the body "<dict></dict>" becomes a whole plist document holding one empty
    // dictionary.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
    return QZCast<QZDictionary>(QZPlistReadBytes(xml));
}

TEST(LevelObjective, ReadsItsDictionary) {
    // Each case holds a plist body and the type, ballType and count expected from it; keys that
    // are missing or of the wrong kind read as blank or zero.
    struct Case {
        const char* plist;
        const char* type;
        unsigned ballType;
        unsigned count;
    } cases[] = {
        {"<dict><key>type</key><string>balls</string><key>ballType</key><integer>3</integer>"
         "<key>count</key><integer>20</integer></dict>",
         "balls", 3, 20},
        // A score objective without a count is complete from the start.
        {"<dict><key>type</key><string>score</string></dict>", "score", 0, 0},
        {"<dict><key>type</key><string>plates</string><key>count</key><integer>12</integer></dict>", "plates", 0,
         12},
        {"<dict><key>type</key><string>all_plates</string></dict>", "all_plates", 0, 0},
        // Numbers written as text read as their value.
        {"<dict><key>type</key><string>balls</string><key>ballType</key><string>4</string>"
         "<key>count</key><string>7</string></dict>",
         "balls", 4, 7},
        {"<dict></dict>", "", 0, 0},
        {"<dict><key>type</key><integer>5</integer><key>count</key><integer>3</integer></dict>", "", 0, 3},
    };
    // The last two cases show that an empty dictionary reads as all blank, and that a type given
    // as an integer reads as "" while the count beside it is still taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plist);
        QZRef<QZDictionary> dict = dictFromPlist(c.plist);
        ASSERT_TRUE(dict);
        QZRef<KolvLevelObjective> o = KolvLevelObjective::objectiveWithDictionary(dict);
        EXPECT_EQ(o->type(), c.type);
        EXPECT_EQ(o->ballType(), c.ballType);
        EXPECT_EQ(o->count(), c.count);
        // The count data source starts at the count read from the dictionary.
        EXPECT_EQ(o->countDataSource()->unsignedIntValue(), c.count);
    }
}

// Both -5 and 4294967296, one past the largest 32-bit unsigned value, fall outside the range; the
// ballType of -1 in the same dictionary also reads as zero.
TEST(LevelObjective, CountsThatDoNotFitAreLoggedAndReadZero) {
    for (const char* count : {"<integer>-5</integer>", "<integer>4294967296</integer>"}) {
        SCOPED_TRACE(count);
        // The capture is made fresh on each pass, so each count's log is checked on its own.
        QZLogCapture log;
        auto dict = dictFromPlist(std::string("<dict><key>type</key><string>balls</string>"
                                              "<key>ballType</key><integer>-1</integer><key>count</key>") +
                                  count + "</dict>");
        ASSERT_TRUE(dict);
        auto o = KolvLevelObjective::objectiveWithDictionary(dict);
        EXPECT_EQ(o->count(), 0u);
        EXPECT_EQ(o->ballType(), 0u);
        EXPECT_TRUE(log.contains("out of range"));
    }
}

TEST(LevelObjective, NewObjectiveIsBlank) {
    auto o = KolvLevelObjective::objective();
    EXPECT_EQ(o->type(), "");
    EXPECT_EQ(o->ballType(), 0u);
    EXPECT_EQ(o->count(), 0u);
    ASSERT_TRUE(o->countDataSource());
    EXPECT_EQ(o->countDataSource()->intValue(), 0);
    // A null dictionary gives a blank objective whose count data source reads false.
    EXPECT_FALSE(KolvLevelObjective::objectiveWithDictionary(nullptr)->countDataSource()->boolValue());
}

// setCount changes count() at once, but the data source keeps the value read from the dictionary
// (9) until reset() pushes 5 into it.
TEST(LevelObjective, CountReachesTheDataSourceOnlyOnReset) {
    auto dict = dictFromPlist("<dict><key>type</key><string>balls</string><key>count</key><integer>9</integer></dict>");
    auto o = KolvLevelObjective::objectiveWithDictionary(dict);
    QZRef<QZNumberDataSource> ds = o->countDataSource();
    o->setCount(5);
    EXPECT_EQ(o->count(), 5u);
    EXPECT_EQ(ds->intValue(), 9);
    o->reset();
    EXPECT_EQ(ds->intValue(), 5);
    // reset() updates the same data source object rather than replacing it, so a reference taken
    // earlier stays live.
    EXPECT_EQ(o->countDataSource().get(), ds.get());
}

// The ballType absent from the input is still written, as integer 0, and both numbers are stored
// as integers rather than reals.
TEST(LevelObjective, DictionaryHoldsAllThreeKeysAsIntegers) {
    auto o = KolvLevelObjective::objectiveWithDictionary(
        dictFromPlist("<dict><key>type</key><string>plates</string><key>count</key><integer>12</integer></dict>"));
    QZRef<QZDictionary> d = o->dictionary();
    auto expected = dictFromPlist(
        "<dict><key>type</key><string>plates</string><key>ballType</key><integer>0</integer>"
        "<key>count</key><integer>12</integer></dict>");
    EXPECT_TRUE(QZValueEquals(d, expected)) << d->description();
    EXPECT_TRUE(d->numberForKey("ballType")->isInteger());
    EXPECT_TRUE(d->numberForKey("count")->isInteger());

    // Read back, the dictionary gives the same objective.
    auto again = KolvLevelObjective::objectiveWithDictionary(d);
    EXPECT_EQ(again->type(), "plates");
    EXPECT_EQ(again->count(), 12u);
}

}  // namespace
