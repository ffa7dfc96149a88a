#pragma once
// "Soundfont Player": a polyphonic MIDI player of the bank its document
// module loaded. Each voice plays one note from the zone of its channel's
// bank and preset, with a linear attack-decay-sustain-release envelope from
// the zone's volume-envelope generators. MIDI bank select and program
// change choose per channel; a channel switched off in the bank ignores its
// MIDI. "Sample Player obsolete" (ug_sample_player) is a silent placeholder
// so that old documents still load.
//
// Per voice: idle (stage 4) -> attack -> decay -> sustain (held) -> release
// on note off -> idle, when the voice's key is cleared. A sustain level of
// 0 or below ends the note after the decay. Audio thread.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/voices/ug_notesource.h"
#include "modules/samplers/soundfont_user.h"

namespace kv {

class Ctl_Soundfont_base;

class ug_sample_player2 : public ug_notesource, public ug_soundfont_user {
public:
    enum { PN_MIDI, PN_LEFT_OUT, PN_RIGHT_OUT, PN_BANK, PN_PATCH };
    enum stage_t { ST_ATTACK, ST_DECAY, ST_SUSTAIN, ST_RELEASE, ST_IDLE };
    static constexpr uint32_t kNoStage = 0xFFFFFFFFu;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_sample_player2(); }
    ug_sample_player2();
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void OnUiNotify(int32_t code, int32_t value) override;
    void OnProgramChange(int32_t channel, int32_t program) override;
    void OnChannelChange() override;
    void OnBankSelect(int channel, int bank) override;
    void NoteOn(int channel, int key, int velocity) override;
    void NoteOff(int channel, int key, int velocity) override;
    void NoteRetrigger(int channel, int key, int velocity) override;
    void OnMidiData(uint32_t time, int32_t word) override;
    void OnPitchBend(float bend) override;

    void UpdateStep();
    // Moves the envelope on at `now` (see the .cpp).
    void AdvanceStage(uint32_t now);
    void EndVoice();

    void ProcessSilence(int buffer_offset, int sample_frames);
    void ProcessFinish(int buffer_offset, int sample_frames);
    template <bool kStereo>
    void ProcessEnvelope(int buffer_offset, int sample_frames);

    int Stage() const { return m_stage; }
    float Level() const { return m_level; }
    float SustainSetting() const { return m_sustain; }

private:
    Ctl_Soundfont_base* Document() const;
    void Ramp(float target, float time_setting, uint32_t now);

    uint32_t m_next_stage_time = kNoStage;
    float* m_left_ptr = nullptr;
    float* m_right_ptr = nullptr;
    float m_level = 0.0f;
    float m_increment = 0.0f;
    float m_bend = 0.0f;
    float m_attack = 0.0f, m_decay = 0.4f, m_sustain = 0.8f, m_release = 0.3f;
    int32_t m_stage = ST_IDLE;
    int16_t m_bank_in = 0;
    int16_t m_patch_in = 0;
    int32_t m_key = 0;
    int32_t m_slot = 0;
};

class ug_sample_player : public ug_notesource {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_sample_player(); }
    ug_sample_player() { SET_PROCESS(&ug_base::ProcessNothing); }
    ug_base* Create() override { return CreateInstance(); }
    // The note source's pins, "File Name", "Left Out" and "Right Out"; the
    // outputs stay silent.
    void ListInterface(std::vector<InterfaceObject>& pins) override;

private:
    std::string m_file_name;  // this unit's own, not shared with others
};

}  // namespace kv
