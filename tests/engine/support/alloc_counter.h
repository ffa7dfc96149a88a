#pragma once
// Counts the heap allocations of a test program while g_counting is on. A
// test program that uses it links alloc_counter.cpp, which replaces every
// form of operator new (the throwing, aligned and non-throwing ones).
#include <atomic>

namespace kv::test {

extern std::atomic<bool> g_counting;
extern std::atomic<long> g_allocations;

}  // namespace kv::test
