/*
 * Runs the base class's segment engine from a table of records, each with a target level, a rate
 * and a kind, taken from the Ctl_Env_Edit document. ReadSegments installs the newest table and
 * derives the hold and end segments from it; BeginSegment then turns the current record into a
 * ramp or a hold and picks the base routine that writes the samples. m_increment carries that
 * choice between calls: zero means hold, nonzero means ramp. The table in use stays in m_held
 * until another replaces it or Close releases it.
 */
#include "modules/envelopes/ug_envelope_ms.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"
#include "modules/envelopes/ctl_env_edit.h"

namespace kv {

namespace {

// Without a table (no document module): one end record at rest.
const ug_env_seg kMsRestTable[1] = {{0.0f, 10.0f, ug_env_seg::KIND_END}};

// Truncates a ramp length to whole samples, at least 1. A zero rate gives an infinite or NaN
// length, which becomes a one-sample jump to the target. The cap is the largest float below 2^31,
// so the cast cannot overflow.
int32_t MsRampSamples(float length) {
    if (!std::isfinite(length)) return 1;
    const float limited = std::min(std::fabs(length), 2147483520.0f);
    return std::max<int32_t>(1, static_cast<int32_t>(limited));
}

}  // namespace

ug_envelope_ms::ug_envelope_ms() {
    m_segment_routine = &ug_envelope_base::HoldStatic;
    m_segments = kMsRestTable;
    m_record_count = 1;
    m_hold_segment = 0;
    m_end_segment = 0;
    m_segment_count = 1;
}

// The base's Open finds the first three pins by these exact names.
void ug_envelope_ms::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Gate", DR_IN, DT_AUDIO, "1", "", 0x1,
                      "Triggers the Attack phase when greater then 0 V ");
    pins.emplace_back(nullptr, "Overall Level", DR_IN, DT_AUDIO, "10", "", 0x1,
                      "Controls the overall output level.  Handy for adding Velocity sensitivity");
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    pins.emplace_back(&m_ignore_program_change, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Prevents this control responding to patch changes from 'Patch Select' module");
}

Ctl_Env_Edit* ug_envelope_ms::Document() const { return dynamic_cast<Ctl_Env_Edit*>(m_cug); }

void ug_envelope_ms::Open() {
    if (GetPrimary() != this) --m_sort_order;
    // The base's open reads the table (ReadSegmentSettings) and rests.
    ug_envelope_base::Open();
    m_increment = 0.0f;
    // One past the end counts as resting in NextSegment, and the zero increment makes BeginSegment
    // hold without reading a record.
    m_current_segment = static_cast<int16_t>(m_end_segment + 1);
    if (m_output) BeginSegment();
}

void ug_envelope_ms::Close() {
    Ctl_Env_Edit::ReleaseTable(m_held);
    m_held = nullptr;
    // m_segments must not keep pointing into the released table.
    m_segments = kMsRestTable;
    m_record_count = 1;
    ug_envelope_base::Close();
}

void ug_envelope_ms::ReadSegments() {
    const ug_env_seg_pointer* previous = m_held;
    Ctl_Env_Edit* document = Document();
    const ug_env_seg_pointer* table = document ? document->TakeNewestTable() : nullptr;
    if (table && table->count > 0) {
        m_held = table;
        m_segments = table->records.get();
        m_record_count = table->count;
    } else {
        Ctl_Env_Edit::ReleaseTable(table);
        m_held = nullptr;
        m_segments = kMsRestTable;
        m_record_count = 1;
    }
    // Released only now, once m_segments no longer points into it.
    Ctl_Env_Edit::ReleaseTable(previous);

    // Hold: the last hold record before the end; end: the first end record
    // (a table without one ends at its last record).
    int hold = -1;
    int end = 0;
    // Stopping at the last record keeps end a valid index. Kinds ramp, hold, ramp, end give hold
    // 1, end 3 and a count of 4. With no hold record, hold equals end, so a falling gate goes
    // straight to the end segment.
    while (end < m_record_count - 1 && m_segments[end].kind != ug_env_seg::KIND_END) {
        if (m_segments[end].kind == ug_env_seg::KIND_HOLD) hold = end;
        ++end;
    }
    m_end_segment = static_cast<int16_t>(end);
    m_segment_count = static_cast<int16_t>(end + 1);
    m_hold_segment = static_cast<int16_t>(hold < 0 ? end : hold);
}

void ug_envelope_ms::SegmentsChanged() {
    ReadSegments();
    // The new table may be shorter than the old one.
    if (m_current_segment > m_end_segment) m_current_segment = m_end_segment;
    if (m_current_segment >= 0 && m_current_segment == m_hold_segment &&
        m_target_level != m_segments[m_current_segment].level) {
        // The hold moved: ramp to its new level at the record's rate.
        m_increment = 1.0f;
        SelectBlockLoop();
    }
    if (m_output && (m_current_segment < m_end_segment || m_level != 0.0)) BeginSegment();
}

void ug_envelope_ms::OnUiNotify(int32_t code, int32_t value) {
    if (code != Ctl_Env_Edit::kCodeSegmentsChanged) return ug_control::OnUiNotify(code, value);
    Resume();
    SegmentsChanged();
}

void ug_envelope_ms::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    UPlug* plug = connection->m_target;
    if (plug == m_gate_plug) {
        m_gate = InputSamples(plug);
        if (state == ST_RUN) {
            SET_PROCESS(&ug_envelope_base::ProcessStreamingGate);
        } else {
            SET_PROCESS(&ug_envelope_base::ProcessSegments);
            // Only a gate that doesn't stream is evaluated here; ProcessStreamingGate finds the
            // edges of a streaming one sample by sample.
            GateChanged(plug->GetCurrentValue());
        }
    }
    if (plug == m_overall_plug) m_overall = InputSamples(plug);
    // A running ramp is recomputed from the present level, so a changed overall level takes effect
    // without a jump in m_level.
    if (m_output) BeginSegment();
}

void ug_envelope_ms::BeginSegment() {
    state_type output_state = ST_RUN;
    // Written samples must reach the output even after the unit parked.
    SelectBlockLoop();
    const float overall = m_overall_plug ? m_overall_plug->GetCurrentValue() : 0.0f;

    if (m_increment == 0.0f) {
        // No new segment: hold the present level.
        if (OverallStreams()) {
            SetSegmentRoutine(&ug_envelope_base::HoldStreamingOverall);
        } else {
            m_overall_level = overall;
            SetSegmentRoutine(&ug_envelope_base::HoldStatic);
            // Gives HoldStatic time to fill the output block before the unit sleeps.
            ResetSleepCountdown();
            output_state = ST_STOP;
        }
        SendOutputState(output_state);
        return;
    }

    if (OverallStreams()) {
        SetSegmentRoutine(&ug_envelope_base::RampStreamingOverall);
    } else {
        SetSegmentRoutine(&ug_envelope_base::RampPrecomputed);
        m_overall_level = overall;
    }
    const int s = std::clamp<int>(m_current_segment, 0, m_end_segment);
    const ug_env_seg& record = m_segments[s];
    // The rate is level change per second: 10 at 44100 Hz is about 0.000227 per sample, so 0 to
    // 1.0 takes about 4410 samples.
    float increment = static_cast<float>(static_cast<double>(record.rate) / static_cast<double>(m_sample_rate));
    m_target_level = record.level;
    if (m_retrigger) {
        // A fifteenth of the level per sample, in single precision: the
        // quotient below falls just short of 15, so the fade takes 14
        // samples.
        m_target_level = 0.0f;
        // From level 1.0 the 13th sample is near 0.133, and the ramp routine sets the 14th to
        // exactly 0.
        increment = static_cast<float>(m_level) * 0.06666667f;
    }
    const auto distance = static_cast<float>(m_target_level - m_level);
    // Direction comes from the distance alone, so the sign of the rate is ignored and the length
    // below is never negative.
    m_increment = std::copysign(std::fabs(increment), distance);
    m_samples_left = MsRampSamples(distance / m_increment);
    m_output_increment = m_increment * m_overall_level;
    m_output_level = static_cast<double>(m_overall_level) * m_level;
    SendOutputState(output_state);
}

}  // namespace kv
