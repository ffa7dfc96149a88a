#pragma once
// Counts the heap allocations of the test program (every operator new)
// while counting is switched on.
#include <atomic>

namespace kv::test {

extern std::atomic<bool> g_counting_allocations;
extern std::atomic<int> g_allocations;

}  // namespace kv::test
