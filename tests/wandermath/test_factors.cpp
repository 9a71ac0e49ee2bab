// The averaging-factor lists, observed through the estimators' tau output.
#include "WandermathTest.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wmtest;

namespace {

std::vector<int> factorsOf(const Curve& c, double tau0)
{
    std::vector<int> m;
    for (double t : c.tau)
        m.push_back(int(std::lround(t / tau0)));
    return m;
}

struct LogListCase {
    int n;
    int length;
    std::vector<int> tail; // the list's last entries
};

const LogListCase kLogLists[] = {
    {3, 1, {1}},
    {4, 1, {1}},
    {5, 2, {1, 2}},
    {6, 2, {1, 2}},
    {100, 49, {47, 48, 49}},
    {1000, 150, {479, 490, 499}},
    {10000, 250, {4898, 4999}},
};

TEST(LogSpacedFactors, LengthsAndEnds)
{
    const double tau0 = 0.25;
    for (const auto& c : kLogLists) {
        SCOPED_TRACE(c.n);
        const std::vector<double> x(c.n, 0.0);
        const Curve curve = run(AdevCalc, x, tau0, 7777); // the input count is ignored
        ASSERT_EQ(curve.rc, WANDERMATH_OK);
        ASSERT_EQ(curve.count, c.length);
        const std::vector<int> m = factorsOf(curve, tau0);
        ASSERT_GE(m.size(), c.tail.size());
        EXPECT_EQ(std::vector<int>(m.end() - c.tail.size(), m.end()), c.tail);
        EXPECT_EQ(m.front(), 1);
        EXPECT_EQ(m.back(), (c.n - 1) / 2);
        for (size_t k = 0; k < m.size(); ++k)
            EXPECT_EQ(curve.tau[k], m[k] * tau0) << "tau is the whole factor times tau0";
    }
}

// Every whole factor up to 52, then a hundred per decade, strictly rising and
// never above floor((n-1)/2), over a range of record lengths.
TEST(LogSpacedFactors, Shape)
{
    for (int n = 3; n < 4000; n += n / 7 + 1) {
        SCOPED_TRACE(n);
        const int maxM = (n - 1) / 2;
        const std::vector<double> x(n, 1.0);
        const Curve curve = run(AdevCalc, x, 1.0, 0);
        ASSERT_EQ(curve.rc, WANDERMATH_OK);
        const std::vector<int> m = factorsOf(curve, 1.0);
        ASSERT_FALSE(m.empty());
        EXPECT_LE(int(m.size()), std::max(maxM, 1));
        EXPECT_EQ(m.back(), std::max(maxM, 1));
        for (int k = 0; k < int(m.size()) && k < 52; ++k) {
            if (k + 1 <= maxM) {
                EXPECT_EQ(m[k], k + 1);
            }
        }
        for (size_t k = 1; k < m.size(); ++k)
            EXPECT_LT(m[k - 1], m[k]);
    }
    const std::vector<double> x(1000, 0.0);
    const std::vector<int> m = factorsOf(run(AdevCalc, x, 1.0, 0), 1.0);
    ASSERT_GE(m.size(), 56u);
    EXPECT_EQ(std::vector<int>(m.begin() + 51, m.begin() + 56), (std::vector<int>{52, 54, 55, 56, 58}));
}

struct OctaveCase {
    int n;
    std::vector<int> factors;
};

const OctaveCase kOctaves[] = {
    {2, {}},         {3, {1}},        {5, {1}},           {6, {1, 2}},
    {12, {1, 2, 4}}, {23, {1, 2, 4}}, {24, {1, 2, 4, 8}}, {1000, {1, 2, 4, 8, 16, 32, 64, 128, 256}},
};

TEST(OctaveFactors, MdevAndTdev)
{
    for (auto f : {MdevCalc, TdevCalc}) {
        for (const auto& c : kOctaves) {
            SCOPED_TRACE(c.n);
            std::vector<double> x(c.n);
            for (int i = 0; i < c.n; ++i)
                x[i] = std::sin(i * 0.7);
            // The exact capacity is enough; a larger one is lowered to the length.
            for (int capacity : {int(c.factors.size()), int(c.factors.size()) + 5}) {
                const Curve curve = run(f, x, 2.0, capacity);
                ASSERT_EQ(curve.rc, WANDERMATH_OK);
                ASSERT_EQ(curve.count, int(c.factors.size()));
                EXPECT_EQ(factorsOf(curve, 2.0), c.factors);
                EXPECT_EQ(curve.count, octaveCount(c.n));
            }
        }
    }
}

struct MtieListCase {
    int n;
    int count;
    std::vector<int> factors; // the last one is the whole record
};

const MtieListCase kMtieLists[] = {
    {1024, 12, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}},
    {1000, 11, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1000}},
    // 1024 asked for, but its window of 1025 samples does not fit: left out.
    {1000, 12, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1000}},
    {1000, 3, {1, 2, 1000}},
    {1000, 1, {1000}},
    {1024, 2, {1024}},
    {3, 3, {1, 2, 3}},
    {3, 40, {1, 2, 3}},
    {2, 3, {1, 2}},
    {2, 2, {2}},
    {1, 2, {1}},
    {1, 5, {1}},
};

TEST(MtieFactors, OctavesThenWholeRecord)
{
    for (const auto& c : kMtieLists) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " count " << c.count);
        std::vector<double> x(c.n);
        for (int i = 0; i < c.n; ++i)
            x[i] = std::cos(i * 1.3);
        const Curve curve = run(MtieCalc, x, 0.5, c.count);
        ASSERT_EQ(curve.rc, WANDERMATH_OK);
        ASSERT_EQ(curve.count, int(c.factors.size()));
        EXPECT_EQ(factorsOf(curve, 0.5), c.factors);
        // The whole-record entry is labelled n tau0.
        EXPECT_EQ(curve.tau.back(), c.n * 0.5);
    }
}

} // namespace
