#pragma once
// The journal module: a test-only module library, written without the SDK,
// that records everything the engine sends it (dispatcher calls with their
// arguments, event frames, process calls) in a journal the test reads
// through the library's export `kvtest_get_journal`. Its audio output copies its
// audio input. Shared by the library and the tests, so it uses plain types
// only.
#include <cstddef>
#include <cstdint>

namespace kvtest_journal {

// Pin order of the module.
enum Pin : int32_t {
    PIN_AUDIO_IN,
    PIN_AUDIO_OUT,
    PIN_TEXT_IN,
    PIN_MIDI_IN_A,
    PIN_MIDI_OUT,
    PIN_MIDI_IN_B,
    PIN_LEVEL,
    PIN_MODE,
    PIN_COUNT
};

enum EntryKind : int32_t {
    ENTRY_MAIN,      // `main` made an instance (record tags it)
    ENTRY_DISPATCH,  // a dispatcher call; MOD_ADD_EVENT also fills the frame fields
    ENTRY_PROCESS,   // a process call
};

struct Entry {
    const void* record;
    int32_t kind;
    int32_t opcode;
    int32_t index;
    int32_t value;
    float opt;
    // MOD_ADD_EVENT: the frame as received. MOD_CLOSE: value2 is the text
    // variable at the time of the close.
    uint32_t time;
    int32_t type;
    int32_t value1;
    intptr_t value2;
    intptr_t pointer;
    intptr_t reserved;
    // Process calls.
    int32_t buffer_offset;
    int32_t sample_frames;
    // A state change of the text pin: the text the module read at the
    // frame's value2 (the address of the source's text), cut to fit.
    char text[48];
};

// Read by `main` when it starts (later changes affect later instances only).
struct Config {
    int32_t idle_answer = 1;         // MOD_QUERY_IDLE
    int32_t unit_flags = 0;          // module_properties.flags
    int32_t bad_magic = 0;           // `main` answers a record whose magic is wrong
    int32_t main_host_opcode = -1;   // asked from inside `main` (-1: nothing)
};

// The module's own variables of its pins, reachable through the record's
// object field.
struct PinVariables {
    float* audio_in;
    float* audio_out;
    char* text;
    float level;
    int16_t mode;
    intptr_t main_host_answer;  // the answer to Config::main_host_opcode
};

struct Journal {
    static constexpr size_t kCapacity = 8192;
    Config config;
    size_t count;
    bool overflow;
    // Instances made by `main` and not closed; the library frees the ones
    // left when it is unloaded.
    int32_t live_instances;
    Entry entries[kCapacity];
};

}  // namespace kvtest_journal
