/*
 * Keeps a duplicate-free list of observer pointers and calls them in turn; it doesn't own them, so
 * an observer must be removed before it is destroyed.
 */
#include "base/notifier.h"

#include <algorithm>

namespace kv {

Notify_nobody& Notify_nobody::Instance() {
    static Notify_nobody nobody;
    return nobody;
}

void Notifier::AddNotifiable(Notifiable* observer) {
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Notifier::RemoveNotifiable(Notifiable* observer) {
    auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it != m_observers.end()) m_observers.erase(it);
}

void Notifier::Notify(int code, intptr_t data) {
    for (auto it = m_observers.begin(); it != m_observers.end();) {
        // Erasing a std::list node leaves iterators to the others valid, so next survives an
        // observer removing itself.
        auto next = std::next(it);
        (*it)->OnNotify(this, code, data);
        it = next;
    }
}

}  // namespace kv
