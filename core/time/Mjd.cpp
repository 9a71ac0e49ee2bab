// Modified Julian Dates of the date scale: MJD has no second 60, so a leap
// second reads as the first second of the next day.
#include "core/value/Value.h"

#include "core/time/Calendar.h"
#include "core/time/LeapSeconds.h"

#include <cmath>

namespace kest {
namespace {

constexpr uint64_t kNanosPerDay = calendar::kSecondsPerDay * calendar::kNanosPerSecond;
// Days past the epoch beyond which no time fits 64 bits.
constexpr uint64_t kMaxDays = UINT64_MAX / kNanosPerDay + 1;

// UTC seconds and nanoseconds of a time, leap seconds removed.
struct UtcTime {
    uint64_t seconds;
    uint64_t nanoseconds;
};

UtcTime utcOf(uint64_t time)
{
    return UtcTime{splitScaleSeconds(time / calendar::kNanosPerSecond).utc, time % calendar::kNanosPerSecond};
}

} // namespace

uint64_t timeFromMjd(double mjd)
{
    // Also false for a NaN; the upper bound keeps the day count exact and
    // the calendar's year count short.
    if (!(mjd >= double(calendar::kEpochMjd) && mjd < double(calendar::kEpochMjd + int64_t(kMaxDays))))
        return 0;
    const double whole = std::floor(mjd);
    const double fraction = mjd - whole;
    const uint64_t days = uint64_t(int64_t(whole) - calendar::kEpochMjd);
    const calendar::CivilDay c = calendar::civilFromDays(days);
    const uint64_t s = days * calendar::kSecondsPerDay + taiUtcOf(c.year, c.month);
    uint64_t time;
    if (__builtin_mul_overflow(s, calendar::kNanosPerSecond, &time) ||
        __builtin_add_overflow(time, uint64_t(fraction * double(kNanosPerDay)), &time))
        return 0;
    return time;
}

void timeToMjd(uint64_t time, double& day, double& fraction)
{
    int d;
    timeToMjd(time, d, fraction);
    day = d;
}

void timeToMjd(uint64_t time, int& day, double& fraction)
{
    const UtcTime u = utcOf(time);
    day = int(u.seconds / calendar::kSecondsPerDay + calendar::kEpochMjd); // at most 254091
    const uint64_t intoDay = u.seconds % calendar::kSecondsPerDay * calendar::kNanosPerSecond + u.nanoseconds;
    fraction = double(intoDay) / double(kNanosPerDay);
}

} // namespace kest
