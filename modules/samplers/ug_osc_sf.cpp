/*
 * Turns gate rises into sample playback by switching between process routines. Trigger converts
 * pitch and velocity to a key and velocity, has SelectSample prepare the positions, derives the
 * tuning and calls ChooseProcess, which installs the routine that fits the playing state and the
 * inputs. ProcessPlay renders until Advance reports the end, then Stop returns the unit to
 * silence. With a streaming gate, ProcessGate splits the block at each gate change and runs the
 * inner routine on the pieces. Whatever changes m_playing, m_stereo or an input's streaming state
 * must be followed by ChooseProcess.
 */
#include "modules/samplers/ug_osc_sf.h"

#include <cmath>

#include "engine/core/uplug.h"
#include "modules/samplers/ctl_soundfont.h"

namespace kv {

ug_osc_sf::ug_osc_sf() { SET_PROCESS(&ug_osc_sf::ProcessSilence); }

// The order must match the PN_ enum, because GetPlug is called with those values. Audio pins bind
// a buffer pointer, while Bank and Patch bind the integer members read in InputStateChanged.
void ug_osc_sf::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_file_name, "Unused", DR_PARAMETER, DT_TEXT, "", "sf2", 0x112,
                      "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)");
    pins.emplace_back(&m_bank_in, "Bank", DR_IN, DT_ENUM, "0", "1,2,3", 0,
                      "Provides external choice of bank. NOTE: Changing bank via external control only works while "
                      "audio engine is running");
    pins.emplace_back(&m_patch_in, "Patch", DR_IN, DT_ENUM, "0", "1,2,3", 0,
                      "Provides external choice of patch. NOTE: Changing patch via external control only works while "
                      "audio engine is running");
    pins.emplace_back(nullptr, "Gate", DR_IN, DT_AUDIO, "0", "", 1, "Triggers the sample when greater then 0 V ",
                      &m_gate_ptr);
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "1 Volt per Octave, 5V = Middle A",
                      &m_pitch_ptr);
    pins.emplace_back(nullptr, "Velocity", DR_IN, DT_AUDIO, "8", "100, 0, 10, 0", 1,
                      "Chooses between velocity-split samples in soundfont file (if any)", &m_velocity_ptr);
    pins.emplace_back(nullptr, "Left (mono)", DR_OUT, DT_AUDIO, "", "", 0, "", &m_left_ptr);
    pins.emplace_back(nullptr, "Right", DR_OUT, DT_AUDIO, "", "", 0, "", &m_right_ptr);
}

// Null when the owner is not a soundfont document; callers then use channel 0, do nothing, or
// attach no bank.
Ctl_Soundfont_base* ug_osc_sf::Document() const { return dynamic_cast<Ctl_Soundfont_base*>(m_cug); }

float ug_osc_sf::InputValue(int pin) const { return GetPlug(pin)->GetCurrentValue(); }

bool ug_osc_sf::Streams(int pin) const { return GetPlug(pin)->m_state == ST_RUN; }

void ug_osc_sf::Open() {
    ug_base::Open();
    m_interpolation = GetInterpolationTable();
    AttachBank(Document());
    m_playing = false;
    ChooseProcess();
}

// Pitch is in signal units, 0.1 per octave, hence the factor 10. A pitch 0.1 above m_pitch_offset
// doubles the step, and one equal to it plays at the sample's own rate.
uint32_t ug_osc_sf::PitchToStep(float pitch) const {
    return RatioToStep(std::exp2((static_cast<double>(pitch) - m_pitch_offset) * 10.0) * m_rate_ratio);
}

void ug_osc_sf::Trigger(float pitch, float velocity, uint32_t time) {
    if (!m_bank) return;
    Resume();
    // Rounds to the nearest semitone: 0.5 gives 69.5, floored to key 69, and 0.6 gives key 81.
    // Non-finite input becomes 0 and the range is limited while still a double, since converting
    // an out-of-range double to int is undefined.
    const double key_d = std::isfinite(pitch) ? std::floor((pitch - 0.5) * 120.0 + 69.5) : 0.0;
    const int key = key_d < 0.0 ? 0 : key_d > 127.0 ? 127 : static_cast<int>(key_d);
    // Truncates: 0.8 gives 101.6, so velocity 101.
    const double vel_d = std::isfinite(velocity) ? std::trunc(velocity * 127.0) : 0.0;
    const int vel = vel_d < 0.0 ? 0 : vel_d > 127.0 ? 127 : static_cast<int>(vel_d);
    auto* primary = static_cast<ug_osc_sf*>(GetPrimary());
    switch (SelectSample(0, key, vel)) {
        case SS_RAM: {
            // The exchange returns the old status, so the panel is updated only when a ROM warning
            // is actually cleared.
            if (primary->m_status.exchange(0, std::memory_order_relaxed) != 0) QueueGuiUpdate();
            m_playing = true;
            GetPlug(PN_LEFT)->TransmitState(time, ST_RUN);
            GetPlug(PN_RIGHT)->TransmitState(time, ST_RUN);
            // A negative override means none is set, and the sample header's root key is used.
            const int override_root = m_zone.GetGenerator(SFG_OVERRIDING_ROOT_KEY);
            const int root = override_root >= 0 ? override_root : m_main.root_key;
            // The pitch at which the sample sounds untransposed. Root 60 without tuning gives 0.5
            // - 9 / 120 = 0.425, the pitch of key 60. Positive tuning lowers this value, so the
            // same input pitch plays faster.
            m_pitch_offset = static_cast<float>(
                0.5 + (root - 69 - m_zone.GetGenerator(SFG_COARSE_TUNE) -
                       (m_zone.GetGenerator(SFG_FINE_TUNE) + m_main.correction) / 100.0) /
                          120.0);
            const float rate = SampleRate();
            m_rate_ratio = rate > 0.0f ? m_main.sample_rate / static_cast<double>(rate) : 0.0;
            // The first sample is the sample's start (fraction 0): the step
            // moves on after each output sample.
            m_step = PitchToStep(pitch);
            ChooseProcess();
            return;
        }
        case SS_ROM:
            primary->m_status.store(1, std::memory_order_relaxed);
            QueueGuiUpdate();
            break;
        case SS_NONE: break;
    }
    // A note that finds no RAM sample also ends the one that was playing.
    if (m_playing)
        Stop(time);
    else
        ChooseProcess();
}

// A falling gate stops nothing here: ProcessPlay passes m_gate_high to Advance, which lets a mode
// 3 loop run out once it is false.
void ug_osc_sf::OnGate(float gate) {
    m_gate_high = gate > 0.0f;
    if (m_gate_high) Trigger(InputValue(PN_PITCH), InputValue(PN_VELOCITY));
}

void ug_osc_sf::Stop(uint32_t time) {
    GetPlug(PN_LEFT)->TransmitState(time, ST_STOP);
    GetPlug(PN_RIGHT)->TransmitState(time, ST_STOP);
    // Cleared before ChooseProcess, which would otherwise install a play routine again.
    m_playing = false;
    m_has_zone = false;
    ChooseProcess();
}

// Restarts a sounding note so that a new bank or patch is heard at once, whatever the gate's
// state. If the new choice has no zone for the key, the unit stays silent.
void ug_osc_sf::Retrigger() {
    if (!m_playing) return;
    Stop(m_clock);
    Trigger(InputValue(PN_PITCH), InputValue(PN_VELOCITY));
}

void ug_osc_sf::ChooseProcess() {
    process_func inner = static_cast<process_func>(&ug_osc_sf::ProcessSilence);
    if (m_playing) {
        if (Streams(PN_PITCH)) {
            inner = m_stereo ? static_cast<process_func>(&ug_osc_sf::ProcessPlay<true, true>)
                             : static_cast<process_func>(&ug_osc_sf::ProcessPlay<false, true>);
        } else {
            // A static pitch needs its step computed only once; a later change arrives through
            // InputStateChanged and comes back here.
            m_step = PitchToStep(InputValue(PN_PITCH));
            inner = m_stereo ? static_cast<process_func>(&ug_osc_sf::ProcessPlay<true, false>)
                             : static_cast<process_func>(&ug_osc_sf::ProcessPlay<false, false>);
        }
    }
    // Kept even when ProcessGate is installed, because that routine calls it for each run of
    // samples.
    m_inner = inner;
    if (Streams(PN_GATE))
        SET_PROCESS(&ug_osc_sf::ProcessGate);
    else
        SetProcess(inner);
}

void ug_osc_sf::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    const UPlug* plug = connection->m_target;
    if (plug == GetPlug(PN_GATE)) {
        if (state == ST_RUN)
            ChooseProcess();
        else {
            OnGate(InputValue(PN_GATE));
            // Needed for a low gate too, which triggers nothing but may have just stopped
            // streaming.
            ChooseProcess();
        }
    } else if (plug == GetPlug(PN_PITCH)) {
        ChooseProcess();
    } else if (plug == GetPlug(PN_BANK)) {
        // Only real banks; other values are ignored.
        if (!m_bank || m_bank_in < 0 || m_bank_in > 128) return;
        static_cast<ug_osc_sf*>(GetPrimary())->m_status.store(0, std::memory_order_relaxed);
        const Ctl_Soundfont_base* doc = Document();
        m_bank->SelectBank(doc ? doc->CurrentChannel() : 0, m_bank_in);
        QueueGuiUpdate();
        Retrigger();
    } else if (plug == GetPlug(PN_PATCH)) {
        if (m_patch_in < 0 || m_patch_in > 127) return;
        const Ctl_Soundfont_base* doc = Document();
        OnProgramChange(doc ? doc->CurrentChannel() : 0, m_patch_in);
        Retrigger();
    }
}

// Changes the selection only. A sounding note keeps its copied zone until a caller retriggers it.
void ug_osc_sf::OnProgramChange(int32_t channel, int32_t program) {
    if (!m_bank || program < 0 || program > 127) return;
    static_cast<ug_osc_sf*>(GetPrimary())->m_status.store(0, std::memory_order_relaxed);
    m_bank->SelectPatch(channel, program);
    QueueGuiUpdate();
}

void ug_osc_sf::OnUiNotify(int32_t code, int32_t value) {
    switch (code) {
        case Ctl_Soundfont_base::UI_APPLY_CHOICES:
            if (const Ctl_Soundfont_base* doc = Document(); doc && m_bank) {
                // The bank is selected before the preset. A note already sounding plays on from
                // its own zone copy.
                m_bank->SelectBank(0, doc->ChoiceBank(0));
                m_bank->SelectPatch(0, doc->ChoicePreset(0));
                QueueGuiUpdate();
            }
            break;
        case Ctl_Soundfont_base::UI_BANK_REPLACED:
            // Stops first: AttachBank exchanges the sample data but leaves m_playing set, and the
            // old positions would then be read in the new data.
            if (m_playing) Stop(m_clock);
            AttachBank(Document());
            break;
        default: ug_base::OnUiNotify(code, value); break;
    }
}

// ---- process routines ------------------------------------------------------

void ug_osc_sf::ProcessSilence(int buffer_offset, int sample_frames) {
    for (int i = 0; i < sample_frames; ++i) {
        m_left_ptr[buffer_offset + i] = 0.0f;
        m_right_ptr[buffer_offset + i] = 0.0f;
    }
}

// The template flags fix stereo and pitch handling at compile time, so the loop does not test them
// for each sample.
template <bool kStereo, bool kStreamPitch>
void ug_osc_sf::ProcessPlay(int buffer_offset, int sample_frames) {
    float* const left = m_left_ptr + buffer_offset;
    float* const right = m_right_ptr + buffer_offset;
    const float* const pitch = m_pitch_ptr + buffer_offset;
    // m_clock is the time of the outer routine's first sample, which under ProcessGate can lie
    // before buffer_offset.
    const int base = m_gate_base >= 0 ? m_gate_base : buffer_offset;
    for (int i = 0; i < sample_frames; ++i) {
        if constexpr (kStereo) {
            // The partner is read at the main position shifted by the link offset, so both halves
            // share one position and one loop.
            left[i] = Interpolate(m_position + m_link_offset, m_fraction);
            right[i] = Interpolate(m_position, m_fraction);
        } else {
            left[i] = right[i] = Interpolate(m_position, m_fraction);
        }
        const uint32_t step = kStreamPitch ? PitchToStep(pitch[i]) : m_step;
        if (!Advance(step, m_gate_high)) {
            // The sample ended: silent from the next sample on.
            for (int k = i + 1; k < sample_frames; ++k) left[k] = right[k] = 0.0f;
            // Sample i was still written, so the stop falls on the next one: base 0, offset 16 and
            // i = 4 give m_clock + 21.
            Stop(m_clock + static_cast<uint32_t>(buffer_offset - base + i + 1));
            return;
        }
    }
}

// If a 64-frame block starting at 0 has a low gate that rises at index 20, the inner routine
// renders 0 to 19, Trigger runs with time m_clock + 20, and the newly chosen routine renders 20 to
// 63.
void ug_osc_sf::ProcessGate(int buffer_offset, int sample_frames) {
    const float* const gate = m_gate_ptr;
    const int end = buffer_offset + sample_frames;
    int position = buffer_offset;
    m_gate_base = buffer_offset;
    for (;;) {
        int run_end = position;
        while (run_end < end && (gate[run_end] > 0.0f) == m_gate_high) ++run_end;
        // m_inner is read afresh for each run, since Trigger or Stop may have replaced it. A
        // change on the first sample gives an empty run, which is skipped.
        if (run_end > position) (this->*m_inner)(position, run_end - position);
        if (run_end >= end) break;
        m_gate_high = !m_gate_high;
        if (m_gate_high) {
            // A streaming input is read at the very sample of the rise, a static one from its
            // current value.
            const float p = Streams(PN_PITCH) ? m_pitch_ptr[run_end] : InputValue(PN_PITCH);
            const float v = Streams(PN_VELOCITY) ? m_velocity_ptr[run_end] : InputValue(PN_VELOCITY);
            Trigger(p, v, m_clock + static_cast<uint32_t>(run_end - buffer_offset));
        }
        position = run_end;
    }
    // Back to -1, so that a play routine called directly counts time from its own buffer_offset.
    m_gate_base = -1;
    if (!Streams(PN_GATE)) ChooseProcess();
}

}  // namespace kv
