// The estimators' results to the last bit: the library may reorder its work
// (factors side by side, the record in blocks), never the additions that
// make up one result. Each result here is computed one term after another
// in the order that defines its rounding, and must come out bit for bit.
// The test runs against the library as built (with its AVX loops where the
// processor has AVX) and against its plain loops (WANDERMATH_PORTABLE).
#include "WandermathTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

using namespace wmtest;

namespace {

struct DataSet {
    std::string name;
    std::function<std::vector<double>(int)> make;
};

std::vector<DataSet> dataSets()
{
    return {
        {"white phase",
         [](int n) {
             std::mt19937_64 rng(101u + unsigned(n));
             std::normal_distribution<double> g(0.0, 1e-9);
             std::vector<double> x(n);
             for (double& v : x)
                 v = g(rng);
             return x;
         }},
        {"random walk",
         [](int n) {
             std::mt19937_64 rng(202u + unsigned(n));
             std::uniform_real_distribution<double> u(0.0, 1e-9);
             std::vector<double> x(n);
             double v = 7e-6;
             for (double& s : x)
                 s = v += u(rng);
             return x;
         }},
        // Steps of a microsecond among nanosecond noise: sums that lose
        // digits, where a changed order shows first.
        {"steps",
         [](int n) {
             std::mt19937 rng(303u + unsigned(n));
             std::uniform_real_distribution<double> u(-1e-9, 1e-9);
             std::vector<double> x(n);
             double level = 0;
             for (int i = 0; i < n; ++i) {
                 if (rng() % 89 == 0)
                     level += 1e-6;
                 x[i] = level + u(rng);
             }
             return x;
         }},
        // Squares beyond the largest double, and an infinite and a missing
        // sample: results turn infinite or NaN in the same places.
        {"overflow",
         [](int n) {
             std::vector<double> x(n);
             for (int i = 0; i < n; ++i)
                 x[i] = (i % 7) * 1e200;
             return x;
         }},
        {"infinite and NaN samples",
         [](int n) {
             std::vector<double> x(n);
             for (int i = 0; i < n; ++i)
                 x[i] = 1e-9 * (i % 13);
             x[n / 2] = std::numeric_limits<double>::infinity();
             x[n - 1] = std::numeric_limits<double>::quiet_NaN();
             return x;
         }},
    };
}

// The same bits, or both NaN (a NaN's payload is not part of the result).
void expectSameBits(double actual, double expected, const std::string& what)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
        return;
    }
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0)
        << what << ": " << std::hexfloat << actual << " expected " << expected;
}

double secondDifference(const std::vector<double>& x, int i, int m) { return x[i + 2 * m] - 2.0 * x[i + m] + x[i]; }

// ADEV(m): term i goes to partial sum i % 4 while whole groups of four last,
// the rest to sum 0; then (s0 + s1) + (s2 + s3).
double adevInOrder(const std::vector<double>& x, int m, double tau0)
{
    const int d = int(x.size()) - 2 * m;
    const int whole = d & ~3;
    double s[4] = {0, 0, 0, 0};
    for (int i = 0; i < d; ++i) {
        const double e = secondDifference(x, i, m);
        s[i < whole ? i % 4 : 0] += e * e;
    }
    const double t = m * tau0;
    return std::sqrt(((s[0] + s[1]) + (s[2] + s[3])) / (2.0 * d * (t * t)));
}

// TVAR(1): even terms to one sum, odd terms to another while pairs last.
// TVAR(m), m >= 2: D = g(0) + ... + g(m-1) one term after another, then for
// each j the square of D / m is added to the sum of squares and D moves on
// by g(j+m) - g(j).
double tvarInOrder(const std::vector<double>& x, int m)
{
    const int n = int(x.size());
    const int d = n - 3 * m + 1;
    if (m == 1) {
        const int pairs = d & ~1;
        double s[2] = {0, 0};
        for (int j = 0; j < d; ++j) {
            const double e = secondDifference(x, j, 1);
            s[j < pairs ? j % 2 : 0] += e * e;
        }
        return (s[0] + s[1]) / (6.0 * d);
    }
    const double inv = 1.0 / m;
    double sum = 0;
    for (int i = 0; i < m; ++i)
        sum += secondDifference(x, i, m);
    double s = 0;
    for (int j = 0; j < d; ++j) {
        const double e = sum * inv;
        s += e * e;
        if (j + 1 < d)
            sum += secondDifference(x, j + m, m) - secondDifference(x, j, m);
    }
    return s / (6.0 * d);
}

// Around the places where the work is cut: factor groups and blocks of the
// record, four octaves side by side (1 + 4k octaves and one more or less),
// steps of 512 (1027: the second octave's stream ends at 1024), records of
// exactly 3 * 2^k (the top octave has one term).
const int kAdevLengths[] = {3, 4, 5, 7, 10, 31, 64, 97, 1000, 1001, 4097, 8191, 8193, 16387, 65537, 100003};
const int kTvarLengths[] = {3,    5,    6,    7,    11,   12,   23,    24,    47,     48,     95,     96,     1000,
                            1027, 1031, 1535, 1536, 1537, 3072, 12289, 24575, 100003, 196608, 393217, 1000003};

TEST(ExactSums, AdevTermsInTheirPartialSums)
{
    const double tau0 = 0.25;
    for (const DataSet& data : dataSets()) {
        for (int n : kAdevLengths) {
            if (n > 20000 && data.name != "random walk")
                continue; // one long record: several groups, more than one group's most
            SCOPED_TRACE(data.name + " n " + std::to_string(n));
            const std::vector<double> x = data.make(n);
            const Curve c = run(AdevCalc, x, tau0, 0);
            ASSERT_EQ(c.rc, WANDERMATH_OK);
            ASSERT_GE(c.count, 1);
            for (int k = 0; k < c.count; ++k) {
                const int m = int(std::lround(c.tau[k] / tau0));
                expectSameBits(c.tau[k], m * tau0, "tau m " + std::to_string(m));
                expectSameBits(c.dev[k], adevInOrder(x, m, tau0), "adev m " + std::to_string(m));
            }
        }
    }
}

TEST(ExactSums, MdevAndTdevRunningSumsInOrder)
{
    const double tau0 = 1e-3;
    for (const DataSet& data : dataSets()) {
        for (int n : kTvarLengths) {
            if (n > 30000 && data.name != "random walk")
                continue; // one long record suffices for the blocks
            SCOPED_TRACE(data.name + " n " + std::to_string(n));
            const std::vector<double> x = data.make(n);
            const std::vector<double> before = x;
            const Curve mdev = run(MdevCalc, x, tau0, octaveCount(n));
            const Curve tdev = run(TdevCalc, x, tau0, octaveCount(n));
            ASSERT_EQ(mdev.rc, WANDERMATH_OK);
            ASSERT_EQ(tdev.rc, WANDERMATH_OK);
            ASSERT_EQ(mdev.count, octaveCount(n));
            ASSERT_EQ(tdev.count, octaveCount(n));
            for (int k = 0; k < mdev.count; ++k) {
                const int m = 1 << k;
                const double tau = double(m) * tau0;
                const double tvar = tvarInOrder(x, m);
                expectSameBits(mdev.tau[k], tau, "tau m " + std::to_string(m));
                expectSameBits(mdev.dev[k], std::sqrt(3 * tvar) / tau, "mdev m " + std::to_string(m));
                expectSameBits(tdev.dev[k], std::sqrt(tvar), "tdev m " + std::to_string(m));
            }
            EXPECT_EQ(std::memcmp(x.data(), before.data(), x.size() * sizeof(double)), 0) << "x changed";
        }
    }
}

} // namespace
