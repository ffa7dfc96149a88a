/*
 * Two units hand audio across a patch loop through partner pointers instead of a wire. The send
 * unit's process routine writes straight into the return unit's output buffer, while changes of
 * signal state travel separately, as timed events that the return unit passes on from its own
 * output. Polyphony walks are forwarded over the same pointers, which must therefore be linked
 * before the walks and the audio start. Cloning a voice links the copies again in ConnectLines.
 */
#include "modules/delays/ug_feedback_delay.h"

#include <algorithm>

#include "engine/core/uplug.h"
#include "engine/voices/voice_list.h"

namespace kv {

// ---- send unit ---------------------------------------------------------

void ug_feedback_delay::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Audio In", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_audio_in);
    pins.emplace_back(nullptr, "Audio Out", DR_OUT, DT_AUDIO, "5", "", 0, "", &m_audio_out);
    pins.emplace_back(nullptr, "Delay Time Out", DR_OUT, DT_AUDIO, "5", "", 0,
                      "The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).",
                      &m_delay_time_out);
}

// Either argument may be null, and then only the other unit is changed. A former partner's pointer
// back is not cleared.
void ug_feedback_delay::LinkPartners(ug_feedback_delay* send, ug_feedback_delay_out* back) {
    if (send) send->m_partner = back;
    if (back) back->m_partner = send;
}

void ug_feedback_delay::Open() {
    SET_PROCESS(&ug_feedback_delay::ProcessStreamingCopy);
    ug_base::Open();
}

void ug_feedback_delay::InputStateChanged(uint32_t time, plug_connection* /*connection*/, state_type state) {
    // The state travels in the event's first value. The shift by one sub-block keeps it in step
    // with the samples: a change at time 1000 with 64-sample sub-blocks is announced at 1064.
    if (m_partner) m_partner->AddEvent(NewEvent(time + static_cast<uint32_t>(SubBlockSize()), UET_FEEDBACK_STATE, state, 0));
    if (state == ST_RUN) {
        SET_PROCESS(&ug_feedback_delay::ProcessStreamingCopy);
    } else {
        // A static input still has to be copied until the partner's buffer holds the settled value
        // throughout, so the countdown starts afresh here.
        ResetSleepCountdown();
        SET_PROCESS(&ug_feedback_delay::ProcessStaticCopy);
    }
}

void ug_feedback_delay::ProcessStreamingCopy(int buffer_offset, int sample_frames) {
    if (!m_partner || sample_frames <= 0) return;
    float* out = m_partner->AudioOutSamples();
    if (!out || !m_audio_in) return;
    std::copy_n(m_audio_in + buffer_offset, sample_frames, out + buffer_offset);
}

void ug_feedback_delay::ProcessStaticCopy(int buffer_offset, int sample_frames) {
    ProcessStreamingCopy(buffer_offset, sample_frames);
    // The countdown also falls when the copy returned early, so a unit without a partner goes to
    // sleep too. From 100, two runs of 64 leave 36 and then -28, which ends the copying.
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_feedback_delay::MarkDownstream() {
    ug_base::MarkDownstream();
    // The return unit overrides only the upstream walks, so this call goes on from its outputs and
    // does not bounce back here.
    if (m_partner) m_partner->MarkDownstream();
}

void ug_feedback_delay::SetVoiceDownstream(int32_t voice) {
    ug_base::SetVoiceDownstream(voice);
    if (m_partner) m_partner->SetVoiceDownstream(voice);
}

void ug_feedback_delay::ConnectLines(ug_base* original, CUGLookupList* lookup) {
    ug_base::ConnectLines(original, lookup);
    auto* from = dynamic_cast<ug_feedback_delay*>(original);
    if (!from || !from->m_partner || !lookup) return;
    // With no clone found, the cast gives null and the partner stays unchanged.
    auto* back = dynamic_cast<ug_feedback_delay_out*>(lookup->FindClone(from->m_partner));
    // A shared return unit keeps its own partner; only a clone is relinked.
    if (back == from->m_partner)
        m_partner = back;
    else if (back)
        LinkPartners(this, back);
}

// ---- return unit -------------------------------------------------------

ug_feedback_delay_out::ug_feedback_delay_out() { SET_PROCESS(&ug_feedback_delay_out::ProcessDelayTime); }

void ug_feedback_delay_out::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_choice, "", DR_IN, DT_ENUM, "0", "", 0, "");
    pins.emplace_back(nullptr, "Audio Out", DR_OUT, DT_AUDIO, "5", "", 0, "", &m_audio_out);
    pins.emplace_back(nullptr, "Delay Time Out", DR_OUT, DT_AUDIO, "5", "", 0, "", &m_delay_time_out);
}

void ug_feedback_delay_out::Open() {
    ug_base::Open();
    // The delay time is constant while running, so a single one-off state at time 0 announces it.
    GetPlug(PN_DELAY_TIME_OUT)->TransmitState(0, ST_ONE_OFF);
}

void ug_feedback_delay_out::ProcessDelayTime(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0) return;
    const float rate = SampleRate();
    // Seconds times 1000 gives ms, and 10 V is 1.0 in signal units, hence the factor 100: 48
    // samples at 48000 Hz last 1 ms and give 0.1, or 1 V.
    const float delay_ms_volts = rate > 0.0f ? static_cast<float>(SubBlockSize()) / rate * 100.0f : 0.0f;
    if (m_delay_time_out) std::fill_n(m_delay_time_out + buffer_offset, sample_frames, delay_ms_volts);
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_feedback_delay_out::HandleEvent(ug_event* e) {
    switch (e->m_type) {
        case UET_FEEDBACK_STATE:
            GetPlug(PN_AUDIO_OUT)->TransmitState(e->m_time, static_cast<state_type>(e->m_value1));
            break;
        default: ug_base::HandleEvent(e); break;
    }
}

void ug_feedback_delay_out::MarkUpstream() {
    ug_base::MarkUpstream();
    if (m_partner) m_partner->MarkUpstream();
}

void ug_feedback_delay_out::SetVoiceUpstream(int32_t voice) {
    ug_base::SetVoiceUpstream(voice);
    if (m_partner) m_partner->SetVoiceUpstream(voice);
}

void ug_feedback_delay_out::ConnectLines(ug_base* original, CUGLookupList* lookup) {
    ug_base::ConnectLines(original, lookup);
    auto* from = dynamic_cast<ug_feedback_delay_out*>(original);
    if (!from || !from->m_partner || !lookup) return;
    auto* send = dynamic_cast<ug_feedback_delay*>(lookup->FindClone(from->m_partner));
    // A send unit that was not cloned keeps its own partner, so only this side is set.
    if (send == from->m_partner)
        m_partner = send;
    else if (send)
        ug_feedback_delay::LinkPartners(send, this);
}

}  // namespace kv
