/*
 * Replaces every global operator new and delete form with malloc and free, and while at least one
 * LargestAllocation is alive records the largest size requested through any new form, plain or
 * nothrow. The probe's constructor clears the record and raises a shared activity count, and its
 * destructor lowers it. Nested probes therefore keep recording until the last one ends, but each
 * new probe resets the maximum the others see. Outside any probe, note returns at once and
 * allocation behaves like plain malloc.
 */
#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> g_active{0};
std::atomic<std::size_t> g_largest{0};

void note(std::size_t n)
{
    if (g_active.load(std::memory_order_relaxed) == 0)
        return;
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen, so the loop retries only while n still
    // exceeds the stored maximum: with 64 stored, a 100-byte request stores 100, and a concurrent
    // 80-byte request then finds 100 and stops.
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t n)
{
    note(n);
    // A zero-byte request becomes one byte because malloc(0) may return null, which would throw
    // here although operator new must succeed for size 0.
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace probe {

LargestAllocation::LargestAllocation()
{
    // The maximum is cleared before the count rises, so an allocation that lands between the two
    // steps is simply not recorded.
    g_largest.store(0);
    g_active.fetch_add(1);
}

LargestAllocation::~LargestAllocation() { g_active.fetch_sub(1); }

std::size_t LargestAllocation::bytes() const { return g_largest.load(); }

} // namespace probe

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    note(n);
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    note(n);
    return std::malloc(n == 0 ? 1 : n);
}
// All deletes, sized and nothrow included, go to free because every new form above gets its block
// from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
