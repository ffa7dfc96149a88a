/*
 * Keeps a running average of each audio input and publishes the averages that have moved for the
 * GUI to collect. Open builds one measurement per audio input, ProcessAverage updates the averages
 * span by span, and Check, which queues itself again each time, copies moved averages into the
 * atomic fields that TakeChangedValue reads. Text inputs bypass the measurements:
 * InputStateChanged hands them straight to the target.
 */
#include "engine/voices/ug_control_plugs.h"

#include "engine/core/uplug.h"

namespace kv {

namespace {
constexpr int kAverageLength = 1000;
}

void ug_control_plugs::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "hide this!", DR_OUT, DT_AUDIO, "0", "", 0x44, "");
}

void ug_control_plugs::SetupPlugs() {
    CreateAllBuffers();
    // Both counts restart at zero, so running the set-up again does not add to the old totals.
    m_audio_inputs = 0;
    m_audio_outputs = 0;
    for (UPlug* p : m_plugs) {
        if (p->m_datatype != DT_AUDIO) continue;
        if (p->m_direction == DR_IN) ++m_audio_inputs;
        if (p->m_direction == DR_OUT) ++m_audio_outputs;
    }
}

void ug_control_plugs::Open() {
    m_checks_per_second = 10;
    ug_base::Open();
    SET_PROCESS(&ug_control_plugs::ProcessAverage);
    // Counted first because a measurement holds atomics and cannot be moved, so the array needs
    // its final size at once. Both loops must apply the same test, or the second would write past
    // the end.
    int count = 0;
    for (int i = 1; i < PlugCount(); ++i)
        if (GetPlug(i)->m_datatype == DT_AUDIO && GetPlug(i)->m_direction == DR_IN) ++count;
    m_measurements = std::make_unique<measurement[]>(static_cast<size_t>(count));
    m_measurement_count = 0;
    for (int i = 1; i < PlugCount(); ++i) {
        UPlug* p = GetPlug(i);
        if (p->m_datatype != DT_AUDIO || p->m_direction != DR_IN) continue;
        measurement& m = m_measurements[static_cast<size_t>(m_measurement_count++)];
        m.m_samples = p->GetSamplePtr();
        m.m_plug_index = i;
    }
    QueueFunctionCall(m_clock + CheckPeriod(), static_cast<ug_func>(&ug_control_plugs::Check));
}

uint32_t ug_control_plugs::CheckPeriod() const {
    // A rate of zero or less counts as 1, which keeps the division valid. At 44100 Hz and 10
    // checks a second the period is 4410 samples.
    const int32_t per_second = m_checks_per_second > 0 ? m_checks_per_second : 1;
    const int32_t period = static_cast<int32_t>(SampleRate()) / per_second;
    return period > 0 ? static_cast<uint32_t>(period) : 1u;
}

void ug_control_plugs::ProcessAverage(int buffer_offset, int sample_frames) {
    for (int k = 0; k < m_measurement_count; ++k) {
        measurement& m = m_measurements[static_cast<size_t>(k)];
        float sum = 0.0f;
        if (m.m_samples)
            for (int i = 0; i < sample_frames; ++i) sum += m.m_samples[buffer_offset + i];
        // The new samples replace an equal share of the old average: 100 samples at 1.0 take an
        // average of 0 to 0.1, and the next 100 take it to 0.19. An unconnected input sums to 0,
        // so its average decays towards 0.
        if (sample_frames < kAverageLength) {
            m.m_average = (sum + static_cast<float>(kAverageLength - sample_frames) * m.m_average) * 0.001f;
        } else if (sample_frames > 0) {
            // A span of 1000 samples or more (host blocks of a large prime
            // size): the weight of the old average would turn negative and
            // the average would swing ever wider; the span's mean is the
            // average over its last 1000 samples and more.
            m.m_average = sum / static_cast<float>(sample_frames);
        }
    }
}

void ug_control_plugs::Check() {
    bool any = false;
    for (int k = 0; k < m_measurement_count; ++k) {
        measurement& m = m_measurements[static_cast<size_t>(k)];
        const float shown = m.m_shown.load(std::memory_order_relaxed);
        // The comparison is with the value last shown, not last checked, so a slow drift adds up
        // until it is shown.
        const float diff = m.m_average - shown;
        if (diff >= 0.00001f || diff <= -0.00001f) {
            m.m_shown.store(m.m_average, std::memory_order_relaxed);
            // The release store comes after the value, so a reader that sees the flag set also
            // sees that value or a newer one.
            m.m_changed.store(true, std::memory_order_release);
            any = true;
        }
    }
    if (any) QueueGuiUpdate();
    QueueFunctionCall(m_clock + CheckPeriod(), static_cast<ug_func>(&ug_control_plugs::Check));
}

bool ug_control_plugs::TakeChangedValue(int plug_index, float& value) {
    for (int k = 0; k < m_measurement_count; ++k) {
        measurement& m = m_measurements[static_cast<size_t>(k)];
        if (m.m_plug_index != plug_index) continue;
        // The flag is cleared before the value is read. A value published between the two steps is
        // returned now and reported once more by the next call, never lost. On false the caller's
        // value is left untouched.
        if (!m.m_changed.exchange(false, std::memory_order_acq_rel)) return false;
        value = m.m_shown.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

void ug_control_plugs::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    UPlug* input = connection->m_target;
    if (input->m_datatype == DT_AUDIO) return;
    if (input->m_datatype == DT_TEXT && m_target && input->m_variable)
        m_target->SetEntryText(input->GetIndex(), *static_cast<const std::string*>(input->m_variable));
    QueueGuiUpdate();
}

}  // namespace kv
