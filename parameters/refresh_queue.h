#pragma once
// The path by which the audio thread asks the GUI thread to update a
// document object (or the application, for queued messages).
#include <atomic>
#include <mutex>
#include <vector>

namespace kv {

class Refreshable {
public:
    virtual ~Refreshable() = default;
    // GUI thread, under the refresh queue's lock: keep it short.
    virtual void Refresh() {}

    // True while the object waits in the refresh queue. Set by the audio
    // thread outside the lock, cleared by the GUI thread.
    std::atomic<bool> m_queued{false};
};

class RefreshQueue {
public:
    RefreshQueue();

    // Any thread: appends at the tail under the lock.
    void Push(Refreshable* object);
    // Audio thread: pushes the object unless it is already queued, so an
    // object waits in the queue at most once however often it changes.
    void PushOnce(Refreshable* object);
    // GUI thread: takes each entry off the head, clears its flag and calls
    // its Refresh, until empty. The lock is held throughout, so a Push from
    // the audio thread waits until the refresh ends.
    void RefreshAll();
    // GUI thread: drops every entry without refreshing it.
    void Clear();
    // Runs fn under the queue's lock: for data that is shared with the GUI
    // under the same lock (the application's message list).
    template <class Fn>
    void WithLock(Fn&& fn) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        fn();
    }
    bool Empty();

private:
    // Recursive: a Refresh (the application's messages) may take the lock again.
    std::recursive_mutex m_mutex;
    // Arrival order. Drained by index and then emptied with its capacity
    // kept, so a push from the audio thread allocates only while the queue
    // grows past its largest size so far, never in steady state.
    std::vector<Refreshable*> m_entries;
};

}  // namespace kv
