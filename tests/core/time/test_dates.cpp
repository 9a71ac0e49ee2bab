// Dates on the leap-second scale: building, splitting, moving, MJD, and
// the system's own leap-second data as an outside oracle.
#include "core/time/LeapSeconds.h"
#include "core/value/Status.h"
#include "core/value/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using kest::Value;

namespace {

// Nanoseconds per second. Scale times are counts of nanoseconds, so whole seconds come out as
// dateTime() / kNs.
constexpr uint64_t kNs = 1000000000;

// Calendar fields are compared as a whole by the defaulted ==. The second may be 60, and ns runs
// from 0 to 999999999.
struct Fields {
    unsigned year, month, day, hour, minute, second, ns;
    bool operator==(const Fields&) const = default;
};

// Prints the fields zero-padded, with nine-digit nanoseconds, so a failure message shows exactly
// which instant went wrong.
std::ostream& operator<<(std::ostream& o, const Fields& f)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%09u", f.year, f.month, f.day, f.hour, f.minute,
                  f.second, f.ns);
    return o << text;
}

Value make(const Fields& f) { return Value::makeDate(f.year, f.month, f.day, f.hour, f.minute, f.second, f.ns); }

// EXPECT rather than ASSERT: a refused split is recorded, and the caller's own comparison still
// runs and fails as well.
Fields partsOf(const Value& d)
{
    Fields f{};
    EXPECT_TRUE(d.dateParts(f.year, f.month, f.day, f.hour, f.minute, f.second, f.ns));
    return f;
}

// Splits a raw scale time in nanoseconds without going through calendar construction.
Fields partsOfTime(uint64_t time) { return partsOf(Value::makeTimestamp(time)); }

// Fields of a UTC second count from the C library (no leap seconds there).
Fields gmtimeOf(int64_t seconds, unsigned ns = 0)
{
    const time_t t = time_t(seconds);
    struct tm tm {};
    EXPECT_NE(gmtime_r(&t, &tm), nullptr);
    // tm_year counts from 1900 and tm_mon from 0. The nanoseconds pass through untouched because
    // the C library works in whole seconds.
    return Fields{unsigned(tm.tm_year + 1900),
                  unsigned(tm.tm_mon + 1),
                  unsigned(tm.tm_mday),
                  unsigned(tm.tm_hour),
                  unsigned(tm.tm_min),
                  unsigned(tm.tm_sec),
                  ns};
}

// Gregorian days per month, with month from 1 to 12. For example, February 1900 has 28 days, while
// February 2000 and February 2024 have 29.
unsigned daysIn(unsigned year, unsigned month)
{
    static const unsigned n[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : n[month - 1];
}

// 2020-01-01 is UTC second 1577836800, and the offset there is 37, giving 1577836837 s. 1970-01-01
// sits at 8 s. 2021-02-30 rolls over to 2021-03-02 instead of being refused.
TEST(Dates, TheExamples)
{
    EXPECT_EQ(make({2020, 1, 1, 0, 0, 0, 0}).dateTime(), 1577836837000000000ull);
    EXPECT_EQ(partsOf(make({2020, 1, 1, 0, 0, 0, 0})), (Fields{2020, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(make({1970, 1, 1, 0, 0, 0, 0}).dateTime(), 8000000000ull);
    // There is no scale before 1970, so this date comes back null.
    EXPECT_TRUE(make({1969, 12, 31, 0, 0, 0, 0}).isNull());
    const Value feb30 = make({2021, 2, 30, 0, 0, 0, 0});
    ASSERT_TRUE(feb30.isDate());
    EXPECT_EQ(feb30.dateTime(), make({2021, 3, 2, 0, 0, 0, 0}).dateTime());
    // makeDateUtc adds the offset of the month it lands in. 1483228800 (2017-01-01) gets 37, while
    // one second earlier, still in December 2016, gets 36. The two results are therefore two scale
    // seconds apart, with the leap second between them.
    EXPECT_EQ(Value::makeDateUtc(1483228800, 0).dateTime(), 1483228837000000000ull);
    EXPECT_EQ(Value::makeDateUtc(1483228799, 0).dateTime(), 1483228835000000000ull);
    // MJD 57754 is 2017-01-01, and .5 adds 43200 s of that day. 40586.9 lies before MJD 40587
    // (1970-01-01) and maps to 0.
    EXPECT_EQ(kest::timeFromMjd(57754.5), (1483228800ull + 37) * kNs + 43200 * kNs);
    EXPECT_EQ(kest::timeFromMjd(40586.9), 0u);

    const Value a = make({2020, 6, 1, 12, 0, 0, 0});
    const Value b = make({2020, 6, 1, 12, 0, 1, 0});
    // dateDiff is this date minus the argument, in signed nanoseconds.
    EXPECT_EQ(b.dateDiff(a), 1000000000);
    EXPECT_EQ(a.dateDiff(b), -1000000000);
}

TEST(Dates, TimestampKeepsTheTime)
{
    // A timestamp stores the raw count, so even 0 (below the first offset) and UINT64_MAX come
    // back bit for bit.
    for (const uint64_t t : {uint64_t(0), uint64_t(1), uint64_t(1483228836123456789ull), UINT64_MAX}) {
        const Value d = Value::makeTimestamp(t);
        EXPECT_EQ(d.type(), Value::TypeDate);
        EXPECT_TRUE(d.isDate());
        EXPECT_EQ(d.dateTime(), t);
    }
    // A non-date value reads as time 0.
    EXPECT_EQ(Value(int32_t(5)).dateTime(), 0u);
}

// Every boundary of the month table: the 15 seconds before it (with the
// leap second 23:59:60 at the end of the old month) and the 15 after it
// build and split back to the same fields, one second apart on the scale,
// and the month's first instant is the row's threshold.
TEST(Dates, MonthBoundariesRoundTrip)
{
    for (int row = 0; row < kest::kLeapRows; ++row) {
        const kest::LeapMonthRow& r = kest::kLeapMonths[row];
        const Value first = make({r.year, r.month, 1, 0, 0, 0, 0});
        ASSERT_TRUE(first.isDate()) << r.year << "-" << r.month;
        // Thresholds are in whole scale seconds, hence the kNs factor.
        EXPECT_EQ(first.dateTime(), uint64_t(kest::kLeapThresholds[row].threshold) * kNs) << r.year << "-" << r.month;

        std::vector<Fields> seconds;
        // Row 0 has no earlier row, so only its first 16 seconds are built. Every later row also
        // builds 23:59:45 to 23:59:60 on the last day of the preceding month.
        if (row > 0) {
            // A January row follows December of the year before.
            const unsigned y = r.month == 1 ? r.year - 1u : r.year;
            const unsigned m = r.month == 1 ? 12u : r.month - 1u;
            for (unsigned s = 45; s <= 60; ++s)
                seconds.push_back({y, m, daysIn(y, m), 23, 59, s, 0});
        }
        for (unsigned s = 0; s <= 15; ++s)
            seconds.push_back({r.year, r.month, 1, 0, 0, s, 0});

        uint64_t previous = 0;
        for (size_t i = 0; i < seconds.size(); ++i) {
            Fields f = seconds[i];
            // Even indices get i*1000 ns (at most 30000 here) and odd ones get 999999999, the
            // largest allowed. Both ends of the nanosecond field must therefore survive the round
            // trip.
            f.ns = unsigned(i % 2 ? 999999999 : i * 1000); // nanoseconds ride along
            const Value d = make(f);
            ASSERT_TRUE(d.isDate()) << f;
            EXPECT_EQ(partsOf(d), f);
            // Truncating to whole seconds drops the nanoseconds, so neighbours must differ by
            // exactly one. This includes the step from 23:59:60 to second 0 of the new month; a
            // boundary whose second 60 did not take its own scale second fails here.
            const uint64_t whole = d.dateTime() / kNs;
            if (i > 0) {
                EXPECT_EQ(whole, previous + 1) << f;
            }
            previous = whole;
        }
    }
}

// The month's own offset applies to every calendar time of the month,
// including second 60 and days that run past the month's end.
TEST(Dates, MakeDateCountsOnWithTheGivenMonthsOffset)
{
    // 2016-12-31 23:59:59 is UTC 1483228799 plus December's 36, and 23:59:60 is the next second,
    // 1483228836. Fields that overflow a month roll forward but keep the given month's offset, as
    // with 2000-02-29 taking 32.
    const struct {
        Fields given;
        uint64_t seconds; // UTC seconds plus the offset
    } cases[] = {
        {{2016, 12, 31, 23, 59, 60, 0}, 1483228836},
        {{2016, 12, 31, 23, 59, 59, 0}, 1483228835},
        {{2017, 1, 1, 0, 0, 0, 0}, 1483228837},
        {{2020, 1, 1, 23, 59, 60, 0}, 1577923200 + 37}, // no leap second: the next midnight
        {{2021, 4, 31, 0, 0, 0, 0}, 1619827200 + 37},   // 2021-05-01
        {{2020, 2, 30, 0, 0, 0, 0}, 1583020800 + 37},   // 2020-03-01
        {{2100, 2, 29, 0, 0, 0, 0}, 4107542400 + 37},   // 2100 is no leap year: 03-01
        {{2000, 2, 29, 0, 0, 0, 0}, 951782400 + 32},    // 2000 is
        {{1971, 6, 15, 12, 0, 0, 0}, 45835200 + 9},
    };
    for (const auto& c : cases) {
        const Value d = make(c.given);
        ASSERT_TRUE(d.isDate()) << c.given;
        EXPECT_EQ(d.dateTime(), c.seconds * kNs) << c.given;
    }
}

TEST(Dates, MakeDateRefusesFieldsOutOfRange)
{
    // Refused: years before 1970, month 0 or 13, day 0 or 32, hour 24, minute 60, second 61, a
    // full second of nanoseconds, and dates such as 2555-01-01 whose count passes 2^64 ns.
    const Fields bad[] = {
        {1969, 12, 31, 23, 59, 59, 0}, {65536, 1, 1, 0, 0, 0, 0},
        {2020, 0, 1, 0, 0, 0, 0},      {2020, 13, 1, 0, 0, 0, 0},
        {2020, 1, 0, 0, 0, 0, 0},      {2020, 1, 32, 0, 0, 0, 0},
        {2020, 1, 1, 24, 0, 0, 0},     {2020, 1, 1, 0, 60, 0, 0},
        {2020, 1, 1, 0, 0, 61, 0},     {2020, 1, 1, 0, 0, 0, 1000000000},
        {2555, 1, 1, 0, 0, 0, 0},      {65535, 12, 31, 23, 59, 60, 999999999}, // past 2^64 ns
    };
    for (const Fields& f : bad)
        EXPECT_TRUE(make(f).isNull()) << f;
}

// The last time that 64 bits hold is a valid date; one nanosecond later
// is out of range, never a wrapped time.
TEST(Dates, TheLastRepresentableTime)
{
    // UINT64_MAX is 18446744073 s plus 709551615 ns. Minus the final offset 37, that is UTC second
    // 18446744036, so building those fields must give exactly UINT64_MAX.
    const uint64_t lastUtc = UINT64_MAX / kNs - 37;
    const unsigned lastNs = unsigned(UINT64_MAX % kNs);
    Fields f = gmtimeOf(int64_t(lastUtc), lastNs);
    const Value d = make(f);
    ASSERT_TRUE(d.isDate()) << f;
    EXPECT_EQ(d.dateTime(), UINT64_MAX);
    EXPECT_EQ(partsOf(d), f);
    EXPECT_EQ(Value::makeDateUtc(lastUtc, lastNs).dateTime(), UINT64_MAX);

    // One more nanosecond, one more second, or a huge second count each overflow 64 bits and must
    // give null, not a small wrapped time.
    EXPECT_TRUE(Value::makeDateUtc(lastUtc, lastNs + 1).isNull());
    EXPECT_TRUE(Value::makeDateUtc(lastUtc + 1, 0).isNull());
    EXPECT_TRUE(Value::makeDateUtc(UINT64_MAX, 0).isNull());
    // The same overflow, reached through the calendar path.
    f.ns += 1;
    EXPECT_TRUE(make(f).isNull()) << f;
}

// Dates of UTC second counts split into the C library's calendar fields,
// across leap days, century years and centuries past the leap table.
TEST(Dates, UtcSecondsSplitLikeTheCLibrary)
{
    // The fixed seed makes any failure reproducible. Each round is one xorshift step.
    uint64_t x = 88172645463325252ull; // xorshift: a fixed spread of seconds
    const uint64_t span = UINT64_MAX / kNs - 37;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // s stays below span, so s plus the offset 37 always fits the scale. ns reuses the same
        // random word.
        const uint64_t s = x % span;
        const unsigned ns = unsigned(x % kNs);
        const Value d = Value::makeDateUtc(s, ns);
        ASSERT_TRUE(d.isDate()) << s;
        // gmtime never yields second 60, so this also checks that UTC counts never split into a
        // leap second.
        ASSERT_EQ(partsOf(d), gmtimeOf(int64_t(s), ns)) << s;
    }
}

TEST(Dates, SplittingTheScale)
{
    // Scale seconds 0 through 8 all read as the epoch, because 8 is the first offset. 31536008 is
    // the leap second ending 1970: 1971-01-01 is UTC 31536000 plus 9, one second later.
    const struct {
        uint64_t seconds;
        Fields expected;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0}}, // below the first offset
        {7, {1970, 1, 1, 0, 0, 0, 0}},
        {8, {1970, 1, 1, 0, 0, 0, 0}},
        {9, {1970, 1, 1, 0, 0, 1, 0}},
        {31536008, {1970, 12, 31, 23, 59, 60, 0}},
        {1483228826, {2016, 12, 31, 23, 59, 50, 0}},
        {1483228827, {2016, 12, 31, 23, 59, 51, 0}},
        {1483228828, {2016, 12, 31, 23, 59, 52, 0}},
        {1483228835, {2016, 12, 31, 23, 59, 59, 0}},
        {1483228836, {2016, 12, 31, 23, 59, 60, 0}},
        {1483228837, {2017, 1, 1, 0, 0, 0, 0}},
        {7258118437, {2200, 1, 1, 0, 0, 0, 0}},
        // Around the end of the threshold table (a 32-bit second count):
        // the last offset still applies and no second 60 appears.
        {4294967294, {2106, 2, 7, 6, 27, 37, 0}},
        {4294967295, {2106, 2, 7, 6, 27, 38, 0}},
        {4294967296, {2106, 2, 7, 6, 27, 39, 0}},
    };
    for (const auto& c : cases) {
        // Each fixture second is scaled to nanoseconds and split. The expected nanoseconds are all
        // 0 here.
        EXPECT_EQ(partsOfTime(c.seconds * kNs + c.expected.ns), c.expected) << c.seconds;
        // From 2017 on, the offset is a constant 37, so the fixture itself is checked against
        // gmtime. For example, 7258118437 - 37 = 7258118400, which is 2200-01-01.
        if (c.seconds >= 1483228837) {
            EXPECT_EQ(c.expected, gmtimeOf(int64_t(c.seconds - 37))) << "fixture " << c.seconds;
        }
    }
    // 7999999999 ns is just under the 8 s offset: the seconds clamp to the epoch, but the
    // 999999999 ns still show.
    EXPECT_EQ(partsOfTime(7999999999), (Fields{1970, 1, 1, 0, 0, 0, 999999999}));
    EXPECT_EQ(partsOf(make({2200, 7, 4, 13, 14, 15, 16})), (Fields{2200, 7, 4, 13, 14, 15, 16}));

    // The fields are prefilled with ones to show that a refused split writes zero into every
    // field.
    Fields f{1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(Value(int32_t(3)).dateParts(f.year, f.month, f.day, f.hour, f.minute, f.second, f.ns));
    EXPECT_EQ(f, (Fields{0, 0, 0, 0, 0, 0, 0}));
}

// Every UTC second from 1970 to the 2550s is reachable and splits back.
TEST(Dates, MakeDateAndDatePartsAreInverse)
{
    // A second fixed seed, so this test draws a different spread of seconds.
    uint64_t x = 2463534242ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // 18446000000 keeps the UTC second below 18446744036, the last one that still fits once
        // the offset is added.
        const Fields f = gmtimeOf(int64_t(x % 18446000000ull), unsigned(x % kNs));
        ASSERT_EQ(partsOf(make(f)), f);
    }
}

TEST(Dates, AddAndDiff)
{
    // Half a second before the 2016 leap second, so a one-second move lands inside 23:59:60.
    const Value d = make({2016, 12, 31, 23, 59, 59, 500000000});
    const struct {
        int64_t by;
        Fields expected;
    } moves[] = {
        {1000000000, {2016, 12, 31, 23, 59, 60, 500000000}},
        {2000000000, {2017, 1, 1, 0, 0, 0, 500000000}},
        {-1, {2016, 12, 31, 23, 59, 59, 499999999}},
        {0, {2016, 12, 31, 23, 59, 59, 500000000}},
    };
    for (const auto& m : moves) {
        // dateAdd returns a new value; d is checked afterwards to be unchanged.
        const Value moved = d.dateAdd(m.by);
        ASSERT_TRUE(moved.isDate()) << m.by;
        EXPECT_EQ(partsOf(moved), m.expected) << m.by;
        // dateDiff must recover the exact move, including the -1 ns borrow from 500000000 to
        // 499999999.
        EXPECT_EQ(moved.dateDiff(d), m.by);
    }
    EXPECT_EQ(partsOf(d), (Fields{2016, 12, 31, 23, 59, 59, 500000000})); // unchanged

    const Value zero = Value::makeTimestamp(0);
    const Value last = Value::makeTimestamp(UINT64_MAX);
    // Moves below 0 or above UINT64_MAX come back as error values with StatusOutOfRange instead of
    // wrapping.
    EXPECT_EQ(zero.dateAdd(-1).errorCode(), kest::StatusOutOfRange);
    EXPECT_EQ(zero.dateAdd(INT64_MIN).errorCode(), kest::StatusOutOfRange);
    EXPECT_EQ(last.dateAdd(1).errorCode(), kest::StatusOutOfRange);
    // Extreme moves that stay in range succeed: UINT64_MAX plus INT64_MIN is 2^63 - 1, and 0 plus
    // INT64_MAX is INT64_MAX.
    EXPECT_EQ(last.dateAdd(INT64_MIN).dateTime(), UINT64_MAX - (uint64_t(1) << 63));
    EXPECT_EQ(zero.dateAdd(INT64_MAX).dateTime(), uint64_t(INT64_MAX));
    // A non-date receiver gives StatusTypeMismatch instead of a time.
    EXPECT_EQ(Value(int32_t(1)).dateAdd(1).errorCode(), kest::StatusTypeMismatch);

    // Differences beyond the int64 range are held at its ends.
    EXPECT_EQ(last.dateDiff(zero), INT64_MAX);
    EXPECT_EQ(zero.dateDiff(last), INT64_MIN);
    // 2^63 ns is one past INT64_MAX and is clamped. Its negation, -2^63, is exactly INT64_MIN, and
    // -(2^63 - 1) is exactly -INT64_MAX, so neither is clamped.
    EXPECT_EQ(Value::makeTimestamp(uint64_t(1) << 63).dateDiff(zero), INT64_MAX);
    EXPECT_EQ(zero.dateDiff(Value::makeTimestamp(uint64_t(1) << 63)), INT64_MIN);
    EXPECT_EQ(zero.dateDiff(Value::makeTimestamp((uint64_t(1) << 63) - 1)), -INT64_MAX);
    // A non-date argument gives a difference of 0.
    EXPECT_EQ(d.dateDiff(Value(int32_t(0))), 0);
}

TEST(Dates, ToMjd)
{
    // MJD 40587 is 1970-01-01, and scale times below the 8 s offset still read as its start.
    // During the leap second 1483228836, the day is already 57754 and the fraction counts the
    // elapsed part of the leap second, so 1483228836.5 s gives 0.5/86400. For UINT64_MAX, the day
    // is 40587 plus 18446744036 / 86400.
    const struct {
        uint64_t time;
        int day;
        double fraction;
    } cases[] = {
        {1577836837000000000ull, 58849, 0.0},
        {0, 40587, 0.0},
        {8000000000ull, 40587, 0.0},
        {9000000000ull, 40587, 1.0 / 86400},
        {1483228835000000000ull, 57753, 86399.0 / 86400},
        {1483228836000000000ull, 57754, 0.0}, // the leap second reads as the next midnight
        {1483228836500000000ull, 57754, 0.5 / 86400},
        {1483228837000000000ull, 57754, 0.0},
        {(1483228800ull + 37 + 43200) * 1000000000ull, 57754, 0.5},
        {(1483228800ull + 37 + 21600) * 1000000000ull + 1, 57754, (21600e9 + 1) / 86400e9},
        {UINT64_MAX, 40587 + int((UINT64_MAX / kNs - 37) / 86400),
         double((UINT64_MAX / kNs - 37) % 86400 * kNs + UINT64_MAX % kNs) / 86400e9},
    };
    for (const auto& c : cases) {
        int day = -1;
        double fraction = -1;
        kest::timeToMjd(c.time, day, fraction);
        EXPECT_EQ(day, c.day) << c.time;
        EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.time;
        // The overload with a double day must agree, giving the day as a whole number.
        double dayD = -1;
        double fractionD = -1;
        kest::timeToMjd(c.time, dayD, fractionD);
        EXPECT_EQ(dayD, double(c.day)) << c.time;
        EXPECT_EQ(fractionD, fraction) << c.time;
    }
}

TEST(Dates, FromMjd)
{
    // A day is 86400 s. 40587.25 is 21600 s plus the epoch's 8 s, and 57753.5 is noon of
    // 2016-12-31 with December's 36.
    const struct {
        double mjd;
        uint64_t time;
    } cases[] = {
        {40587.0, 8 * kNs},
        {40587.25, (21600 + 8) * kNs},
        {57754.0, 1483228837 * kNs},
        {57753.5, (1483228800 - 43200 + 36) * kNs}, // December's offset
        {58849.0, 1577836837000000000ull},
        {40586.9999, 0},
        {-1.0, 0},
        {NAN, 0},
        {-INFINITY, 0},
        {INFINITY, 0},
        {1e300, 0},
        {40587.0 + 213504, 0}, // past 2^64 ns
    };
    // Every refused input maps to 0: NaN, infinities, negative or pre-1970 days, and too many
    // days. For example, 213504 days is 18446745600 s, past 18446744073.
    for (const auto& c : cases)
        EXPECT_EQ(kest::timeFromMjd(c.mjd), c.time) << c.mjd;

    // Whole days and binary fractions go there and back exactly.
    for (int day = 40587; day < 40587 + 213000; day += 997) {
        for (const double f : {0.0, 0.5, 0.125, 1023.0 / 1024}) {
            int d = 0;
            double g = -1;
            kest::timeToMjd(kest::timeFromMjd(day + f), d, g);
            ASSERT_EQ(d, day) << day << " + " << f;
            ASSERT_EQ(g, f) << day << " + " << f;
        }
    }
}

// ---- the system's leap-second data as an outside oracle ----

const char* const kLeapList = "/usr/share/zoneinfo/leap-seconds.list";
const char* const kRightUtc = "/usr/share/zoneinfo/right/UTC";

// Only checks that the file opens. A file that opens but does not parse fails the later assertions
// instead.
bool readable(const char* path) { return std::ifstream(path).good(); }

// Data lines hold an NTP second and the TAI-UTC value from that moment on. Lines starting with #
// are skipped.
TEST(DatesOracle, MonthTableMatchesTheLeapSecondList)
{
    if (!readable(kLeapList))
        GTEST_SKIP() << kLeapList << " is missing (package tzdata)";
    std::ifstream in(kLeapList);
    std::vector<kest::LeapMonthRow> listed;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int64_t ntp = 0;
        int taiUtc = 0;
        ASSERT_TRUE(fields >> ntp >> taiUtc) << line;
        const Fields f = gmtimeOf(ntp - 2208988800ll); // the list counts from 1900
        // Every change takes effect on the first day of a month, which is how the table stores its
        // rows.
        EXPECT_EQ(f.day, 1u) << line;
        listed.push_back({uint16_t(f.year), uint16_t(f.month), uint16_t(taiUtc), 0});
    }
    // The table has two rows before the list's first entry, so table row i+2 is compared with list
    // entry i, and the counts must match.
    const int from1972 = 2;
    ASSERT_EQ(listed.size(), size_t(kest::kLeapRows - from1972));
    for (size_t i = 0; i < listed.size(); ++i) {
        const kest::LeapMonthRow& ours = kest::kLeapMonths[from1972 + i];
        EXPECT_EQ(ours.year, listed[i].year) << i;
        EXPECT_EQ(ours.month, listed[i].month) << i;
        EXPECT_EQ(ours.taiUtc, listed[i].taiUtc) << i;
    }
}

// Sets TZ for the test's lifetime and restores it.
class ZoneGuard
{
public:
    // The old value is copied into old_ because a later setenv may overwrite the string getenv
    // returned. tzset makes localtime_r use the new zone.
    explicit ZoneGuard(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            had_ = true;
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restores the saved TZ, or unsets it if there was none, then calls tzset again so later tests
    // see the old zone.
    ~ZoneGuard()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Records whether TZ existed, which decides between restoring and unsetting.
    bool had_ = false;
    std::string old_;
};

// The "right" zones count leap seconds in time_t: there, our whole seconds
// minus 10 (TAI-UTC at 1972-01) are the zone's time_t.
TEST(DatesOracle, SplitMatchesTheRightUtcZone)
{
    if (!readable(kRightUtc))
        GTEST_SKIP() << kRightUtc << " is missing (package tzdata)";
    ZoneGuard zone("right/UTC");
    int leapSecondsSeen = 0;
    // The 31 seconds around each row's threshold are split both by dateParts and by the zone.
    for (int row = 3; row < kest::kLeapRows; ++row) { // from 1972-07
        const int64_t threshold = kest::kLeapThresholds[row].threshold;
        for (int64_t s = threshold - 15; s <= threshold + 15; ++s) {
            // With TAI-UTC at 10 in 1972-01, scale second s is the zone's time_t s - 10.
            const time_t t = time_t(s - 10);
            struct tm tm {};
            ASSERT_NE(localtime_r(&t, &tm), nullptr);
            const Fields expected{unsigned(tm.tm_year + 1900),
                                  unsigned(tm.tm_mon + 1),
                                  unsigned(tm.tm_mday),
                                  unsigned(tm.tm_hour),
                                  unsigned(tm.tm_min),
                                  unsigned(tm.tm_sec),
                                  0};
            // tm_sec reaches 60 only on a leap second the zone knows about.
            leapSecondsSeen += tm.tm_sec == 60;
            EXPECT_EQ(partsOfTime(uint64_t(s) * kNs), expected) << s;
        }
    }
    // Each row from 3 onward puts one leap second inside its window, so the count equals the
    // number of those rows.
    EXPECT_EQ(leapSecondsSeen, kest::kLeapRows - 3); // the zone did load with its leap seconds
}

} // namespace
