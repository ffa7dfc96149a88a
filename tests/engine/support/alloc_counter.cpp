// Replaces every form of operator new and delete of a test program, so that
// a test can count the heap allocations made while counting is on and see
// the largest one.
#include "tests/engine/support/alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kv::test {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
std::atomic<std::size_t> g_largest_allocation{0};

long ProbeAllocationCount() {
    return AllocationsDuring([] {
        int* volatile probe = new int(1);  // volatile: the pair must not be elided
        delete probe;
    });
}
}  // namespace kv::test

namespace {
using kv::test::g_allocations;
using kv::test::g_counting;
using kv::test::g_largest_allocation;

void Note(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
}  // namespace

// Clang links its ThreadSanitizer run-time into the program whole, operator
// new and delete included, so a second definition would not link: there the
// counter listens to the run-time's allocation hooks, which every operator
// new reaches through the run-time's malloc.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif

#ifdef KV_COUNT_WITH_SANITIZER_HOOKS
#include <sanitizer/allocator_interface.h>

namespace {
void OnAllocate(const volatile void*, std::size_t size) { Note(size); }
void OnFree(const volatile void*) {}
[[maybe_unused]] const int g_hooks_installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
}  // namespace

#else
namespace {
void* Allocate(std::size_t size, std::size_t align = 0) {
    Note(size);
    if (size == 0) size = 1;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
// Units are made with the non-throwing forms: they must come from the same
// allocator as the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif
