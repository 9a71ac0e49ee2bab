#pragma once
// The leap-second tables of the date scale. A date's time is its UTC
// seconds since 1970 plus the TAI-UTC offset in force in its month, so the
// stored count runs uniformly through every inserted leap second.
//
// The month table turns a calendar month into its offset (building dates);
// the threshold table turns a time back into UTC (splitting dates). A row's
// threshold is the time of the row's first instant: its UTC second count
// plus its own offset. The time one below a threshold is therefore the
// leap second 23:59:60 that ends the month before.
//
// The GPS-UTC column is carried along; nothing here reads it.

#include "core/time/Calendar.h"

#include <cstdint>

namespace kest {

struct LeapMonthRow {
    uint16_t year;  // 65535 closes the table
    uint16_t month; // 1..12
    uint16_t taiUtc;
    uint16_t gpsUtc;
};

struct LeapThresholdRow {
    uint32_t threshold; // 4294967295 closes the table
    uint16_t taiUtc;
    uint16_t gpsUtc;
};

constexpr int kLeapRows = 30; // without the closing row

inline constexpr LeapMonthRow kLeapMonths[kLeapRows + 1] = {
    {1970, 1, 8, 0},   {1971, 1, 9, 0},   {1972, 1, 10, 0},  {1972, 7, 11, 0},  {1973, 1, 12, 0},  {1974, 1, 13, 0},
    {1975, 1, 14, 0},  {1976, 1, 15, 0},  {1977, 1, 16, 0},  {1978, 1, 17, 0},  {1979, 1, 18, 0},  {1980, 1, 19, 0},
    {1981, 7, 20, 1},  {1982, 7, 21, 2},  {1983, 7, 22, 3},  {1985, 7, 23, 4},  {1988, 1, 24, 5},  {1990, 1, 25, 6},
    {1991, 1, 26, 7},  {1992, 7, 27, 8},  {1993, 7, 28, 9},  {1994, 7, 29, 10}, {1996, 1, 30, 11}, {1997, 7, 31, 12},
    {1999, 1, 32, 13}, {2006, 1, 33, 14}, {2009, 1, 34, 15}, {2012, 7, 35, 16}, {2015, 7, 36, 17}, {2017, 1, 37, 18},
    {65535, 0, 0, 0},
};

namespace detail {

struct ThresholdTable {
    LeapThresholdRow rows[kLeapRows + 1];
};

constexpr ThresholdTable makeThresholds()
{
    ThresholdTable t{};
    for (int i = 0; i < kLeapRows; ++i) {
        const LeapMonthRow& m = kLeapMonths[i];
        const uint64_t utc = calendar::daysBefore(m.year, m.month) * calendar::kSecondsPerDay;
        t.rows[i] = LeapThresholdRow{uint32_t(utc + m.taiUtc), m.taiUtc, m.gpsUtc};
    }
    t.rows[kLeapRows] = LeapThresholdRow{4294967295u, 0, 0};
    return t;
}

constexpr bool oneSecondSteps()
{
    for (int i = 1; i < kLeapRows; ++i) {
        if (kLeapMonths[i].taiUtc != kLeapMonths[i - 1].taiUtc + 1)
            return false;
    }
    return true;
}

} // namespace detail

inline constexpr detail::ThresholdTable kLeapThresholdTable = detail::makeThresholds();
inline constexpr const LeapThresholdRow* kLeapThresholds = kLeapThresholdTable.rows;

// Every row adds exactly one second: the split below names one leap second
// per row and relies on it.
static_assert(detail::oneSecondSteps());
static_assert(kLeapThresholdTable.rows[0].threshold == 8);
static_assert(kLeapThresholdTable.rows[kLeapRows - 1].threshold == 1483228837u);

// The TAI-UTC offset in force in a calendar month (that of the first row for
// months before 1971; that of the last row from 2017-01 on).
uint16_t taiUtcOf(uint32_t year, uint32_t month);

// A time's whole seconds s split into UTC seconds u since 1970. leap is true
// when s is the leap second 23:59:60 that ends the day before u's day (u is
// then midnight). Times below the first offset give u = 0; times past the
// table keep its last offset.
struct ScaleSplit {
    uint64_t utc;
    bool leap;
};
ScaleSplit splitScaleSeconds(uint64_t s);

} // namespace kest
