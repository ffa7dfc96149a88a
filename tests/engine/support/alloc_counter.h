#pragma once
// Watches the heap allocations of a test program. A test program that uses
// it links alloc_counter.cpp, which replaces every form of operator new (the
// throwing, aligned and non-throwing ones).
#include <atomic>
#include <cstddef>

namespace kv::test {

// Counts the allocations made while g_counting is on.
extern std::atomic<bool> g_counting;
extern std::atomic<long> g_allocations;
// The largest single allocation since the test last set it to 0, counted or
// not: a reader must refuse a damaged size before it allocates that much.
extern std::atomic<std::size_t> g_largest_allocation;

// The number of allocations `body` makes (g_allocations is 0 afterwards).
template <class F>
long AllocationsDuring(F&& body) {
    g_allocations.store(0);
    g_counting.store(true);
    body();
    g_counting.store(false);
    return g_allocations.exchange(0);
}

// What the counter sees of one new/delete pair: 1 when it sees allocations
// (a sanitizer's allocator does not hide them from it).
long ProbeAllocationCount();

}  // namespace kv::test
