// Calendar days: today's date, "yyyy-MM-dd" text, and day arithmetic.
//
// QZToday is the only place that reads the clock (the local calendar day of
// the system's time zone); tests fix it with QZSetTodayForTests. Arithmetic
// uses the proleptic Gregorian calendar and is exact for any valid day.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct QZDay {
    int year = 1970;
    int month = 1;  // 1 .. 12
    int day = 1;    // 1 .. 31
    auto operator<=>(const QZDay&) const = default;
};

// Does the day exist in the calendar (years 1 .. 9999)?
bool QZDayIsValid(const QZDay& d);
// Days since 1970-01-01 (negative before it), and back.
int64_t QZDayToEpochDays(const QZDay& d);
QZDay QZDayFromEpochDays(int64_t days);

// Today's local calendar day (or the day a test has set).
QZDay QZToday();
// Fixes today for tests; none goes back to the clock.
void QZSetTodayForTests(std::optional<QZDay> day);

// "yyyy-MM-dd", zero-padded ("2024-03-09").
std::string QZDayToString(const QZDay& d);
// Parses exactly "yyyy-MM-dd"; none for any other text or a day that does
// not exist ("2023-02-29").
std::optional<QZDay> QZDayFromString(std::string_view text);

QZDay QZDayBefore(const QZDay& d);
QZDay QZDayAfter(const QZDay& d);
// Days from a to b (negative when b is earlier).
int64_t QZDaysBetween(const QZDay& a, const QZDay& b);
