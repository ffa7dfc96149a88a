/*
 * Turns notes into gate, pitch, velocity and aftertouch signals. On the primary, OnMidiData
 * follows the legato pitch, passes note-ons to the voice list and then queues a glide event for
 * the chosen voice's note source, where HandleEvent starts the glide after NoteOn has set up gate,
 * velocity and bend. ProcessOutputs writes pitch as the sum of glide and bend and lets the three
 * smart outputs write theirs. Once nothing moves it switches to the sleeping routine, so a handler
 * that starts a change has to select ProcessNoteSource again.
 */
#include "engine/voices/ug_midi_to_cv.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/uplug.h"
#include "engine/voices/voice_list.h"

namespace kv {

ug_midi_to_cv::ug_midi_to_cv()
    : m_gate(smart_output::RAMP_JUMP, 4),
      m_velocity(smart_output::RAMP_SMOOTH, 8),
      m_aftertouch(smart_output::RAMP_LINEAR, 4) {}

void ug_midi_to_cv::ListInterface(std::vector<InterfaceObject>& pins) {
    // The base pins come first, and the order below must match the PN_ enum, because the plugs are
    // fetched by those indices.
    ug_notesource::ListInterface(pins);
    pins.emplace_back(&m_bend_range, "Bend Range", DR_IN, DT_ENUM, "12", "range 0,12", 0,
                      "Maximum MIDI bender range in semitones");
    pins.emplace_back(nullptr, "Gate", DR_OUT, DT_AUDIO, "0", "", 0, "Use this to control an envelope (ADSR)");
    pins.emplace_back(nullptr, "Pitch", DR_OUT, DT_AUDIO, "0", "", 0,
                      "Use this to control an Oscillator or Filter Pitch");
    pins.emplace_back(nullptr, "Velocity", DR_OUT, DT_AUDIO, "0", "", 0,
                      "Provides MIDI velocity level (How fast you hit the key)");
    pins.emplace_back(nullptr, "Aftertouch", DR_OUT, DT_AUDIO, "0", "", 0, "Provides MIDI Aftertouch level");
    pins.emplace_back(&m_mono_mode, "Mono Mode", DR_IN, DT_ENUM, "0", "On=1,Off=0", 0x2,
                      "Limit sound to one voice. Enables the Retrigger option");
    pins.emplace_back(&m_retrigger, "Retrigger", DR_IN, DT_ENUM, "1", "On=1,Off=0", 0x2,
                      "Retrigger Envelopes when playing legato (you hit a note before releasing previous). Used "
                      "with Mono Mode.");
    pins.emplace_back(nullptr, "Portamento Time", DR_IN, DT_AUDIO, "0", "", 0x202,
                      "Time for pitch to slide to a new note (When you play legato)");
}

void ug_midi_to_cv::Open() {
    ug_notesource::Open();
    m_pitch = GetPlug(PN_PITCH)->GetSamplePtr();
    m_velocity.SetPlug(GetPlug(PN_VELOCITY));
    m_aftertouch.SetPlug(GetPlug(PN_AFTERTOUCH));
    m_gate.SetPlug(GetPlug(PN_GATE));
}

void ug_midi_to_cv::Wake() {
    // The three smart outputs have countdowns of their own, apart from the m_sleep_countdown that
    // decides whether pitch is written.
    ug_base::Wake();
    m_gate.ResetCountdown();
    m_velocity.ResetCountdown();
    m_aftertouch.ResetCountdown();
}

void ug_midi_to_cv::HandleEvent(ug_event* e) {
    // The two pitches travel as the bit patterns of floats in the event's integer values;
    // OnMidiData packs them with the same cast.
    if (e->m_type == UET_GLIDE_TARGET)
        StartGlide(std::bit_cast<float>(e->m_value1), std::bit_cast<float>(e->m_value2));
    else
        ug_notesource::HandleEvent(e);
}

float ug_midi_to_cv::GlideSeconds(float v) {
    // Each 0.1 of v, which is 1 V, doubles the time: v = 0.5 gives 2^-3.667, about 79 ms.
    return std::exp2(((v * 10.0f - 2.0f) * 12000.0f * 0.1f - 8000.0f) / 1200.0f);
}

float ug_midi_to_cv::PortamentoTime() {
    const float v = GetPlug(PN_PORTAMENTO_TIME)->GetCurrentValue();
    // NaN reads as 0 V and the value is held to +-10 V (2.4 us .. 2.52 s),
    // so every glide step is finite and every glide ends.
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

void ug_midi_to_cv::StartGlide(float start, float target) {
    m_glide_value = start;
    m_glide_target = target;
    // The step is the change per sample. An octave is 0.1, so at 0 V and 48000 Hz it is covered in
    // about 118 samples. Equal start and target give a step of 0, and pitch is then announced as a
    // single change unless a bend is still running.
    m_glide_step = (target - start) / (GlideSeconds(PortamentoTime()) * SampleRate());
    GetPlug(PN_PITCH)->TransmitState(m_clock, (m_glide_step != 0.0f || m_bend_step != 0.0f) ? ST_RUN : ST_ONE_OFF);
    // ProcessOutputs writes pitch only while this countdown is above zero, so without the reset a
    // note that does not glide could leave the old pitch in the buffer.
    ResetSleepCountdown();
}

void ug_midi_to_cv::NoteOn(int channel, int key, int velocity) {
    ug_notesource::NoteOn(channel, key, velocity);
    Resume();
    SET_PROCESS(&ug_notesource::ProcessNoteSource);
    m_bend_step = 0.0f;
    const channel_info* table = ChannelTable();
    // The bend is taken over at once, without a ramp, so a note started with the wheel held begins
    // at the bent pitch. With a range of 12 semitones a full bend adds 12 / 120 = 0.1.
    m_bend_value = table ? table[channel & 0xF].m_bend * static_cast<float>(m_bend_range) / 120.0f : 0.0f;
    m_bend_target = m_bend_value;
    // In mono mode without retrigger the gate is not dropped, so legato notes do not restart the
    // envelopes.
    if (m_retrigger != 0 || m_mono_mode == 0) m_gate.SetValue(m_clock, 0.0f);
    const float level = static_cast<float>(velocity) * 0.007874016f;
    if (m_mono_mode != 0) {
        // In mono mode the level ramps from the previous note's velocity, over 60 samples when the
        // two are equal and about 120 for a full-scale change.
        const int ramp = static_cast<int>((std::fabs(level - m_velocity.GetValue()) + 1.0f) * 60.0f);
        m_velocity.SetValueRamped(m_clock, level, ramp);
    } else {
        m_velocity.SetValueRamped(m_clock, level, 0);
    }
    m_gate_level = 1.0f;
    // UpdateGate reads m_gate_level when it runs, not now. A note-off within these 3 samples sets
    // the level to 0, so the pending call cannot open the gate again.
    QueueFunctionCall(m_clock + 3, static_cast<ug_func>(&ug_midi_to_cv::UpdateGate));
}

void ug_midi_to_cv::NoteOff(int /*channel*/, int /*key*/, int /*velocity*/) {
    Resume();
    SET_PROCESS(&ug_notesource::ProcessNoteSource);
    m_gate_level = 0.0f;
    m_gate.SetValue(m_clock, 0.0f);
    QueueFunctionCall(m_clock + 3, static_cast<ug_func>(&ug_midi_to_cv::UpdateGate));
}

void ug_midi_to_cv::UpdateGate() { m_gate.SetValue(m_clock, m_gate_level); }

void ug_midi_to_cv::NoteRetrigger(int channel, int key, int velocity) {
    // Each envelope gets an event of its own, stamped with the current clock.
    for (ug_base* envelope : m_envelopes)
        envelope->AddEvent(NewEvent(m_clock, UET_NOTE_RETRIGGER, channel, key, velocity), true);
}

void ug_midi_to_cv::OnChannelPressure(float pressure) {
    SET_PROCESS(&ug_notesource::ProcessNoteSource);
    m_aftertouch.SetValue(m_clock, pressure);
}

void ug_midi_to_cv::OnPitchBend(float bend) {
    Resume();
    m_bend_target = static_cast<float>(m_bend_range) * bend / 120.0f;
    const bool was_moving = m_bend_step != 0.0f;
    // The ramp to the new bend lasts a sixtieth of a second, 800 samples at 48000 Hz. It starts
    // from the bend reached so far, so wheel messages arriving mid-ramp cause no jump.
    m_bend_step = (m_bend_target - m_bend_value) / (SampleRate() * 0.016666668f);
    // A bend to where the pitch already is moves nothing: announcing a
    // stream there would leave "Pitch" streaming for good (no end would ever
    // send ST_STOP) and keep the voice awake.
    if (!was_moving && m_bend_step != 0.0f) {
        SET_PROCESS(&ug_notesource::ProcessNoteSource);
        ResetSleepCountdown();
        GetPlug(PN_PITCH)->TransmitState(m_clock, ST_RUN);
    }
}

void ug_midi_to_cv::OnMidiData(uint32_t time, int32_t word) {
    const int status = word & 0xF0;
    if (status == 0xF0) return;
    const int c = word & 0x0F;
    const int key = (word >> 8) & 0xFF;
    const int velocity = (word >> 16) & 0xFF;
    if (status == 0x90 && velocity != 0) {
        m_tracked_target = KeyPitch(key);
        // No key is held over, so the note starts on its own pitch; start and target in the glide
        // event are then equal.
        if (m_last_key < 0) {
            m_tracked_pitch = m_tracked_target;
            m_tracked_step = 0.0f;
        } else {
            // Legato: the new note glides on from where the last one got to.
            const float p = PortamentoTime();
            if (p == 0.0f) {
                m_tracked_pitch = m_tracked_target;
                m_tracked_step = 0.0f;
            } else {
                m_tracked_step = (m_tracked_target - m_tracked_pitch) / (GlideSeconds(p) * SampleRate());
                Resume();
                SET_PROCESS(&ug_notesource::ProcessNoteSource);
            }
        }
        m_last_key = key;
        if (!m_voice_list) return;
        const int index = m_voice_list->NoteOn(time, c, key, velocity, m_mono_mode != 0 ? 0 : -1);
        // Queued after the voice's UET_NOTE_ON of the same time.
        Voice* voice = m_voice_list->GetVoice(index);
        // The event carries the pitch tracked here, because the chosen voice may last have played
        // some other note and its own glide value would be the wrong start.
        if (ug_notesource* source = voice ? voice->GetNoteSource() : nullptr)
            source->AddEvent(NewEvent(time, UET_GLIDE_TARGET, std::bit_cast<int32_t>(m_tracked_pitch),
                                      std::bit_cast<int32_t>(m_tracked_target)),
                             true);
        // Returning here keeps the base from sending the same note-on to the voice list a second
        // time.
        return;
    }
    // Only the release of the newest key ends legato. With 60 then 64 pressed, releasing 60 still
    // lets the next note glide, while releasing 64 makes it start on pitch. A note-on with
    // velocity 0 arrives here as a release.
    if ((status == 0x80 || status == 0x90) && key == m_last_key) m_last_key = -1;
    ug_notesource::OnMidiData(time, word);
}

void ug_midi_to_cv::ProcessOutputs(int buffer_offset, int sample_frames) {
    bool idle = true;
    const int n = sample_frames;
    // Legato tracking (the primary): the next legato note starts its glide
    // from here.
    if (m_tracked_step != 0.0f) {
        // The quotient is the number of samples left, positive for rising and falling glides alike
        // since the step has the sign of the distance.
        if ((m_tracked_target - m_tracked_pitch) / m_tracked_step > static_cast<float>(n)) {
            idle = false;
            m_tracked_pitch += m_tracked_step * static_cast<float>(n);
        } else {
            m_tracked_pitch = m_tracked_target;
            m_tracked_step = 0.0f;
        }
    }
    if (m_sleep_countdown > 0) {
        float* out = m_pitch + buffer_offset;
        if (m_glide_step != 0.0f || m_bend_step != 0.0f) {
            idle = false;
            UPlug* pitch = GetPlug(PN_PITCH);
            float glide = m_glide_value;
            float bend = m_bend_value;
            int done = 0;
            // Each pass runs to the nearest end of a ramp or of the span. With 64 samples, a glide
            // ending at 20 and a bend at 50, the chunks are 20 and 30, and the fill below writes
            // the last 14.
            while (done < n && (m_glide_step != 0.0f || m_bend_step != 0.0f)) {
                const int r = n - done;
                // Samples to each end, rounded; an end at or past r lies in
                // a later call.
                int glide_end = r;
                int bend_end = r;
                if (m_glide_step != 0.0f) {
                    const float m = (m_glide_target - glide) / m_glide_step + 0.5f;
                    if (m < static_cast<float>(r)) glide_end = std::max(0, static_cast<int>(m));
                }
                if (m_bend_step != 0.0f) {
                    const float m = (m_bend_target - bend) / m_bend_step + 0.5f;
                    if (m < static_cast<float>(r)) bend_end = std::max(0, static_cast<int>(m));
                }
                const int chunk = std::min(glide_end, bend_end);
                for (int j = 0; j < chunk; ++j) {
                    bend += m_bend_step;
                    glide += m_glide_step;
                    out[done + j] = bend + glide;
                }
                done += chunk;
                // When the bend ends first the glide runs on to its own end.
                if (glide_end == chunk && glide_end < r) {
                    // Snapping to the target removes the rounding error that the repeated
                    // additions build up.
                    glide = m_glide_target;
                    m_glide_step = 0.0f;
                    if (m_bend_step == 0.0f) pitch->TransmitState(m_clock + static_cast<uint32_t>(done) + 1, ST_STOP);
                }
                if (bend_end == chunk && bend_end < r) {
                    bend = m_bend_target;
                    m_bend_step = 0.0f;
                    // The stop is sent by whichever ramp ends last. If both end in the same chunk,
                    // the glide branch still sees the bend moving and only this one sends it.
                    if (m_glide_step == 0.0f) pitch->TransmitState(m_clock + static_cast<uint32_t>(done) + 1, ST_STOP);
                }
            }
            std::fill(out + done, out + n, bend + glide);
            m_glide_value = glide;
            m_bend_value = bend;
        } else {
            std::fill(out, out + n, m_bend_value + m_glide_value);
            // The countdown falls only while pitch is steady, so after the last movement the
            // settled value is still written for the whole countdown before the unit may idle.
            m_sleep_countdown -= n;
            if (m_sleep_countdown > 0) idle = false;
        }
    }
    m_gate.Process(buffer_offset, n, idle);
    m_velocity.Process(buffer_offset, n, idle);
    m_aftertouch.Process(buffer_offset, n, idle);
    if (idle) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
