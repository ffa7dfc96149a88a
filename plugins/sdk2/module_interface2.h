#pragma once
// The newer module interface as a module library sees it: the two exports,
// the record a module hands the host (three entries: dispatcher, process,
// event), the host's event, the process-routine information and the opcodes
// of this interface. The pin description, the datatype, direction, state and
// flag codes and host opcodes 0 to 14 are the classic interface's
// (plugins/sdk/module_interface.h).
//
// Layout on x86-64: the fields in the order module libraries are built
// against, natural alignment, and every field, argument and answer that
// carries an address is pointer-sized. Process routines and run-member calls
// are plain functions taking the module object. A host keeps its own copy of
// these declarations; tests/plugins compares such a copy with this one.
#include <cstddef>
#include <cstdint>

#include "plugins/sdk/module_interface.h"

namespace kv_sdk2 {

using kv_sdk::pin_description;
using kv_sdk::kModuleMagic;
using kv_sdk::kMaxModulePins;

struct module_record2;
struct host_event;

// Host -> module. The answer carries an address for
// MOD_GET_PROCESS_FUNCTION_INFO.
using dispatcher_entry2 = intptr_t (*)(module_record2* record, int32_t opcode, int32_t index,
                                       int32_t value, void* pointer, float opt);
// The module's current process routine itself, called with the record's object.
using process_entry2 = void (*)(void* object, int32_t bufferOffset, int32_t sampleFrames);
using event_entry2 = void (*)(void* object, host_event* event);
// Module -> host. `value` and the answer may carry addresses.
using host_callback2 = intptr_t (*)(module_record2* record, int32_t opcode, int32_t index,
                                    intptr_t value, void* pointer, float opt);
// A UET_RUN_MEMBER payload: called with the module object.
using run_member_entry = void (*)(void* object);

struct module_properties2 {
    const char* id;             // unique identifier of the module type
    const char* name;           // display name
    const char* about;          // multi-line about text
    int32_t reserved[2];        // not written
    int32_t sdk_version;        // kSdkVersion2, written for every index
};

struct module_record2 {
    int32_t magic;              // kModuleMagic
    int32_t version;            // 1
    void* host_ptr;             // makeModule's fourth argument
    void* object;               // the module object
    int32_t reserved1[2];       // 0
    dispatcher_entry2 dispatcher;
    process_entry2 process;     // the current routine; an empty one until the module sets one
    event_entry2 event;
    int32_t reserved2[4];       // 0
};

// The host's event, passed to the `event` entry exactly at its time.
struct host_event {
    uint32_t time_stamp;        // sample clock
    int32_t event_type;
    int32_t value1;             // status change: new state; MIDI: status | d1 << 8 | d2 << 16
    int32_t value2;             // MIDI: input number in the low 16 bits
    void* pointer;              // status change: pin index; run member: run_member_entry
};

// MOD_GET_PROCESS_FUNCTION_INFO's answer: where the module keeps its current
// process routine.
struct process_function_info {
    int32_t version;            // 1
    int32_t size;               // sizeof(process_function_info)
    process_entry2* routine;    // the module object's current routine
    int32_t reserved;           // 0
};

// getModuleProperties (index, properties) -> 1 for index 0, else 0.
using get_module_properties_entry = int32_t (*)(int32_t index, module_properties2* properties);
// makeModule (index, kind, callback, host_ptr) -> record, or null.
using make_module_entry = module_record2* (*)(int32_t index, int32_t kind, host_callback2 callback,
                                              void* host_ptr);

inline constexpr int32_t kSdkVersion2 = 2230;
inline constexpr int32_t kRecordVersion2 = 1;
// makeModule makes modules of this kind only.
inline constexpr int32_t kModuleKind = 1;

enum module_opcode2 : int32_t {
    MOD_OPEN = 0,
    MOD_CLOSE = 1,
    MOD_SET_SAMPLE_RATE = 2,
    MOD_SET_BLOCK_SIZE = 3,
    MOD_GET_PIN_PROPERTIES = 6,
    MOD_RESUME = 8,
    MOD_COMMAND = 12,
    MOD_GET_PROCESS_FUNCTION_INFO = 13,
};

enum host_opcode2 : int32_t {
    HOST_SET_PIN_STATUS = kv_sdk::HOST_SET_PIN_STATUS,
    HOST_GET_SAMPLE_CLOCK = kv_sdk::HOST_GET_SAMPLE_CLOCK,
    HOST_SEND_MIDI = kv_sdk::HOST_SEND_MIDI,
    HOST_GET_PIN_BUFFER = kv_sdk::HOST_GET_PIN_BUFFER,
    HOST_SLEEP = kv_sdk::HOST_SLEEP,
    HOST_GET_PIN_COUNT = kv_sdk::HOST_GET_PIN_COUNT,
    // index = a file-name text pin, value = buffer size, pointer = buffer
    // that receives the full path of the pin's file name.
    HOST_RESOLVE_FILENAME = 16,
    // The module installed another process routine: read the record's
    // `process` again.
    HOST_PROCESS_FUNCTION_CHANGED = 22,
};

enum event_type2 : int32_t {
    UET_STAT_CHANGE = kv_sdk::UET_STAT_CHANGE,
    UET_MIDI = kv_sdk::UET_MIDI,
    UET_RUN_MEMBER = 21,
};

// Datatype of this interface only: a 4-byte value.
inline constexpr int32_t DT_FOUR_BYTE = 8;

enum interface_flags2 : int32_t {
    // A text pin that holds a file name; its type text is the extension.
    IOF_FILENAME = 0x10,
    // Without IOF_TAKES_SLOT: a description that takes no pin slot.
    IOF_NO_SLOT = 0x400,
    IOF_TAKES_SLOT = 0x8000,
};

}  // namespace kv_sdk2
