#pragma once
// The resonant four-pole low pass ("Moog Filter", and the older "Filter obs"
// and "Filter2 obsolete" types): a ladder of four identical one-pole stages
// with negative feedback from the last stage to the input and a cubic soft
// clip on the last stage (0 beyond a clip input of sqrt 6). Cutoff follows
// "Pitch" (1 V per octave or 1 V per kHz), feedback "Resonance" scaled by a
// cutoff-dependent compensation. Pitches from 0 to 10 V read two shared
// tables ("Moog LP kp", "Moog LP Scale"); others take the formulas. "Mode"
// (one choice, "4 Pole LP") and "Boost/Cut" are listed but not read.
//
// Settles and sleeps (see ug_settling_filter) once the first three stages
// agree; the output then holds the input value.
#include <cstdint>
#include <new>
#include <vector>

#include "modules/filters/filter_support.h"
#include "modules/filters/settling_filter.h"

namespace kv {

class ULookup;

class ug_filter_biquad : public ug_settling_filter {
public:
    enum { PN_SIGNAL, PN_PITCH, PN_RESONANCE, PN_OUTPUT, PN_MODE, PN_BOOST_CUT, PN_FREQ_SCALE };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_filter_biquad(); }
    ug_filter_biquad() = default;

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void SettleCheck() override;

    // Process routines (audio thread).
    void ProcessStatic(int buffer_offset, int sample_frames);
    template <int16_t kScale>
    void ProcessPerSample(int buffer_offset, int sample_frames);
    void ProcessSettled(int buffer_offset, int sample_frames);

    // Entry i (0..513) of "Moog LP kp" and "Moog LP Scale" at a sample rate.
    static float KpEntry(int i, float sample_rate);
    static float ScaleEntry(int i, float sample_rate);

    struct coefficients {
        float k;         // stage feedback
        float p;         // stage gain (k + 1) / 2
        float feedback;  // r' = resonance x compensation
    };
    // Coefficients for a pitch and a resonance value (1.0 = 10 V).
    coefficients Coefficients(float pitch, float resonance) const;

    struct ladder {
        float x1 = 0.0f;  // previous ladder input
        float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f;
        float y1_old = 0.0f, y2_old = 0.0f, y3_old = 0.0f;
    };
    const ladder& States() const { return m_s; }

private:
    template <int16_t kScale>
    coefficients CoefficientsOf(float pitch, float resonance) const;
    void ChooseProcess();

    ladder m_s;
    coefficients m_c{0.0f, 0.0f, 0.0f};
    float m_sample_rate = 1.0f;
    int16_t m_mode = 0;
    int16_t m_freq_scale = filters::FS_VOLT_PER_OCTAVE;
    ULookup* m_scale_table = nullptr;
    ULookup* m_kp_table = nullptr;
    const float* m_scale = nullptr;
    const float* m_kp = nullptr;

    float* m_signal = nullptr;
    float* m_pitch = nullptr;
    float* m_resonance = nullptr;
    float* m_output = nullptr;
    float* m_boost_cut = nullptr;
};

}  // namespace kv
