#pragma once
// Zintone: a cheap sine oscillator. The sine comes from the two-term
// recurrence y[n] = 2 cos(w) y[n-1] - y[n-2], so a sample costs one multiply
// and one subtraction; trigonometry runs only when the pitch changes, and a
// change keeps the phase (no click).
#include "plugins/sdk/kv_module_base.h"

namespace zintone {

class Module : public kv_sdk::KVModule_base {
public:
    enum { PN_PITCH, PN_SIGNAL_OUT, PN_FREQ_SCALE };
    enum { FREQ_SCALE_VOLT_PER_OCTAVE = 0, FREQ_SCALE_VOLT_PER_KHZ = 1 };

    explicit Module(kv_sdk::host_callback callback);

    void Open() override;
    void OnInputStatusChange(kv_sdk::KVPin* pin) override;
    bool GetModuleProperties(kv_sdk::module_properties* properties) override;
    bool GetPinProperties(int index, kv_sdk::pin_description* description) override;

    // The only routine: runs every sample; the oscillator never sleeps.
    virtual void ProcessSine(int bufferOffset, int sampleFrames);

private:
    // New step for pitch p (signal units), keeping the present phase.
    void SetPitch(float pitch);

    // Pin variables; the engine writes the audio buffers' addresses.
    float* m_pitch = nullptr;
    float* m_signal_out = nullptr;
    short m_freq_scale = FREQ_SCALE_VOLT_PER_OCTAVE;

    // -999 is no pitch any input gives, so the first sample always counts as a change.
    float m_previous_pitch = -999.0f;
    double m_freq_hz = 0.0;
    double m_period = 1.0 / 44100.0;
    double m_w = 0.0;   // radians per sample
    double m_k = 0.0;   // 2 cos w
    double m_y1 = 0.0;  // last output of the recurrence
    double m_y2 = 0.0;  // the one before
    bool m_first_time = true;
};

}  // namespace zintone
