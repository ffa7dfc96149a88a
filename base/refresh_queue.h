#pragma once
// The path by which the audio thread asks the GUI thread to update a
// document object (or the application, for queued messages).
#include <atomic>
#include <mutex>

namespace kv {

class RefreshQueue;

class Refreshable {
public:
    virtual ~Refreshable() = default;
    // GUI thread, with the queue's lock released: it may take its time and
    // take the lock itself (WithLock).
    virtual void Refresh() {}

    // True while the object waits in the refresh queue. Set by the audio
    // thread outside the lock, cleared by the GUI thread just before its
    // Refresh.
    std::atomic<bool> m_queued{false};

private:
    friend class RefreshQueue;
    // The queue's own links, under its lock: the next object in arrival
    // order, and whether the object is in a queue (pending or taken by a
    // refresh pass that has not reached it yet).
    Refreshable* m_next_queued = nullptr;
    bool m_linked = false;
};

// The queue is a list linked through the objects themselves, so it holds
// every object that can be queued without ever allocating: its capacity is,
// by construction, the number of objects. No refresh is ever refused or lost,
// whatever the number of objects changing in one block.
class RefreshQueue {
public:
    // Any thread, the audio thread included (never allocates; the lock is
    // held for a few pointer writes): queues the object at the tail unless
    // it is already queued, so an object waits in the queue at most once
    // however often it changes.
    void PushOnce(Refreshable* object);
    // GUI thread: takes the pending entries off the queue under the lock,
    // then, with the lock released, clears each entry's flag and calls its
    // Refresh, in arrival order; a push made meanwhile (by the audio thread
    // or by a Refresh) never waits for a refresh. Entries pushed during the
    // pass are refreshed by further passes of this call, at most kMaxPasses
    // in all; what arrives after that waits for the next call, so an audio
    // thread that keeps pushing cannot hold the GUI thread here. Calls from
    // several non-audio threads are run one after the other.
    void RefreshAll();
    // GUI thread: drops every pending entry without refreshing it; the
    // entries' flags stay set (see CUG::CreateUnitGenerator).
    void Clear();
    // Runs fn under the queue's lock: for data that is shared with the GUI
    // under the same lock (the application's message list, text values).
    // Keep it short: the audio thread takes the same lock.
    template <class Fn>
    void WithLock(Fn&& fn) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        fn();
    }
    bool Empty();

    static constexpr int kMaxPasses = 4;

private:
    // Recursive: code run under WithLock may push.
    std::recursive_mutex m_mutex;
    // Held by the thread running RefreshAll for the whole call (never by the
    // audio thread), so two refreshes of one object never overlap.
    std::recursive_mutex m_refresh_mutex;
    Refreshable* m_head = nullptr;  // under m_mutex
    Refreshable* m_tail = nullptr;  // under m_mutex
};

}  // namespace kv
