#pragma once
// Shared helpers of the stability library tests: data sets and the plain
// textbook formulas the library's faster routines are checked against.

#include "wandermath/wandermath.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace wmtest {

// The Park-Miller generator: n(i+1) = 16807 n(i) mod (2^31 - 1), y = n / (2^31 - 1),
// starting with y from n0 itself. With n0 = 1234567890 and 1000 values this is
// the reference frequency set of NIST SP 1065.
inline std::vector<double> lcgUniform(int count, std::int64_t seed = 1234567890)
{
    std::vector<double> y(count);
    std::int64_t v = seed;
    for (int i = 0; i < count; ++i) {
        y[i] = double(v) / 2147483647.0;
        v = (16807 * v) % 2147483647;
    }
    return y;
}

// Phase from frequency: x0 = 0, x(i+1) = x(i) + y(i) * tau0.
inline std::vector<double> phaseFromFrequency(const std::vector<double>& y, double tau0 = 1.0)
{
    std::vector<double> x(y.size() + 1, 0.0);
    for (size_t i = 0; i < y.size(); ++i)
        x[i + 1] = x[i] + y[i] * tau0;
    return x;
}

// Overlapping Allan deviation at factor m, straight from its definition.
inline double directAdev(const std::vector<double>& x, int m, double tau0)
{
    const int n = int(x.size());
    const int d = n - 2 * m;
    long double s = 0;
    for (int i = 0; i < d; ++i) {
        const long double e = (long double)x[i + 2 * m] - 2.0L * x[i + m] + x[i];
        s += e * e;
    }
    return double(std::sqrt(s / (2.0L * d * (long double)m * m * tau0 * tau0)));
}

// TVAR(m) by the O(n m) double sum of the definition:
// sum_j (sum_{i=j}^{j+m-1} (x[i+2m] - 2x[i+m] + x[i]))^2 / (6 m^2 (n - 3m + 1)).
inline long double directTvar(const std::vector<double>& x, int m)
{
    const int n = int(x.size());
    const int d = n - 3 * m + 1;
    long double s = 0;
    for (int j = 0; j < d; ++j) {
        long double inner = 0;
        for (int i = j; i < j + m; ++i)
            inner += (long double)x[i + 2 * m] - 2.0L * x[i + m] + x[i];
        s += inner * inner;
    }
    return s / (6.0L * m * m * d);
}

inline double directTdev(const std::vector<double>& x, int m) { return double(std::sqrt(directTvar(x, m))); }

inline double directMdev(const std::vector<double>& x, int m, double tau0)
{
    return double(std::sqrt(3.0L * directTvar(x, m)) / (m * (long double)tau0));
}

// One estimator call's output, sized generously and trimmed to the count.
struct Curve {
    short rc = -1;
    int count = 0;
    std::vector<double> tau;
    std::vector<double> dev;
};

using Estimator = short(WANDERMATH_CALL*)(int, int*, double, const double*, double*, double*);

inline Curve run(Estimator f, const std::vector<double>& x, double tau0, int count)
{
    Curve c;
    const size_t room = x.size() + 64;
    c.tau.assign(room, -1.0);
    c.dev.assign(room, -1.0);
    c.count = count;
    c.rc = f(int(x.size()), &c.count, tau0, x.data(), c.tau.data(), c.dev.data());
    if (c.count >= 0 && size_t(c.count) <= room) {
        c.tau.resize(c.count);
        c.dev.resize(c.count);
    }
    return c;
}

// The usual MTIE count: every power of two below n and the whole record.
inline int mtieCount(int n) { return int(std::floor(std::log2(double(n)))) + 2; }

// The octave list's length, floor(log2(floor(n/3))) + 1.
inline int octaveCount(int n) { return n < 3 ? 0 : int(std::floor(std::log2(double(n / 3)))) + 1; }

} // namespace wmtest
