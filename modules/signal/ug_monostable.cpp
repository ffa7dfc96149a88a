#include "modules/signal/ug_monostable.h"

#include "engine/core/uplug.h"

namespace kv {

namespace {

constexpr float kMonoLowThreshold = 0.16666667f;
constexpr float kMonoHighThreshold = 0.33333334f;

}  // namespace

ug_monostable::ug_monostable() { SET_PROCESS(&ug_monostable::ProcessRunning); }

void ug_monostable::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x1, "", &m_in);
    pins.emplace_back(nullptr, "Pulse Length", DR_IN, DT_AUDIO, "0.1", "", 0x1, "10 Volt = 1 Second");
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
}

void ug_monostable::Open() {
    ug_base::Open();
    m_silence.Fill(this, {&m_in});
}

void ug_monostable::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    Resume();
    if (connection->m_target != GetPlug(PN_IN)) return;
    m_in_state = state;
    if (state == ST_RUN) {
        SET_PROCESS(&ug_monostable::ProcessRunning);
        ResetSleepCountdown();
    } else {
        TriggerCheck();
    }
}

void ug_monostable::TriggerCheck() {
    if (!LogicLevelFromVolts(GetPlug(PN_IN)->GetCurrentValue(), m_in_level)) return;
    if (!m_in_level || m_out_value != 0.0f) return;
    m_out_value = 0.5f;
    SET_PROCESS(&ug_monostable::ProcessRunning);
    RestartCountdown();
    GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
    double length = static_cast<double>(GetPlug(PN_PULSE_LENGTH)->GetCurrentValue()) * SampleRate();
    // A NaN length fails the test as well: one sample.
    if (!(length >= 1.0)) length = 1.0;
    // Beyond the 32-bit clock's reach the pulse ends a full clock cycle
    // later, just short of never.
    if (length > 4294967294.0) length = 4294967294.0;
    const auto samples = static_cast<uint32_t>(length);
    m_pulse_end = m_clock + samples;
    if (samples > static_cast<uint32_t>(SubBlockSize()))
        QueueFunctionCall(m_pulse_end, static_cast<ug_func>(&ug_monostable::EndPulseCall));
}

void ug_monostable::EndPulse() {
    m_pulse_end = kNoPulse;
    m_out_value = 0.0f;
    SET_PROCESS(&ug_monostable::ProcessRunning);
    RestartCountdown();
    GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
}

void ug_monostable::RestartCountdown() {
    // A change in the middle of a span: the samples of the span before it
    // do not count towards the sub-block the new value must be written for
    // (the span's whole count is subtracted at its end).
    m_sleep_countdown = SubBlockSize() + m_span_done;
}

void ug_monostable::EndPulseCall() {
    if (m_pulse_end == m_clock) EndPulse();
}

int ug_monostable::Scan(int start, int count) {
    const float* in = m_in;
    float* out = m_out;
    const float value = m_out_value;
    int i = start;
    const int end = start + count;
    if (m_in_level) {
        while (i < end && in[i] >= kMonoLowThreshold) out[i++] = value;
    } else {
        while (i < end && in[i] <= kMonoHighThreshold) out[i++] = value;
    }
    return i - start;
}

void ug_monostable::ProcessRunning(int start, int count) {
    const uint32_t span_clock = m_clock;
    int done = 0;
    while (done < count) {
        auto chunk = static_cast<uint32_t>(count - done);
        if (m_pulse_end - m_clock < chunk) chunk = m_pulse_end - m_clock;
        const int written = Scan(start + done, static_cast<int>(chunk));
        done += written;
        m_clock += static_cast<uint32_t>(written);
        m_span_done = done;
        if (static_cast<uint32_t>(written) < chunk) {
            // The sample at the clock crossed a threshold (or is NaN, which
            // crosses nothing: it is written and the scan goes on).
            const bool was = m_in_level;
            TriggerCheck();
            if (m_in_level == was) {
                m_out[start + done] = m_out_value;
                m_span_done = ++done;
                ++m_clock;
                if (m_clock == m_pulse_end) EndPulse();
            }
        } else if (m_clock == m_pulse_end) {
            EndPulse();
        }
    }
    // The caller advances the clock over the whole span.
    m_clock = span_clock;
    m_span_done = 0;
    if (m_in_state == ST_RUN) return;
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
