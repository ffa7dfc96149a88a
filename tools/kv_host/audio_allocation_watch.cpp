/*
 * Counts the heap allocations and frees of threads that have switched a thread-local flag on, in
 * two totals shared by the whole process. The events come from replaced global new and delete
 * operators or, under ThreadSanitizer, from the run-time's malloc and free hooks; both routes end
 * in the same two note functions. The totals run on from one watched span to the next, and only
 * the probe takes its own pair back out.
 */
#include "tools/kv_host/audio_allocation_watch.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kv::tools {
namespace {

// One flag per thread, so an unwatched thread pays for a test and touches no shared counter.
thread_local bool t_watched = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_frees{0};

// Runs inside operator new, so it must not allocate. Relaxed order is enough, as the totals
// publish no other data.
void NoteAllocation() {
    if (t_watched) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
// Deleting null releases nothing, so it is not counted.
void NoteFree(const volatile void* p) {
    if (p != nullptr && t_watched) g_frees.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void AudioAllocationWatch::WatchThisThread(bool on) { t_watched = on; }
long AudioAllocationWatch::Allocations() { return g_allocations.load(std::memory_order_relaxed); }
long AudioAllocationWatch::Frees() { return g_frees.load(std::memory_order_relaxed); }

// The flag and the totals are put back afterwards: with 5 allocations noted before, the probe
// expects 6 and leaves 5. Another watched thread allocating meanwhile would upset the comparison.
bool AudioAllocationWatch::Probe() {
    const bool was = t_watched;
    const long allocations = Allocations(), frees = Frees();
    t_watched = true;
    int* volatile probe = new int(1);  // volatile: the pair must not be elided
    delete probe;
    t_watched = was;
    const bool seen = Allocations() == allocations + 1 && Frees() == frees + 1;
    g_allocations.fetch_sub(Allocations() - allocations, std::memory_order_relaxed);
    g_frees.fetch_sub(Frees() - frees, std::memory_order_relaxed);
    return seen;
}

}  // namespace kv::tools

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_HOST_WATCH_WITH_SANITIZER_HOOKS 1
#endif
#endif

#ifdef KV_HOST_WATCH_WITH_SANITIZER_HOOKS
#include <sanitizer/allocator_interface.h>

namespace {
void OnAllocate(const volatile void*, std::size_t) { kv::tools::NoteAllocation(); }
void OnFree(const volatile void* p) { kv::tools::NoteFree(p); }
// The variable exists so that the hooks are installed during static initialisation, before main.
[[maybe_unused]] const int g_hooks_installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
}  // namespace

#else
namespace {
void* Allocate(std::size_t size, std::size_t align = 0) {
    kv::tools::NoteAllocation();
    // A zero-byte new must still give a non-null pointer, while malloc(0) may return null and
    // would pass for a failure below.
    if (size == 0) size = 1;
    // aligned_alloc takes a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 * 64
    // = 128.
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* AllocateNoThrow(std::size_t size, std::size_t align = 0) noexcept {
    try {
        return Allocate(size, align);
    } catch (...) {
        return nullptr;
    }
}
// Memory from malloc and from aligned_alloc both goes back through free, so the delete forms can
// ignore size and alignment.
void Release(void* p) {
    kv::tools::NoteFree(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
#endif
