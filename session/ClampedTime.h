#pragma once

// Times read from files as whole seconds or milliseconds. A file may hold any
// number; converting one beyond the 64-bit range is undefined, and adding one
// near its ends to a date overflows. The numbers are cut to about 31,700
// years either way, further than any date the program handles, and a
// not-a-number counts as 0.

#include <QtGlobal>

#include <cmath>

constexpr double kMaxFileSeconds = 1e12;

inline double clampedFileSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    return std::trunc(std::fmax(-kMaxFileSeconds, std::fmin(kMaxFileSeconds, seconds)));
}

inline qint64 fileSecondsAsSeconds(double seconds) { return qint64(clampedFileSeconds(seconds)); }

inline qint64 fileSecondsAsMilliseconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    const double ms = std::fmax(-kMaxFileSeconds * 1000.0, std::fmin(kMaxFileSeconds * 1000.0, seconds * 1000.0));
    return qint64(std::trunc(ms));
}
