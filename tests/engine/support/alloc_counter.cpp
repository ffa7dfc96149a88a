// Replaces every form of operator new and delete of a test program, so that
// a test can count the heap allocations made while counting is on and see
// the largest one; and the POSIX lock calls, so that it can count those of
// the watched thread.
#include "tests/engine/support/alloc_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace kv::test {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
std::atomic<std::size_t> g_largest_allocation{0};
std::atomic<long> g_lock_calls{0};
std::atomic<long> g_frees{0};

namespace {
// Static initialisation runs on the main thread.
std::atomic<pthread_t> g_watched_thread{pthread_self()};
}  // namespace

void WatchLocksOnThisThread() { g_watched_thread.store(pthread_self()); }

long ProbeLockCount() {
    static std::mutex probe;
    return LockCallsDuring([] {
        probe.lock();
        probe.unlock();
    });
}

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
void NoteFree(const volatile void* p) {
    if (p && g_counting.load(std::memory_order_relaxed)) kv::test::g_frees.fetch_add(1, std::memory_order_relaxed);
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

// ---- lock calls --------------------------------------------------------------
//
// The program's own definitions take the place of the C library's for every
// library in the process (the executable comes first in symbol lookup, and
// these are exported, see the test's link options). Each counts, then calls
// on: under a sanitizer to its interceptor (the run-time's own definitions
// of these names are weak, and give way to these), otherwise to the next
// definition after the program's, the C library's.

namespace {

void NoteLock() {
    if (g_counting.load(std::memory_order_relaxed) &&
        pthread_equal(pthread_self(), kv::test::g_watched_thread.load(std::memory_order_relaxed)))
        kv::test::g_lock_calls.fetch_add(1, std::memory_order_relaxed);
}

// The next definition of `name` after the program's, looked up once.
template <class Fn>
Fn Next(std::atomic<Fn>& cache, Fn interceptor, const char* name) {
    if (interceptor) return interceptor;
    Fn fn = cache.load(std::memory_order_acquire);
    if (!fn) {
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        if (!fn) std::abort();
        cache.store(fn, std::memory_order_release);
    }
    return fn;
}

}  // namespace

using MutexFn = int (*)(pthread_mutex_t*);
using RwlockFn = int (*)(pthread_rwlock_t*);
using RwlockTimedFn = int (*)(pthread_rwlock_t*, const struct timespec*);
using RwlockClockFn = int (*)(pthread_rwlock_t*, clockid_t, const struct timespec*);

// Present only when a sanitizer run-time is linked in.
extern "C" {
int __interceptor_pthread_mutex_lock(pthread_mutex_t*) __attribute__((weak));
int __interceptor_pthread_mutex_trylock(pthread_mutex_t*) __attribute__((weak));
int __interceptor_pthread_rwlock_rdlock(pthread_rwlock_t*) __attribute__((weak));
int __interceptor_pthread_rwlock_tryrdlock(pthread_rwlock_t*) __attribute__((weak));
int __interceptor_pthread_rwlock_wrlock(pthread_rwlock_t*) __attribute__((weak));
int __interceptor_pthread_rwlock_trywrlock(pthread_rwlock_t*) __attribute__((weak));
int __interceptor_pthread_rwlock_timedrdlock(pthread_rwlock_t*, const struct timespec*) __attribute__((weak));
int __interceptor_pthread_rwlock_timedwrlock(pthread_rwlock_t*, const struct timespec*) __attribute__((weak));
int __interceptor_pthread_rwlock_clockrdlock(pthread_rwlock_t*, clockid_t, const struct timespec*)
    __attribute__((weak));
int __interceptor_pthread_rwlock_clockwrlock(pthread_rwlock_t*, clockid_t, const struct timespec*)
    __attribute__((weak));
}

#define KV_COUNTED_LOCK(name, Fn, params, args)                                              \
    extern "C" __attribute__((visibility("default"))) int name params {                     \
        static std::atomic<Fn> next{nullptr};                                                \
        NoteLock();                                                                          \
        return Next<Fn>(next, &__interceptor_##name ? __interceptor_##name : nullptr, #name) args; \
    }

KV_COUNTED_LOCK(pthread_mutex_lock, MutexFn, (pthread_mutex_t * m), (m))
KV_COUNTED_LOCK(pthread_mutex_trylock, MutexFn, (pthread_mutex_t * m), (m))
KV_COUNTED_LOCK(pthread_rwlock_rdlock, RwlockFn, (pthread_rwlock_t * l), (l))
KV_COUNTED_LOCK(pthread_rwlock_tryrdlock, RwlockFn, (pthread_rwlock_t * l), (l))
KV_COUNTED_LOCK(pthread_rwlock_wrlock, RwlockFn, (pthread_rwlock_t * l), (l))
KV_COUNTED_LOCK(pthread_rwlock_trywrlock, RwlockFn, (pthread_rwlock_t * l), (l))
KV_COUNTED_LOCK(pthread_rwlock_timedrdlock, RwlockTimedFn, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
KV_COUNTED_LOCK(pthread_rwlock_timedwrlock, RwlockTimedFn, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
KV_COUNTED_LOCK(pthread_rwlock_clockrdlock, RwlockClockFn, (pthread_rwlock_t * l, clockid_t c, const struct timespec* t),
                (l, c, t))
KV_COUNTED_LOCK(pthread_rwlock_clockwrlock, RwlockClockFn, (pthread_rwlock_t * l, clockid_t c, const struct timespec* t),
                (l, c, t))
#undef KV_COUNTED_LOCK

// ---- allocations ---------------------------------------------------------------

#ifdef KV_COUNT_WITH_SANITIZER_HOOKS
#include <sanitizer/allocator_interface.h>

namespace {
void OnAllocate(const volatile void*, std::size_t size) { Note(size); }
void OnFree(const volatile void* p) { NoteFree(p); }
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

namespace {
void Release(void* p) {
    NoteFree(p);
    std::free(p);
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
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
#endif
