#include "base/refresh_queue.h"

namespace kv {

void RefreshQueue::PushOnce(Refreshable* object) {
    if (object->m_queued.exchange(true)) return;
    // Still linked: its flag was cleared by someone other than a refresh
    // pass (a module making a new unit). Linking it twice would cut the list.
    if (object->m_linked.exchange(true)) return;
    Refreshable* top = m_pending.load(std::memory_order_relaxed);
    do {
        object->m_next_queued = top;
    } while (!m_pending.compare_exchange_weak(top, object, std::memory_order_release, std::memory_order_relaxed));
}

namespace {

// The pending stack, last pushed first, as a list in arrival order.
Refreshable* InArrivalOrder(Refreshable* top, Refreshable* Refreshable::*next) {
    Refreshable* first = nullptr;
    while (top) {
        Refreshable* below = top->*next;
        top->*next = first;
        first = top;
        top = below;
    }
    return first;
}

}  // namespace

void RefreshQueue::RefreshAll() {
    std::lock_guard<std::recursive_mutex> serial(m_refresh_mutex);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        Refreshable* object = m_pending.exchange(nullptr, std::memory_order_acquire);
        if (!object) return;
        object = InArrivalOrder(object, &Refreshable::m_next_queued);
        while (object) {
            // The taken entries stay linked until they are reached: nobody
            // links them anew meanwhile, so their links hold still.
            Refreshable* next = object->m_next_queued;
            object->m_linked.store(false);
            // Cleared before Refresh: a change made during the refresh queues
            // the object again, so no change is left unshown.
            object->m_queued.store(false);
            object->Refresh();
            object = next;
        }
    }
}

void RefreshQueue::Clear() {
    Refreshable* object = m_pending.exchange(nullptr, std::memory_order_acquire);
    while (object) {
        Refreshable* next = object->m_next_queued;
        object->m_linked.store(false);
        object = next;
    }
}

}  // namespace kv
