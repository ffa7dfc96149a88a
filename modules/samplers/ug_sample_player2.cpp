/*
 * Plays one bank sample per voice: MIDI events pick a zone, and the process routines read it at a
 * pitch step and scale it by a piecewise linear envelope. NoteOn selects the zone, fills in the
 * envelope settings and starts the attack through AdvanceStage. ProcessEnvelope then renders,
 * cutting each block where m_next_stage_time falls. A voice stops by way of ProcessFinish, which
 * runs for one block and hands over to ProcessSilence. The load status sits on the primary unit,
 * which is also the one that acts on the bank and patch pins. Open attaches the bank, and without
 * a bank incoming MIDI data is dropped.
 */
#include "modules/samplers/ug_sample_player2.h"

#include <cmath>

#include "engine/core/uplug.h"
#include "engine/voices/voice_list.h"
#include "modules/samplers/ctl_soundfont.h"

namespace kv {

namespace {

// Envelope time setting v: 2^((v x 1200 - 8000) / 1200) seconds.
float TimecentsToSetting(int tc) { return (static_cast<float>(tc) + 8000.0f) / 1200.0f; }

}  // namespace

ug_sample_player2::ug_sample_player2() {
    m_channel = -1;
    SET_PROCESS(&ug_sample_player2::ProcessSilence);
}

// The order of the pins must match the PN_ enum, because GetPlug is called with those constants as
// indexes.
void ug_sample_player2::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "");
    pins.emplace_back(nullptr, "Left Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_left_ptr);
    pins.emplace_back(nullptr, "Right Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_right_ptr);
    pins.emplace_back(&m_bank_in, "Bank", DR_IN, DT_ENUM, "0", "1,2,3", 0,
                      "Provides external choice of bank. NOTE: Changing bank via external control only works while "
                      "audio engine is running");
    pins.emplace_back(&m_patch_in, "Patch", DR_IN, DT_ENUM, "0", "1,2,3", 0,
                      "Provides external choice of patch. NOTE: Changing patch via external control only works while "
                      "audio engine is running");
}

Ctl_Soundfont_base* ug_sample_player2::Document() const { return dynamic_cast<Ctl_Soundfont_base*>(m_cug); }

void ug_sample_player2::Open() {
    ug_notesource::Open();
    m_bend = 0.0f;
    m_stage = ST_IDLE;
    m_level = 0.0f;
    m_interpolation = GetInterpolationTable();
    AttachBank(Document());
    SET_PROCESS(&ug_sample_player2::ProcessSilence);
}

void ug_sample_player2::OnMidiData(uint32_t time, int32_t word) {
    // The low four bits of the MIDI word are the channel, so a disabled channel is filtered out
    // before the base class decodes anything.
    if (m_bank && m_bank->ChannelEnabled(word & 0x0F)) ug_notesource::OnMidiData(time, word);
}

void ug_sample_player2::OnBankSelect(int channel, int bank) {
    // Banks 0 to 128 are accepted, one more than a MIDI bank byte can express, because SoundFont
    // keeps percussion in bank 128.
    if (!m_bank || channel < 0 || bank < 0 || bank > 128) return;
    static_cast<ug_sample_player2*>(Primary())->m_status.store(0, std::memory_order_relaxed);
    m_bank->SelectBank(channel, bank);
    QueueGuiUpdate();
}

void ug_sample_player2::OnProgramChange(int32_t channel, int32_t program) {
    // Channel -1 is the container's program change, no preset choice.
    if (!m_bank || channel < 0 || program < 0 || program > 127) return;
    // A new choice clears the status that NoteOn may have set for a ROM sample. It is stored on
    // the primary, so that all voices report through one place.
    static_cast<ug_sample_player2*>(Primary())->m_status.store(0, std::memory_order_relaxed);
    m_bank->SelectPatch(channel, program);
    QueueGuiUpdate();
}

void ug_sample_player2::OnChannelChange() { QueueGuiUpdate(); }

void ug_sample_player2::InputStateChanged(uint32_t time, plug_connection* connection, state_type state) {
    const UPlug* plug = connection->m_target;
    const Ctl_Soundfont_base* doc = Document();
    // The pins carry no MIDI channel, so a pin change applies to the channel currently chosen in
    // the document, or to channel 0 without a document.
    const int slot = doc ? doc->CurrentChannel() : 0;
    if (plug == GetPlug(PN_BANK)) {
        // The primary alone acts on the pin, so one change is applied once and not again by each
        // voice.
        if (IsPrimary()) OnBankSelect(slot, m_bank_in);
    } else if (plug == GetPlug(PN_PATCH)) {
        if (IsPrimary()) OnProgramChange(slot, m_patch_in);
    } else {
        ug_notesource::InputStateChanged(time, connection, state);
    }
}

void ug_sample_player2::OnUiNotify(int32_t code, int32_t value) {
    switch (code) {
        case Ctl_Soundfont_base::UI_APPLY_CHOICES:
            if (const Ctl_Soundfont_base* doc = Document(); doc && m_bank) {
                for (int i = 0; i < soundfont_bank::kChannels; ++i) {
                    // The bank goes first, so that the preset is then chosen with the new bank
                    // already in force.
                    m_bank->SelectBank(i, doc->ChoiceBank(i));
                    m_bank->SelectPatch(i, doc->ChoicePreset(i));
                }
                QueueGuiUpdate();
            }
            break;
        case Ctl_Soundfont_base::UI_BANK_REPLACED:
            // The voice ends before the new bank is attached. Its zone belongs to the old bank,
            // and clearing m_has_zone keeps UpdateStep from using it afterwards.
            EndVoice();
            AttachBank(Document());
            break;
        default: ug_notesource::OnUiNotify(code, value); break;
    }
}

void ug_sample_player2::NoteOn(int channel, int key, int velocity) {
    ug_notesource::NoteOn(channel, key, velocity);
    m_key = key;
    m_slot = channel & 0x0F;
    Resume();
    ResetSleepCountdown();
    // The bend is taken from the channel table, so a note struck while the wheel is held away from
    // centre starts at the bent pitch.
    m_bend = ChannelTable() ? ChannelTable()[m_slot].m_bend : 0.0f;
    auto* primary = static_cast<ug_sample_player2*>(Primary());
    // Velocity chooses among velocity-split zones only.
    const select_result found = SelectSample(m_slot, key, velocity);
    if (found == SS_RAM) {
        // The exchange returns the previous status, so the GUI is updated only when there was
        // something to clear and not on each note.
        if (primary->m_status.exchange(0, std::memory_order_relaxed) != 0) QueueGuiUpdate();
        // Stereo or mono is settled once per note by the choice of template instance, which keeps
        // the test out of the sample loop.
        if (m_stereo)
            SET_PROCESS(&ug_sample_player2::ProcessEnvelope<true>);
        else
            SET_PROCESS(&ug_sample_player2::ProcessEnvelope<false>);
        // The settings must be in place before AdvanceStage below, whose Ramp reads them. A
        // generator value of -12000 timecents becomes -3.33 here, and Ramp turns that back into
        // 2^-10 seconds, about 1 ms.
        m_attack = TimecentsToSetting(m_zone.GetGenerator(SFG_ATTACK_VOL_ENV));
        m_decay = TimecentsToSetting(m_zone.GetGenerator(SFG_DECAY_VOL_ENV));
        // The sustain level is 1 - cB / 1000; a level of 0 or below (1000 cB
        // and more) is silence, never an inverted level.
        const float sustain = 10.0f - static_cast<float>(m_zone.GetGenerator(SFG_SUSTAIN_VOL_ENV)) / 100.0f;
        // The setting runs from 0 to 10, and AdvanceStage multiplies it by 0.1. A generator value
        // of 200 gives 8 here and a sustain level of 0.8.
        m_sustain = sustain < 0.0f ? 0.0f : sustain > 10.0f ? 10.0f : sustain;
        m_release = TimecentsToSetting(m_zone.GetGenerator(SFG_RELEASE_VOL_ENV));
        GetPlug(PN_LEFT_OUT)->TransmitState(m_clock, ST_RUN);
        GetPlug(PN_RIGHT_OUT)->TransmitState(m_clock, ST_RUN);
        UpdateStep();
        // AdvanceStage enters the attack from ST_IDLE only. Forcing that stage makes a reused
        // voice start again at level 0, wherever its last envelope stood.
        m_stage = ST_IDLE;
        AdvanceStage(m_clock);
        return;
    }
    if (found == SS_ROM) {
        primary->m_status.store(1, std::memory_order_relaxed);
        QueueGuiUpdate();
    }
    // No zone can be played, from ROM or otherwise, so the voice is sent through ProcessFinish and
    // its outputs are reported as stopped.
    m_has_zone = false;
    SET_PROCESS(&ug_sample_player2::ProcessFinish);
    m_stage = ST_IDLE;
}

// Works out how far the read position moves per output sample, and must run again whenever the
// bend or zone changes. Key 72 on root 60 with no bend or tuning is 12 semitones, a ratio of 2,
// doubled again if the sample's rate is twice the engine's. A negative overriding root means none
// is set, and the sample's own root key counts. Fine tune and correction are in hundredths of a
// semitone.
void ug_sample_player2::UpdateStep() {
    if (!m_has_zone) return;
    const int override_root = m_zone.GetGenerator(SFG_OVERRIDING_ROOT_KEY);
    const int root = override_root >= 0 ? override_root : m_main.root_key;
    const float bend_range = ChannelTable() ? ChannelTable()[m_slot].m_bend_range : 2.0f;
    const double semitones = static_cast<double>(bend_range) * m_bend + (m_key - root) +
                             (m_zone.GetGenerator(SFG_FINE_TUNE) + m_main.correction) * 0.01 +
                             m_zone.GetGenerator(SFG_COARSE_TUNE);
    const float rate = SampleRate();
    m_step = rate > 0.0f ? RatioToStep(std::exp2(semitones / 12.0) * m_main.sample_rate / static_cast<double>(rate)) : 0;
}

// Sets a straight line from the present level to the target, so a stage can begin at any level
// without a jump. A setting of 6.667 is one second: at 44100 Hz, a rise from 0 to 1 adds 1/44100
// per sample.
void ug_sample_player2::Ramp(float target, float time_setting, uint32_t now) {
    double samples = std::exp2((time_setting * 1200.0 - 8000.0) / 1200.0) * SampleRate();
    // At least one sample avoids a division by zero and puts the next stage after now; the negated
    // test also catches NaN. The upper bound keeps the signed time difference in ProcessEnvelope
    // positive.
    if (!(samples >= 1.0)) samples = 1.0;
    if (samples > 2147483647.0) samples = 2147483647.0;
    m_increment = static_cast<float>((target - m_level) / samples);
    m_next_stage_time = now + static_cast<uint32_t>(samples);
}

void ug_sample_player2::AdvanceStage(uint32_t now) {
    // Cleared first, so that a stage that sets no ramp, such as sustain, has no end time and lasts
    // until note off.
    m_next_stage_time = kNoStage;
    switch (m_stage) {
        case ST_IDLE:
            m_stage = ST_ATTACK;
            m_level = 0.0f;
            Ramp(1.0f, m_attack, now);
            break;
        case ST_ATTACK:
            m_stage = ST_DECAY;
            Ramp(m_sustain * 0.1f, m_decay, now);
            break;
        case ST_DECAY:
            m_stage = ST_SUSTAIN;
            m_increment = 0.0f;
            // The level is set outright, which removes the rounding error that the added
            // increments left behind.
            m_level = m_sustain * 0.1f;
            if (m_sustain <= 0.0f) EndVoice();
            break;
        case ST_SUSTAIN:
            m_stage = ST_RELEASE;
            Ramp(0.0f, m_release, now);
            break;
        default:
            EndVoice();
            break;
    }
}

// Swapping the process routine is what tells ProcessEnvelope that the voice has ended, so this may
// be called from inside its loop. Clearing the key lets the voice list stop counting this source
// as sounding.
void ug_sample_player2::EndVoice() {
    m_stage = ST_IDLE;
    m_level = m_increment = 0.0f;
    m_next_stage_time = kNoStage;
    SET_PROCESS(&ug_sample_player2::ProcessFinish);
    if (m_voice_list) m_voice_list->ClearKeyOfSource(this);
    m_has_zone = false;
}

void ug_sample_player2::NoteOff(int /*channel*/, int /*key*/, int /*velocity*/) {
    Resume();
    // From attack, decay or sustain, the stage is set to sustain so that AdvanceStage moves
    // straight to release from the current level. A second note off finds the release running and
    // does not restart it.
    if (m_stage < ST_RELEASE) {
        m_stage = ST_SUSTAIN;
        AdvanceStage(m_clock);
    }
}

void ug_sample_player2::NoteRetrigger(int channel, int key, int velocity) {
    Resume();
    const float release = m_release;
    m_release = -1.0f;  // about 4.9 ms
    // Unlike in NoteOff, a voice already in release is included, so a long tail is cut to the
    // short ramp as well. The NoteOff below then leaves the envelope alone, and m_release can be
    // restored because Ramp has already used it.
    if (m_stage < ST_IDLE) {
        m_stage = ST_SUSTAIN;
        AdvanceStage(m_clock);
    }
    NoteOff(channel, key, velocity);
    m_release = release;
}

void ug_sample_player2::OnPitchBend(float bend) {
    if (!m_has_zone) return;
    m_bend = bend;
    UpdateStep();
}

// ---- process routines ------------------------------------------------------

void ug_sample_player2::ProcessSilence(int buffer_offset, int sample_frames) {
    for (int i = 0; i < sample_frames; ++i) m_left_ptr[buffer_offset + i] = m_right_ptr[buffer_offset + i] = 0.0f;
}

void ug_sample_player2::ProcessFinish(int buffer_offset, int sample_frames) {
    ProcessSilence(buffer_offset, sample_frames);
    // The stop is stamped at the end of the block, after the zeros just written.
    GetPlug(PN_LEFT_OUT)->TransmitState(m_clock + static_cast<uint32_t>(sample_frames), ST_STOP);
    GetPlug(PN_RIGHT_OUT)->TransmitState(m_clock + static_cast<uint32_t>(sample_frames), ST_STOP);
    SET_PROCESS(&ug_sample_player2::ProcessSilence);
}

template <bool kStereo>
void ug_sample_player2::ProcessEnvelope(int buffer_offset, int sample_frames) {
    // Kept for comparison: if the current process differs from this one, AdvanceStage has ended
    // the voice.
    const process_func self = static_cast<process_func>(&ug_sample_player2::ProcessEnvelope<kStereo>);
    float* const left = m_left_ptr + buffer_offset;
    float* const right = m_right_ptr + buffer_offset;
    int done = 0;
    while (done < sample_frames) {
        const uint32_t now = m_clock + static_cast<uint32_t>(done);
        int segment = sample_frames - done;
        if (m_next_stage_time != kNoStage) {
            // The signed difference stays right when the 32-bit clock wraps. With 96 samples left
            // and the stage ending in 64, the segment is 64 samples and the other 32 belong to the
            // next stage.
            const auto until = static_cast<int32_t>(m_next_stage_time - now);
            if (until <= 0) {
                AdvanceStage(now);
                if (GetProcess() != self) break;
                continue;
            }
            if (until < segment) segment = until;
        }
        const bool held = m_stage < ST_RELEASE;
        float level = m_level;
        const float increment = m_increment;
        const int stop = done + segment;
        const uint32_t step = m_step;
        for (int i = done; i < stop;) {
            // The samples after which the position certainly stays below
            // the limit run without Advance's checks, on local copies of
            // the position; the sample that may reach it, the careful way.
            const int64_t room = ((m_limit - m_position) << 24) - static_cast<int64_t>(m_fraction);
            // With 10 frames of room, fraction 0 and a step of one frame, this gives 9: the tenth
            // sample would reach the limit and goes through Advance. A step of 0 never moves, so
            // the whole segment is fast.
            const int64_t safe = step == 0 ? stop - i : room > 0 ? (room - 1) / step : 0;
            const int fast_end = safe < stop - i ? i + static_cast<int>(safe) : stop;
            if (fast_end > i) {
                int64_t position = m_position;
                uint32_t fraction = m_fraction;
                for (; i < fast_end; ++i) {
                    level += increment;
                    if constexpr (kStereo) {
                        // The linked channel lies at a fixed distance in the sample data, so one
                        // position and fraction serve both sides.
                        left[i] = Interpolate(position + m_link_offset, fraction) * level;
                        right[i] = Interpolate(position, fraction) * level;
                    } else {
                        left[i] = right[i] = Interpolate(position, fraction) * level;
                    }
                    // The fraction has 24 bits. From 0.75 with a step of 0.5 the sum is 1.25: the
                    // carry moves the position on by one and the mask leaves 0.25.
                    fraction += step;
                    position += fraction >> 24;
                    fraction &= 0xFFFFFF;
                }
                // Written back before the loop goes round, because the next room calculation and
                // Advance work on the members.
                m_position = position;
                m_fraction = fraction;
                continue;
            }
            level += increment;
            if constexpr (kStereo) {
                left[i] = Interpolate(m_position + m_link_offset, m_fraction) * level;
                right[i] = Interpolate(m_position, m_fraction) * level;
            } else {
                left[i] = right[i] = Interpolate(m_position, m_fraction) * level;
            }
            if (!Advance(step, held)) {
                m_level = level;
                // Sample i has already been written, so the zero fill starts one after it.
                done = i + 1;
                EndVoice();
                goto rest;
            }
            ++i;
        }
        m_level = level;
        done += segment;
    }
rest:
    // Output buffers must be filled completely, so whatever follows the end of the voice is
    // zeroed. After a full block there is nothing left to do here.
    for (int i = done; i < sample_frames; ++i) left[i] = right[i] = 0.0f;
}

// ---- the obsolete player ---------------------------------------------------

void ug_sample_player::ListInterface(std::vector<InterfaceObject>& pins) {
    // The base class pins come first, so the ones added here take the indexes after them.
    ug_notesource::ListInterface(pins);
    pins.emplace_back(&m_file_name, "File Name", DR_IN, DT_TEXT, "SoundFont", "sf2", 0x10,
                      "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)");
    pins.emplace_back(nullptr, "Left Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    pins.emplace_back(nullptr, "Right Out", DR_OUT, DT_AUDIO, "", "", 0, "");
}

}  // namespace kv
