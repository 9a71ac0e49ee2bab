// The estimators against straightforward loops over the same data: one sum
// per factor in long double for ADEV, the m-sample averages from running
// sums in long double for MDEV and TDEV, a scan of every window for MTIE.
// Record lengths are chosen around the places where the estimators cut the
// work into pieces: odd lengths, powers of two and their neighbours, factors
// up to floor((n-1)/2), records of several blocks and factor groups.
#include "WandermathTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>

using namespace wmtest;

namespace {

struct Noise {
    std::string name;
    std::function<std::vector<double>(int)> make;
};

std::vector<Noise> noises()
{
    return {
        {"white phase",
         [](int n) {
             std::mt19937_64 rng(11u + unsigned(n));
             std::normal_distribution<double> g(0.0, 1e-9);
             std::vector<double> x(n);
             for (double& v : x)
                 v = g(rng);
             return x;
         }},
        // Phase of white frequency noise with an offset: a random walk.
        {"random walk",
         [](int n) {
             std::mt19937_64 rng(23u + unsigned(n));
             std::uniform_real_distribution<double> u(0.0, 1e-9);
             std::vector<double> x(n);
             double v = 5e-6;
             for (double& s : x)
                 s = v += u(rng);
             return x;
         }},
        // Frequency drift under white frequency noise: a quadratic trend.
        {"drift",
         [](int n) {
             std::mt19937_64 rng(37u + unsigned(n));
             std::normal_distribution<double> g(0.0, 1e-9);
             std::vector<double> x(n);
             double y = 0, v = 0;
             for (double& s : x) {
                 y += 1e-12;
                 s = v += y + g(rng);
             }
             return x;
         }},
        // Phase steps: large second differences among small ones.
        {"steps",
         [](int n) {
             std::mt19937 rng(41u + unsigned(n));
             std::uniform_real_distribution<double> u(-1e-9, 1e-9);
             std::vector<double> x(n);
             double level = 0;
             for (int i = 0; i < n; ++i) {
                 if (rng() % 97 == 0)
                     level += 1e-6;
                 x[i] = level + u(rng);
             }
             return x;
         }},
    };
}

void expectClose(double actual, long double expected, const std::string& what)
{
    const long double tolerance = std::fabs(expected) * 1e-12L;
    EXPECT_LE(std::fabs(actual - expected), tolerance) << what << ": " << actual << " expected " << double(expected);
}

// TVAR(m) from m-sample averages kept as running sums, in long double.
long double referenceTvar(const std::vector<double>& x, int m)
{
    const int n = int(x.size());
    const int d = n - 3 * m + 1;
    long double s0 = 0, s1 = 0, s2 = 0, sum = 0;
    for (int i = 0; i < m; ++i) {
        s0 += x[i];
        s1 += x[i + m];
        s2 += x[i + 2 * m];
    }
    for (int j = 0; j < d; ++j) {
        const long double e = (s2 - 2 * s1 + s0) / m;
        sum += e * e;
        if (j + 1 < d) {
            s0 += (long double)x[j + m] - x[j];
            s1 += (long double)x[j + 2 * m] - x[j + m];
            s2 += (long double)x[j + 3 * m] - x[j + 2 * m];
        }
    }
    return sum / (6.0L * d);
}

// The largest max - min over every window of w samples.
double scanMtie(const std::vector<double>& x, int w)
{
    const double* p = x.data();
    double best = 0;
    for (size_t j = 0; j + w <= x.size(); ++j) {
        double hi = p[j], lo = p[j];
        for (const double* q = p + j + 1; q < p + j + w; ++q) {
            hi = std::max(hi, *q);
            lo = std::min(lo, *q);
        }
        best = std::max(best, hi - lo);
    }
    return best;
}

const int kLengths[] = {3, 4, 5, 7, 10, 31, 64, 97, 1000, 1001, 4097, 8191, 8193, 16387, 65537, 100003};

TEST(Reference, AdevEveryFactor)
{
    const double tau0 = 0.5;
    std::vector<int> lengths(std::begin(kLengths), std::end(kLengths));
    lengths.push_back(300001); // several groups of factors beyond the first
    for (const Noise& noise : noises()) {
        for (int n : lengths) {
            if (n > 20000 && noise.name != "random walk")
                continue; // one noise suffices for the longer records' groups
            SCOPED_TRACE(noise.name + " n " + std::to_string(n));
            const std::vector<double> x = noise.make(n);
            const Curve c = run(AdevCalc, x, tau0, 0);
            ASSERT_EQ(c.rc, WANDERMATH_OK);
            ASSERT_GE(c.count, 1);
            EXPECT_EQ(std::lround(c.tau.back() / tau0), (n - 1) / 2);
            for (int k = 0; k < c.count; ++k) {
                const int m = int(std::lround(c.tau[k] / tau0));
                expectClose(c.dev[k], directAdev(x, m, tau0), "m " + std::to_string(m));
            }
        }
    }
}

TEST(Reference, MdevAndTdevEveryOctave)
{
    const double tau0 = 1e-3;
    std::vector<int> lengths(std::begin(kLengths), std::end(kLengths));
    for (int n : {6, 11, 12, 3 * 1024 - 1, 3 * 1024, 3 * 1024 + 2, 1000003})
        lengths.push_back(n);
    for (const Noise& noise : noises()) {
        for (int n : lengths) {
            if (n > 100003 && noise.name != "random walk")
                continue; // one long record suffices for the octaves' length
            SCOPED_TRACE(noise.name + " n " + std::to_string(n));
            const std::vector<double> x = noise.make(n);
            const Curve mdev = run(MdevCalc, x, tau0, octaveCount(n));
            const Curve tdev = run(TdevCalc, x, tau0, octaveCount(n));
            ASSERT_EQ(mdev.rc, WANDERMATH_OK);
            ASSERT_EQ(tdev.rc, WANDERMATH_OK);
            ASSERT_EQ(mdev.count, octaveCount(n));
            ASSERT_EQ(tdev.count, octaveCount(n));
            for (int k = 0; k < mdev.count; ++k) {
                const int m = 1 << k;
                const long double tvar = referenceTvar(x, m);
                EXPECT_EQ(mdev.tau[k], m * tau0);
                expectClose(mdev.dev[k], std::sqrt(3 * tvar) / (m * (long double)tau0), "mdev m " + std::to_string(m));
                expectClose(tdev.dev[k], std::sqrt(tvar), "tdev m " + std::to_string(m));
            }
        }
    }
}

// Every count from 1 to beyond the usual one: each asks for a prefix of the
// octave list, with windows up to the whole record (n = 2^k + 1) and windows
// of several thousand samples taken over several blocks.
TEST(Reference, MtieEveryCount)
{
    for (const Noise& noise : noises()) {
        for (int n : {1, 2, 3, 5, 6, 17, 33, 34, 63, 64, 65, 97, 1000, 1025, 2049, 2050, 12289}) {
            if (n > 2050 && noise.name != "random walk")
                continue; // one record of several blocks suffices: the scan costs n^2
            SCOPED_TRACE(noise.name + " n " + std::to_string(n));
            const std::vector<double> x = noise.make(n);
            std::vector<double> octaves;
            for (int w = 2; w <= n; w = 2 * w - 1)
                octaves.push_back(scanMtie(x, w));
            const double whole = scanMtie(x, n);
            for (int wanted = 1; wanted <= mtieCount(n) + 2; ++wanted) {
                SCOPED_TRACE("count " + std::to_string(wanted));
                const int asked = (n & (n - 1)) == 0 ? wanted - 1 : wanted;
                const Curve c = run(MtieCalc, x, 1.0, wanted);
                if (asked < 1) {
                    EXPECT_EQ(c.rc, WANDERMATH_INVALID_ARGUMENT);
                    continue;
                }
                ASSERT_EQ(c.rc, WANDERMATH_OK);
                const int listed = std::min(asked - 1, int(octaves.size()));
                ASSERT_EQ(c.count, listed + 1);
                for (int k = 0; k < listed; ++k) {
                    EXPECT_EQ(c.tau[k], double(1 << k));
                    EXPECT_EQ(c.dev[k], octaves[k]) << "m " << (1 << k);
                }
                EXPECT_EQ(c.tau[listed], double(n));
                EXPECT_EQ(c.dev[listed], whole);
            }
        }
    }
}

// A dip and a peak in the first block of w samples, with the peak in a later
// piece of 2048 than the dip and short of the block's end: every window that
// holds both starts before the dip, so its extremes must be carried from the
// later pieces of the block to the earlier.
TEST(Mtie, ExtremesAcrossPiecesOfTheFirstBlock)
{
    for (int k : {12, 13}) {
        const int w = (1 << k) + 1;
        const int n = 3 * w + 7;
        const std::pair<int, int> pairs[] = {{1, 2053}, {0, w - 2}, {2047, 2048}, {5, 4100}};
        for (const auto& pair : pairs) {
            for (double sign : {1.0, -1.0}) {
                SCOPED_TRACE("window " + std::to_string(w) + " extremes at " + std::to_string(pair.first) + " and " +
                             std::to_string(pair.second) + " sign " + std::to_string(sign));
                std::vector<double> x(n, 0.0);
                x[pair.first] = -sign;
                x[pair.second] = sign;
                const Curve c = run(MtieCalc, x, 1.0, mtieCount(n));
                ASSERT_EQ(c.rc, WANDERMATH_OK);
                ASSERT_GT(c.count, k);
                EXPECT_EQ(c.dev[k], 2.0);
            }
        }
    }
}

} // namespace
