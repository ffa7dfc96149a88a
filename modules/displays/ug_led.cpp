#include "modules/displays/ug_led.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"
#include "modules/displays/ug_peak_meter.h"

namespace kv {

ug_led::ug_led() { m_flags |= UGF_DISPLAY | UGF_NO_PROPAGATE; }

void ug_led::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "Input signal", &m_in);
    pins.emplace_back(nullptr, "Threshold", DR_IN, DT_AUDIO, "3.333", "100, 0, 10, 0", IOF_NO_POLY,
                      "Voltage where light switches on", &m_threshold);
    pins.emplace_back(&m_appearance, "Appearance", DR_PARAMETER, DT_ENUM, "0", "LED", 0, "Not currently Used");
}

void ug_peak_meter::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "Input signal", &m_in);
    pins.emplace_back(&m_response, "Response", DR_IN, DT_ENUM, "0", "Decibel, Linear", 0, "");
}

void ug_led::Open() {
    ug_base::Open();
    if (m_mode == MODE_PEAK_METER) {
        m_threshold = nullptr;
        m_detect = static_cast<process_func>(&ug_led::ProcessPeakTrack);
        m_tick = static_cast<ug_func>(&ug_led::PeakTick);
        m_silence.Fill(this, {&m_in});
    } else {
        m_detect = static_cast<process_func>(&ug_led::ProcessThresholdScan);
        m_tick = static_cast<ug_func>(&ug_led::LedTick);
        m_silence.Fill(this, {&m_in, &m_threshold});
    }
    SetProcess(m_detect);
    m_period = std::max<int32_t>(static_cast<int32_t>(SampleRate()) / 6, 1);
    m_display.store(-1.0f, std::memory_order_relaxed);
    m_current = 0.0f;
    m_input_stopped = false;
    // The first tick runs at once and reports the display.
    QueueFunctionCall(m_clock, m_tick);
    m_tick_armed = true;
}

void ug_led::QueueTick() { QueueFunctionCall(m_clock + static_cast<uint32_t>(m_period), m_tick); }

void ug_led::SetDisplay(float value) {
    m_display.store(value, std::memory_order_relaxed);
    QueueGuiUpdate();
}

void ug_led::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    Resume();
    if (connection->m_target != GetPlug(PN_SIGNAL_IN) || state == ST_STOP) return;
    SetProcess(m_detect);
    if (!m_tick_armed) {
        m_current = 0.0f;
        m_tick_armed = true;
        QueueTick();
    }
    m_input_stopped = false;
}

void ug_led::ProcessThresholdScan(int buffer_offset, int sample_frames) {
    const float* in = m_in + buffer_offset;
    const float* threshold = m_threshold + buffer_offset;
    for (int i = 0; i < sample_frames; ++i) {
        if (in[i] > threshold[i]) {
            m_current = 100.0f;
            // Lit for the rest of the period: nothing more to look for.
            SET_PROCESS(&ug_base::ProcessNothing);
            if (GetDisplayValue() != 100.0f) SetDisplay(100.0f);
            return;
        }
    }
}

void ug_led::ProcessPeakTrack(int buffer_offset, int sample_frames) {
    const float* in = m_in + buffer_offset;
    float peak = m_current;
    for (int i = 0; i < sample_frames; ++i) peak = std::max(peak, in[i]);
    m_current = peak;
}

void ug_led::LedTick() {
    if (GetDisplayValue() != m_current) SetDisplay(m_current);
    if (m_input_stopped) {
        // Static input: the display holds until the input changes.
        m_tick_armed = false;
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    } else {
        SetProcess(m_detect);
        m_current = 0.0f;
        QueueTick();
    }
    if (GetPlug(PN_SIGNAL_IN)->m_state != ST_RUN) m_input_stopped = true;
}

void ug_led::PeakTick() {
    const float display = GetDisplayValue();
    const float target = m_response == 0
                             ? 90.0f + 22.5f * std::log10(std::max(2.0f * m_current, 1e-12f))
                             : 100.0f * m_current;
    // Rises at once, falls by at most 20 per tick.
    const float step = std::max(target - display, -20.0f);
    // Every step moves the display. (Comparing the display with the peak,
    // two different scales, could leave a display equal to a new peak
    // stuck there for good, ticking for ever.)
    if (step != 0.0f) SetDisplay(display + step);
    float now = GetPlug(PN_SIGNAL_IN)->GetCurrentValue();
    if (std::isnan(now)) now = 0.0f;  // no peak: the tracker skips NaN as well
    if (m_current != now || step != 0.0f || GetPlug(PN_SIGNAL_IN)->m_state == ST_RUN) {
        QueueTick();
        // The next peak starts from the present input.
        m_current = now;
    } else {
        // Static and settled: the meter sleeps until the input changes.
        m_tick_armed = false;
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }
}

}  // namespace kv
