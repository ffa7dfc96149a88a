#include "modules/envelopes/ug_envelope_base.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"
#include "engine/voices/ug_notesource.h"
#include "engine/voices/voice_list.h"

namespace kv {

namespace {

// Rates beyond +-100 V (in signal units) are taken as +-100 V: slower rates
// would make the slope denormal, faster ones infinite.
constexpr float kRateLimit = 10.0f;
constexpr float kLevelLimit = 1000.0f;

// Calls of segment routines in a row that produce nothing before the engine
// gives up on the segment chain and holds: each such call moves on by one
// segment, so a sound chain never needs more than the segment count plus a
// few.
constexpr int kMaxEmptyCalls = 4 * ug_envelope_base::kMaxSegments;

}  // namespace

ug_envelope_base::ug_envelope_base() : m_segment_routine(&ug_envelope_base::SegmentIdle) {}

double ug_envelope_base::RateSeconds(float rate_signal) {
    float r = rate_signal == rate_signal ? rate_signal : 0.0f;
    r = std::min(std::max(r, -kRateLimit), kRateLimit);
    // Cents computed in single precision in this order, then 2^(cents/1200)
    // in double: 9.84 ms at 0 V, 315 ms at 5 V, 10.08 s at 10 V for a level
    // change of 10 V. Another order or precision moves those times.
    const float cents = r * 10.0f * 12000.0f * 0.1f - 8000.0f;
    return std::exp2(static_cast<double>(cents) * (1.0 / 1200.0));
}

float ug_envelope_base::SanitizeLevel(float level) {
    if (level != level) return 0.0f;
    return std::min(std::max(level, -kLevelLimit), kLevelLimit);
}

void ug_envelope_base::Open() {
    ug_control::Open();
    ReadSegmentSettings();
    // Retriggers of this voice's notes reach the envelope through its note
    // source.
    if (m_voice_list)
        if (Voice* voice = m_voice_list->GetVoice(m_voice_num))
            if (ug_notesource* source = voice->GetNoteSource()) source->AddEnvelope(this);

    m_sample_rate = SampleRate();
    m_increment = 0.0f;
    m_current_segment = m_end_segment;
    m_output_plug = GetPlugByName("Signal Out");
    m_gate_plug = GetPlugByName("Gate");
    m_overall_plug = GetPlugByName("Overall Level");
    m_output_pin = m_output_plug ? m_output_plug->GetIndex() : -1;
    m_gate_pin = m_gate_plug ? m_gate_plug->GetIndex() : -1;
    m_overall_pin = m_overall_plug ? m_overall_plug->GetIndex() : -1;
    m_zero_samples.assign(static_cast<size_t>(std::max(SubBlockSize(), 1)), 0.0f);
    m_output = m_output_plug ? m_output_plug->GetSamplePtr() : nullptr;
    if (!m_output) {
        // Nothing to write into: the unit stays silent rather than run.
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        return;
    }
    m_gate = InputSamples(m_gate_plug);
    m_overall = InputSamples(m_overall_plug);
    ResetSleepCountdown();
    BeginSegment();
}

void ug_envelope_base::HandleEvent(ug_event* e) {
    if (e->m_type != UET_NOTE_RETRIGGER) return ug_control::HandleEvent(e);
    // The note is struck again: fade to 0 at the end segment's rate; the
    // next rising gate attacks from wherever the level then is.
    m_released = true;
    if (m_current_segment < m_end_segment || m_level != 0.0) {
        m_current_segment = static_cast<int16_t>(m_end_segment - 1);
        m_retrigger = true;
        if (m_output) NextSegment();
    }
}

void ug_envelope_base::Wake() {
    // Only a unit that slept starts afresh; waking an awake one is a no-op.
    if (!IsSleeping()) return;
    ug_base::Wake();
    m_level = 0.0;
    m_increment = 0.0f;
    m_current_segment = m_end_segment;
}

void ug_envelope_base::NextSegment() {
    m_increment = 0.0f;
    bool advance = false;
    if (m_current_segment >= m_end_segment) {
        m_retrigger = false;
    } else if (m_current_segment == m_hold_segment) {
        const float gate = m_gate_plug ? m_gate_plug->GetCurrentValue() : 0.0f;
        advance = !(gate > 0.0f) || m_retrigger;
    } else {
        advance = true;
    }
    if (advance) {
        ++m_current_segment;
        m_increment = 1.0f;  // marks a segment just entered
    }
    if (!GateStreams()) SET_PROCESS(&ug_envelope_base::ProcessSegments);
    BeginSegment();
}

void ug_envelope_base::GateChanged(float value) {
    const bool high = value > 0.0f;  // not a number: low
    if (high == m_gate_high) return;
    m_gate_high = high;
    if (high) {
        if (!m_released) return;
        m_retrigger = false;
        m_released = false;
        m_current_segment = -1;
        NextSegment();
    } else {
        if (m_released) return;
        m_released = true;
        // From the hold segment the envelope goes on to the next one; from
        // anywhere else it goes straight to the end segment.
        if (!(m_current_segment == m_hold_segment && m_hold_segment < m_end_segment))
            m_current_segment = static_cast<int16_t>(m_end_segment - 1);
        NextSegment();
    }
}

bool ug_envelope_base::GateStreams() const { return m_gate_plug && m_gate_plug->m_state == ST_RUN; }

bool ug_envelope_base::OverallStreams() const { return m_overall_plug && m_overall_plug->m_state == ST_RUN; }

const float* ug_envelope_base::InputSamples(const UPlug* plug) const {
    const float* samples = plug ? plug->GetSamplePtr() : nullptr;
    return samples ? samples : m_zero_samples.data();
}

void ug_envelope_base::SendOutputState(state_type state) {
    if (m_output_plug) m_output_plug->TransmitState(m_clock, state);
}

void ug_envelope_base::SelectBlockLoop() {
    if (GateStreams())
        SET_PROCESS(&ug_envelope_base::ProcessStreamingGate);
    else
        SET_PROCESS(&ug_envelope_base::ProcessSegments);
}

// ---- block loops --------------------------------------------------------

void ug_envelope_base::RunSegments(int buffer_offset, int sample_frames) {
    int empty_calls = 0;
    while (sample_frames > 0) {
        const uint32_t before = m_clock;
        (this->*m_segment_routine)(buffer_offset, sample_frames);
        const int produced = static_cast<int>(m_clock - before);
        buffer_offset += produced;
        sample_frames -= produced;
        if (produced != 0) {
            empty_calls = 0;
        } else if (++empty_calls > kMaxEmptyCalls) {
            // A chain of segments that never produces (not reachable with
            // consistent settings): hold the level instead of hanging.
            m_increment = 0.0f;
            ResetSleepCountdown();
            m_segment_routine = &ug_envelope_base::HoldStatic;
        }
    }
}

void ug_envelope_base::ProcessSegments(int buffer_offset, int sample_frames) {
    const uint32_t start = m_clock;
    RunSegments(buffer_offset, sample_frames);
    m_clock = start;
}

void ug_envelope_base::ProcessStreamingGate(int buffer_offset, int sample_frames) {
    const uint32_t start = m_clock;
    const float* gate = m_gate;
    while (sample_frames > 0) {
        const bool high = m_gate_high;
        int run = 0;
        while (run < sample_frames && (gate[buffer_offset + run] > 0.0f) == high) ++run;
        if (run > 0) {
            RunSegments(buffer_offset, run);
            buffer_offset += run;
            sample_frames -= run;
        }
        if (sample_frames > 0) GateChanged(gate[buffer_offset]);
    }
    m_clock = start;
}

// ---- segment routines ---------------------------------------------------

void ug_envelope_base::RampPrecomputed(int buffer_offset, int sample_frames) {
    const int count = std::min(sample_frames, m_samples_left);
    if (count <= 0) {
        NextSegment();
        return;
    }
    m_samples_left -= count;
    // Each sample is the call's start plus a multiple of the step (in
    // double precision, so the result does not depend on how the span was
    // cut), which also lets the loop vectorise.
    float* out = m_output + buffer_offset;
    const double origin = m_output_level;
    const double step = m_output_increment;
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(origin + step * static_cast<double>(i + 1));
    m_output_level = origin + step * static_cast<double>(count);
    m_level += static_cast<double>(m_increment) * static_cast<double>(count);
    m_clock += static_cast<uint32_t>(count);
    if (m_samples_left == 0) {
        // The ramp lands exactly on its target.
        m_level = m_target_level;
        out[count - 1] = m_overall_level * m_target_level;
    }
}

void ug_envelope_base::RampStreamingOverall(int buffer_offset, int sample_frames) {
    const int count = std::min(sample_frames, m_samples_left);
    if (count <= 0) {
        NextSegment();
        return;
    }
    m_samples_left -= count;
    float* out = m_output + buffer_offset;
    const float* overall = m_overall + buffer_offset;
    const double origin = m_level;
    const double step = m_increment;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(origin + step * static_cast<double>(i + 1)) * overall[i];
    m_level = origin + step * static_cast<double>(count);
    m_clock += static_cast<uint32_t>(count);
    if (m_samples_left == 0) {
        m_level = m_target_level;
        out[count - 1] = m_target_level * overall[count - 1];
    }
}

// The streaming ramps sum their per-sample steps in double precision (see
// m_level).
void ug_envelope_base::RampStreamingRate(int buffer_offset, int sample_frames) {
    float* out = m_output + buffer_offset;
    const float* overall = m_overall + buffer_offset;
    const float* rate = m_rate_samples + buffer_offset;
    const float target = m_target_level;
    // The direction is fixed for the call; the ramp ends at the first sample
    // that reaches or passes the target.
    const double direction = target - m_level > 0.0f ? 1.0 : -1.0;
    double level = m_level;
    for (int i = 0; i < sample_frames; ++i) {
        level += direction * RateStep(rate[i]);
        if ((level - target) * direction >= 0.0) {
            m_level = target;
            out[i] = target * overall[i];
            m_clock += static_cast<uint32_t>(i);
            NextSegment();  // the next segment writes this sample again
            return;
        }
        out[i] = overall[i] * static_cast<float>(level);
    }
    m_level = level;
    m_clock += static_cast<uint32_t>(sample_frames);
}

void ug_envelope_base::RampStreamingTarget(int buffer_offset, int sample_frames) {
    float* out = m_output + buffer_offset;
    const float* overall = m_overall + buffer_offset;
    const float* rate = m_rate_samples + buffer_offset;
    const float* targets = m_level_samples + buffer_offset;
    const double direction = SanitizeLevel(targets[0]) - m_level > 0.0f ? 1.0 : -1.0;
    double level = m_level;
    for (int i = 0; i < sample_frames; ++i) {
        const float target = SanitizeLevel(targets[i]);
        level += direction * RateStep(rate[i]);
        if ((level - target) * direction >= 0.0) {
            m_level = target;
            out[i] = target * overall[i];
            m_clock += static_cast<uint32_t>(i);
            NextSegment();
            return;
        }
        out[i] = overall[i] * static_cast<float>(level);
    }
    m_level = level;
    m_clock += static_cast<uint32_t>(sample_frames);
}

void ug_envelope_base::FollowLevel(int buffer_offset, int sample_frames) {
    float* out = m_output + buffer_offset;
    const float* overall = m_overall + buffer_offset;
    const float* levels = m_level_samples + buffer_offset;
    for (int i = 0; i < sample_frames; ++i) out[i] = levels[i] * overall[i];
    m_level = SanitizeLevel(levels[sample_frames - 1]);
    m_clock += static_cast<uint32_t>(sample_frames);
}

void ug_envelope_base::HoldStreamingOverall(int buffer_offset, int sample_frames) {
    float* out = m_output + buffer_offset;
    const float* overall = m_overall + buffer_offset;
    const auto level = static_cast<float>(m_level);
    for (int i = 0; i < sample_frames; ++i) out[i] = overall[i] * level;
    m_clock += static_cast<uint32_t>(sample_frames);
}

void ug_envelope_base::HoldStatic(int buffer_offset, int sample_frames) {
    std::fill_n(m_output + buffer_offset, sample_frames, static_cast<float>(m_overall_level * m_level));
    m_clock += static_cast<uint32_t>(sample_frames);
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) {
        // The output block now holds the value in every sample. A streaming
        // gate keeps the unit running to find its edges.
        if (!GateStreams()) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        m_segment_routine = &ug_envelope_base::SegmentIdle;
    }
}

void ug_envelope_base::SegmentIdle(int /*buffer_offset*/, int sample_frames) {
    m_clock += static_cast<uint32_t>(sample_frames);
}

}  // namespace kv
