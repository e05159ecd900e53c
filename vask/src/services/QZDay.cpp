/*
 * Converts between civil dates (QZDay), day counts and "YYYY-MM-DD" text, and supplies a today
 * value that tests can fix. QZDayBefore, QZDayAfter and QZDaysBetween go through the day count, so
 * they are plain integer arithmetic and cross month and year ends. QZToday returns the override
 * when one is set, and otherwise the local date.
 */
#include "vask/services/QZDay.h"

#include <ctime>

#include "vask/core/QZFormat.h"

namespace {
// For example, 1900 is not a leap year and 2000 is.
bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12 to index the table; QZDayIsValid's && order checks the month before calling
    // this.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

std::optional<QZDay>& todayOverride() {
    static std::optional<QZDay> day;
    return day;
}
}  // namespace

bool QZDayIsValid(const QZDay& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= daysInMonth(d.year, d.month);
}

// Civil-calendar conversions on 400-year eras (each era is 146097 days).
int64_t QZDayToEpochDays(const QZDay& d) {
    // January and February count as months 10 and 11 of the previous year, so a leap day falls at
    // the end of the counting year. For example, 2024-01-15 gives y=2023, mp=10 and
    // doy=(1530+2)/5+14=320.
    const int64_t y = static_cast<int64_t>(d.year) - (d.month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;                                       // 0 .. 399
    const int64_t mp = (d.month + 9) % 12;                                   // March = 0
    const int64_t doy = (153 * mp + 2) / 5 + d.day - 1;                      // 0 .. 365
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;               // 0 .. 146096
    return era * 146097 + doe - 719468;
}

QZDay QZDayFromEpochDays(int64_t z) {
    z += 719468;
    // Subtracting before dividing makes the division floor rather than truncate for negative
    // counts, so earlier eras get the right index.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    QZDay d;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
    return d;
}

QZDay QZToday() {
    if (todayOverride()) return *todayOverride();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // If localtime_r fails, the code falls back to whole days of the raw time value (86400 seconds
    // per day).
    if (!localtime_r(&now, &local)) return QZDayFromEpochDays(now / 86400);
    return QZDay{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void QZSetTodayForTests(std::optional<QZDay> day) {
    todayOverride() = day;
}

std::string QZDayToString(const QZDay& d) {
    return QZFormat("%04i-%02i-%02i", d.year, d.month, d.day);
}

std::optional<QZDay> QZDayFromString(std::string_view t) {
    // Accepts only exactly ten characters with dashes at positions 4 and 7, and digits elsewhere;
    // signs and spaces are rejected. "2023-02-29" parses as digits but fails QZDayIsValid.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    auto number = [&](std::size_t from, std::size_t len, int& out) {
        out = 0;
        for (std::size_t i = from; i < from + len; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    QZDay d;
    if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return std::nullopt;
    if (!QZDayIsValid(d)) return std::nullopt;
    return d;
}

QZDay QZDayBefore(const QZDay& d) {
    return QZDayFromEpochDays(QZDayToEpochDays(d) - 1);
}

QZDay QZDayAfter(const QZDay& d) {
    return QZDayFromEpochDays(QZDayToEpochDays(d) + 1);
}

// Positive when b is later than a; for example, 2024-02-28 to 2024-03-01 gives 2.
int64_t QZDaysBetween(const QZDay& a, const QZDay& b) {
    return QZDayToEpochDays(b) - QZDayToEpochDays(a);
}
