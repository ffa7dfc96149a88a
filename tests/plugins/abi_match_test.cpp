// The engine and the module SDK each hold the classic module interface's
// declarations (module libraries link against nothing of the engine). This
// file compares the two copies at compile time, so they cannot drift apart:
// sizes, offsets, entry signatures, opcodes and the shared codes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "engine/core/interface_object.h"
#include "engine/core/ug_event.h"
#include "engine/module_host/classic_module_abi.h"
#include "plugins/sdk/kv_event.h"
#include "plugins/sdk/module_interface.h"

namespace {

namespace e = kv;
namespace m = kv_sdk;

// Needs the aliases e and m in scope, and is undefined again at the end with SAME_CODE. The
// stringized type and field become the assert's message, so a failed build names the exact field,
// with " size" added when the width is what differs.
#define SAME_FIELD(E, M, field)                                                        \
    static_assert(offsetof(e::E, field) == offsetof(m::M, field), #E "::" #field);     \
    static_assert(sizeof(e::E::field) == sizeof(m::M::field), #E "::" #field " size")

// x86-64: pointers and intptr_t are 8 bytes, and the layouts below assume it.
static_assert(sizeof(void*) == 8 && sizeof(intptr_t) == 8);

// module_record
static_assert(sizeof(e::module_record) == sizeof(m::module_record));
// The literal catches a change made to both copies at once, which the comparison above would let
// through.
static_assert(sizeof(e::module_record) == 136);
// Records of equal size can still differ in alignment, which decides where they may be placed in
// memory.
static_assert(alignof(e::module_record) == alignof(m::module_record));
// The reserved fields are compared as well, because they hold the named ones at their distances.
SAME_FIELD(module_record, module_record, magic);
SAME_FIELD(module_record, module_record, dispatcher);
SAME_FIELD(module_record, module_record, reserved1);
SAME_FIELD(module_record, module_record, host_ptr);
SAME_FIELD(module_record, module_record, reserved2);
SAME_FIELD(module_record, module_record, object);
SAME_FIELD(module_record, module_record, reserved3);
SAME_FIELD(module_record, module_record, version);
SAME_FIELD(module_record, module_record, process);
SAME_FIELD(module_record, module_record, reserved4);
static_assert(offsetof(e::module_record, magic) == 0);
static_assert(offsetof(e::module_record, dispatcher) == 8);
static_assert(offsetof(e::module_record, host_ptr) == 32);
static_assert(offsetof(e::module_record, object) == 48);
// Version ends where process begins, 64 - 60 = 4 bytes. The process pointer then runs to 72, which
// leaves 136 - 72 = 64 bytes at the end of the record.
static_assert(offsetof(e::module_record, version) == 60);
static_assert(offsetof(e::module_record, process) == 64);

// pin_description
static_assert(sizeof(e::pin_description) == sizeof(m::pin_description));
static_assert(sizeof(e::pin_description) == 48);
// The test host passes the address of such a record through a void pointer and reads back what the
// module wrote. The compiler can't check that hand-over, so a shifted field would be misread
// without any error.
SAME_FIELD(pin_description, pin_description, variable);
SAME_FIELD(pin_description, pin_description, direction);
SAME_FIELD(pin_description, pin_description, datatype);
SAME_FIELD(pin_description, pin_description, name);
SAME_FIELD(pin_description, pin_description, default_value);
SAME_FIELD(pin_description, pin_description, type_text);
SAME_FIELD(pin_description, pin_description, flags);
SAME_FIELD(pin_description, pin_description, reserved);

// module_properties
static_assert(sizeof(e::module_properties) == sizeof(m::module_properties));
static_assert(sizeof(e::module_properties) == 32);
SAME_FIELD(module_properties, module_properties, name);
SAME_FIELD(module_properties, module_properties, id);
SAME_FIELD(module_properties, module_properties, about);
SAME_FIELD(module_properties, module_properties, flags);
SAME_FIELD(module_properties, module_properties, reserved);

// The event frame, on both sides, and the SDK's queued event.
static_assert(sizeof(e::module_event_frame) == sizeof(m::event_frame));
// Three 4-byte fields take 12 bytes, 4 bytes of padding bring value2 to offset 16, and value2,
// pointer and reserved take 8 each: 16 + 24 = 40.
static_assert(sizeof(e::module_event_frame) == 40);
SAME_FIELD(module_event_frame, event_frame, time_stamp);
SAME_FIELD(module_event_frame, event_frame, event_type);
SAME_FIELD(module_event_frame, event_frame, value1);
SAME_FIELD(module_event_frame, event_frame, value2);
SAME_FIELD(module_event_frame, event_frame, pointer);
SAME_FIELD(module_event_frame, event_frame, reserved);
static_assert(sizeof(e::module_event_frame::value2) == sizeof(void*), "a text address fits value2");
// KvEvent must lie over the frame field for field, though it is a separate type with one name of
// its own.
static_assert(sizeof(m::KvEvent) == sizeof(m::event_frame));
static_assert(offsetof(m::KvEvent, time_stamp) == offsetof(m::event_frame, time_stamp));
static_assert(offsetof(m::KvEvent, event_type) == offsetof(m::event_frame, event_type));
static_assert(offsetof(m::KvEvent, value1) == offsetof(m::event_frame, value1));
static_assert(offsetof(m::KvEvent, value2) == offsetof(m::event_frame, value2));
static_assert(offsetof(m::KvEvent, pointer) == offsetof(m::event_frame, pointer));
// The slot named next in KvEvent is the frame's reserved one, so the two names share their bytes.
static_assert(offsetof(m::KvEvent, next) == offsetof(m::event_frame, reserved));

// Entry signatures: the same result and arguments, the record pointer aside.
template <class F>
struct Signature;
// Splits an entry type into its result and the arguments after the record. The host callback's
// arguments become int32_t, int32_t, intptr_t, void*, float. Anything that is not a function
// pointer with a pointer first has no definition here and fails to compile.
template <class R, class Record, class... Args>
struct Signature<R (*)(Record*, Args...)> {
    using result = R;
    using arguments = std::tuple<Args...>;
};
// True only if the results and the remaining arguments are both exactly the same types; an int32_t
// against an intptr_t is enough to make it false.
template <class EngineEntry, class ModuleEntry>
constexpr bool SameSignature =
    std::is_same_v<typename Signature<EngineEntry>::result, typename Signature<ModuleEntry>::result> &&
    std::is_same_v<typename Signature<EngineEntry>::arguments, typename Signature<ModuleEntry>::arguments>;

static_assert(SameSignature<e::module_dispatcher, m::dispatcher_entry>);
static_assert(SameSignature<e::module_process, m::process_entry>);
static_assert(SameSignature<e::host_callback, m::host_callback>);
static_assert(std::is_same_v<Signature<e::host_callback>::result, intptr_t>, "answers carry addresses");
// Positions count from zero after the record is dropped: 0 is the opcode, 1 the index, 2 the
// value.
static_assert(std::is_same_v<std::tuple_element_t<2, Signature<e::host_callback>::arguments>, intptr_t>,
              "value carries addresses");
// The result is a pointer to each side's own record, so SameSignature would be false here. Each
// entry type is instead checked against its own side's declarations.
static_assert(std::is_same_v<e::module_record* (*)(e::host_callback), e::module_main>);
static_assert(std::is_same_v<m::module_record* (*)(m::host_callback), m::main_entry>);

// Magic and limits.
static_assert(e::kModuleMagic == m::kModuleMagic && e::kModuleMagic == 0x4B56507B);
static_assert(e::kModuleMagicSwapped == m::kModuleMagicSwapped && e::kModuleMagicSwapped == 0x4C50567A);
static_assert(e::IsModuleMagic(0x4B56507B) && e::IsModuleMagic(0x4C50567A));
// Near misses must be refused: the first differs from kModuleMagic only in its last digit, and
// zero is what a cleared record holds.
static_assert(!e::IsModuleMagic(0x4B56507A) && !e::IsModuleMagic(0x4B56504C) && !e::IsModuleMagic(0));
static_assert(e::kModuleTextBufferSize == m::kModuleTextBufferSize);
// The test host asks for pin descriptions up to this limit.
static_assert(e::kMaxModulePins == m::kMaxModulePins);

// Opcodes and codes: the same values on both sides.
#define SAME_CODE(name) static_assert(int32_t(e::name) == int32_t(m::name), #name)

// The casts to int32_t let codes from two unrelated enums be compared. A name that either side
// lacks stops the build too.
SAME_CODE(MOD_OPEN);
SAME_CODE(MOD_CLOSE);
SAME_CODE(MOD_SET_SAMPLE_RATE);
SAME_CODE(MOD_SET_BLOCK_SIZE);
SAME_CODE(MOD_GET_UNIQUE_ID);
SAME_CODE(MOD_GET_NAME);
SAME_CODE(MOD_GET_PIN_PROPERTIES);
SAME_CODE(MOD_ADD_EVENT);
SAME_CODE(MOD_RESUME);
SAME_CODE(MOD_GET_MODULE_PROPERTIES);
SAME_CODE(MOD_QUERY_IDLE);
SAME_CODE(MOD_GET_SDK_VERSION);
// Fixed numbers at the start and end of the list catch a shift made in both copies alike.
static_assert(e::MOD_OPEN == 0 && e::MOD_QUERY_IDLE == 10 && e::MOD_GET_SDK_VERSION == 11);

SAME_CODE(HOST_SET_PIN_STATUS);
SAME_CODE(HOST_IS_PIN_CONNECTED);
SAME_CODE(HOST_UPDATE_PIN_TEXT);
SAME_CODE(HOST_GET_SAMPLE_CLOCK);
SAME_CODE(HOST_SEND_MIDI);
SAME_CODE(HOST_GET_INPUT_COUNT);
SAME_CODE(HOST_GET_OUTPUT_COUNT);
SAME_CODE(HOST_GET_PIN_BUFFER);
SAME_CODE(HOST_GET_BLOCK_START_CLOCK);
SAME_CODE(HOST_GET_TIME_INFO);
SAME_CODE(HOST_SLEEP);
SAME_CODE(HOST_GET_FIRST_CLONE);
SAME_CODE(HOST_GET_NEXT_CLONE);
SAME_CODE(HOST_GET_PIN_COUNT);
// The place in the list above is not the number: HOST_SLEEP is 10 and the next one listed is 12,
// so 11 is not used by either.
static_assert(e::HOST_SET_PIN_STATUS == 0 && e::HOST_SLEEP == 10 && e::HOST_GET_FIRST_CLONE == 12 &&
              e::HOST_GET_PIN_COUNT == 14);

// The codes of the shared numbering that modules use (the engine's own enums).
SAME_CODE(DT_ENUM);
SAME_CODE(DT_TEXT);
SAME_CODE(DT_MIDI);
SAME_CODE(DT_BOOL);
SAME_CODE(DT_AUDIO);
SAME_CODE(DT_FLOAT);
// From here to the end only agreement is checked; no number is written out for these codes.
SAME_CODE(DR_IN);
SAME_CODE(DR_OUT);
SAME_CODE(DR_PARAMETER);
SAME_CODE(ST_STOP);
SAME_CODE(ST_ONE_OFF);
SAME_CODE(ST_RUN);
SAME_CODE(UET_STAT_CHANGE);
SAME_CODE(UET_MIDI);
SAME_CODE(UET_RUN_FUNCTION);
SAME_CODE(IOF_AUTODUPLICATE);
SAME_CODE(IOF_NO_POLY);

#undef SAME_CODE
#undef SAME_FIELD

}  // namespace

// The comparisons above fail the build; this keeps the file visible in the test list.
TEST(ClassicModuleAbi, EngineAndSdkDeclarationsMatch) {
    SUCCEED();
}
