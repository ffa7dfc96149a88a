#pragma once
// The parametric equaliser ("Parametric EQ"): one peaking (bell) section
// from the audio-equaliser cookbook, run in direct form I. Its centre
// frequency follows "Pitch" (1 V per octave or 1 V per kHz), its bandwidth
// in octaves "Resonance" (1 V = 1 octave), its gain "Boost/Cut" (+4 V =
// +40 dB at the centre, -4 V the mirror cut, 0 V passes the signal
// unchanged). Coefficients are computed in double precision and stored as
// floats. The pin list is the four-pole filter's.
//
// The centre is kept within (0, 0.49 x sample rate), the bandwidth above 0
// and the gain within +-10 V, so that every setting gives a stable section.
// Settles and sleeps (see ug_settling_filter) at the first check at which
// "Signal" is static, holding the input value (the section's gain at 0 Hz
// is 1).
#include <cstdint>
#include <new>
#include <vector>

#include "modules/filters/filter_support.h"
#include "modules/filters/settling_filter.h"

namespace kv {

class ug_filter_eq_parametric : public ug_settling_filter {
public:
    enum { PN_SIGNAL, PN_PITCH, PN_RESONANCE, PN_OUTPUT, PN_MODE, PN_BOOST_CUT, PN_FREQ_SCALE };

    // The lowest centre frequency as a fraction of the sample rate, and the
    // highest.
    static constexpr double kMinNormalisedFrequency = 1e-5;
    static constexpr double kMaxNormalisedFrequency = 0.49;
    // The narrowest band, in octaves.
    static constexpr double kMinBandwidth = 0.01;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_filter_eq_parametric(); }
    ug_filter_eq_parametric() = default;

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void SettleCheck() override;

    // Process routines (audio thread).
    void ProcessStatic(int buffer_offset, int sample_frames);
    template <int16_t kScale, filters::lane_width kLanes>
    void ProcessPerSample(int buffer_offset, int sample_frames);
    void ProcessSettled(int buffer_offset, int sample_frames);

    // The section's coefficients divided by a0: y = b0 x0 + b1 x1 + b2 x2 -
    // a1 y1 - a2 y2.
    struct coefficients {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    // For a pitch, a bandwidth and a gain value (1.0 = 10 V), from the
    // library's functions (the static path, and the reference)...
    coefficients Coefficients(float pitch, float bandwidth, float gain) const;
    // ... and as the per-sample routine computes them, several samples at
    // once with the lane functions of base/fast_math.h, at the unit's lane
    // width (the same coefficients to within what a float shows).
    coefficients StreamingCoefficients(float pitch, float bandwidth, float gain) const;
    // The same for n samples' controls (any n), as one stretch of the
    // per-sample routine takes them.
    void StreamingCoefficients(const float* pitch, const float* bandwidth, const float* gain, int n,
                               coefficients* out) const;

    // Before open (tests): the per-sample routine at this lane width, where
    // the processor runs it; otherwise the width stays.
    void SetLanes(filters::lane_width lanes);
    filters::lane_width Lanes() const { return m_lanes; }

private:
    template <int16_t kScale>
    coefficients CoefficientsOf(float pitch, float bandwidth, float gain) const;
    coefficients CurrentCoefficients() const;
    void ChooseProcess();

    struct section {
        float x0 = 0.0f, x1 = 0.0f, x2 = 0.0f;
        float y1 = 0.0f, y2 = 0.0f;
    };
    section m_s;
    coefficients m_c;
    float m_held = 0.0f;  // the output while settled
    double m_sample_rate = 1.0;
    int16_t m_mode = 0;
    int16_t m_freq_scale = filters::FS_VOLT_PER_OCTAVE;
    filters::lane_width m_lanes = filters::WidestLanes();

    float* m_signal = nullptr;
    float* m_pitch = nullptr;
    float* m_resonance = nullptr;
    float* m_output = nullptr;
    float* m_boost_cut = nullptr;
};

}  // namespace kv
