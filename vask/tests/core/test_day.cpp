// Calendar days: "yyyy-MM-dd" text and day arithmetic.
#include <gtest/gtest.h>

#include "vask/services/QZDay.h"

// Each case is checked both ways, day to text and text to day. The years are zero-padded to four
// digits, from 0001 up to 9999, and leap day is included.
TEST(Day, TextRoundTrip) {
    struct Case {
        QZDay day;
        const char* text;
    } cases[] = {
        {{2024, 3, 9}, "2024-03-09"},
        {{1999, 12, 31}, "1999-12-31"},
        {{2024, 2, 29}, "2024-02-29"},
        {{1, 1, 1}, "0001-01-01"},
        {{9999, 12, 31}, "9999-12-31"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QZDayToString(c.day), c.text);
        auto parsed = QZDayFromString(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.day) << c.text;
    }
}

TEST(Day, BadTextIsRejected) {
    // Rejected texts: empty text; Feb 29 in 2023 and in 1900 (a century year not divisible by
    // 400); month 0 or 13; day 0 or 32; April 31; fields without padding; spaces around the text;
    // other separators or a sign; letters; year 0; no dashes; and a trailing time.
    const char* bad[] = {"",           "2023-02-29", "1900-02-29", "2024-13-01", "2024-00-10", "2024-01-00",
                         "2024-01-32", "2024-04-31", "2024-1-01",  "2024-01-1",  "2024-01-01 ", " 2024-01-01",
                         "2024/01/01", "+024-01-01", "2024-0a-01", "abcd-ef-gh", "0000-01-01", "20240101",
                         "2024-01-01T00:00:00Z"};
    for (const char* text : bad) EXPECT_FALSE(QZDayFromString(text)) << text;
    EXPECT_TRUE(QZDayFromString("2000-02-29")) << "2000 is a leap year";
}

// Each pair is checked in both directions, so QZDayBefore and QZDayAfter must be exact inverses
// across month, year and leap boundaries.
TEST(Day, DayBeforeAcrossMonthYearAndLeapBoundaries) {
    struct Case {
        const char* day;
        const char* before;
    } cases[] = {
        {"2024-03-01", "2024-02-29"}, {"2023-03-01", "2023-02-28"}, {"2000-03-01", "2000-02-29"},
        {"1900-03-01", "1900-02-28"}, {"2024-01-01", "2023-12-31"}, {"2024-05-01", "2024-04-30"},
        {"2024-08-01", "2024-07-31"}, {"1970-01-01", "1969-12-31"}, {"2024-06-15", "2024-06-14"},
    };
    for (const auto& c : cases) {
        auto d = QZDayFromString(c.day);
        ASSERT_TRUE(d) << c.day;
        EXPECT_EQ(QZDayToString(QZDayBefore(*d)), c.before) << c.day;
        EXPECT_EQ(QZDayToString(QZDayAfter(*QZDayFromString(c.before))), c.day) << c.before;
    }
}

// QZDaysBetween(a, b) is b minus a and signed. From 2024-03-01 back to 2024-02-28 gives -2 because
// 2024 has Feb 29. Over 1900 to 2000 the result is 100 × 365 + 24 leap days (1904 through 1996,
// with 1900 excluded) = 36524.
TEST(Day, DaysBetween) {
    auto day = [](const char* t) { return *QZDayFromString(t); };
    EXPECT_EQ(QZDayToEpochDays(day("1970-01-01")), 0);
    EXPECT_EQ(QZDaysBetween(day("2023-12-31"), day("2024-01-01")), 1);
    EXPECT_EQ(QZDaysBetween(day("2024-01-01"), day("2025-01-01")), 366);
    EXPECT_EQ(QZDaysBetween(day("2023-01-01"), day("2024-01-01")), 365);
    EXPECT_EQ(QZDaysBetween(day("2024-03-01"), day("2024-02-28")), -2);
    EXPECT_EQ(QZDaysBetween(day("1900-01-01"), day("2000-01-01")), 36524);
    EXPECT_EQ(QZDaysBetween(day("2024-06-15"), day("2024-06-15")), 0);
}

// Walks every day from 1899-12-31 until the year reaches 2101. Each step must be valid, raise the
// epoch count by exactly one, invert through QZDayBefore, round-trip through text, and either
// advance the day by one or restart it at 1.
TEST(Day, EveryDayOfTwoCenturiesFollowsTheOneBefore) {
    QZDay d{1899, 12, 31};
    for (int64_t n = QZDayToEpochDays(d); d.year < 2101; ++n) {
        QZDay next = QZDayAfter(d);
        ASSERT_TRUE(QZDayIsValid(next)) << QZDayToString(next);
        ASSERT_EQ(QZDayToEpochDays(next), n + 1);
        ASSERT_EQ(QZDayBefore(next), d);
        ASSERT_EQ(QZDayFromString(QZDayToString(next)), next);
        ASSERT_TRUE(next.day == d.day + 1 || next.day == 1);
        d = next;
    }
}

// Pins today to a fixed day; passing nullopt returns to the real clock, which must still yield a
// valid day.
TEST(Day, TodayCanBeFixedByTests) {
    QZSetTodayForTests(QZDay{2024, 2, 29});
    EXPECT_EQ(QZDayToString(QZToday()), "2024-02-29");
    EXPECT_EQ(QZDayToString(QZDayBefore(QZToday())), "2024-02-28");
    QZSetTodayForTests(std::nullopt);
    EXPECT_TRUE(QZDayIsValid(QZToday()));
}
