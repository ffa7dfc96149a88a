#pragma once
// The per-engine store of events and deferred calls. The audio thread takes
// and returns them here instead of using the heap: the pool starts with room
// for kInitialEvents and only grows when more are in flight at once than it
// has ever held, so once warmed up the audio path does not allocate.
// Single-threaded: the audio thread while the engine runs, the set-up thread
// while it does not.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/ug_event.h"

namespace kv {

template <class T>
class FreeList {
public:
    FreeList() = default;
    FreeList(const FreeList&) = delete;
    FreeList& operator=(const FreeList&) = delete;

    T* Take() {
        if (!m_free) Grow(m_capacity < 64 ? 64 : m_capacity);
        Node* n = m_free;
        m_free = n->next;
        ++m_in_use;
        return new (n->storage) T();
    }
    void Give(T* item) {
        item->~T();
        Node* n = reinterpret_cast<Node*>(item);
        n->next = m_free;
        m_free = n;
        --m_in_use;
    }
    // Adds room so that at least count items are available without growing.
    void Reserve(size_t count) {
        if (m_capacity - m_in_use < count) Grow(count - (m_capacity - m_in_use));
    }
    size_t Capacity() const { return m_capacity; }
    size_t InUse() const { return m_in_use; }
    size_t Growths() const { return m_growths; }

private:
    union Node {
        Node* next;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    void Grow(size_t count) {
        auto chunk = std::make_unique<Node[]>(count);
        for (size_t i = 0; i < count; ++i) {
            chunk[i].next = m_free;
            m_free = &chunk[i];
        }
        m_chunks.push_back(std::move(chunk));
        m_capacity += count;
        ++m_growths;
    }
    std::vector<std::unique_ptr<Node[]>> m_chunks;
    Node* m_free = nullptr;
    size_t m_capacity = 0;
    size_t m_in_use = 0;
    size_t m_growths = 0;
};

class EventPool {
public:
    static constexpr size_t kInitialEvents = 2048;
    static constexpr size_t kInitialCalls = 64;

    EventPool();
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    ug_event* TakeEvent() {
        ug_event* e = m_events.Take();
        e->m_pool = this;
        return e;
    }
    void GiveEvent(ug_event* e) { m_events.Give(e); }
    deferred_call* TakeCall() { return m_calls.Take(); }
    void GiveCall(deferred_call* c) { m_calls.Give(c); }

    // Set-up: room for at least this many more events.
    void Reserve(size_t events) { m_events.Reserve(events); }
    size_t EventsInUse() const { return m_events.InUse(); }
    size_t EventCapacity() const { return m_events.Capacity(); }
    // Number of times the pool had to allocate (1 after construction).
    size_t Growths() const { return m_events.Growths() + m_calls.Growths(); }

private:
    FreeList<ug_event> m_events;
    FreeList<deferred_call> m_calls;
};

}  // namespace kv
