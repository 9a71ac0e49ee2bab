// Offsets by month and the split of a time back into UTC.
#include "core/time/LeapSeconds.h"

namespace kest {

uint16_t taiUtcOf(uint32_t year, uint32_t month)
{
    // The first row after (year, month) ends the scan; the row before it
    // holds the offset. The closing row ends it in any case.
    int i = 1;
    for (; i < kLeapRows; ++i) {
        const LeapMonthRow& r = kLeapMonths[i];
        if (r.year > year || (r.year == year && r.month > month))
            break;
    }
    return kLeapMonths[i - 1].taiUtc;
}

ScaleSplit splitScaleSeconds(uint64_t s)
{
    // The first row whose threshold lies above s; the closing row's
    // threshold is an upper bound of the table, not a leap second.
    int k = 1;
    while (k <= kLeapRows && kLeapThresholds[k].threshold <= s)
        ++k;
    // Past the closing row the last real row's offset still applies.
    const uint16_t offset = kLeapThresholds[(k > kLeapRows ? kLeapRows : k) - 1].taiUtc;
    ScaleSplit r;
    r.utc = s >= offset ? s - offset : 0;
    r.leap = k < kLeapRows && s == uint64_t(kLeapThresholds[k].threshold) - 1;
    return r;
}

} // namespace kest
