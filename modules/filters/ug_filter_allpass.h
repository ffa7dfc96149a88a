#pragma once
// The all-pass filter ("All Pass"): a second-order all-pass section whose
// phase turns through -180 degrees at a centre frequency set by "Pitch"
// (1 V per octave, or 1 V per kHz) over a band whose width follows
// "Resonance". Pole radius R = exp(-pi fn w) and angle 2 pi fn (fn the centre
// over the sample rate, w = 1.5 r + 0.5 the relative width, 0.5..4), placed
// from two shared tables for pitches from 0 V up.
//
// It has no rest detection: it runs every sub-block. Once a second a check
// clears states that are not finite. The centre frequency is kept above a
// floor and the coefficients inside the stability triangle, so that a
// centre at 0 Hz does not put a double pole on z = 1.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"
#include "modules/filters/filter_support.h"

namespace kv {

class ULookup;

class ug_filter_allpass : public ug_base {
public:
    enum { PN_SIGNAL, PN_PITCH, PN_RESONANCE, PN_OUTPUT, PN_FREQ_SCALE };

    // The lowest centre frequency, as a fraction of the sample rate: the
    // pole radius stays below 1 in single precision.
    static constexpr float kMinNormalisedFrequency = 1e-6f;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_filter_allpass(); }
    ug_filter_allpass() = default;

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // Process routines (audio thread).
    void ProcessStatic(int buffer_offset, int sample_frames);
    template <int16_t kScale, filters::lane_width kLanes>
    void ProcessPerSample(int buffer_offset, int sample_frames);

    // Audio thread, once a second: clears states that are not finite.
    void RepairCheck();

    // Entries i (0..513) of the shared tables "ug_filter_allpass A" and "B".
    static float TableEntryA(int i);
    static float TableEntryB(int i);

    struct coefficients {
        float c1;  // 2 R cos(theta)
        float c2;  // R^2
    };
    // Coefficients for a pitch and a resonance value (1.0 = 10 V), with the
    // library's functions (the static routine's) ...
    coefficients Coefficients(float pitch, float resonance) const;
    // ... and as the per-sample routine computes them for n samples,
    // several at once at the unit's lane width (the pitch's exponential
    // from base/fast_math.h rounded to a float: the library's value but
    // where it is not correctly rounded).
    void StreamingCoefficients(const float* pitch, const float* resonance, int n, coefficients* out) const;

    // Before open (tests): the per-sample routine at this lane width, where
    // the processor runs it; otherwise the width stays.
    void SetLanes(filters::lane_width lanes);
    filters::lane_width Lanes() const { return m_lanes; }

private:
    template <int16_t kScale>
    coefficients CoefficientsOf(float pitch, float resonance) const;
    void ChooseProcess();

    float m_s1 = 0.0f;  // w[n-1]
    float m_s2 = 0.0f;  // w[n-2]
    coefficients m_c{0.0f, 0.0f};
    float m_sample_rate = 1.0f;
    bool m_check_queued = false;
    int16_t m_freq_scale = filters::FS_VOLT_PER_OCTAVE;
    filters::lane_width m_lanes = filters::WidestLanes();
    ULookup* m_table_a = nullptr;
    ULookup* m_table_b = nullptr;
    const float* m_a = nullptr;
    const float* m_b = nullptr;

    float* m_signal = nullptr;
    float* m_pitch = nullptr;
    float* m_resonance = nullptr;
    float* m_output = nullptr;
    std::unique_ptr<USampBlock> m_silence;
};

}  // namespace kv
