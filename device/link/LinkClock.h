#pragma once
// The library's own monotonic clock: milliseconds from an arbitrary start,
// never going back when the wall clock is set.

#include <cstdint>

int64_t linkClockMs();
