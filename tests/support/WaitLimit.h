#pragma once

// How long a test waits for a state before it gives up. A limit is reached
// only when the state never comes, so it may be generous: a sanitized
// build runs several times slower than a plain one, and a busy machine
// slows it again. Waits that are meant to see nothing (a message that must
// not come) keep their own short time and do not use this.
//
// Every limit is the time on an idle machine multiplied by one scale: the
// environment variable OSC_TEST_TIME_SCALE (a number, 1 when unset; a CI
// machine that runs slower sets more), times the sanitizer's own factor in
// a sanitized build. tests/sim/simtest.py reads the same variable.

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace waitlimit {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerFactor = 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSanitizerFactor = 6;
#else
inline constexpr int kSanitizerFactor = 1;
#endif
#else
inline constexpr int kSanitizerFactor = 1;
#endif

inline constexpr char kScaleVariable[] = "OSC_TEST_TIME_SCALE";

// The variable's value; 1 when it is unset, and, said once on stderr, when
// it is not a number of at least 1 (a smaller one would fail tests that are
// right, and a typing error must not pass unseen).
inline double environmentScale()
{
    const char* text = std::getenv(kScaleVariable);
    if (text == nullptr || *text == '\0')
        return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(scale >= 1.0) || scale > 1000.0) {
        std::fprintf(stderr, "%s=\"%s\" is not a number from 1 to 1000: the waits use 1\n", kScaleVariable, text);
        return 1.0;
    }
    return scale;
}

// What every limit is multiplied by, read once.
inline double scale()
{
    static const double value = environmentScale() * kSanitizerFactor;
    return value;
}

} // namespace waitlimit

// The limit of a wait that takes plainMs in a plain build on an idle machine.
inline int waitLimitMs(int plainMs)
{
    const double limit = plainMs * waitlimit::scale();
    return limit >= double(INT_MAX) ? INT_MAX : int(limit);
}
