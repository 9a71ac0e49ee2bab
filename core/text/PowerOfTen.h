#pragma once
// Scaling a magnitude by a power of ten, the step that folds unit prefixes
// into numbers. Dividing for negative powers keeps 1 [mm] exactly 0.001 [m]
// (a multiplication by 10^-3 would not).

#include <cmath>
#include <cstdint>

namespace kest {

inline double scaleByPowerOfTen(double m, int64_t p)
{
    if (p > 0)
        return m * std::pow(10.0, double(p));
    if (p < 0)
        return m / std::pow(10.0, double(-p));
    return m;
}

} // namespace kest
