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
    // GUI thread, with no lock of the queue held: it may take its time, push
    // and take the queue's data lock itself (WithLock).
    virtual void Refresh() {}

    // True while the object waits in the refresh queue. Set by the pushing
    // thread, cleared by the GUI thread just before its Refresh.
    std::atomic<bool> m_queued{false};

private:
    friend class RefreshQueue;
    // The queue's own links: the object pushed before it (while pending) or
    // after it (once a refresh pass has taken the pending entries), and
    // whether the object is in the queue (pending or taken by a pass that
    // has not reached it yet). Only the thread that set m_linked writes the
    // link until the refresh pass clears m_linked again.
    Refreshable* m_next_queued = nullptr;
    std::atomic<bool> m_linked{false};
};

// The queue is a list linked through the objects themselves, so it holds
// every object that can be queued without ever allocating: its capacity is,
// by construction, the number of objects. No refresh is ever refused or lost,
// whatever the number of objects changing in one block.
//
// Pushing takes no lock: the pending entries are a stack that a push extends
// with one compare-and-swap, and a refresh pass takes whole with one
// exchange and turns round into arrival order.
class RefreshQueue {
public:
    // Any thread, the audio thread included (lock-free, never allocates):
    // queues the object at the tail unless it is already queued, so an
    // object waits in the queue at most once however often it changes.
    void PushOnce(Refreshable* object);
    // GUI thread: takes the pending entries off the queue, then clears each
    // entry's flag and calls its Refresh, in arrival order; a push made
    // meanwhile (by the audio thread or by a Refresh) never waits for a
    // refresh. Entries pushed during the pass are refreshed by further
    // passes of this call, at most kMaxPasses in all; what arrives after
    // that waits for the next call, so an audio thread that keeps pushing
    // cannot hold the GUI thread here. Calls from several non-audio threads
    // are run one after the other.
    void RefreshAll();
    // GUI thread: drops every pending entry without refreshing it; the
    // entries' flags stay set (see CUG::CreateUnitGenerator).
    void Clear();
    // Not from the audio thread: runs fn under the queue's data lock, for
    // data shared between the GUI thread and other non-audio threads (the
    // application's idle list handover, text values). Never taken by a push.
    template <class Fn>
    void WithLock(Fn&& fn) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        fn();
    }
    bool Empty() const { return m_pending.load() == nullptr; }

    static constexpr int kMaxPasses = 4;

private:
    // The pending entries, last pushed first.
    std::atomic<Refreshable*> m_pending{nullptr};
    // Recursive: code run under WithLock may call WithLock again.
    std::recursive_mutex m_mutex;
    // Held by the thread running RefreshAll for the whole call (never by the
    // audio thread), so two refreshes of one object never overlap.
    std::recursive_mutex m_refresh_mutex;
};

}  // namespace kv
