#include "formats_alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace kv::test {
namespace {
std::atomic<bool> g_probing{false};
std::atomic<std::size_t> g_largest{0};
}  // namespace

void NoteAllocation(std::size_t size);

void StartAllocationProbe() {
    g_largest = 0;
    g_probing = true;
}

std::size_t StopAllocationProbe() {
    g_probing = false;
    return g_largest;
}

void NoteAllocation(std::size_t size) {
    if (!g_probing) return;
    std::size_t seen = g_largest.load();
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
}  // namespace kv::test

// Replacements of the global operators for the whole test program, in a file
// of their own so the compiler never pairs a malloc here with a delete it
// inlines elsewhere.
void* operator new(std::size_t size) {
    kv::test::NoteAllocation(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
