#pragma once
// Ramplet: one envelope segment. A rising gate starts a ramp from "Start
// Level" to "End Level" over a time set by "Rate", along one of four curves;
// it ends early when "Release Gate" drops to 0, restarts while "Loop" is up,
// and marks its end with a one-sample pulse on "Gate Out", so segments chain
// into an envelope.
#include <array>
#include <cstdint>

#include "plugins/sdk/kv_module_base.h"

namespace ramplet {

class Module : public kv_sdk::KVModule_base {
public:
    enum {
        PN_GATE_IN, PN_START_LEVEL, PN_END_LEVEL, PN_RATE, PN_RELEASE_GATE, PN_LOOP, PN_CURVE,
        PN_GATE_OUT, PN_LEVEL_OUT, PN_ENVELOPE_OUT
    };
    enum { CURVE_LINEAR, CURVE_EXP, CURVE_LOG, CURVE_S };
    static constexpr int kTableSize = 1002;

    explicit Module(kv_sdk::host_callback callback);

    void Open() override;
    void OnInputStatusChange(kv_sdk::KVPin* pin) override;
    bool GetModuleProperties(kv_sdk::module_properties* properties) override;
    bool GetPinProperties(int index, kv_sdk::pin_description* description) override;

    virtual void ProcessSegment(int bufferOffset, int sampleFrames);
    // As ProcessSegment, then sleeps once the segment has ended, its end
    // pulse is a block behind and nothing is pending. An input change or an
    // event wakes it; a stopped segment has no time-based state to lose.
    virtual void ProcessThenSleep(int bufferOffset, int sampleFrames);

    // The curve tables (built at Open), for tests of the shapes.
    const std::array<float, kTableSize>& Table(int curve) const;

private:
    void StartSegment(float start_level, uint32_t clock);

    float* m_gate_in = nullptr;
    float* m_start_level = nullptr;
    float* m_end_level = nullptr;
    float* m_rate = nullptr;
    float* m_release_gate = nullptr;
    float* m_loop = nullptr;
    short m_curve = CURVE_LINEAR;
    float* m_gate_out = nullptr;
    float* m_level_out = nullptr;
    float* m_envelope_out = nullptr;

    float m_level = 0.0f;
    float m_delta = 0.0f;
    float m_length = 1.0f;  // samples, at least 1
    // Samples since the segment started; 64 bits, so a segment of many
    // hours (a slow rate) cannot overflow it.
    int64_t m_count = 0;
    float m_table_step = 1000.0f;
    float m_linear_step = 0.0f;
    float m_previous_gate = 0.0f;
    float m_previous_rate = -99.0f;
    // NaN: no level seen yet, so the first sample computes the delta.
    float m_previous_start;
    float m_previous_end;
    float m_previous_gate_out = 0.0f;
    bool m_running = false;
    bool m_rate_connected = false;
    bool m_first_call = true;
    int m_end_countdown = 0;

    std::array<float, kTableSize> m_exp{};
    std::array<float, kTableSize> m_log{};
    std::array<float, kTableSize> m_s_curve{};
};

// The integer nearest to x, halves to the even one, whatever the rounding mode.
double RoundHalfEven(double x);

}  // namespace ramplet
