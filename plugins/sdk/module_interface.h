#pragma once
// The classic module interface as a module library sees it: the record that
// `main` returns, the entry signatures, the two opcode sets, the pin,
// property and event records and the codes they carry.
//
// Layout on x86-64: the fields in the order module libraries are built
// against, natural alignment, and every field, argument and answer that
// carries an address is pointer-sized (the event's value2 included, since a
// text pin's status carries the address of the source's text). The engine
// holds its own copy of these declarations (engine/classic_module_abi.h); a
// test compares the two copies field by field, so change both together.
#include <cstddef>
#include <cstdint>

namespace kv_sdk {

struct module_record;

// Engine -> module, through the record. Answers are small integers.
using dispatcher_entry = int32_t (*)(module_record* record, int32_t opcode, int32_t index,
                                     int32_t value, void* pointer, float opt);
using process_entry = void (*)(module_record* record, int32_t bufferOffset, int32_t sampleFrames);
// Module -> engine. `value` and the answer may carry addresses.
using host_callback = intptr_t (*)(module_record* record, int32_t opcode, int32_t index,
                                   intptr_t value, void* pointer, float opt);
// The library's only export, `main`.
using main_entry = module_record* (*)(host_callback callback);

// "KVPL" read as a big-endian 32-bit integer, plus 47: what modules write.
inline constexpr int32_t kModuleMagic = int32_t(0x4B56504Cu + 47u);
// The same four characters read little-endian, plus 47: also accepted.
inline constexpr int32_t kModuleMagicSwapped = int32_t(0x4C50564Bu + 47u);

constexpr bool IsModuleMagic(int32_t magic) {
    return magic == kModuleMagic || magic == kModuleMagicSwapped;
}

// Name and id buffers of MOD_GET_NAME / MOD_GET_UNIQUE_ID, terminator included.
inline constexpr int kModuleTextBufferSize = 100;
// Pin listing stops here, so a module that never answers 0 cannot hang a host.
inline constexpr int kMaxModulePins = 1024;

struct module_record {
    int32_t magic;              // kModuleMagic
    dispatcher_entry dispatcher;
    int32_t reserved1[4];
    void* host_ptr;             // 0 from the module; the engine's unit afterwards
    int32_t reserved2;
    void* object;               // the module object that owns the record
    int32_t reserved3;
    int32_t version;            // 1
    process_entry process;
    int32_t reserved4[15];
};

struct pin_description {
    void* variable;             // the module's variable for the pin, or 0
    int32_t direction;          // plug_direction
    int32_t datatype;           // datatype
    const char* name;
    const char* default_value;
    const char* type_text;      // choice list or "max,min,max,min" range text
    int32_t flags;              // interface_flags
    int32_t reserved;
};

struct module_properties {
    const char* name;
    const char* id;             // null: the module gives no answer
    const char* about;
    int32_t flags;              // ORed into the type's module flags
    int32_t reserved;
};

// The frame the engine passes with MOD_ADD_EVENT. `KvEvent` has the same
// layout with its list link in place of `reserved`.
struct event_frame {
    uint32_t time_stamp;        // sample clock
    int32_t event_type;
    int32_t value1;
    intptr_t value2;            // state value, text address or MIDI input tag
    void* pointer;              // pin index for a status change
    void* reserved;             // 0
};

enum module_opcode : int32_t {
    MOD_OPEN = 0,
    MOD_CLOSE = 1,
    MOD_SET_SAMPLE_RATE = 2,
    MOD_SET_BLOCK_SIZE = 3,
    MOD_GET_UNIQUE_ID = 4,
    MOD_GET_NAME = 5,
    MOD_GET_PIN_PROPERTIES = 6,
    MOD_ADD_EVENT = 7,
    MOD_RESUME = 8,
    MOD_GET_MODULE_PROPERTIES = 9,
    MOD_QUERY_IDLE = 10,
    MOD_GET_SDK_VERSION = 11,
};

enum host_opcode : int32_t {
    HOST_SET_PIN_STATUS = 0,
    HOST_IS_PIN_CONNECTED = 1,
    HOST_UPDATE_PIN_TEXT = 2,
    HOST_GET_SAMPLE_CLOCK = 3,
    HOST_SEND_MIDI = 4,
    HOST_GET_INPUT_COUNT = 5,
    HOST_GET_OUTPUT_COUNT = 6,
    HOST_GET_PIN_BUFFER = 7,
    HOST_GET_BLOCK_START_CLOCK = 8,
    HOST_GET_TIME_INFO = 9,
    HOST_SLEEP = 10,
    HOST_GET_FIRST_CLONE = 12,
    HOST_GET_NEXT_CLONE = 13,
    HOST_GET_PIN_COUNT = 14,
};

// Codes shared with the engine (one numbering for engine, document and modules).
enum datatype : int32_t {
    DT_ENUM = 0,    // variable: int16 list value
    DT_TEXT = 1,    // variable: char*
    DT_MIDI = 2,    // no variable
    DT_BOOL = 4,    // variable: 8-bit, 0 or 1
    DT_AUDIO = 5,   // variable: float* to the engine's sample buffer
    DT_FLOAT = 6,   // variable: float
};

enum plug_direction : int32_t {
    DR_IN = 0,
    DR_OUT = 1,
    DR_PARAMETER = 3,
};

enum state_type : int32_t {
    ST_STOP = 0,
    ST_ONE_OFF = 1,
    ST_RUN = 2,
};

enum event_type : int32_t {
    UET_STAT_CHANGE = 0,
    UET_MIDI = 2,
    UET_RUN_FUNCTION = 3,
};

enum interface_flags : int32_t {
    IOF_AUTODUPLICATE = 0x8,
    IOF_NO_POLY = 0x200,
};

}  // namespace kv_sdk
