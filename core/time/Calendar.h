#pragma once
// The proleptic Gregorian calendar counted from 1970-01-01, every day 86400
// seconds. Dates (ValueDate.cpp), the leap-second tables and the MJD
// conversion share it.

#include <cstdint>

namespace kest::calendar {

constexpr uint32_t kEpochYear = 1970;
constexpr uint64_t kSecondsPerDay = 86400;
constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr int64_t kEpochMjd = 40587; // the MJD of 1970-01-01

constexpr bool isLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days in a month, 1-based.
constexpr uint32_t monthLength(uint32_t year, uint32_t month)
{
    constexpr uint8_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// Leap days of the years 1 .. year-1.
constexpr uint64_t leapDaysBefore(uint32_t year)
{
    const uint64_t y = year - 1;
    return y / 4 - y / 100 + y / 400;
}

// Days from 1970-01-01 to the first day of year-month (year >= 1970,
// month 1..12); exact for every year up to 65535 and more.
constexpr uint64_t daysBefore(uint32_t year, uint32_t month)
{
    uint64_t days = uint64_t(year - kEpochYear) * 365 + leapDaysBefore(year) - leapDaysBefore(kEpochYear);
    for (uint32_t m = 1; m < month; ++m)
        days += monthLength(year, m);
    return days;
}

struct CivilDay {
    uint32_t year;
    uint32_t month; // 1..12
    uint32_t day;   // 1..31
};

// The calendar day of a day count since 1970-01-01. Counts year by year:
// callers keep days within what 64-bit nanoseconds reach (about 600 years).
constexpr CivilDay civilFromDays(uint64_t days)
{
    uint32_t year = kEpochYear;
    for (;;) {
        const uint32_t n = isLeapYear(year) ? 366 : 365;
        if (days < n)
            break;
        days -= n;
        ++year;
    }
    uint32_t month = 1;
    while (days >= monthLength(year, month)) {
        days -= monthLength(year, month);
        ++month;
    }
    return CivilDay{year, month, uint32_t(days) + 1};
}

} // namespace kest::calendar
