#pragma once
// The engine event: something that happens to a unit at a sample-clock time
// inside an audio block (a changed input state, a MIDI message, a note, a
// GUI request, a deferred call).
#include <cstddef>
#include <cstdint>

namespace kv {

class ug_base;
class EventPool;

enum event_type : int32_t {
    UET_STAT_CHANGE = 0,       // v1 new state, v2 source value, pointer: the plug_connection
    UET_SUSPEND = 1,           // pointer: the Voice that has gone quiet
    UET_MIDI = 2,              // v1 MIDI word, v2 the pin tag
    UET_RUN_FUNCTION = 3,      // pointer: owned deferred_call
    UET_IO_FUNC = 4,           // pointer: owned deferred_call, run by the master
    UET_UI_NOTIFY = 5,         // v1 code, v2 value
    UET_PROG_CHANGE = 6,       // v1 program
    UET_NOTE_ON = 7,           // v1 channel, v2 key, word: velocity
    UET_NOTE_OFF = 8,          // v1 channel, v2 key
    UET_NOTE_RETRIGGER = 9,    // v1 channel, v2 key, word: velocity
    UET_PITCH_BEND = 10,
    UET_CHANNEL_PRESSURE = 11,
    UET_GLIDE_TARGET = 12,
    UET_DRUM_TRIGGER = 14,
    UET_MIDI_CONTROLLER = 15,  // v1 controller, v2 value
    UET_FEEDBACK_STATE = 18,
};

// Wrap-safe order of two sample-clock times: a lies before b. Holds across
// the 2^32 wrap as long as the two are less than 2^31 samples apart.
inline bool ClockBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// A member function of a unit called later on the audio thread. Functions
// of derived units are passed as static_cast<ug_func>(&ug_x::Fn).
using ug_func = void (ug_base::*)();

struct deferred_call {
    ug_base* m_object = nullptr;
    ug_func m_function = nullptr;
};

// Five words as the system has always had them (time, type, two values and a
// pointer-sized word), plus the queue link and the pool the event returns to.
struct ug_event {
    uint32_t m_time = 0;
    int32_t m_type = 0;
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    // An owned payload (deferred_call), the plug_connection of a state
    // change, a Voice, or for note events the velocity.
    intptr_t m_word = 0;

    ug_event* m_next = nullptr;  // next event of the queue it waits in
    EventPool* m_pool = nullptr;  // null: allocated on the heap

    template <class T>
    T* Pointer() const { return reinterpret_cast<T*>(m_word); }
    void SetPointer(const void* p) { m_word = reinterpret_cast<intptr_t>(p); }
    // Deferred-call events own their payload.
    bool OwnsPayload() const { return m_type == UET_RUN_FUNCTION || m_type == UET_IO_FUNC; }
};

static_assert(offsetof(ug_event, m_time) == 0);
static_assert(offsetof(ug_event, m_type) == 4);
static_assert(offsetof(ug_event, m_value1) == 8);
static_assert(offsetof(ug_event, m_value2) == 12);
static_assert(offsetof(ug_event, m_word) == 16);
static_assert(sizeof(intptr_t) == sizeof(void*));

// Makes an event from the pool (or the heap when pool is null).
ug_event* NewEvent(EventPool* pool, uint32_t time, int32_t type, int32_t value1 = 0, int32_t value2 = 0,
                   intptr_t word = 0);
// Makes a deferred-call event {0, 0, payload} whose payload comes from the
// same pool as the event.
ug_event* NewCallEvent(EventPool* pool, uint32_t time, int32_t type, ug_base* object, ug_func function);
// Frees an event: its owned payload first (once; a handler that consumed the
// payload clears m_word), then the event itself, to where it came from.
void DeleteEvent(ug_event* e);
// Frees a deferred-call payload taken from the event e.
void DeletePayload(ug_event* e);

}  // namespace kv
