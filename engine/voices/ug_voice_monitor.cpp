#include "engine/voices/ug_voice_monitor.h"

#include "engine/core/uplug.h"
#include "engine/voices/ug_notesource.h"
#include "engine/voices/voice_list.h"

namespace kv {

namespace {
// A voice released more recently than this is left awake: its units may
// not have announced their silence yet.
constexpr uint32_t kReleaseGrace = 30;
}  // namespace

ug_voice_monitor::ug_voice_monitor() {
    UseOwnProcessBlock();
    m_sort_order = 0;
}

ug_base* ug_voice_monitor::Clone() {
    ug_base* clone = ug_adder::Clone();
    if (clone && m_voice_list) static_cast<ug_voice_monitor*>(clone)->m_voice = m_voice_list->LastVoice();
    return clone;
}

void ug_voice_monitor::Open() {
    ug_adder::Open();
    SET_PROCESS(&ug_base::ProcessNothing);
    m_streaming = 2;
    QueueFunctionCall(m_clock + 4, static_cast<ug_func>(&ug_voice_monitor::UpdateActivity));
}

void ug_voice_monitor::HandleEvent(ug_event* e) {
    if (e->m_type != UET_STAT_CHANGE) {
        ug_base::HandleEvent(e);
        return;
    }
    const auto* connection = e->Pointer<plug_connection>();
    m_inputs.SetStateOf(connection, connection->m_source->m_state);
    UpdateActivity();
}

void ug_voice_monitor::UpdateActivity() {
    m_countdown = SubBlockSize();
    m_streaming = 0;
    for (state_type s : m_inputs.m_states)
        if (s == ST_RUN) m_streaming = 2;
}

void ug_voice_monitor::ProcessBlock(int sample_frames) {
    ug_base::ProcessBlock(sample_frames);
    if (m_streaming != 0) return;
    // Stops counting once run out, so a voice held for hours never wraps
    // the countdown back to "not yet".
    if (m_countdown >= 0) m_countdown -= sample_frames;
    if (m_countdown >= 0 || !m_voice || !m_voice->ReleasedLongerThan(m_clock, kReleaseGrace)) return;
    if (ug_notesource* source = m_voice->GetNoteSource()) {
        ug_event* e = NewEvent(m_clock, UET_SUSPEND);
        e->SetPointer(m_voice);
        source->AddEvent(e, true);
    }
}

}  // namespace kv
