#pragma once
// "Peak Follower": follows the absolute value of "Signal in", rising at the
// "Attack" rate and falling at the "Decay" rate; each rate is a time
// constant in milliseconds equal to its control in volts (at least 0.01 ms).
// The output always streams: the unit never sleeps.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_peak_det : public ug_base {
public:
    enum { PN_IN, PN_ATTACK, PN_DECAY, PN_OUT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_peak_det(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The per-sample multiplier of a control value (1.0 = 10 V).
    static float Coefficient(float control, float sample_rate);

    void ProcessFixedRates(int start, int count);
    void ProcessStreamingRates(int start, int count);

private:
    float* m_in = nullptr;
    float* m_attack = nullptr;
    float* m_decay = nullptr;
    float* m_out = nullptr;
    float m_level = 0.0f;
    // Set by the initial state changes of "Attack" and "Decay".
    float m_attack_coef = 0.0f;
    float m_decay_coef = 0.0f;
    silent_input m_silence;
};

}  // namespace kv
