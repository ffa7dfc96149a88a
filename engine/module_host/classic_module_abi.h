#pragma once
// The classic module interface as the engine sees it: the record a module
// library's `main` returns, the entry signatures, the opcodes both ways and
// the pin, property and event records that cross the interface.
//
// Layout on x86-64: the fields in the order module libraries are built
// against, natural alignment, and every field, argument and answer that
// carries an address is pointer-sized (an event's value2 included, since a
// text pin's status carries the address of the source's text). Module
// libraries link against nothing of the engine, so the module SDK holds its
// own copy of these declarations (plugins/sdk/module_interface.h); a test
// compares the two copies field by field, so change both together.
//
// The engine reads only magic, dispatcher, host_ptr and process of a record
// and writes only host_ptr.
#include <cstdint>

namespace kv {

struct module_record;

// Engine -> module, through the record.
using module_dispatcher = int32_t (*)(module_record* record, int32_t opcode, int32_t index,
                                      int32_t value, void* pointer, float opt);
using module_process = void (*)(module_record* record, int32_t bufferOffset, int32_t sampleFrames);
// Module -> engine (`Plugin_HostCallback`). `value` and the answer may carry
// addresses (pin buffers, time information).
using host_callback = intptr_t (*)(module_record* record, int32_t opcode, int32_t index,
                                   intptr_t value, void* pointer, float opt);
// A module library's export, looked up by the name "main".
using module_main = module_record* (*)(host_callback callback);

// "KVPL" read big-endian, plus 47: what modules write.
inline constexpr int32_t kModuleMagic = int32_t(0x4B56504Cu + 47u);
// "KVPL" read little-endian, plus 47: accepted as well.
inline constexpr int32_t kModuleMagicSwapped = int32_t(0x4C50564Bu + 47u);

// A record is accepted when its magic minus 47 is "KVPL" in either byte order.
constexpr bool IsModuleMagic(int32_t magic) {
    return magic == kModuleMagic || magic == kModuleMagicSwapped;
}

// Size of the buffers handed with MOD_GET_NAME and MOD_GET_UNIQUE_ID.
inline constexpr int kModuleTextBufferSize = 100;
// Pin listing stops after this many pins (a module that never answers 0
// must not hang the load).
inline constexpr int kMaxModulePins = 1024;

struct module_record {
    int32_t magic;
    module_dispatcher dispatcher;
    int32_t reserved1[4];
    void* host_ptr;             // the unit that owns the instance, set after `main`
    int32_t reserved2;
    void* object;               // the module's own object; not read by the engine
    int32_t reserved3;
    int32_t version;            // not read by the engine
    module_process process;
    int32_t reserved4[15];
};

// Cleared by the engine before each MOD_GET_PIN_PROPERTIES. The texts are the
// module's; the engine copies them during the request. Null texts mean "".
struct pin_description {
    void* variable;             // the module's variable (float** for audio, char** for text)
    int32_t direction;
    int32_t datatype;
    const char* name;
    const char* default_value;
    const char* type_text;      // choice list, range text or file extension
    int32_t flags;
    int32_t reserved;
};

// Cleared by the engine before MOD_GET_MODULE_PROPERTIES.
struct module_properties {
    const char* name;
    const char* id;             // null: a module of the earlier interface
    const char* about;
    int32_t flags;              // ORed into the unit flags of the type
    int32_t reserved;
};

// Built on the stack for MOD_ADD_EVENT; the module copies it before returning.
struct module_event_frame {
    uint32_t time_stamp;        // sample clock
    int32_t event_type;
    int32_t value1;             // status change: new state; MIDI: the MIDI word
    intptr_t value2;            // status change: the value (text pins: the text's address); MIDI: input tag
    void* pointer;              // status change: the pin index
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
    MOD_GET_SDK_VERSION = 11,   // never sent by the engine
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

}  // namespace kv
