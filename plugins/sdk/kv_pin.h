#pragma once
// One engine pin as a module sees it: where its value lives, its last state,
// and the host requests that concern it.
#include <cstdint>

#include "plugins/sdk/module_interface.h"

namespace kv_sdk {

class KVModule_base;

class KVPin {
public:
    KVPin() = default;
    virtual ~KVPin();
    KVPin(const KVPin&) = delete;
    KVPin& operator=(const KVPin&) = delete;

    // Binds the pin. Without a variable the pin uses storage of its own,
    // zeroed by datatype; an audio pin's storage receives its buffer address
    // from the host (HOST_GET_PIN_BUFFER) once, here. Text and MIDI pins get
    // no storage.
    void Init(KVModule_base* module, int index, int datatype, void* variable);

    // Announces the output's state at a sample clock (HOST_SET_PIN_STATUS).
    void TransmitStatus(uint32_t sampleClock, int state);
    // Queues a MIDI message on a MIDI output (HOST_SEND_MIDI). A clock before
    // the module's own is reported and sent at the module's clock.
    void TransmitMidi(uint32_t sampleClock, int message);
    // A status-change event for this pin: stores the state and the value by
    // datatype, then tells the module. ST_ONE_OFF is seen only inside
    // OnInputStatusChange and stored as ST_STOP afterwards.
    void OnStatusUpdate(int state, intptr_t value);
    bool IsConnected();
    // An audio pin's sample at the module's clock; 0 outside the current block.
    float GetValue();

    int Index() const { return m_index; }
    int State() const { return m_state; }
    int Datatype() const { return m_datatype; }
    void* Variable() const { return m_variable; }
    KVModule_base* Module() const { return m_module; }

private:
    void* m_variable = nullptr;
    KVModule_base* m_module = nullptr;
    int32_t m_index = -1;
    int32_t m_state = ST_STOP;
    int32_t m_datatype = -1;
    // The pin's own storage; pointer-sized because an audio pin keeps its
    // buffer address here.
    union {
        float* audio;
        float real;
        int16_t choice;
        uint8_t flag;
    } m_storage{};
};

}  // namespace kv_sdk
