// Allan, modified Allan and time deviation against published reference
// values, the direct formulas and closed forms.
#include "WandermathTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace wmtest;

namespace {

double at(const Curve& c, int m, double tau0)
{
    for (int k = 0; k < c.count; ++k)
        if (std::lround(c.tau[k] / tau0) == m)
            return c.dev[k];
    ADD_FAILURE() << "no factor " << m;
    return NAN;
}

void expectRel(double actual, double expected, double rel)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * rel) << "expected " << expected;
}

// NIST SP 1065's 1000-point Park-Miller frequency set, as 1001 phase points.
TEST(Nist1000, PublishedValues)
{
    const std::vector<double> x = phaseFromFrequency(lcgUniform(1000));
    ASSERT_EQ(x.size(), 1001u);

    const Curve adev = run(AdevCalc, x, 1.0, 0);
    ASSERT_EQ(adev.rc, WANDERMATH_OK);
    expectRel(at(adev, 1, 1.0), 2.922319e-01, 1e-6);
    expectRel(at(adev, 10, 1.0), 9.159953e-02, 1e-6);
    expectRel(at(adev, 100, 1.0), 3.241343e-02, 1e-6);

    const Curve mdev = run(MdevCalc, x, 1.0, 20);
    const Curve tdev = run(TdevCalc, x, 1.0, 20);
    ASSERT_EQ(mdev.rc, WANDERMATH_OK);
    ASSERT_EQ(tdev.rc, WANDERMATH_OK);
    expectRel(mdev.dev[0], 2.922319e-01, 1e-6);
    expectRel(tdev.dev[0], 1.687202e-01, 1e-6);
}

// Every listed factor against the definitions evaluated in long double: the
// progressive averaging of MDEV and TDEV and the summation of ADEV.
TEST(Nist1000, AllFactorsMatchDirectFormulas)
{
    const double tau0 = 1.0;
    const std::vector<double> x = phaseFromFrequency(lcgUniform(1000), tau0);

    const Curve adev = run(AdevCalc, x, tau0, 0);
    ASSERT_EQ(adev.count, 150);
    for (int k = 0; k < adev.count; ++k) {
        const int m = int(std::lround(adev.tau[k] / tau0));
        SCOPED_TRACE(m);
        expectRel(adev.dev[k], directAdev(x, m, tau0), 1e-12);
    }

    const Curve mdev = run(MdevCalc, x, tau0, 9);
    const Curve tdev = run(TdevCalc, x, tau0, 9);
    ASSERT_EQ(mdev.count, 9);
    ASSERT_EQ(tdev.count, 9);
    for (int k = 0; k < 9; ++k) {
        const int m = 1 << k;
        SCOPED_TRACE(m);
        expectRel(mdev.dev[k], directMdev(x, m, tau0), 1e-10);
        expectRel(tdev.dev[k], directTdev(x, m), 1e-10);
    }
}

// White phase noise over a longer record with a non-unit interval, where the
// averages of later octaves are built from many halvings.
TEST(WhitePhase, OctavesMatchDirectFormulas)
{
    const double tau0 = 0.01;
    std::vector<double> x = lcgUniform(6000, 987654321);
    for (double& v : x)
        v = (v - 0.5) * 1e-9;
    const Curve mdev = run(MdevCalc, x, tau0, 64);
    const Curve tdev = run(TdevCalc, x, tau0, 64);
    ASSERT_EQ(mdev.count, octaveCount(6000));
    for (int k = 0; k < mdev.count; ++k) {
        const int m = 1 << k;
        SCOPED_TRACE(m);
        EXPECT_DOUBLE_EQ(mdev.tau[k], m * tau0);
        expectRel(mdev.dev[k], directMdev(x, m, tau0), 1e-10);
        expectRel(tdev.dev[k], directTdev(x, m), 1e-10);
    }
}

// The NBS-14 frequency set, 9 values giving 10 phase points.
TEST(Nbs14, PublishedValues)
{
    const std::vector<double> y = {892, 809, 823, 798, 671, 644, 883, 903, 677};
    const std::vector<double> x = phaseFromFrequency(y);
    ASSERT_EQ(x.size(), 10u);

    const Curve adev = run(AdevCalc, x, 1.0, 0);
    ASSERT_EQ(adev.count, 4); // factors 1 to floor(9/2)
    expectRel(at(adev, 1, 1.0), 91.22945, 1e-6);
    expectRel(at(adev, 2, 1.0), 85.95287, 1e-6);

    const Curve mdev = run(MdevCalc, x, 1.0, 2);
    const Curve tdev = run(TdevCalc, x, 1.0, 2);
    ASSERT_EQ(mdev.count, 2);
    ASSERT_EQ(tdev.count, 2);
    expectRel(mdev.dev[1], 74.78849, 1e-6);
    expectRel(tdev.dev[0], 52.67135, 1e-6);
    expectRel(tdev.dev[1], 86.35831, 1e-6);
}

struct ClosedForm {
    std::string name;
    int n;
    double tau0;
    std::function<double(int)> x;
    // Expected statistic at factor m; relative tolerance, or absolute when 0 is expected.
    std::function<double(int)> adev, mdev, tdev;
};

std::vector<ClosedForm> closedForms()
{
    const double a = 3.5, b = -0.75, c = 1.0 / 512; // exact binary: no rounding in x
    auto zero = [](int) { return 0.0; };
    return {
        {"constant", 500, 1.0, [](int) { return 42.0; }, zero, zero, zero},
        {"ramp", 777, 1.0, [=](int i) { return a + b * i; }, zero, zero, zero},
        // x = c i^2: second differences are 2 c m^2 everywhere.
        {"quadratic", 900, 1.0, [=](int i) { return c * double(i) * i; },
         [=](int m) { return std::sqrt(2.0) * std::fabs(c) * m; },
         [=](int m) { return std::sqrt(2.0) * std::fabs(c) * m; },
         [=](int m) { return 2 * std::fabs(c) * double(m) * m / std::sqrt(6.0); }},
        {"quadratic, tau0 2", 640, 2.0, [=](int i) { return -c * double(i) * i; },
         [=](int m) { return std::sqrt(2.0) * std::fabs(c) * m / 2.0; },
         [=](int m) { return std::sqrt(2.0) * std::fabs(c) * m / 2.0; },
         [=](int m) { return 2 * std::fabs(c) * double(m) * m / std::sqrt(6.0); }},
    };
}

TEST(ClosedForms, Table)
{
    for (const ClosedForm& f : closedForms()) {
        SCOPED_TRACE(f.name);
        std::vector<double> x(f.n);
        for (int i = 0; i < f.n; ++i)
            x[i] = f.x(i);
        const struct {
            const char* which;
            Estimator fn;
            const std::function<double(int)>& expected;
        } estimators[] = {{"adev", AdevCalc, f.adev}, {"mdev", MdevCalc, f.mdev}, {"tdev", TdevCalc, f.tdev}};
        for (const auto& e : estimators) {
            SCOPED_TRACE(e.which);
            const Curve curve = run(e.fn, x, f.tau0, 64);
            ASSERT_EQ(curve.rc, WANDERMATH_OK);
            ASSERT_GT(curve.count, 0);
            for (int k = 0; k < curve.count; ++k) {
                const int m = int(std::lround(curve.tau[k] / f.tau0));
                const double want = e.expected(m);
                if (want == 0)
                    EXPECT_NEAR(curve.dev[k], 0.0, 1e-9) << "m " << m;
                else
                    EXPECT_NEAR(curve.dev[k], want, want * 1e-9) << "m " << m;
            }
        }
    }
}

// n = 3: one factor, m = 1, from the one second difference.
TEST(ClosedForms, ThreeSamples)
{
    const std::vector<double> x = {0.5, -1.25, 4.0};
    const double tau0 = 0.1;
    const double d2 = x[2] - 2 * x[1] + x[0];
    const Curve adev = run(AdevCalc, x, tau0, 0);
    const Curve mdev = run(MdevCalc, x, tau0, 1);
    const Curve tdev = run(TdevCalc, x, tau0, 1);
    for (const Curve* c : {&adev, &mdev, &tdev}) {
        ASSERT_EQ(c->rc, WANDERMATH_OK);
        ASSERT_EQ(c->count, 1);
        EXPECT_DOUBLE_EQ(c->tau[0], tau0);
    }
    EXPECT_DOUBLE_EQ(adev.dev[0], std::fabs(d2) / (std::sqrt(2.0) * tau0));
    const double tvar = d2 * d2 / 6;
    EXPECT_DOUBLE_EQ(tdev.dev[0], std::sqrt(tvar));
    EXPECT_DOUBLE_EQ(mdev.dev[0], std::sqrt(3 * tvar) / tau0);
}

// No estimator writes to its input.
TEST(Estimators, LeaveTheInputUnchanged)
{
    std::vector<double> x = phaseFromFrequency(lcgUniform(3000, 42));
    const std::vector<double> before = x;
    for (Estimator f : {AdevCalc, MdevCalc, TdevCalc, MtieCalc}) {
        const Curve c = run(f, x, 1.0, 16);
        EXPECT_EQ(c.rc, WANDERMATH_OK);
        EXPECT_EQ(std::memcmp(x.data(), before.data(), x.size() * sizeof(double)), 0);
    }
}

} // namespace
