/*
 * Keeps a unit's pending events in one singly linked list sorted by wrap-safe time, with a head to
 * pop from and a tail for cheap appends. InsertEvent holds the order that the other methods rely
 * on, and PopEvent takes from the front. CatchUp raises late times in place, while the two
 * connection walks unlink state changes from anywhere in the list. Whatever unlinks the last event
 * must also move the tail, or the next append would write through a freed event.
 */
#include "engine/core/event_processor.h"

#include "engine/core/kv_audio_master.h"

namespace kv {

EventProcessor::EventProcessor(KvAudioMaster* master)
    : m_master(master), m_clock(master ? master->SampleClock() : 0) {}

EventProcessor::~EventProcessor() { DeleteAllEvents(); }

void EventProcessor::InsertEvent(ug_event* e) {
    e->m_next = nullptr;
    if (!m_head) {
        m_head = m_tail = e;
        return;
    }
    // Events mostly arrive in time order: append without a walk.
    if (!ClockBefore(e->m_time, m_tail->m_time)) {
        // Equal times also come this way, so a tie lands behind the events already queued.
        m_tail->m_next = e;
        m_tail = e;
        return;
    }
    if (ClockBefore(e->m_time, m_head->m_time)) {
        e->m_next = m_head;
        m_head = e;
        return;
    }
    // The head is not later than the event here. With 10, 20, 20, 30 queued, a new 20 goes between
    // the second 20 and the 30.
    ug_event* p = m_head;
    while (p->m_next && !ClockBefore(e->m_time, p->m_next->m_time)) p = p->m_next;
    e->m_next = p->m_next;
    p->m_next = e;
    if (!e->m_next) m_tail = e;
}

ug_event* EventProcessor::PopEvent() {
    ug_event* e = m_head;
    if (e) {
        m_head = e->m_next;
        if (!m_head) m_tail = nullptr;
        e->m_next = nullptr;
    }
    return e;
}

void EventProcessor::DeleteAllEvents() {
    while (ug_event* e = PopEvent()) DeleteEvent(e);
}

size_t EventProcessor::EventCount() const {
    size_t n = 0;
    for (ug_event* e = m_head; e; e = e->m_next) ++n;
    return n;
}

void EventProcessor::CatchUp() {
    const uint32_t c = m_master ? m_master->SampleClock() : m_clock;
    // The list is sorted, so the walk may stop at the first event not before c, and raising the
    // earlier ones keeps it sorted: 5, 8, 12 with c = 10 become 10, 10, 12.
    for (ug_event* e = m_head; e && ClockBefore(e->m_time, c); e = e->m_next) e->m_time = c;
    m_clock = c;
}

uint32_t EventProcessor::GetBlockStart() const { return m_master ? m_master->m_block_start : 0; }

ug_event* EventProcessor::NewEvent(uint32_t time, int32_t type, int32_t value1, int32_t value2, intptr_t word) {
    return kv::NewEvent(m_master ? &m_master->Events() : nullptr, time, type, value1, value2, word);
}

namespace {

bool IsStateChangeOf(const ug_event* e, const plug_connection* c) {
    return e->m_type == UET_STAT_CHANGE && e->Pointer<const plug_connection>() == c;
}

}  // namespace

void EventProcessor::PruneStateEvents(const plug_connection* connection) {
    const uint32_t block_start = GetBlockStart();
    auto stale = [&](const ug_event* e) {
        return IsStateChangeOf(e, connection) && ClockBefore(e->m_time, block_start);
    };
    // The first pass only finds the last stale change, the second deletes the others. With a block
    // start of 100 and changes at 90, 95 and 100, 95 is kept, 90 goes, and 100 is not stale.
    const ug_event* keep = nullptr;
    for (ug_event* e = m_head; e; e = e->m_next)
        if (stale(e)) keep = e;
    ug_event* prev = nullptr;
    for (ug_event* e = m_head; e;) {
        // Read before DeleteEvent, after which e may no longer be touched.
        ug_event* next = e->m_next;
        if (e != keep && stale(e)) {
            (prev ? prev->m_next : m_head) = next;
            if (m_tail == e) m_tail = prev;
            DeleteEvent(e);
        } else {
            prev = e;
        }
        e = next;
    }
}

void EventProcessor::DiscardConnectionEvents(const plug_connection* connection) {
    ug_event* prev = nullptr;
    for (ug_event* e = m_head; e;) {
        ug_event* next = e->m_next;
        // There is no time test here, so changes still to come are dropped as well.
        if (IsStateChangeOf(e, connection)) {
            (prev ? prev->m_next : m_head) = next;
            if (m_tail == e) m_tail = prev;
            DeleteEvent(e);
        } else {
            prev = e;
        }
        e = next;
    }
}

}  // namespace kv
