#include "parameters/refresh_queue.h"

namespace kv {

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
    while (!m_entries.empty()) {
        Refreshable* r = m_entries.front();
        m_entries.pop_front();
        // Cleared before Refresh: a change made during the refresh queues
        // the object again, so no change is left unshown.
        r->m_queued = false;
        r->Refresh();
    }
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
