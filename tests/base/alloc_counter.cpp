#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace kv::test {
std::atomic<bool> g_counting_allocations{false};
std::atomic<int> g_allocations{0};
}  // namespace kv::test

// Replacements of the global operators for the whole test program. Kept in
// a file of their own so the compiler never pairs a malloc here with a
// delete it inlines elsewhere.
void* operator new(std::size_t size) {
    if (kv::test::g_counting_allocations) ++kv::test::g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
