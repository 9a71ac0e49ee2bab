// Maximum time interval error against a scan of every window.
#include "WandermathTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

using namespace wmtest;

namespace {

// The definition: the largest max - min over every window of w samples.
double bruteMtie(const std::vector<double>& x, int w)
{
    const int n = int(x.size());
    const double* p = x.data();
    double best = 0;
    for (int j = 0; j + w <= n; ++j) {
        double hi = p[j], lo = p[j];
        for (const double* q = p + j + 1; q < p + j + w; ++q) {
            if (*q > hi)
                hi = *q;
            if (*q < lo)
                lo = *q;
        }
        if (hi - lo > best)
            best = hi - lo;
    }
    return best;
}

struct Series {
    std::string name;
    std::function<std::vector<double>(int)> make;
};

std::vector<Series> series()
{
    return {
        {"random",
         [](int n) {
             std::mt19937_64 rng(7);
             std::normal_distribution<double> g(0.0, 1e-9);
             std::vector<double> x(n);
             for (double& v : x)
                 v = g(rng);
             return x;
         }},
        // Any frequency offset makes the phase a ramp: the extremes leave
        // every window at each step.
        {"rising",
         [](int n) {
             std::mt19937_64 rng(8);
             std::uniform_real_distribution<double> u(0.0, 1.0);
             std::vector<double> x(n);
             double v = 0;
             for (double& s : x)
                 s = v += u(rng);
             return x;
         }},
        {"falling",
         [](int n) {
             std::vector<double> y = lcgUniform(n, 31337);
             std::vector<double> x(n);
             double v = 0;
             for (int i = 0; i < n; ++i)
                 x[i] = v -= y[i];
             return x;
         }},
        // Few distinct values: ties between extremes everywhere.
        {"plateaus",
         [](int n) {
             std::mt19937 rng(9);
             std::vector<double> x(n);
             for (int i = 0; i < n; ++i)
                 x[i] = double(int(rng() % 5) - 2) + (i / 500) * 0.5;
             return x;
         }},
        {"random walk",
         [](int n) {
             std::mt19937_64 rng(10);
             std::normal_distribution<double> g(0.0, 1.0);
             std::vector<double> x(n);
             double v = 0;
             for (double& s : x)
                 s = v += g(rng);
             return x;
         }},
    };
}

TEST(Mtie, AgreesExactlyWithWindowScan)
{
    for (const Series& s : series()) {
        for (int n : {1, 2, 3, 17, 1000, 1024, 4097, 10000}) {
            if (n == 10000 && s.name != "rising")
                continue; // the scan costs n^2 here: the ramp, the worst case, suffices
            SCOPED_TRACE(s.name + " n " + std::to_string(n));
            const std::vector<double> x = s.make(n);
            const Curve c = run(MtieCalc, x, 1.0, mtieCount(n));
            ASSERT_EQ(c.rc, WANDERMATH_OK);
            ASSERT_GE(c.count, 1);
            for (int k = 0; k + 1 < c.count; ++k) {
                const int m = int(c.tau[k]);
                EXPECT_EQ(c.dev[k], bruteMtie(x, m + 1)) << "m " << m;
            }
            EXPECT_EQ(c.tau.back(), double(n));
            EXPECT_EQ(c.dev.back(), bruteMtie(x, n));
        }
    }
}

// A ramp a + b i: MTIE(m) = |b| m for the octaves, |b| (n - 1) for the record.
TEST(Mtie, Ramp)
{
    for (double b : {0.5, -0.25, 0.0}) {
        const int n = 700;
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = 10.0 + b * i;
        const Curve c = run(MtieCalc, x, 1e-3, mtieCount(n));
        ASSERT_EQ(c.rc, WANDERMATH_OK);
        ASSERT_EQ(c.count, 11); // 1 .. 512, then 700
        for (int k = 0; k + 1 < c.count; ++k)
            EXPECT_EQ(c.dev[k], std::fabs(b) * (1 << k));
        EXPECT_EQ(c.dev.back(), std::fabs(b) * (n - 1));
    }
}

} // namespace
