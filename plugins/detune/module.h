#pragma once
// Unison detune: placed after a voice's MIDI to CV conversion, adds to the
// voice's pitch the detune step times the number of other voices that
// already held the same pitch when this voice's gate opened. With the
// unison voice manager sending a note to several voices, the voices of one
// note get 0, 1, 2, ... detune steps.
#include "plugins/sdk/kv_module_base.h"

namespace detune {

class Module : public kv_sdk::KVModule_base {
public:
    enum { PN_GATE_IN, PN_PITCH_IN, PN_DETUNE, PN_OUT };

    explicit Module(kv_sdk::host_callback callback);

    void Open() override;
    void OnInputStatusChange(kv_sdk::KVPin* pin) override;
    bool GetModuleProperties(kv_sdk::module_properties* properties) override;
    bool GetPinProperties(int index, kv_sdk::pin_description* description) override;

    // The only routine. With a static output it sleeps a block after the
    // last input change; it keeps no time-based state.
    virtual void ProcessDetune(int bufferOffset, int sampleFrames);

    float Multiplier() const { return m_multiplier; }

private:
    float* m_gate_in = nullptr;
    float* m_pitch_in = nullptr;
    float* m_detune = nullptr;
    float* m_out = nullptr;

    float m_gate_state = 0.0f;
    float m_pitch = 0.0f;
    float m_multiplier = 0.0f;
    bool m_pitch_streams = false;
    bool m_detune_streams = false;
    bool m_static = false;
    int m_sleep_countdown = 0;
    int m_block_size = 1024;
};

}  // namespace detune
