#include "base/refresh_queue.h"

namespace kv {

void RefreshQueue::PushOnce(Refreshable* object) {
    if (object->m_queued.exchange(true)) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Still linked: its flag was cleared by someone other than a refresh
    // pass (a module making a new unit). Linking it twice would cut the list.
    if (object->m_linked) return;
    object->m_linked = true;
    object->m_next_queued = nullptr;
    if (m_tail)
        m_tail->m_next_queued = object;
    else
        m_head = object;
    m_tail = object;
}

void RefreshQueue::RefreshAll() {
    std::lock_guard<std::recursive_mutex> serial(m_refresh_mutex);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        Refreshable* object = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            object = m_head;
            m_head = m_tail = nullptr;
        }
        if (!object) return;
        while (object) {
            // The taken entries stay linked until they are reached: nobody
            // links them anew meanwhile, so their links hold still and are
            // read here without the lock.
            Refreshable* next = object->m_next_queued;
            {
                std::lock_guard<std::recursive_mutex> lock(m_mutex);
                object->m_linked = false;
            }
            // Cleared before Refresh: a change made during the refresh queues
            // the object again, so no change is left unshown.
            object->m_queued.store(false);
            object->Refresh();
            object = next;
        }
    }
}

void RefreshQueue::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (Refreshable* object = m_head; object; object = object->m_next_queued) object->m_linked = false;
    m_head = m_tail = nullptr;
}

bool RefreshQueue::Empty() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_head == nullptr;
}

}  // namespace kv
