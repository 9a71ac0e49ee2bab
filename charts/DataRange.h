#pragma once

// The (min, max, width) triple in which chart X and Y ranges travel, and the
// modes in which an axis derives its Y range from what is drawn.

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
