/*
 * Shapes audio through a curve table that belongs to one document module. FetchCurve obtains the
 * table, clones borrow the primary's pointers in Open, and RecallPatchValue has the document
 * refresh the entries. A running input selects ProcessStreaming; a static one selects
 * ProcessStatic, which sleeps once its countdown has run out.
 */
#include "modules/shapers/ug_wave_shaper.h"

#include <cfenv>
#include <cinttypes>
#include <cstdio>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"
#include "modules/shapers/ctl_wave_shape.h"
#include "platform/fpu/rounding_mode.h"

namespace kv {

ug_wave_shaper::ug_wave_shaper() { SET_PROCESS_ROUNDED(&ug_wave_shaper::ProcessStreaming, FE_DOWNWARD); }

// The order must match the PN_ enum, whose values index the pins in GetPlug.
void ug_wave_shaper::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal In", DR_IN, DT_AUDIO, "0", "", 0x1, "");
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    pins.emplace_back(&m_ignore_program_change, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Prevents this control responding to patch changes from 'Patch Select' module");
}

Ctl_WaveShape* ug_wave_shaper::Document() const { return dynamic_cast<Ctl_WaveShape*>(m_cug); }

void ug_wave_shaper::FetchCurve() {
    // The whole address: two modules never share a table, whatever the
    // width of a pointer.
    char name[64];
    std::snprintf(name, sizeof name, "ug_wave_shaper Curve %" PRIxPTR, reinterpret_cast<uintptr_t>(m_cug));
    GetSharedTable(name, &m_table, -1);
    if (!m_table) return;
    // Filled here means sized, not that a curve is present: a later call for the same module must
    // leave the entries alone. The curve itself arrives through RecallPatchValue.
    if (!m_table->IsFilled()) {
        m_table->SetSize(kTableSize);
        m_table->SetFilled(true);
    }
    m_curve = m_table->GetEntries();
}

void ug_wave_shaper::Open() {
    ug_base* primary = GetPrimary();
    if (primary != this) {
        --m_sort_order;
        if (auto* first = dynamic_cast<ug_wave_shaper*>(primary)) {
            m_table = first->m_table;
            m_curve = first->m_curve;
        }
    }
    ug_base::Open();
    // Still null for a primary that has not fetched yet, or for a clone whose primary had no table
    // to lend.
    if (!m_curve) FetchCurve();
    m_in = GetPlug(PN_SIGNAL_IN)->GetSamplePtr();
    m_out = GetPlug(PN_SIGNAL_OUT)->GetSamplePtr();
    if (!m_curve || !m_in || !m_out) {
        // Nothing to read or write: silent rather than running.
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        return;
    }
    SelectRoutine();
}

void ug_wave_shaper::InputStateChanged(uint32_t time, plug_connection* connection, state_type state) {
    // The guards of Open: a shaper without curve or buffers stays asleep.
    if (!(m_flags & UGF_OPEN) || !m_curve || !m_in || !m_out || connection->m_target != GetPlug(PN_SIGNAL_IN))
        return;
    if (state == ST_RUN) {
        SET_PROCESS_ROUNDED(&ug_wave_shaper::ProcessStreaming, FE_DOWNWARD);
    } else {
        SET_PROCESS_ROUNDED(&ug_wave_shaper::ProcessStatic, FE_DOWNWARD);
        ResetSleepCountdown();
    }
    GetPlug(PN_SIGNAL_OUT)->TransmitState(time, state);
}

void ug_wave_shaper::RecallPatchValue(int32_t program, int32_t /*report*/) {
    Ctl_WaveShape* document = Document();
    if (!document || !m_curve) return;
    // The result is ignored on purpose. The document remembers the last copied curve per module,
    // so when several voices share the table only the first call copies, yet each voice must still
    // wake and rewrite its output.
    document->FillCurveForUnit(m_curve, program);
    // Before Open the buffer pointers are not set, so only the table is filled; Open selects the
    // routine itself.
    if (m_flags & UGF_OPEN) SelectRoutine();
}

void ug_wave_shaper::SelectRoutine() {
    if (!m_in || !m_out) return;
    if (GetPlug(PN_SIGNAL_IN)->m_state == ST_RUN) {
        SET_PROCESS_ROUNDED(&ug_wave_shaper::ProcessStreaming, FE_DOWNWARD);
        return;
    }
    SET_PROCESS_ROUNDED(&ug_wave_shaper::ProcessStatic, FE_DOWNWARD);
    ResetSleepCountdown();
    // A static input sends no state change of its own, so receivers are told here that the output
    // may take a new value.
    GetPlug(PN_SIGNAL_OUT)->TransmitState(m_clock, ST_ONE_OFF);
}

float ug_wave_shaper::Shape(const float* curve, float x) {
    if (x != x) x = 0.0f;
    const float t = (x + 0.5f) * 512.0f;
    if (!(t > 0.0f)) return curve[0];
    // Testing both ends before the conversion keeps i within 0 to 511, so i + 1 never passes entry
    // 512. For example, x = 0.1 (1 V) gives t of about 307.2: entry 307 plus 0.2 of the step to
    // entry 308.
    if (t >= 512.0f) return curve[512];
    const int i = platform::TableIndex(t);
    const float frac = t - static_cast<float>(i);
    return curve[i] + frac * (curve[i + 1] - curve[i]);
}

void ug_wave_shaper::ShapeSpan(int buffer_offset, int sample_frames) {
    const float* in = m_in + buffer_offset;
    float* out = m_out + buffer_offset;
    const float* curve = m_curve;
    for (int i = 0; i < sample_frames; ++i) out[i] = Shape(curve, in[i]);
}

void ug_wave_shaper::ProcessStreaming(int buffer_offset, int sample_frames) { ShapeSpan(buffer_offset, sample_frames); }

void ug_wave_shaper::ProcessStatic(int buffer_offset, int sample_frames) {
    ShapeSpan(buffer_offset, sample_frames);
    m_sleep_countdown -= sample_frames;
    // Checked after writing, so the span that ends the countdown is still complete: from 96, spans
    // of 64 leave 32, then -32, and the unit sleeps after the second.
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
