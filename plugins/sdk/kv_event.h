#pragma once
// A pending event of a module instance. The first five fields are those of
// the engine's event frame; `next` links the instance's pending list.
#include <cstdint>

#include "plugins/sdk/module_interface.h"

namespace kv_sdk {

// Payload of a UET_RUN_FUNCTION event that a module queues on itself: the
// function is called with the data word when the event is handled, then the
// payload is deleted.
struct deferred_call {
    intptr_t data;
    void (*function)(intptr_t data);
};

struct KvEvent {
    uint32_t time_stamp;        // sample clock at which the event applies
    int32_t event_type;         // event_type code
    int32_t value1;             // status change: new state; MIDI: status | d1 << 8 | d2 << 16
    intptr_t value2;            // status change: new value; MIDI: input tag in the low 16 bits
    void* pointer;              // status change: pin index; run function: deferred_call*
    KvEvent* next;
};

}  // namespace kv_sdk
