/*
 * Limits each sample of one input between two others, with both limits read as signals and not as
 * fixed settings. Open points unfed inputs at zeros, then a state change on an input picks
 * per-sample clipping or a constant fill that counts down to sleep.
 */
#include "modules/utilities/ug_clipper.h"

#include <algorithm>

#include "engine/core/uplug.h"

namespace kv {

// The order of these pins must match the PN_ enum, because GetPlug looks plugs up by that index.
void ug_clipper::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal In", DR_IN, DT_AUDIO, "0", "", 0x1, "", &m_in);
    pins.emplace_back(nullptr, "Hi Limit", DR_IN, DT_AUDIO, "5", "", 0x1, "Clips any input signal above this voltage",
                      &m_hi);
    pins.emplace_back(nullptr, "Lo Limit", DR_IN, DT_AUDIO, "-2", "-100, 0, 0, -10", 0x1,
                      "Clips any input signal below this voltage", &m_lo);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
}

void ug_clipper::Open() {
    ug_base::Open();
    m_silence.Fill(this, {&m_in, &m_hi, &m_lo});
    SET_PROCESS(&ug_clipper::ProcessStreaming);
}

void ug_clipper::InputStateChanged(uint32_t time, plug_connection* /*connection*/, state_type /*state*/) {
    const state_type s =
        std::max({GetPlug(PN_IN)->m_state, GetPlug(PN_HI)->m_state, GetPlug(PN_LO)->m_state});
    if (s == ST_RUN) {
        SET_PROCESS(&ug_clipper::ProcessStreaming);
    } else {
        SET_PROCESS(&ug_clipper::ProcessStatic);
        // A full countdown restarts on every static change, so the new constant is written out
        // before the unit sleeps again.
        ResetSleepCountdown();
    }
    GetPlug(PN_OUT)->TransmitState(time, s);
}

void ug_clipper::ProcessStreaming(int start, int count) {
    const float* in = m_in + start;
    const float* hi = m_hi + start;
    const float* lo = m_lo + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Clip(in[i], hi[i], lo[i]);
}

void ug_clipper::ProcessStatic(int start, int count) {
    // An empty span must not read the inputs or touch the countdown.
    if (count <= 0) return;
    // With hi 0.5 and lo -0.2, an input of 0.8 fills the span with 0.5.
    std::fill_n(m_out + start, count, Clip(m_in[start], m_hi[start], m_lo[start]));
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
