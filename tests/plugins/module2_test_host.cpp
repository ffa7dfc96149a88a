/*
 * Plays the host for one module instance: construction makes the record, lists the pins and hands
 * out audio buffers, and later calls go through the record's function pointers. The module's
 * requests come back through the static Callback to OnCallback, which logs each one before
 * answering it. Both directions share m_clock: Process advances it, events from SetState and Midi
 * are stamped with it, and HOST_GET_SAMPLE_CLOCK reports it. Methods that reach the module use
 * m_record untested, so Made() must hold first.
 */
#include "tests/plugins/module2_test_host.h"

#include <algorithm>
#include <cstring>

namespace kv::test {

Module2Exports::Module2Exports(const ModuleLibrary& library)
    : get_properties(reinterpret_cast<m2::get_module_properties2>(library.Symbol("getModuleProperties"))),
      make(reinterpret_cast<m2::make_module2>(library.Symbol("makeModule"))) {}

Module2Instance::Module2Instance(const ModuleLibrary& library, int block_size, int pin_count)
    : m_block_size(block_size) {
    Module2Exports exports(library);
    if (!exports.make)
        return;
    // `this` travels as host_ptr, and Callback finds the instance again through the record.
    // Requests made before the record holds it are answered 0 and not logged.
    m_record = exports.make(0, m2::kKindModule, &Module2Instance::Callback, this);
    if (!m_record)
        return;
    for (int index = 0; index < m2::kMaxPins; ++index) {
        m2::pin_description2 pin;
        // Zeroed for each pin, so a field the module leaves alone reads as null or 0; the null
        // tests on `variable` rely on this.
        std::memset(&pin, 0, sizeof pin);
        if (Dispatch(m2::MOD_GET_PIN_PROPERTIES, index, 0, &pin) == 0)
            break;
        m_pins.push_back(pin);
    }
    // With three pins described, -1 gives a count of 3, while 0 or 2 is reported as given. Until
    // this line a pin count request is answered 0.
    m_pin_count = pin_count >= 0 ? pin_count : static_cast<int>(m_pins.size());
    for (int index = 0; index < static_cast<int>(m_pins.size()); ++index) {
        const m2::pin_description2& pin = m_pins[index];
        if (pin.datatype == m2::DT_AUDIO) {
            // Map entries stay put as others are added, so the address given to the module holds
            // until this vector itself is resized.
            m_buffers[index].assign(static_cast<size_t>(block_size), 0.0f);
            if (pin.variable)
                *static_cast<float**>(pin.variable) = m_buffers[index].data();
        }
    }
}

Module2Instance::~Module2Instance() {
    if (m_record)
        Close();
}

intptr_t Module2Instance::Dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) {
    return m_record->dispatcher(m_record, opcode, index, value, pointer, opt);
}

void Module2Instance::Open(float sample_rate) {
    Dispatch(m2::MOD_SET_SAMPLE_RATE, 0, 0, nullptr, sample_rate);
    Dispatch(m2::MOD_SET_BLOCK_SIZE, 0, m_block_size);
    Dispatch(m2::MOD_OPEN);
}

void Module2Instance::Process(int32_t bufferOffset, int32_t sampleFrames) {
    m_record->process(m_record->object, bufferOffset, sampleFrames);
    // Advanced after the call, so a clock request from inside process gets the span's start: from
    // 128, a span of 64 reports 128 and leaves 192.
    m_clock += static_cast<uint32_t>(sampleFrames);
}

void Module2Instance::Event(uint32_t time, int32_t type, int32_t value1, int32_t value2, intptr_t pointer) {
    // The event lives on the stack, so its address is valid only during the call.
    m2::module_event2 event{time, type, value1, value2, reinterpret_cast<void*>(pointer)};
    m_record->event(m_record->object, &event);
}

void Module2Instance::SetText(int pin, const std::string& text, int32_t state) {
    // Kept even for a pin without a variable, because HOST_RESOLVE_FILENAME looks the text up
    // here. Assigning may move the characters, so the module's pointer is rewritten each time.
    m_texts[pin] = text;
    if (pin < static_cast<int>(m_pins.size()) && m_pins[pin].variable)
        *static_cast<char**>(m_pins[pin].variable) = m_texts[pin].data();
    // Sent after the write, so a module that reads its variable while handling the event sees the
    // new text.
    SetState(pin, state);
}

void Module2Instance::SetChoice(int pin, int16_t value, int32_t state) {
    if (pin < static_cast<int>(m_pins.size()) && m_pins[pin].variable)
        *static_cast<int16_t*>(m_pins[pin].variable) = value;
    SetState(pin, state);
}

void Module2Instance::Close() {
    Dispatch(m2::MOD_CLOSE);
    // Keeps the destructor from sending MOD_CLOSE a second time after an explicit Close.
    m_record = nullptr;
}

void Module2Instance::Fill(int pin, float value) {
    std::vector<float>& buffer = m_buffers[pin];
    std::fill(buffer.begin(), buffer.end(), value);
}

int Module2Instance::Count(int32_t opcode) const {
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const Host2Call& c) { return c.opcode == opcode; }));
}

intptr_t Module2Instance::Callback(m2::module_record2* record, int32_t opcode, int32_t index, intptr_t value,
                                   void* pointer, float) {
    if (!record || !record->host_ptr)
        return 0;
    return static_cast<Module2Instance*>(record->host_ptr)->OnCallback(opcode, index, value, pointer);
}

intptr_t Module2Instance::OnCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer) {
    m_calls.push_back({opcode, index, value, pointer});
    switch (opcode) {
    case m2::HOST_GET_PIN_COUNT:
        return m_pin_count;
    case m2::HOST_GET_SAMPLE_CLOCK:
        return static_cast<intptr_t>(m_clock);
    case m2::HOST_GET_PIN_BUFFER: {
        auto it = m_buffers.find(index);
        return it == m_buffers.end() ? 0 : reinterpret_cast<intptr_t>(it->second.data());
    }
    case m2::HOST_SEND_MIDI:
        // The pointer argument carries the message's clock as an integer and is never
        // dereferenced.
        m_sent_midi.push_back({index, static_cast<int32_t>(value),
                               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer))});
        return 0;
    case m2::HOST_SLEEP:
        return 1;
    case m2::HOST_RESOLVE_FILENAME: {
        if (!pointer || value <= 0)
            return 0;
        const std::string text = m_texts.count(index) ? m_texts[index] : std::string();
        const std::string path = m_resolve ? m_resolve(text) : m_folder + "/" + text;
        // Leaves room for the terminator: a size of 5 cuts "/tmp/a" to "/tmp". Sizes of 0 or less
        // were refused above, since the unsigned subtraction would wrap for 0.
        const size_t n = std::min(path.size(), static_cast<size_t>(value) - 1);
        std::memcpy(pointer, path.data(), n);
        static_cast<char*>(pointer)[n] = '\0';
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace kv::test
