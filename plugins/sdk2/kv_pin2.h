#pragma once
// One host pin as a module of the newer interface sees it: where its value
// lives and its last state. The host writes pin variables itself; a status
// change only tells the module.
#include <cstdint>

#include "plugins/sdk2/module_interface2.h"

namespace kv_sdk2 {

class KVModule_base2;

class KVPin2 {
public:
    KVPin2() = default;
    virtual ~KVPin2();
    KVPin2(const KVPin2&) = delete;
    KVPin2& operator=(const KVPin2&) = delete;

    // Binds the pin, state ST_STOP. Without a variable the pin uses storage
    // of its own, zeroed by datatype; an audio pin's storage receives its
    // buffer address from the host (HOST_GET_PIN_BUFFER) here. Text and MIDI
    // pins get no variable.
    void Init(KVModule_base2* module, int index, int datatype, void* variable);

    // Announces the output's state at a sample clock (HOST_SET_PIN_STATUS).
    void TransmitStatus(uint32_t sampleClock, int state);
    // Queues a MIDI message on this MIDI output (HOST_SEND_MIDI).
    void TransmitMidi(uint32_t sampleClock, int message);

    int Index() const { return m_index; }
    int State() const { return m_state; }
    void SetState(int state) { m_state = state; }
    int Datatype() const { return m_datatype; }
    void* Variable() const { return m_variable; }
    KVModule_base2* Module() const { return m_module; }

private:
    void* m_variable = nullptr;
    KVModule_base2* m_module = nullptr;
    int32_t m_index = -1;
    int32_t m_state = kv_sdk::ST_STOP;
    int32_t m_datatype = -1;
    // Pointer-sized because an audio pin keeps its buffer address here.
    union {
        float* audio;
        float real;
        int32_t word;
        int16_t choice;
        uint8_t flag;
    } m_storage{};
};

}  // namespace kv_sdk2
