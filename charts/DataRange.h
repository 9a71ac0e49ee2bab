#pragma once

// The (min, max, width) triple in which chart X and Y ranges travel, and the
// modes in which an axis derives its Y range from what is drawn.

// Below this an axis span or a view width cannot be told from rounding noise.
inline constexpr double kMinimumSpan = 1.0625e-12;

struct DataRange {
    double min = 0.0;
    double max = 0.0;
    double width = 0.0;

    // Also empty when an end is NaN.
    bool isEmpty() const { return !(max > min); }
};

enum RangeModeY : int {
    RANGE_Y_ALL = 0,
    RANGE_Y_ALL_PLUS = 1,
    RANGE_Y_6SIGMA = 2,
    RANGE_Y_3SIGMA = 3,
    RANGE_Y_1SIGMA = 4,
    RANGE_Y_LOG = 5,
};

// The range a lone value is shown in: the value give or take the power of
// ten at or below its magnitude, at most 1 (1 for zero).
DataRange rangeAround(double value);

// The union of chart ranges: empty items, and items with an end that is not
// finite, are skipped; the first item left is taken whole, each further one
// widens min and max.
DataRange uniteRanges(const DataRange& sum, const DataRange& item);

// The 1-2-5 rule of the axis ticks: the smallest of r, 2r, 5r, 10r (r the
// power of ten at or below d) that is at least d. mantissa is 1, 2 or 5.
struct TickStep {
    double step = 1.0;
    int mantissa = 1;
};
TickStep tickStepFor(double d);
