/*
 * Reads std::chrono's steady clock and returns its count in whole milliseconds.
 */
#include "device/link/LinkClock.h"

#include <chrono>

int64_t linkClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
