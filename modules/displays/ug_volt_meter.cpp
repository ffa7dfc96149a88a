#include "modules/displays/ug_volt_meter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"

namespace kv {

ug_volt_meter::ug_volt_meter() { m_flags |= UGF_DISPLAY | UGF_NO_PROPAGATE; }

void ug_volt_meter::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "Input signal", &m_in);
    pins.emplace_back(&m_mode, "Mode", DR_PARAMETER, DT_ENUM, "0", "DC,AC RMS", 0,
                      "Choose between DC Average Voltage, or AC RMS Voltage Readout");
    pins.emplace_back(&m_update_rate, "Update Rate", DR_PARAMETER, DT_ENUM, "0", "Regular=2, Fast=5", 0,
                      "Chooses how often the display is updated");
}

// The pin's default, 0, is not in its list; it counts as Regular wherever
// the rate is used (the value comes back with every state change of the
// pin, so changing it once at open would not last). A rate above the
// sample rate still ticks once a sample, never in an endless loop.
int32_t ug_volt_meter::Period() const {
    return std::max<int32_t>(static_cast<int32_t>(SampleRate()) / UpdateRate(), 1);
}

void ug_volt_meter::SelectRoutine() {
    m_measure = m_mode == MODE_AC_RMS ? static_cast<process_func>(&ug_volt_meter::ProcessAc)
                                      : static_cast<process_func>(&ug_volt_meter::ProcessDc);
}

void ug_volt_meter::Open() {
    ug_base::Open();
    m_silence.Fill(this, {&m_in});
    SelectRoutine();
    SetProcess(m_measure);
    m_display.store(-1.0f, std::memory_order_relaxed);
    m_input_stopped = false;
    QueueFunctionCall(m_clock, static_cast<ug_func>(&ug_volt_meter::Tick));
    m_tick_armed = true;
}

void ug_volt_meter::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    Resume();
    if (connection->m_target == GetPlug(PN_MODE)) {
        SelectRoutine();
    } else if (state == ST_STOP) {
        return;
    }
    SetProcess(m_measure);
    if (!m_tick_armed) {
        m_tick_armed = true;
        // Integer samples that wrap with the clock.
        const auto wait = static_cast<uint32_t>(static_cast<int32_t>(SampleRate()) / UpdateRate());
        QueueFunctionCall(m_clock + std::max<uint32_t>(wait, 1), static_cast<ug_func>(&ug_volt_meter::Tick));
    }
    m_input_stopped = false;
}

// Each span blends in at 1/1000 per sample: an exponential average with a
// time constant of about 1000 samples. Spans longer than 1000 samples are
// taken in parts, so the old average never gets a negative weight.
void ug_volt_meter::ProcessDc(int buffer_offset, int sample_frames) {
    const float* in = m_in + buffer_offset;
    float average = m_average;
    for (int done = 0; done < sample_frames;) {
        const int n = std::min(sample_frames - done, 1000);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) sum += in[done + i];
        average = (sum + static_cast<float>(1000 - n) * average) * 0.001f;
        done += n;
    }
    // A NaN or infinite input would hold the reading for good.
    m_average = std::isfinite(average) ? average : 0.0f;
}

void ug_volt_meter::ProcessAc(int buffer_offset, int sample_frames) {
    const float* in = m_in + buffer_offset;
    float average = m_average;
    for (int done = 0; done < sample_frames;) {
        const int n = std::min(sample_frames - done, 1000);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) sum += in[done + i] * in[done + i];
        average = (sum + static_cast<float>(1000 - n) * average) * 0.001f;
        done += n;
    }
    // A NaN or infinite input would hold the reading for good.
    m_average = std::isfinite(average) ? average : 0.0f;
}

void ug_volt_meter::Tick() {
    bool changed = false;
    if (GetDisplayValue() != m_average) {
        m_display.store(m_average, std::memory_order_relaxed);
        QueueGuiUpdate();
        changed = true;
    }
    if (m_input_stopped && !changed) {
        // Static and settled: the reading stays on the panel.
        m_tick_armed = false;
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    } else {
        SetProcess(m_measure);
        QueueFunctionCall(m_clock + static_cast<uint32_t>(Period()), static_cast<ug_func>(&ug_volt_meter::Tick));
    }
    if (GetPlug(PN_SIGNAL_IN)->m_state != ST_RUN) m_input_stopped = true;
}

}  // namespace kv
