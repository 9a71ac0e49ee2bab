// Probe-data and counter conversions.
#include "WandermathTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

namespace {

constexpr double ns = 1e-9;

// --- PTP -------------------------------------------------------------------

struct PtpData {
    std::vector<double> t1s, t1ns, t2s, t2ns, corr;
};

PtpData ptpData()
{
    PtpData d;
    const double offsetsNs[] = {350, 120, 980, 120.5, 4000, 77};
    for (int i = 0; i < 6; ++i) {
        d.t1s.push_back(1700000000.0 + i);
        d.t1ns.push_back(999999000.0 - 1000 * i);
        // t2 = t1 + offset, carried into the next second where it overflows
        const double total = d.t1ns.back() + offsetsNs[i];
        d.t2s.push_back(d.t1s.back() + (total >= 1e9 ? 1 : 0));
        d.t2ns.push_back(total >= 1e9 ? total - 1e9 : total);
        d.corr.push_back(10.0 * i);
    }
    return d;
}

TEST(Ptp, OffsetsElapsedAndRemoval)
{
    const PtpData d = ptpData();
    const int n = int(d.t1s.size());
    const struct {
        short removal;
        short correction;
    } cases[] = {{2, 0}, {2, 1}, {0, 0}, {1, 0}, {1, 1}, {-3, 1}, {9, 0}};
    std::vector<double> raw(n);
    for (int i = 0; i < n; ++i)
        raw[i] = (d.t2s[i] - d.t1s[i]) + (d.t2ns[i] - d.t1ns[i]) * ns;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "removal " << c.removal << " correction " << c.correction);
        std::vector<double> elapsed(n), offset(n);
        ASSERT_EQ(ConvertPTPProbeData(c.removal, c.correction, n, d.t1s.data(), d.t1ns.data(), d.t2s.data(),
                                      d.t2ns.data(), d.corr.data(), elapsed.data(), offset.data()),
                  WANDERMATH_OK);
        std::vector<double> want = raw;
        if (c.correction)
            for (int i = 0; i < n; ++i)
                want[i] -= d.corr[i] * ns;
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(elapsed[i], i - 1000.0 * i * ns);
        if (c.removal == 1) {
            const double lowest = *std::min_element(offset.begin(), offset.end());
            EXPECT_EQ(lowest, 0.0) << "the smallest offset becomes exactly 0";
            const double shift = *std::min_element(want.begin(), want.end());
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(offset[i], want[i] - shift, 1e-15);
        } else if (c.removal == 0) {
            EXPECT_NEAR(std::accumulate(offset.begin(), offset.end(), 0.0), 0.0, 1e-18);
            const double mean = std::accumulate(want.begin(), want.end(), 0.0) / n;
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(offset[i], want[i] - mean, 1e-15);
        } else {
            EXPECT_EQ(offset, want) << "nothing subtracted";
        }
    }
}

// --- NTP -------------------------------------------------------------------

TEST(Ntp, Quantities)
{
    // T2 - T1 = 5 ms across a second boundary, T4 - T3 = 3 ms.
    const std::vector<double> t1s = {100, 200}, t1ns = {999000000, 0};
    const std::vector<double> t2s = {101, 200}, t2ns = {4000000, 5000000};
    const std::vector<double> t3s = {101, 200}, t3ns = {500000000, 900000000};
    const std::vector<double> t4s = {101, 200}, t4ns = {503000000, 903000000};
    const struct {
        short quantity;
        double want;
    } cases[] = {{0, 0.005}, {1, 0.003}, {2, 0.001}, {3, 0.004}, {4, 0.008}, {5, 0.005}, {-1, 0.005}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity);
        std::vector<double> elapsed(2), result(2);
        ASSERT_EQ(ConvertNTPProbeData(2, c.quantity, 2, t1s.data(), t1ns.data(), t2s.data(), t2ns.data(), t3s.data(),
                                      t3ns.data(), t4s.data(), t4ns.data(), elapsed.data(), result.data()),
                  WANDERMATH_OK);
        for (double r : result)
            EXPECT_NEAR(r, c.want, 1e-15);
        EXPECT_EQ(elapsed[0], 0.0);
        EXPECT_NEAR(elapsed[1], 100 - 0.999, 1e-12);
    }
}

TEST(Ntp, RemovalAppliesToTheChosenQuantity)
{
    const std::vector<double> t1s = {0, 1, 2}, zero = {0, 0, 0};
    const std::vector<double> t2ns = {2e6, 7e6, 4e6}; // F: 2, 7, 4 ms
    const std::vector<double> t4ns = {1e6, 1e6, 1e6}; // R: 1 ms
    std::vector<double> elapsed(3), result(3);
    ASSERT_EQ(ConvertNTPProbeData(1, 4, 3, t1s.data(), zero.data(), t1s.data(), t2ns.data(), t1s.data(), zero.data(),
                                  t1s.data(), t4ns.data(), elapsed.data(), result.data()),
              WANDERMATH_OK);
    EXPECT_EQ(result[0], 0.0);
    EXPECT_NEAR(result[1], 0.005, 1e-15);
    EXPECT_NEAR(result[2], 0.002, 1e-15);
    ASSERT_EQ(ConvertNTPProbeData(0, 2, 3, t1s.data(), zero.data(), t1s.data(), t2ns.data(), t1s.data(), zero.data(),
                                  t1s.data(), t4ns.data(), elapsed.data(), result.data()),
              WANDERMATH_OK);
    // offsets 0.5, 3, 1.5 ms, mean 5/3 ms
    EXPECT_NEAR(result[0], 0.0005 - 0.005 / 3, 1e-15);
    EXPECT_NEAR(result[1], 0.003 - 0.005 / 3, 1e-15);
    EXPECT_NEAR(result[0] + result[1] + result[2], 0.0, 1e-18);
}

// --- Counter ---------------------------------------------------------------

struct CounterCase {
    std::string name;
    short detrend, spread, unwrap, reference, direction;
    double fA, fB;
    std::vector<double> times, readings;
    std::vector<double> elapsed; // expected; empty: not checked
    std::vector<double> phase;   // expected; empty: not checked
    double tol;
};

std::vector<CounterCase> counterCases()
{
    const double P2 = 1.0 / 1048576; // a power-of-two period: exact ties
    return {
        {"wrap forwards",
         0,
         0,
         0,
         2,
         1,
         1,
         1e7,
         {0, 1, 2, 3},
         {90 * ns, 95 * ns, 2 * ns, 7 * ns},
         {0, 1, 2, 3},
         {90 * ns, 95 * ns, 102 * ns, 107 * ns},
         1e-20},
        {"wrap backwards",
         0,
         0,
         0,
         2,
         1,
         1,
         1e7,
         {0, 1, 2, 3},
         {7 * ns, 2 * ns, 95 * ns, 90 * ns},
         {0, 1, 2, 3},
         {7 * ns, 2 * ns, -5 * ns, -10 * ns},
         1e-20},
        // direction 0 negates: -(-90 ns) is the same series.
        {"negated readings",
         0,
         0,
         1,
         2,
         0,
         1,
         1e7,
         {0, 1, 2, 3},
         {-90 * ns, -95 * ns, -2 * ns, -7 * ns},
         {0, 1, 2, 3},
         {90 * ns, 95 * ns, 102 * ns, 107 * ns},
         1e-20},
        // unwrapMode 0 adds the period to a negative reading (not the first).
        {"negative readings",
         0,
         0,
         0,
         2,
         1,
         1,
         1e7,
         {0, 1, 2},
         {-10 * ns, -5 * ns, 3 * ns},
         {0, 1, 2},
         {-10 * ns, -5 * ns, 3 * ns},
         1e-20},
        // Read as 20 ns: a wrap of one period from 90 ns.
        {"negative reading after a high one",
         0,
         0,
         0,
         2,
         1,
         1,
         1e7,
         {0, 1},
         {90 * ns, -80 * ns},
         {1},
         {90 * ns, 120 * ns},
         1e-20},
        // A step of exactly half a period stays; just over it wraps.
        {"half-period ties",
         0,
         0,
         0,
         2,
         1,
         1,
         1048576,
         {0, 1, 2, 3},
         {0, P2 / 2, P2 / 4, P2 * 0.75 + P2 / 1024},
         {0, 1, 2, 3},
         {0, P2 / 2, P2 / 4, -P2 / 4 + P2 / 1024},
         1e-22},
        // The spreading example: runs 3, 4, 1 all divide by 4.
        {"spread runs 3 4 1",
         0,
         1,
         0,
         0,
         1,
         4,
         1e7,
         {0, 0, 0, 1, 1, 1, 1, 2},
         {1 * ns, 1 * ns, 1 * ns, 1 * ns, 1 * ns, 1 * ns, 1 * ns, 1 * ns},
         {0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75},
         {},
         0},
        // Stamps round with floor(t + 0.5), also below zero (-2.2 to -2,
        // -0.9 to -1, 0.4 to 0; rounding toward zero would merge the last two).
        {"negative stamps",
         0,
         1,
         0,
         0,
         1,
         4,
         1e7,
         {-2.2, -2.2, -0.9, -0.9, -0.9, -0.9, 0.4},
         std::vector<double>(7, 1 * ns),
         {0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5},
         {},
         0},
        {"rounded stamps",
         0,
         1,
         0,
         0,
         1,
         2,
         1e7,
         {10.4, 10.4, 11.6},
         std::vector<double>(3, 1 * ns),
         {0, 0.5, 2.0},
         {},
         0},
        // A first run longer than its neighbour divides by its own length:
        // every place stays inside its unit. The last run likewise.
        {"long first and last runs",
         0,
         1,
         0,
         0,
         1,
         10,
         1e7,
         {0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3},
         std::vector<double>(12, 1 * ns),
         {0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.5, 2.0, 2.5, 3.0, 3.3, 3.7},
         {},
         1e-12},
        // A fractional frequencyA snaps every time to its grid from 0.
        {"fractional grid",
         0,
         1,
         0,
         0,
         1,
         2.5,
         1e7,
         {0, 0, 1, 1},
         std::vector<double>(4, 1 * ns),
         {0, 0.4, 1.2, 1.6},
         {},
         1e-12},
        // With every stamp different the times are used as they are.
        {"no repeated stamps",
         0,
         1,
         0,
         1,
         1,
         4,
         1e7,
         {0.3, 1.7, 2.2, 5.9},
         {1 * ns, 2 * ns, 3 * ns, 4 * ns},
         {1.7 - 0.3, 2.2 - 0.3, 5.9 - 0.3},
         {0, 1 * ns, 2 * ns, 3 * ns},
         1e-20},
        // reference 3 with direction 0 takes Q = 1/frequencyA (1 us), not the
        // unwrapping period 1/frequencyB: p0 = 0.8 us goes to -0.2 us.
        {"reference 3, direction 0",
         0,
         0,
         1,
         3,
         0,
         1e6,
         1e7,
         {0, 1, 2},
         {-800 * ns, -810 * ns, -790 * ns},
         {0, 1, 2},
         {-200 * ns, -190 * ns, -210 * ns},
         1e-18},
        // direction 1 takes Q = 1/frequencyB (100 ns): p0 = 0.8 us goes to 0.7 us.
        {"reference 3, direction 1",
         0,
         0,
         1,
         3,
         1,
         1e6,
         1e7,
         {0, 1, 2},
         {800 * ns, 810 * ns, 790 * ns},
         {0, 1, 2},
         {700 * ns, 710 * ns, 690 * ns},
         1e-18},
        // p0 exactly half of Q from zero: the tie keeps p0.
        {"reference 3 tie", 0, 0, 1, 3, 1, 4, 4, {0, 1}, {0.125, 0.0625}, {1}, {0.125, 0.0625}, 1e-17},
        {"reference 3 tie, other side", 0, 0, 1, 3, 1, 4, 4, {0, 1}, {-0.125, -0.0625}, {1}, {-0.125, -0.0625}, 1e-17},
        {"reference 3, p0 nearest", 0, 0, 1, 3, 1, 4, 4, {0, 1}, {0.0625, 0.125}, {1}, {0.0625, 0.125}, 1e-17},
        {"reference 3, p0 - Q nearest", 0, 0, 1, 3, 1, 4, 4, {0, 1}, {0.1875, 0.1875}, {1}, {-0.0625, -0.0625}, 1e-17},
    };
}

TEST(Counter, Table)
{
    for (const CounterCase& c : counterCases()) {
        SCOPED_TRACE(c.name);
        const int n = int(c.times.size());
        std::vector<double> elapsed(n, -1), phase(n, -1);
        ASSERT_EQ(ConvertCounterPhase(c.detrend, c.spread, c.unwrap, c.reference, c.direction, c.fA, c.fB, n,
                                      c.times.data(), c.readings.data(), elapsed.data(), phase.data()),
                  WANDERMATH_OK);
        // elapsed[0] is 0; the expected list either holds it or starts after it.
        std::vector<double> wantElapsed = c.elapsed;
        if (int(wantElapsed.size()) == n - 1)
            wantElapsed.insert(wantElapsed.begin(), 0.0);
        ASSERT_EQ(int(wantElapsed.size()), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(elapsed[i], wantElapsed[i], c.tol) << "elapsed " << i;
        EXPECT_EQ(elapsed[0], 0.0);
        for (size_t i = 0; i < c.phase.size(); ++i)
            EXPECT_NEAR(phase[i], c.phase[i], c.tol) << "phase " << i;
    }
}

TEST(Counter, References)
{
    const std::vector<double> times = {0, 1, 2, 3, 4};
    const std::vector<double> readings = {31 * ns, 47 * ns, 12 * ns, 88 * ns, 64 * ns};
    const short refs[] = {0, 1, 2, 7, -1};
    for (short reference : refs) {
        SCOPED_TRACE(reference);
        std::vector<double> elapsed(5), phase(5);
        ASSERT_EQ(ConvertCounterPhase(0, 0, 1, reference, 1, 1, 1e7, 5, times.data(), readings.data(), elapsed.data(),
                                      phase.data()),
                  WANDERMATH_OK);
        const double sum = std::accumulate(phase.begin(), phase.end(), 0.0);
        if (reference == 1)
            EXPECT_EQ(phase[0], 0.0) << "exactly";
        else if (reference == 2)
            EXPECT_NEAR(phase[0], 31 * ns, 1e-21);
        else
            EXPECT_NEAR(sum, 0.0, 1e-21) << "the zero-mean series";
    }
}

// detrend 1 and 2 remove what RemoveOffset and RemoveDrift remove, over the
// elapsed times; the mean goes in every case.
TEST(Counter, DetrendMatchesRemoveFunctions)
{
    const int n = 300;
    std::vector<double> times(n), readings(n);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < n; ++i) {
        times[i] = 1.7e9 + i;
        // frequency offset and drift, wrapped into the 100 ns period
        const double p = 3e-10 * i + 2e-13 * double(i) * i + 2e-9 * u(rng);
        readings[i] = std::fmod(p, 100 * ns);
    }
    std::vector<double> elapsed(n), plain(n);
    ASSERT_EQ(
        ConvertCounterPhase(0, 0, 0, 2, 1, 1, 1e7, n, times.data(), readings.data(), elapsed.data(), plain.data()),
        WANDERMATH_OK);
    for (short detrend : {1, 2}) {
        SCOPED_TRACE(detrend);
        std::vector<double> e(n), phase(n);
        ASSERT_EQ(
            ConvertCounterPhase(detrend, 0, 0, 0, 1, 1, 1e7, n, times.data(), readings.data(), e.data(), phase.data()),
            WANDERMATH_OK);
        std::vector<double> want = plain;
        ASSERT_EQ((detrend == 1 ? RemoveOffset : RemoveDrift)(n, elapsed.data(), want.data()), WANDERMATH_OK);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(phase[i], want[i], 1e-20);
    }
}

// --- Unwrapping against the walk a period at a time -------------------------

// The cycle counts of the plain loops: one period per step.
std::vector<long long> walkCounts(const std::vector<double>& readings, double period, short direction, short mode)
{
    std::vector<long long> ks(readings.size(), 0);
    long long k = 0;
    double prev = direction ? readings[0] : -readings[0];
    for (size_t i = 1; i < readings.size(); ++i) {
        double v = direction ? readings[i] : -readings[i];
        if (mode == 0) {
            if (v < 0)
                v += period;
            const double c = v + double(k) * period - prev;
            if (c > period / 2)
                --k;
            else if (c < -period / 2)
                ++k;
        } else {
            while (v + double(k) * period - prev > period / 2)
                --k;
            while (v + double(k) * period - prev < -period / 2)
                ++k;
        }
        ks[i] = k;
        prev = v + double(k) * period;
    }
    return ks;
}

// The counts the library used, read back from its phase (reference 2 keeps
// the unwrapped values up to rounding far below a period).
std::vector<long long> libraryCounts(const std::vector<double>& readings, double frequencyB, short direction,
                                     short mode)
{
    const int n = int(readings.size());
    const double period = 1 / frequencyB;
    std::vector<double> times(n), elapsed(n), phase(n);
    std::iota(times.begin(), times.end(), 0.0);
    EXPECT_EQ(ConvertCounterPhase(0, 0, mode, 2, direction, 1, frequencyB, n, times.data(), readings.data(),
                                  elapsed.data(), phase.data()),
              WANDERMATH_OK);
    std::vector<long long> ks(n);
    for (int i = 0; i < n; ++i) {
        double v = direction ? readings[i] : -readings[i];
        if (mode == 0 && i > 0 && v < 0)
            v += period;
        ks[i] = std::llround((phase[i] - v) / period);
    }
    return ks;
}

TEST(Unwrap, OneStepEqualsTheWalk)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    struct Series {
        std::string name;
        double frequencyB;
        short direction;
        std::vector<double> readings;
    };
    std::vector<Series> all;
    {
        // 100 ns period, noise within a period and jumps of 10^7 periods (1 s).
        Series s{"jumps of 1e7 periods", 1e7, 1, {}};
        double base = 0;
        for (int i = 0; i < 60; ++i) {
            if (i % 10 == 5)
                base += (i % 20 == 5 ? 1.0 : -1.0) + (i % 3) * 37e-9;
            s.readings.push_back(base + 100e-9 * u(rng));
        }
        all.push_back(s);
    }
    {
        Series s{"jumps, negated", 1e7, 0, {}};
        for (int i = 0; i < 25; ++i)
            s.readings.push_back((i % 7 == 3 ? 0.5 : 0.0) + (i % 11 == 4 ? -1.0 : 0.0) + 100e-9 * u(rng));
        all.push_back(s);
    }
    {
        // A power-of-two period: steps of whole and half periods are exact,
        // so remainders of exactly half a period occur.
        const double P = 1.0 / 1048576;
        Series s{"exact half-period remainders", 1048576, 1, {}};
        const double steps[] = {0.5, -0.5, 1.5, -1.5, 0.25, 1e7 + 0.5, -(1e7 + 0.5), 3.5, 0.75, -2.5, 1e6 - 0.5};
        double v = 0;
        for (double st : steps) {
            s.readings.push_back(v);
            v += st * P;
        }
        s.readings.push_back(v);
        all.push_back(s);
    }
    {
        // Steps within rounding of (j + 1/2) periods at 100 ns, where c / P
        // rounds onto the tie while the walk's own comparisons fall the
        // other way (or the reverse).
        Series s{"near-ties at 100 ns", 1e7, 1, {}};
        std::uniform_int_distribution<int> j(-300, 300), tiny(-4, 4);
        double v = 1e-5;
        for (int i = 0; i < 3000; ++i) {
            s.readings.push_back(v);
            v += (j(rng) + 0.5 + tiny(rng) * 1e-16) * 1e-7;
        }
        all.push_back(s);
    }
    for (const Series& s : all) {
        SCOPED_TRACE(s.name);
        for (short mode : {0, 1}) {
            if (mode == 0 && s.name != "exact half-period remainders")
                continue; // readings beyond one period are outside mode 0's domain
            SCOPED_TRACE(mode);
            EXPECT_EQ(libraryCounts(s.readings, s.frequencyB, s.direction, mode),
                      walkCounts(s.readings, 1 / s.frequencyB, s.direction, mode));
        }
    }
}

// 10^13 periods and more in one reading: no walk could finish, the step is exact.
TEST(Unwrap, EnormousJump)
{
    const double P = 1.0 / 1048576;
    const double jump = 8388608.0; // 2^23 s = 2^43 periods, about 8.8e12
    const std::vector<double> readings = {P / 4, jump + P / 2 + P / 4, P / 8, -3 * jump + P / 16};
    std::vector<double> times = {0, 1, 2, 3}, elapsed(4), phase(4);
    ASSERT_EQ(
        ConvertCounterPhase(0, 0, 1, 2, 1, 1, 1048576, 4, times.data(), readings.data(), elapsed.data(), phase.data()),
        WANDERMATH_OK);
    // Each step keeps the remainder in (-P/2, P/2]: +P/2 exactly stays,
    // -5P/8 becomes +3P/8, -P/16 stays. All values are exact.
    EXPECT_EQ(phase[0], P / 4);
    EXPECT_EQ(phase[1], 3 * P / 4);
    EXPECT_EQ(phase[2], 9 * P / 8);
    EXPECT_EQ(phase[3], 17 * P / 16);
}

// --- Spreading ---------------------------------------------------------------

// A run of 40000 readings within one unit (beyond 16-bit run counts) next to
// short first and last runs: every time stays inside its own unit, in order.
TEST(Spread, LongRunStaysInItsUnit)
{
    const int first = 5, middle = 40000, last = 3;
    std::vector<double> times;
    times.insert(times.end(), first, 100.0);
    times.insert(times.end(), middle, 101.0);
    times.insert(times.end(), last, 102.0);
    const int n = int(times.size());
    std::vector<double> readings(n, 5 * ns), elapsed(n), phase(n);
    ASSERT_EQ(
        ConvertCounterPhase(0, 1, 0, 0, 1, 10, 1e7, n, times.data(), readings.data(), elapsed.data(), phase.data()),
        WANDERMATH_OK);
    // The first run borrows the 40000 places and fills the end of its unit,
    // its offsets held below one unit: 0.9 at the grid of 0.1.
    const double w0 = 0.9;
    for (int i = 0; i < first; ++i)
        EXPECT_NEAR(elapsed[i] + w0, 0.9, 1e-12);
    for (int i = first; i < first + middle; ++i) {
        const double w = elapsed[i] + w0;
        ASSERT_GE(w, 1.0 - 1e-12) << i;
        ASSERT_LE(w, 1.9 + 1e-12) << i;
        ASSERT_GE(elapsed[i], elapsed[i - 1]) << i;
    }
    EXPECT_NEAR(elapsed[first] + w0, 1.0, 1e-12);
    EXPECT_NEAR(elapsed[first + middle - 1] + w0, 1.9, 1e-12);
    // The last run (3 of a borrowed 40000 places) sits at the start of its unit.
    for (int i = first + middle; i < n; ++i)
        EXPECT_NEAR(elapsed[i] + w0, 2.0, 1e-12);
}

} // namespace
