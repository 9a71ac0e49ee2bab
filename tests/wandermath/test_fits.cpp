// Offset and drift removal against an independent least-squares solve.
#include "WandermathTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

namespace {

// Residuals of the least-squares polynomial of the given degree, by the
// normal equations in long double on centred, scaled t with pivoting.
std::vector<long double> lsResiduals(const std::vector<double>& t, const std::vector<double>& y, int degree)
{
    const int n = int(t.size());
    const int k = degree + 1;
    long double mean = 0, scale = 0;
    for (double v : t)
        mean += v;
    mean /= n;
    for (double v : t)
        scale = std::max(scale, std::fabs((long double)v - mean));
    std::vector<long double> u(n);
    for (int i = 0; i < n; ++i)
        u[i] = ((long double)t[i] - mean) / scale;
    long double a[3][4] = {};
    for (int i = 0; i < n; ++i) {
        long double p[3] = {1, u[i], u[i] * u[i]};
        for (int r = 0; r < k; ++r) {
            for (int c = 0; c < k; ++c)
                a[r][c] += p[r] * p[c];
            a[r][k] += p[r] * y[i];
        }
    }
    for (int col = 0; col < k; ++col) {
        int piv = col;
        for (int r = col + 1; r < k; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col]))
                piv = r;
        for (int c = 0; c <= k; ++c)
            std::swap(a[col][c], a[piv][c]);
        for (int r = 0; r < k; ++r) {
            if (r == col)
                continue;
            const long double f = a[r][col] / a[col][col];
            for (int c = col; c <= k; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    std::vector<long double> res(n);
    for (int i = 0; i < n; ++i) {
        long double fit = 0, p = 1;
        for (int c = 0; c < k; ++c, p *= u[i])
            fit += a[c][k] / a[c][c] * p;
        res[i] = y[i] - fit;
    }
    return res;
}

struct FitData {
    std::string name;
    std::vector<double> t;
    std::vector<double> y;
};

std::vector<FitData> fitData()
{
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<FitData> d;
    {
        FitData f{"random, uneven times", {}, {}};
        double t = -40;
        for (int i = 0; i < 500; ++i) {
            f.t.push_back(t += 0.1 + 0.5 * (u(rng) + 1));
            f.y.push_back(u(rng) + 0.01 * t);
        }
        d.push_back(f);
    }
    {
        // Times like the seconds of today's epoch count.
        FitData f{"epoch seconds", {}, {}};
        for (int i = 0; i < 3000; ++i) {
            const double t = 1.7e9 + i;
            f.t.push_back(t);
            f.y.push_back(u(rng) + 2e-3 * i - 5e-7 * double(i) * i);
        }
        d.push_back(f);
    }
    {
        FitData f{"epoch seconds, shuffled, sparse", {}, {}};
        for (int i = 0; i < 200; ++i)
            f.t.push_back(1.7e9 + 37.0 * ((i * 71) % 200));
        for (int i = 0; i < 200; ++i)
            f.y.push_back(1e-9 * u(rng));
        d.push_back(f);
    }
    {
        // Uneven epoch seconds: their mean is no double, so the fit has to
        // carry what rounding it loses.
        FitData f{"epoch seconds, uneven", {}, {}};
        for (int i = 0; i < 500; ++i) {
            f.t.push_back(1.7e9 + i + 0.3 * u(rng));
            f.y.push_back(u(rng) + 2e-3 * i);
        }
        d.push_back(f);
    }
    return d;
}

double maxAbs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

TEST(Fits, AgreeWithIndependentLeastSquares)
{
    for (const FitData& f : fitData()) {
        for (int degree : {1, 2}) {
            SCOPED_TRACE(f.name + (degree == 1 ? ", RemoveOffset" : ", RemoveDrift"));
            std::vector<double> x = f.y;
            const int n = int(x.size());
            const short rc = degree == 1 ? RemoveOffset(n, f.t.data(), x.data()) : RemoveDrift(n, f.t.data(), x.data());
            ASSERT_EQ(rc, WANDERMATH_OK);
            const std::vector<long double> want = lsResiduals(f.t, f.y, degree);
            const double tol = 1e-12 * maxAbs(f.y);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(x[i], double(want[i]), tol) << "i " << i;
        }
    }
}

// A series that is exactly a line (a quadratic) is removed to rounding level.
struct ExactTrend {
    std::string name;
    double t0; // times are t0 + step i
    double step;
    bool quadratic;
    std::function<double(double)> x; // of the time since t0
};

TEST(Fits, ExactTrendsLeaveZeros)
{
    const ExactTrend cases[] = {
        {"line", 0.0, 0.5, false, [](double t) { return 3.0 - 0.25 * t; }},
        {"line at epoch seconds", 1.7e9, 1.0, false, [](double t) { return 1e-6 + 2e-9 * t; }},
        {"quadratic", -10.0, 0.1, true, [](double t) { return 1.5 + 0.3 * t - 0.07 * t * t; }},
        {"quadratic at epoch seconds", 1.7e9, 1.0, true, [](double t) { return 3.0 + 2e-3 * t - 4e-6 * t * t; }},
        {"line through RemoveDrift", 100.0, 2.0, true, [](double t) { return -7.0 + t; }},
    };
    for (const ExactTrend& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = 1000;
        std::vector<double> t(n), x(n);
        for (int i = 0; i < n; ++i) {
            t[i] = c.t0 + c.step * i;
            x[i] = c.x(c.step * i);
        }
        const double scale = maxAbs(x);
        ASSERT_EQ(c.quadratic ? RemoveDrift(n, t.data(), x.data()) : RemoveOffset(n, t.data(), x.data()),
                  WANDERMATH_OK);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(x[i], 0.0, 64 * 2.2e-16 * scale) << "i " << i;
    }
}

// Fewer distinct times than coefficients: no fit exists, the series becomes NaN.
TEST(Fits, DegenerateTimesGiveNan)
{
    const struct {
        std::vector<double> t;
        bool quadratic;
    } cases[] = {
        {{4, 4, 4, 4}, false}, {{0.1, 0.1, 0.1}, false}, // a mean of 0.1s that is not exactly 0.1
        {{7}, false},          {{1, 2, 2, 1, 1}, true},  {{5, 5, 5}, true}, {{3, 9}, true},
    };
    for (const auto& c : cases) {
        std::vector<double> x(c.t.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = double(i) * 0.5 + 1;
        const int n = int(x.size());
        ASSERT_EQ(c.quadratic ? RemoveDrift(n, c.t.data(), x.data()) : RemoveOffset(n, c.t.data(), x.data()),
                  WANDERMATH_OK);
        for (double v : x)
            EXPECT_TRUE(std::isnan(v));
    }
    // Three distinct times are enough for the quadratic: an exact fit.
    std::vector<double> t = {1, 2, 3}, x = {5, -1, 2};
    ASSERT_EQ(RemoveDrift(3, t.data(), x.data()), WANDERMATH_OK);
    for (double v : x)
        EXPECT_NEAR(v, 0.0, 1e-14);
}

} // namespace
