#pragma once
// Watches the heap allocations and lock calls of a test program. A test
// program that uses it links alloc_counter.cpp, which replaces every form of
// operator new (the throwing, aligned and non-throwing ones) and the POSIX
// mutex and read-write lock calls (pthread_mutex_lock, pthread_mutex_trylock,
// pthread_rwlock_*lock), for the plug-in libraries the program loads too.
#include <atomic>
#include <cstddef>

namespace kv::test {

// Counts the allocations made while g_counting is on.
extern std::atomic<bool> g_counting;
extern std::atomic<long> g_allocations;
// Counts the frees of heap blocks (operator delete of a block) made while
// g_counting is on.
extern std::atomic<long> g_frees;
// The largest single allocation since the test last set it to 0, counted or
// not: a reader must refuse a damaged size before it allocates that much.
extern std::atomic<std::size_t> g_largest_allocation;

// Counts the lock calls (mutex lock or try-lock, read-write lock of either
// kind) made while g_counting is on by the watched thread: the program's
// main thread (where the tests drive the audio side), or the thread that
// last called WatchLocksOnThisThread. Other threads of the plug-in (file,
// job, watcher threads) lock as they please.
extern std::atomic<long> g_lock_calls;
void WatchLocksOnThisThread();

// The number of allocations `body` makes (g_allocations is 0 afterwards).
template <class F>
long AllocationsDuring(F&& body) {
    g_allocations.store(0);
    g_counting.store(true);
    body();
    g_counting.store(false);
    return g_allocations.exchange(0);
}

// The number of lock calls the watched thread makes in `body`
// (g_lock_calls is 0 afterwards).
template <class F>
long LockCallsDuring(F&& body) {
    g_lock_calls.store(0);
    g_counting.store(true);
    body();
    g_counting.store(false);
    return g_lock_calls.exchange(0);
}

// What the counter sees of one new/delete pair: 1 when it sees allocations
// (a sanitizer's allocator does not hide them from it).
long ProbeAllocationCount();
// What the counter sees of one std::mutex lock on the watched thread: 1
// when it sees lock calls (under every sanitizer build too).
long ProbeLockCount();

}  // namespace kv::test
