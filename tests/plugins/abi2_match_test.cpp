// A host of the newer module interface and the module SDK each hold the
// interface's declarations. This file compares the test host's copy with the
// SDK's at compile time: sizes, offsets, entry signatures, opcodes and codes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "plugins/sdk2/module_interface2.h"
#include "tests/plugins/module2_host_abi.h"

namespace {

namespace h = kv::test::m2;
namespace m = kv_sdk2;

// Each use makes two asserts for one field, first its offset and then its size. The size check
// catches a field that was narrowed while padding kept everything after it in place. The macro
// takes both type names because a record can be named differently on the two sides, and the last
// assert has no semicolon, so the use supplies it. Field types are not compared, only where a
// field lies and how wide it is.
#define SAME_FIELD(H, M, field)                                                        \
    static_assert(offsetof(h::H, field) == offsetof(m::M, field), #H "::" #field);     \
    static_assert(sizeof(h::H::field) == sizeof(m::M::field), #H "::" #field " size")

// The byte counts written out below hold only with 8-byte pointers, so a 32-bit build stops here
// with the plain cause.
static_assert(sizeof(void*) == 8 && sizeof(intptr_t) == 8);

// module_record2: 72 bytes.
static_assert(sizeof(h::module_record2) == 72 && sizeof(m::module_record2) == 72);
// Equal total sizes would still hold if two fields of the same width changed places, so each field
// is compared by itself, the reserved ones included.
SAME_FIELD(module_record2, module_record2, magic);
SAME_FIELD(module_record2, module_record2, version);
SAME_FIELD(module_record2, module_record2, host_ptr);
SAME_FIELD(module_record2, module_record2, object);
SAME_FIELD(module_record2, module_record2, reserved1);
SAME_FIELD(module_record2, module_record2, dispatcher);
SAME_FIELD(module_record2, module_record2, process);
SAME_FIELD(module_record2, module_record2, event);
SAME_FIELD(module_record2, module_record2, reserved2);
// The comparisons above show only that the copies agree. These literals fix the layout itself, so
// the same edit made to both copies still fails. Naming the SDK's side is enough, because the
// host's offsets are already proven equal to it.
static_assert(offsetof(m::module_record2, version) == 4);
static_assert(offsetof(m::module_record2, host_ptr) == 8);
static_assert(offsetof(m::module_record2, object) == 16);
static_assert(offsetof(m::module_record2, reserved1) == 24);
static_assert(offsetof(m::module_record2, dispatcher) == 32);
static_assert(offsetof(m::module_record2, process) == 40);
static_assert(offsetof(m::module_record2, event) == 48);
// The record is 72 bytes, so 72 - 56 leaves the last 16 bytes from here on.
static_assert(offsetof(m::module_record2, reserved2) == 56);

// module_properties2.
static_assert(sizeof(h::module_properties2) == sizeof(m::module_properties2));
SAME_FIELD(module_properties2, module_properties2, id);
SAME_FIELD(module_properties2, module_properties2, name);
SAME_FIELD(module_properties2, module_properties2, about);
SAME_FIELD(module_properties2, module_properties2, reserved);
SAME_FIELD(module_properties2, module_properties2, sdk_version);
// The offsets of this record are fixed but its total size is not: the assert above asks only that
// both copies have the same one.
static_assert(offsetof(m::module_properties2, name) == 8);
static_assert(offsetof(m::module_properties2, about) == 16);
static_assert(offsetof(m::module_properties2, reserved) == 24);
static_assert(offsetof(m::module_properties2, sdk_version) == 32);

// The host's event ends with a pointer-sized field.
static_assert(sizeof(h::module_event2) == sizeof(m::host_event) && sizeof(m::host_event) == 24);
// The two sides name this record differently, module_event2 and host_event, but the field names
// must be the same for the macro to compile.
SAME_FIELD(module_event2, host_event, time_stamp);
SAME_FIELD(module_event2, host_event, event_type);
SAME_FIELD(module_event2, host_event, value1);
SAME_FIELD(module_event2, host_event, value2);
SAME_FIELD(module_event2, host_event, pointer);
// With 24 bytes in all, 24 - 16 leaves 8 for the pointer, and the four fields before it share the
// first 16.
static_assert(offsetof(m::host_event, pointer) == 16);

// process_function_info: {1, its size, pointer at 8, 0}.
static_assert(sizeof(h::process_function_info2) == sizeof(m::process_function_info));
SAME_FIELD(process_function_info2, process_function_info, version);
SAME_FIELD(process_function_info2, process_function_info, size);
SAME_FIELD(process_function_info2, process_function_info, routine);
SAME_FIELD(process_function_info2, process_function_info, reserved);
static_assert(offsetof(m::process_function_info, routine) == 8);

// The pin description is the classic one.
static_assert(sizeof(h::pin_description2) == sizeof(m::pin_description) && sizeof(m::pin_description) == 48);
SAME_FIELD(pin_description2, pin_description, variable);
SAME_FIELD(pin_description2, pin_description, direction);
SAME_FIELD(pin_description2, pin_description, datatype);
SAME_FIELD(pin_description2, pin_description, name);
SAME_FIELD(pin_description2, pin_description, default_value);
SAME_FIELD(pin_description2, pin_description, type_text);
SAME_FIELD(pin_description2, pin_description, flags);
SAME_FIELD(pin_description2, pin_description, reserved);

// Entry signatures: the same results and arguments, records aside.
template <class F>
struct Signature;
// Takes a function pointer type apart: the first parameter, which must be a pointer, is dropped,
// and the result and the remaining parameters are kept. For intptr_t (*)(X*, int32_t, void*) that
// gives intptr_t and std::tuple<int32_t, void*>. The general template has no body, so a type of
// another shape stops the build instead of comparing equal.
template <class R, class First, class... Args>
struct Signature<R (*)(First*, Args...)> {
    using result = R;
    using arguments = std::tuple<Args...>;
};
// Each side declares its own record type, so whole entry types would differ even when the calls
// match. Order counts among the remaining arguments, since tuples with swapped elements are
// different types.
template <class H, class M>
constexpr bool SameSignature = std::is_same_v<typename Signature<H>::result, typename Signature<M>::result> &&
                               std::is_same_v<typename Signature<H>::arguments, typename Signature<M>::arguments>;

static_assert(SameSignature<h::module_dispatcher2, m::dispatcher_entry2>);
// Whole types can be compared here, which also proves that the entry mentions no type belonging to
// one side only.
static_assert(std::is_same_v<h::module_process2, m::process_entry2>);
static_assert(SameSignature<h::host_callback2, m::host_callback2>);
static_assert(std::is_same_v<h::run_member2, m::run_member_entry>);
// A 32-bit result would cut off the upper half of an 8-byte address.
static_assert(std::is_same_v<Signature<m::dispatcher_entry2>::result, intptr_t>, "answers carry addresses");
static_assert(std::is_same_v<Signature<m::host_callback2>::result, intptr_t>, "answers carry addresses");
// The first parameter is an int32_t, not a pointer, so Signature does not accept this type. The
// properties record is also each side's own, hence one spelled-out check per side.
static_assert(std::is_same_v<h::get_module_properties2,
                             int32_t (*)(int32_t, h::module_properties2*)>);
static_assert(std::is_same_v<m::get_module_properties_entry, int32_t (*)(int32_t, m::module_properties2*)>);
static_assert(std::is_same_v<m::make_module_entry,
                             m::module_record2* (*)(int32_t, int32_t, m::host_callback2, void*)>);

// Constants and codes.
static_assert(h::kMagic == m::kModuleMagic);
// The version is also fixed as a number, so raising it means changing both copies and this line
// together.
static_assert(h::kSdkVersion == m::kSdkVersion2 && m::kSdkVersion2 == 2230);
static_assert(h::kKindModule == m::kModuleKind);
static_assert(h::kMaxPins == m::kMaxModulePins);
// From here on only equality is asked: giving a code a new number on both sides alike passes.
static_assert(h::MOD_OPEN == m::MOD_OPEN && h::MOD_CLOSE == m::MOD_CLOSE);
static_assert(h::MOD_SET_SAMPLE_RATE == m::MOD_SET_SAMPLE_RATE && h::MOD_SET_BLOCK_SIZE == m::MOD_SET_BLOCK_SIZE);
static_assert(h::MOD_GET_PIN_PROPERTIES == m::MOD_GET_PIN_PROPERTIES && h::MOD_RESUME == m::MOD_RESUME);
static_assert(h::MOD_COMMAND == m::MOD_COMMAND);
static_assert(h::MOD_GET_PROCESS_FUNCTION_INFO == m::MOD_GET_PROCESS_FUNCTION_INFO);
static_assert(h::HOST_SET_PIN_STATUS == m::HOST_SET_PIN_STATUS);
static_assert(h::HOST_GET_SAMPLE_CLOCK == m::HOST_GET_SAMPLE_CLOCK);
static_assert(h::HOST_SEND_MIDI == m::HOST_SEND_MIDI);
static_assert(h::HOST_GET_PIN_BUFFER == m::HOST_GET_PIN_BUFFER);
static_assert(h::HOST_SLEEP == m::HOST_SLEEP);
static_assert(h::HOST_GET_PIN_COUNT == m::HOST_GET_PIN_COUNT);
static_assert(h::HOST_RESOLVE_FILENAME == m::HOST_RESOLVE_FILENAME);
static_assert(h::HOST_PROCESS_FUNCTION_CHANGED == m::HOST_PROCESS_FUNCTION_CHANGED);
static_assert(h::UET_STAT_CHANGE == m::UET_STAT_CHANGE && h::UET_MIDI == m::UET_MIDI);
static_assert(h::UET_RUN_MEMBER == m::UET_RUN_MEMBER);
static_assert(h::DT_FOUR_BYTE == m::DT_FOUR_BYTE);
// These codes are taken from kv_sdk, not kv_sdk2, so the newer host's copy is held to the classic
// SDK's numbering.
static_assert(h::DT_ENUM == kv_sdk::DT_ENUM && h::DT_TEXT == kv_sdk::DT_TEXT && h::DT_MIDI == kv_sdk::DT_MIDI);
static_assert(h::DT_BOOL == kv_sdk::DT_BOOL && h::DT_AUDIO == kv_sdk::DT_AUDIO && h::DT_FLOAT == kv_sdk::DT_FLOAT);
static_assert(h::IOF_AUTODUPLICATE == kv_sdk::IOF_AUTODUPLICATE && h::IOF_NO_POLY == kv_sdk::IOF_NO_POLY);
static_assert(h::IOF_FILENAME == m::IOF_FILENAME && h::IOF_NO_SLOT == m::IOF_NO_SLOT);
static_assert(h::IOF_TAKES_SLOT == m::IOF_TAKES_SLOT);

}  // namespace

// The checks above are compile-time; this records that the file was built.
TEST(Module2AbiMatch, HostAndSdkDeclarationsAgree) { SUCCEED(); }
