/*
 * Takes one audio sample when the hold signal rises and repeats it on the output. m_armed and
 * m_held carry over from call to call, so an edge that falls between two calls is still found.
 */
#include "modules/signal/ug_sample_hold.h"

#include "engine/core/uplug.h"

namespace kv {

void ug_sample_hold::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Audio", DR_IN, DT_AUDIO, "8", "", IOF_NO_POLY, "", &m_audio);
    pins.emplace_back(nullptr, "Hold", DR_IN, DT_AUDIO, "8", "", 0x1, "Freezes input signal on leading edge", &m_hold);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out);
}

void ug_sample_hold::Open() {
    ug_base::Open();
    m_silence.Fill(this, {&m_audio, &m_hold});
    SET_PROCESS(&ug_sample_hold::ProcessHold);
}

void ug_sample_hold::InputStateChanged(uint32_t time, plug_connection* connection, state_type state) {
    // A state change on the audio input is not passed on, as it leaves the held value alone.
    if (connection->m_target == GetPlug(PN_HOLD)) GetPlug(PN_OUTPUT)->TransmitState(time, state);
}

void ug_sample_hold::ProcessHold(int start, int count) {
    const float* audio = m_audio + start;
    const float* hold = m_hold + start;
    float* out = m_out + start;
    bool armed = m_armed;
    float held = m_held;
    for (int i = 0; i < count; ++i) {
        const float h = hold[i];
        // Hold values -0.1, 0.2, 0.3, 0 with audio 1, 2, 3, 4 arm, capture 2, keep it, and arm
        // again.
        if (armed && h > 0.0f) {
            held = audio[i];
            armed = false;
        } else if (!armed && h <= 0.0f) {
            armed = true;
        }
        out[i] = held;
    }
    m_armed = armed;
    m_held = held;
}

}  // namespace kv
