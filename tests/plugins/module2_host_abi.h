/*
 * Declares the structs, function pointer types and numeric codes through which a host and a module
 * library talk. A make_module2 function gives the host a module_record2, and the host then works
 * through that record's function pointers: dispatcher for opcodes, process for spans of samples,
 * event for timed events. Requests the other way go through the host_callback2 handed over at
 * creation. Field order, widths and pointer types fix the binary layout, so a change here must
 * match what the libraries were built with.
 */
#pragma once
// A host's own copy of the newer module interface's declarations, written
// from the host's side. abi2_match_test.cpp compares it with the module
// SDK's copy (plugins/sdk2/module_interface2.h) field by field.
#include <cstdint>

namespace kv::test::m2 {

struct module_record2;
struct module_event2;

using module_dispatcher2 = intptr_t (*)(module_record2* record, int32_t opcode, int32_t index, int32_t value,
                                        void* pointer, float opt);
using module_process2 = void (*)(void* object, int32_t bufferOffset, int32_t sampleFrames);
using module_event_entry2 = void (*)(void* object, module_event2* event);
using host_callback2 = intptr_t (*)(module_record2* record, int32_t opcode, int32_t index, intptr_t value,
                                    void* pointer, float opt);
using run_member2 = void (*)(void* object);

struct module_properties2 {
    const char* id;
    const char* name;
    const char* about;
    int32_t reserved[2];
    int32_t sdk_version;
};

// With 8-byte pointers host_ptr lies at offset 8, dispatcher at 32 and reserved2 at 56, 72 bytes
// in all; the reserved fields hold later offsets in place. The dispatcher takes the record itself,
// while process and event take only its object pointer.
struct module_record2 {
    int32_t magic;
    int32_t version;
    void* host_ptr;
    void* object;
    int32_t reserved1[2];
    module_dispatcher2 dispatcher;
    module_process2 process;
    module_event_entry2 event;
    int32_t reserved2[4];
};

// The pointer field can carry a plain integer: the test host puts the pin index there for
// UET_STAT_CHANGE.
struct module_event2 {
    uint32_t time_stamp;
    int32_t event_type;
    int32_t value1;
    int32_t value2;
    void* pointer;
};

struct process_function_info2 {
    int32_t version;
    int32_t size;
    // Points to a function pointer, one level of indirection more than the record's process field.
    module_process2* routine;
    int32_t reserved;
};

// The classic interface's pin description, which this interface keeps.
struct pin_description2 {
    // Address of the module's own variable, which the host writes through: a float* for audio, a
    // char* for text, an int16_t for a choice.
    void* variable;
    int32_t direction;
    int32_t datatype;
    const char* name;
    const char* default_value;
    const char* type_text;
    int32_t flags;
    int32_t reserved;
};

using get_module_properties2 = int32_t (*)(int32_t index, module_properties2* properties);
using make_module2 = module_record2* (*)(int32_t index, int32_t kind, host_callback2 callback, void* host_ptr);

// The unsigned sum is 0x4B56507B, below 0x80000000, so the conversion to int32_t keeps its value.
inline constexpr int32_t kMagic = int32_t(0x4B56504Cu + 47u);
inline constexpr int32_t kSdkVersion = 2230;
inline constexpr int32_t kKindModule = 1;
inline constexpr int kMaxPins = 1024;

// Opcodes and codes, as plain numbers.
inline constexpr int32_t MOD_OPEN = 0;
inline constexpr int32_t MOD_CLOSE = 1;
inline constexpr int32_t MOD_SET_SAMPLE_RATE = 2;
inline constexpr int32_t MOD_SET_BLOCK_SIZE = 3;
inline constexpr int32_t MOD_GET_PIN_PROPERTIES = 6;
inline constexpr int32_t MOD_RESUME = 8;
inline constexpr int32_t MOD_COMMAND = 12;
inline constexpr int32_t MOD_GET_PROCESS_FUNCTION_INFO = 13;
// HOST_ codes count separately from MOD_ codes: 3 is HOST_GET_SAMPLE_CLOCK in a callback but
// MOD_SET_BLOCK_SIZE in a dispatcher call.
inline constexpr int32_t HOST_SET_PIN_STATUS = 0;
inline constexpr int32_t HOST_GET_SAMPLE_CLOCK = 3;
inline constexpr int32_t HOST_SEND_MIDI = 4;
inline constexpr int32_t HOST_GET_PIN_BUFFER = 7;
inline constexpr int32_t HOST_SLEEP = 10;
inline constexpr int32_t HOST_GET_PIN_COUNT = 14;
inline constexpr int32_t HOST_RESOLVE_FILENAME = 16;
inline constexpr int32_t HOST_PROCESS_FUNCTION_CHANGED = 22;
inline constexpr int32_t UET_STAT_CHANGE = 0;
inline constexpr int32_t UET_MIDI = 2;
inline constexpr int32_t UET_RUN_MEMBER = 21;
inline constexpr int32_t DT_ENUM = 0;
inline constexpr int32_t DT_TEXT = 1;
inline constexpr int32_t DT_MIDI = 2;
inline constexpr int32_t DT_BOOL = 4;
inline constexpr int32_t DT_AUDIO = 5;
inline constexpr int32_t DT_FLOAT = 6;
inline constexpr int32_t DT_FOUR_BYTE = 8;
inline constexpr int32_t DR_IN = 0;
inline constexpr int32_t DR_OUT = 1;
inline constexpr int32_t DR_PARAMETER = 3;
inline constexpr int32_t ST_STOP = 0;
inline constexpr int32_t ST_ONE_OFF = 1;
inline constexpr int32_t ST_RUN = 2;
// The IOF_ values are single bits that combine in a pin's flags, as 0x8 | 0x10 gives 0x18.
inline constexpr int32_t IOF_AUTODUPLICATE = 0x8;
inline constexpr int32_t IOF_FILENAME = 0x10;
inline constexpr int32_t IOF_NO_POLY = 0x200;
inline constexpr int32_t IOF_NO_SLOT = 0x400;
inline constexpr int32_t IOF_TAKES_SLOT = 0x8000;

}  // namespace kv::test::m2
