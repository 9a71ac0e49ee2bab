// Date values: building them from UTC seconds or calendar fields, splitting
// them back, moving them and taking their differences.
#include "core/value/Value.h"

#include "core/time/Calendar.h"
#include "core/time/LeapSeconds.h"
#include "core/value/Status.h"
#include "core/value/ValueObjects.h"

#include <new>

namespace kest {
namespace {

// (seconds + offset) x 10^9 + nanoseconds, false when it passes 2^64 - 1:
// a wrapped time would name a date centuries away.
bool scaleTime(uint64_t seconds, uint64_t nanoseconds, uint64_t& time)
{
    uint64_t t;
    if (__builtin_mul_overflow(seconds, calendar::kNanosPerSecond, &t) || __builtin_add_overflow(t, nanoseconds, &t))
        return false;
    time = t;
    return true;
}

} // namespace

uint64_t Value::dateTime() const noexcept { return isDate() ? dateObject(*this)->time : 0; }

Value Value::makeTimestamp(uint64_t time)
{
    auto* d = static_cast<DateObject*>(::operator new(sizeof(DateObject)));
    new (&d->refs) std::atomic<int32_t>(1);
    d->time = time;
    return fromObject(TagDate, d);
}

Value Value::makeDateUtc(uint64_t seconds, uint32_t nanoseconds)
{
    // Larger second counts cannot fit whatever the offset; the bound also
    // keeps the calendar's year count short.
    if (seconds > UINT64_MAX / calendar::kNanosPerSecond)
        return Value();
    const calendar::CivilDay c = calendar::civilFromDays(seconds / calendar::kSecondsPerDay);
    uint64_t time;
    if (!scaleTime(seconds + taiUtcOf(c.year, c.month), nanoseconds, time))
        return Value();
    return makeTimestamp(time);
}

Value Value::makeDate(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                      unsigned nanoseconds)
{
    if (year < calendar::kEpochYear || year > 65535 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60 || nanoseconds > 999999999)
        return Value();
    // Second 60 and a day past the month's end simply count on.
    const uint64_t days = calendar::daysBefore(year, month) + (day - 1);
    const uint64_t s = days * calendar::kSecondsPerDay + hour * 3600u + minute * 60u + second;
    uint64_t time;
    if (!scaleTime(s + taiUtcOf(year, month), nanoseconds, time))
        return Value();
    return makeTimestamp(time);
}

bool Value::dateParts(unsigned& year, unsigned& month, unsigned& day, unsigned& hour, unsigned& minute,
                      unsigned& second, unsigned& nanoseconds) const
{
    year = month = day = hour = minute = second = nanoseconds = 0;
    if (!isDate())
        return false;
    const uint64_t time = dateObject(*this)->time;
    const ScaleSplit split = splitScaleSeconds(time / calendar::kNanosPerSecond);
    uint64_t days = split.utc / calendar::kSecondsPerDay;
    if (split.leap) {
        --days; // utc is the midnight after the leap second
        hour = 23;
        minute = 59;
        second = 60;
    } else {
        const uint64_t s = split.utc % calendar::kSecondsPerDay;
        hour = unsigned(s / 3600);
        minute = unsigned(s % 3600 / 60);
        second = unsigned(s % 60);
    }
    const calendar::CivilDay c = calendar::civilFromDays(days);
    year = c.year;
    month = c.month;
    day = c.day;
    nanoseconds = unsigned(time % calendar::kNanosPerSecond);
    return true;
}

Value Value::dateAdd(int64_t nanoseconds) const
{
    if (!isDate())
        return makeError(StatusTypeMismatch);
    const uint64_t time = dateObject(*this)->time;
    uint64_t moved;
    const bool wrapped = nanoseconds >= 0 ? __builtin_add_overflow(time, uint64_t(nanoseconds), &moved)
                                          : __builtin_sub_overflow(time, -uint64_t(nanoseconds), &moved);
    if (wrapped)
        return makeError(StatusOutOfRange);
    return makeTimestamp(moved);
}

int64_t Value::dateDiff(const Value& other) const
{
    if (!isDate() || !other.isDate())
        return 0;
    const uint64_t a = dateObject(*this)->time;
    const uint64_t b = dateObject(other)->time;
    // Two times can lie further apart than int64 reaches: hold to its ends.
    if (a >= b)
        return a - b > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(a - b);
    return b - a > uint64_t(INT64_MAX) + 1 ? INT64_MIN : int64_t(-(b - a));
}

} // namespace kest
