/*
 * Makes and releases events and the deferred calls they carry, using the pool when there is one
 * and the heap otherwise. Release goes by the event's own m_pool, not by an argument.
 */
#include "engine/core/event_pool.h"

namespace kv {

EventPool::EventPool() {
    m_events.Reserve(kInitialEvents);
    m_calls.Reserve(kInitialCalls);
}

ug_event* NewEvent(EventPool* pool, uint32_t time, int32_t type, int32_t value1, int32_t value2, intptr_t word) {
    ug_event* e = pool ? pool->TakeEvent() : new ug_event();
    e->m_time = time;
    e->m_type = type;
    e->m_value1 = value1;
    e->m_value2 = value2;
    e->m_word = word;
    e->m_next = nullptr;
    return e;
}

ug_event* NewCallEvent(EventPool* pool, uint32_t time, int32_t type, ug_base* object, ug_func function) {
    deferred_call* call = pool ? pool->TakeCall() : new deferred_call();
    call->m_object = object;
    call->m_function = function;
    // The call's address travels in m_word, from which DeletePayload recovers it.
    return NewEvent(pool, time, type, 0, 0, reinterpret_cast<intptr_t>(call));
}

void DeletePayload(ug_event* e) {
    if (!e->OwnsPayload() || e->m_word == 0) return;
    deferred_call* call = e->Pointer<deferred_call>();
    // Cleared so that a second DeletePayload on this event releases nothing.
    e->m_word = 0;
    if (e->m_pool)
        e->m_pool->GiveCall(call);
    else
        delete call;
}

void DeleteEvent(ug_event* e) {
    if (!e) return;
    // Comes first because it still reads the event's fields.
    DeletePayload(e);
    if (e->m_pool)
        e->m_pool->GiveEvent(e);
    else
        delete e;
}

}  // namespace kv
