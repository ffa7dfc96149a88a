#include "modules/envelopes/ug_envelope.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"

namespace kv {

namespace {

// Samples of a ramp of the given length (target - level) / increment:
// truncated, at least 1; a length that is not finite counts as 1, one too
// long for the counter as the longest it holds.
int32_t RampSamples(float length) {
    if (!std::isfinite(length)) return 1;
    const float limited = std::min(std::fabs(length), 2147483520.0f);
    return std::max<int32_t>(1, static_cast<int32_t>(limited));
}

}  // namespace

ug_envelope::ug_envelope() {
    m_segment_routine = &ug_envelope_base::SegmentIdle;
    m_ignore_program_change = true;
}

float ug_envelope::CurrentValue(const UPlug* plug) { return plug ? plug->GetCurrentValue() : 0.0f; }

void ug_envelope::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    UPlug* plug = connection->m_target;
    if (plug == m_gate_plug) {
        m_gate = InputSamples(plug);
        if (state == ST_RUN) {
            SET_PROCESS(&ug_envelope_base::ProcessStreamingGate);
            return;
        }
        // The gate stops streaming: no edges left to look for. A unit that
        // rests already (nothing left to write) may sleep again.
        if (GetProcess() == static_cast<process_func>(&ug_envelope_base::ProcessStreamingGate)) {
            if (m_segment_routine == &ug_envelope_base::SegmentIdle)
                SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
            else
                SET_PROCESS(&ug_envelope_base::ProcessSegments);
        }
        GateChanged(plug->GetCurrentValue());
        return;
    }
    if (plug == m_overall_plug) m_overall = InputSamples(plug);
    if (!m_output) return;
    // At rest at the end segment nothing is restarted.
    if (m_increment == 0.0f && m_current_segment >= m_end_segment) return;
    const int s = m_current_segment;
    const bool segment_input =
        s >= 0 && s < kMaxSegments && (plug == m_rate_plugs[s] || (plug && plug == m_level_plugs[s]));
    if (plug == m_overall_plug || segment_input) BeginSegment();
}

void ug_envelope::BeginSegment() {
    // The subclass keeps segment indexes inside the arrays; the clamp only
    // guards against one that does not.
    const int s = std::clamp<int>(m_current_segment, 0, kMaxSegments - 1);
    UPlug* level_plug = m_level_plugs[s];
    UPlug* rate_plug = m_rate_plugs[s];
    state_type output_state = ST_RUN;
    m_target_level = level_plug ? SanitizeLevel(level_plug->GetCurrentValue()) : m_default_levels[s];
    const bool level_streams = level_plug && level_plug->m_state == ST_RUN;
    SelectBlockLoop();

    if (m_increment == 0.0f) {
        // No new segment: holding, or resting past the end.
        if (level_streams) {
            m_level_samples = InputSamples(level_plug);
            SetSegmentRoutine(&ug_envelope_base::FollowLevel);
        } else if (OverallStreams() && s == m_hold_segment) {
            SetSegmentRoutine(&ug_envelope_base::HoldStreamingOverall);
        } else {
            m_overall_level = CurrentValue(m_overall_plug);
            m_level = m_target_level;
            SetSegmentRoutine(&ug_envelope_base::HoldStatic);
            ResetSleepCountdown();
            output_state = ST_STOP;
        }
        SendOutputState(output_state);
        return;
    }

    m_rate_samples = InputSamples(rate_plug);
    if (level_streams) {
        // Toward a moving target; the increment stays the "ramping" mark.
        m_level_samples = InputSamples(level_plug);
        SetSegmentRoutine(&ug_envelope_base::RampStreamingTarget);
        SendOutputState(output_state);
        return;
    }

    const bool rate_streams = rate_plug && rate_plug->m_state == ST_RUN;
    bool precomputed = true;
    if (rate_streams) {
        SetSegmentRoutine(&ug_envelope_base::RampStreamingRate);
        precomputed = false;
    } else {
        SetSegmentRoutine(OverallStreams() ? &ug_envelope_base::RampStreamingOverall
                                           : &ug_envelope_base::RampPrecomputed);
        m_increment = RateIncrement(CurrentValue(rate_plug));
    }
    if (m_retrigger) {
        // The fade to 0 runs at the (end) segment's rate, sample by sample;
        // the increment computed here only marks that a ramp runs.
        SetSegmentRoutine(&ug_envelope_base::RampStreamingRate);
        m_target_level = 0.0f;
        m_increment = static_cast<float>(m_level / 15.0);
        precomputed = true;
    }
    if (precomputed) {
        const auto distance = static_cast<float>(m_target_level - m_level);
        m_increment = std::copysign(std::fabs(m_increment), distance);
        m_samples_left = RampSamples(distance / m_increment);
        m_overall_level = CurrentValue(m_overall_plug);
        m_output_increment = m_overall_level * m_increment;
        m_output_level = m_overall_level * m_level;
    }
    SendOutputState(output_state);
}

}  // namespace kv
