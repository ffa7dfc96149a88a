#pragma once
// A small host of the newer module interface, for tests of its module
// libraries: loads a library from disk, makes an instance through
// `makeModule`, lists its pins and gives each pin what a host gives it
// (sample buffers, text and choice variables it writes itself), then drives
// the instance through its record only: dispatcher opcodes, the `process`
// entry (read again after HOST_PROCESS_FUNCTION_CHANGED) and the `event`
// entry. Every host request is recorded; MIDI the module sends is kept.
// It speaks only its own copy of the declarations (module2_host_abi.h).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/plugins/classic_test_host.h"
#include "tests/plugins/module2_host_abi.h"

namespace kv::test {

struct Module2Exports {
    explicit Module2Exports(const ModuleLibrary& library);
    m2::get_module_properties2 get_properties = nullptr;
    m2::make_module2 make = nullptr;
};

struct Host2Call {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* pointer;
};

struct SentMidi {
    int32_t pin;
    int32_t message;
    uint32_t clock;
    bool operator==(const SentMidi&) const = default;
};

class Module2Instance {
public:
    // Makes the instance (index 0, kind 1) and lists its pins. The host holds
    // `pin_count` pins, or as many as are described when it is -1.
    Module2Instance(const ModuleLibrary& library, int block_size = 64, int pin_count = -1);
    ~Module2Instance();
    Module2Instance(const Module2Instance&) = delete;
    Module2Instance& operator=(const Module2Instance&) = delete;

    bool Made() const { return m_record != nullptr; }
    m2::module_record2* Record() const { return m_record; }
    const std::vector<m2::pin_description2>& Pins() const { return m_pins; }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                      float opt = 0.0f);
    // Sample rate, block size, then MOD_OPEN.
    void Open(float sample_rate = 48000.0f);
    // The record's `process` over [offset, offset + frames).
    void Process(int32_t bufferOffset, int32_t sampleFrames);
    void Block() { Process(0, m_block_size); }
    void Event(uint32_t time, int32_t type, int32_t value1, int32_t value2, intptr_t pointer);
    // Writes the pin's variable the way a host does, then sends the status change.
    void SetText(int pin, const std::string& text, int32_t state = m2::ST_ONE_OFF);
    void SetChoice(int pin, int16_t value, int32_t state = m2::ST_ONE_OFF);
    void SetState(int pin, int32_t state) { Event(m_clock, m2::UET_STAT_CHANGE, state, 0, pin); }
    void Midi(int input, int32_t message) { Event(m_clock, m2::UET_MIDI, message, input, 0); }
    // MOD_CLOSE; the instance is gone afterwards.
    void Close();

    std::vector<float>& Buffer(int pin) { return m_buffers[pin]; }
    // Sets every sample of an audio input's buffer.
    void Fill(int pin, float value);
    int BlockSize() const { return m_block_size; }

    // Answers.
    uint32_t m_clock = 0;
    // The path HOST_RESOLVE_FILENAME gives for a text: by default
    // m_folder + "/" + text.
    std::string m_folder = "/tmp";
    std::function<std::string(const std::string& text)> m_resolve;

    std::vector<Host2Call> m_calls;
    std::vector<SentMidi> m_sent_midi;
    int Count(int32_t opcode) const;

private:
    static intptr_t Callback(m2::module_record2* record, int32_t opcode, int32_t index, intptr_t value,
                             void* pointer, float opt);
    intptr_t OnCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer);

    m2::module_record2* m_record = nullptr;
    std::vector<m2::pin_description2> m_pins;
    int m_pin_count = 0;
    int m_block_size;
    std::map<int, std::vector<float>> m_buffers;
    std::map<int, std::string> m_texts;
};

}  // namespace kv::test
