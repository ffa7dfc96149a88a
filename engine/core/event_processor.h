#pragma once
// The time-ordered event queue shared by units and the engine master. Events
// with equal times keep the order in which they were queued: note, state and
// controller logic relies on that tie-break.
#include <cstddef>
#include <cstdint>

#include "engine/core/ug_event.h"

namespace kv {

class KvAudioMaster;
class plug_connection;

class EventProcessor {
public:
    // With a master the clock starts at the master's clock, else at 0.
    explicit EventProcessor(KvAudioMaster* master = nullptr);
    // Deletes the queued events with their payloads.
    virtual ~EventProcessor();
    EventProcessor(const EventProcessor&) = delete;
    EventProcessor& operator=(const EventProcessor&) = delete;

    virtual void OnUiNotify(int32_t /*code*/, int32_t /*value*/) {}
    virtual void HandleEvent(ug_event* /*e*/) {}

    // Queues the event after every queued event whose time is not later than
    // its own (wrap-safe). Takes ownership.
    void InsertEvent(ug_event* e);
    // Removes and deletes every queued event, head first, with payloads.
    void DeleteAllEvents();
    // Moves every queued event that lies before the master clock to the
    // master clock, and the processor's clock to it: a unit waking from sleep
    // handles what queued up at once, never in its past.
    void CatchUp();
    // Of the state changes of this connection that lie before the master's
    // current sub-block start, keeps only the newest queued.
    void PruneStateEvents(const plug_connection* connection);
    // Deletes every queued state change of this connection.
    void DiscardConnectionEvents(const plug_connection* connection);

    // The master's current sub-block start: sample i of a sample block
    // belongs to clock time GetBlockStart() + i.
    uint32_t GetBlockStart() const;

    // An event from the engine's pool (the heap while there is no master).
    ug_event* NewEvent(uint32_t time, int32_t type, int32_t value1 = 0, int32_t value2 = 0, intptr_t word = 0);

    ug_event* PeekEvent() const { return m_head; }
    // Unlinks the head event; the caller owns it.
    ug_event* PopEvent();
    bool EventsQueued() const { return m_head != nullptr; }
    size_t EventCount() const;

    uint32_t SampleClock() const { return m_clock; }

    KvAudioMaster* m_master;  // null until the unit is set up
    int32_t m_flags = 0;      // ug_flags of a unit
    uint32_t m_clock;         // the time up to which this processor has run

private:
    ug_event* m_head = nullptr;
    ug_event* m_tail = nullptr;
};

}  // namespace kv
