#pragma once
// The work that value operations do on this thread, counted in steps: one
// step for each item or pair they copy, build, move or compare, and one for
// each 16 bytes of text they build or compare (a new text is allocated,
// cleared and filled: about as long as an instruction takes per 16 bytes). A caller that must bound the work of a run
// (the Kcl evaluator's step budget) reads the count before and after; the count only ever grows, so readers on one
// thread never disturb each other.

#include <cstdint>

namespace kest {

extern constinit thread_local int64_t gThreadWork;

constexpr int kWorkBytesPerStep = 16;

inline void chargeWork(int64_t steps) noexcept { gThreadWork += steps; }
inline void chargeBytes(int64_t bytes) noexcept { gThreadWork += bytes / kWorkBytesPerStep; }
inline int64_t workDone() noexcept { return gThreadWork; }
// This thread's count, for a loop that reads it often.
inline int64_t* workMeter() noexcept { return &gThreadWork; }

} // namespace kest
