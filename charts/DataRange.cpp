/*
 * Joins ranges, builds the range shown around a lone value, and picks the 1-2-5 tick step.
 */
#include "charts/DataRange.h"

#include <algorithm>
#include <cmath>

DataRange uniteRanges(const DataRange& sum, const DataRange& item)
{
    if (item.isEmpty() || !std::isfinite(item.min) || !std::isfinite(item.max))
        return sum;
    if (sum.isEmpty())
        return item;
    DataRange r{std::min(sum.min, item.min), std::max(sum.max, item.max), 0.0};
    r.width = r.max - r.min;
    return r;
}

DataRange rangeAround(double value)
{
    // Example: 0.03 has log10 of about -1.52, which floors to -2, so h = 0.01 and the range is
    // 0.02 to 0.04; any magnitude of 1 or more gives h = 1.
    const double h = value == 0.0 ? 1.0 : std::pow(10.0, std::floor(std::min(0.0, std::log10(std::abs(value)))));
    return {value - h, value + h, 2.0 * h};
}

TickStep tickStepFor(double d)
{
    const double p = std::floor(std::log10(d));
    const double r = std::pow(10.0, p);
    if (d <= r)
        return {r, 1};
    if (d <= 2.0 * r)
        return {2.0 * r, 2};
    if (d <= 5.0 * r)
        return {5.0 * r, 5};
    return {std::pow(10.0, p + 1.0), 1};
}
