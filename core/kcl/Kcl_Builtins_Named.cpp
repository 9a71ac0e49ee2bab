// The builtins that Kcl text calls by name: date, keys, length and now.
#include "core/kcl/Kcl_Builtins.h"

#include "core/value/Status.h"

#include <cmath>
#include <ctime>

namespace kest {
namespace {

Value invalidDate() { return Value::makeError(StatusInvalidArgument, "Invalid date"); }

// A part of a date: a number within lo .. hi (hi excluded when open), by
// the value order, so that 59.5 is refused as a minute.
bool inRange(const Value& v, int32_t lo, int32_t hi, bool open)
{
    if (!v.isNumber())
        return false;
    if (Value::compare(v, Value(lo)) < 0)
        return false;
    const int c = Value::compare(v, Value(hi));
    return open ? c < 0 : c <= 0;
}

} // namespace

// date(year, month, day [, hour [, minute [, second]]]): missing parts are 0;
// a fractional second gives the nanoseconds.
void builtinDate(Builtin_Call& call)
{
    struct Part {
        int32_t lo, hi;
        bool open;
    };
    static constexpr Part kParts[6] = {
        {1970, 2550, false}, {1, 12, false}, {1, 31, false}, {0, 23, false}, {0, 59, false}, {0, 61, true},
    };
    Value parts[6] = {Value(), Value(), Value(), Value(0), Value(0), Value(0)};
    for (int i = 0; i < call.argc && i < 6; ++i)
        parts[i] = call.args[i];
    for (int i = 0; i < 6; ++i) {
        if (!inRange(parts[i], kParts[i].lo, kParts[i].hi, kParts[i].open)) {
            call.result = invalidDate();
            return;
        }
    }

    unsigned whole[5];
    for (int i = 0; i < 5; ++i)
        whole[i] = unsigned(parts[i].roundToInt()); // doubles half away from zero
    unsigned second = 0;
    unsigned nanoseconds = 0;
    if (parts[5].isBoxed()) {
        second = unsigned(parts[5].roundToInt());
    } else {
        const double s = parts[5].number();
        const double w = std::floor(s);
        second = unsigned(w);
        const double ns = std::trunc((s - w) * 1e9);
        nanoseconds = ns > 999999999.0 ? 999999999u : unsigned(ns);
    }
    const Value d = Value::makeDate(whole[0], whole[1], whole[2], whole[3], whole[4], second, nanoseconds);
    call.result = d.isNull() ? invalidDate() : d;
}

void builtinKeys(Builtin_Call& call)
{
    const Value& v = call.args[0];
    if (v.isMap())
        call.result = v.keys();
    else if (v.isError())
        call.result = v;
    else
        call.result = Value::makeList(0);
}

void builtinLength(Builtin_Call& call)
{
    const Value& v = call.args[0];
    if (v.isError())
        call.result = v;
    else // a string's bytes, a list's items, a map's entries; 0 for the rest
        call.result = Value(int32_t(v.size()));
}

// The current UTC time to the whole second.
void builtinNow(Builtin_Call& call)
{
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    if (t == std::time_t(-1) || gmtime_r(&t, &utc) == nullptr) {
        call.result = Value::makeError(StatusUnknownError);
        return;
    }
    call.result = Value::makeDate(unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1), unsigned(utc.tm_mday),
                                  unsigned(utc.tm_hour), unsigned(utc.tm_min), unsigned(utc.tm_sec), 0);
}

} // namespace kest
