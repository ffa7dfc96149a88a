#pragma once
// The one-pole filters ("1 Pole LP", "1 Pole HP"): 6 dB per octave low pass,
// and the same filter's high-pass output (input minus low pass). Cutoff
// follows "Pitch" (1 V per octave, 5 V = 440 Hz, or 1 V per kHz); pitches
// from 0 to 10 V read the shared coefficient table "1 pole l", others take
// the exponential. A static pitch runs a routine with a stored coefficient,
// a streaming one computes the coefficient per sample. Settles and sleeps
// (see ug_settling_filter): at rest the low pass holds the input, the high
// pass 0.
#include <cstdint>
#include <new>
#include <vector>

#include "modules/filters/filter_support.h"
#include "modules/filters/settling_filter.h"

namespace kv {

class ULookup;

class ug_filter_1pole : public ug_settling_filter {
public:
    enum { PN_SIGNAL, PN_PITCH, PN_OUTPUT, PN_FREQ_SCALE };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_filter_1pole(); }
    ug_filter_1pole() = default;

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Fills the shared table when needed, opens the base, clears a state
    // that is not finite.
    void Open() override;
    // Audio thread: a new state of "Signal", "Pitch" or "Freq Scale".
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void SettleCheck() override;

    // Process routines (audio thread), one per output mode.
    template <bool kLowPass>
    void ProcessStaticPitch(int buffer_offset, int sample_frames);
    template <bool kLowPass, int16_t kScale>
    void ProcessStreamingPitch(int buffer_offset, int sample_frames);
    template <bool kLowPass>
    void ProcessSettled(int buffer_offset, int sample_frames);

    // Entry i (0..513) of "1 pole l" at a sample rate.
    static float TableEntry(int i, float sample_rate);
    // The coefficient for a pitch value (1.0 = 10 V) under the unit's scale.
    float Coefficient(float pitch) const;
    float State() const { return m_state; }

protected:
    explicit ug_filter_1pole(bool low_pass) : m_low_pass(low_pass) {}

private:
    template <int16_t kScale>
    float CoefficientOf(float pitch) const;
    void ChooseProcess();

    float m_state = 0.0f;        // the low-pass output y
    float m_coefficient = 0.0f;  // a = exp(-2 pi f / sr) for a static pitch
    float m_two_pi_over_sr = 0.0f;
    float m_max_hz = 0.0f;  // 0.495 x sample rate
    int16_t m_freq_scale = filters::FS_VOLT_PER_OCTAVE;
    bool m_low_pass = true;
    ULookup* m_table = nullptr;
    const float* m_entries = nullptr;

    float* m_signal = nullptr;
    float* m_pitch = nullptr;
    float* m_output = nullptr;
};

// The high-pass module type: the same unit writing input minus low pass.
class ug_filter_1pole_hp : public ug_filter_1pole {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_filter_1pole_hp(); }
    ug_filter_1pole_hp() : ug_filter_1pole(false) {}
    ug_base* Create() override { return CreateInstance(); }
};

}  // namespace kv
