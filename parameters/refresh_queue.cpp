#include "parameters/refresh_queue.h"

namespace kv {

RefreshQueue::RefreshQueue() { m_entries.reserve(256); }

void RefreshQueue::Push(Refreshable* object) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_entries.push_back(object);
}

void RefreshQueue::PushOnce(Refreshable* object) {
    if (object->m_queued.exchange(true)) return;
    Push(object);
}

void RefreshQueue::RefreshAll() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Indexed, not iterated: a Refresh may push (the vector may move) or
    // clear the queue; entries pushed meanwhile are refreshed in this call.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Refreshable* r = m_entries[i];
        // Cleared before Refresh: a change made during the refresh queues
        // the object again, so no change is left unshown.
        r->m_queued = false;
        r->Refresh();
    }
    m_entries.clear();
}

void RefreshQueue::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_entries.clear();
}

bool RefreshQueue::Empty() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_entries.empty();
}

}  // namespace kv
