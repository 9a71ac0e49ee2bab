#pragma once
// Records the largest single request to the global operator new while a
// probe is alive, so that a test can show that a reader never allocated what
// a hostile length or count claimed. Link AllocationProbe.cpp into the test
// executable: it replaces the global allocation functions (on malloc, so the
// sanitizer build still sees every block).

#include <cstddef>

namespace probe {

class LargestAllocation
{
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    // The largest request since construction, in bytes.
    std::size_t bytes() const;
};

} // namespace probe
