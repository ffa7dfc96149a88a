#pragma once
// "Midi to CV": the note source that turns notes into the classic control
// voltages. Gate (0 for 3 samples on each new note, then 1 until the
// note-off), pitch (1/120 per semitone, key 69 at 0.5, with portamento and
// pitch bend), velocity and aftertouch.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/smart_output.h"
#include "engine/voices/ug_notesource.h"

namespace kv {

class USampBlock;

class ug_midi_to_cv : public ug_notesource {
public:
    enum {
        PN_BEND_RANGE = PN_NOTESOURCE_COUNT,
        PN_GATE,
        PN_PITCH,
        PN_VELOCITY,
        PN_AFTERTOUCH,
        PN_MONO_MODE,
        PN_RETRIGGER,
        PN_PORTAMENTO_TIME,
    };

    ug_midi_to_cv();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_to_cv(); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void Wake() override;
    // UET_GLIDE_TARGET starts the glide of a new note; the rest as a note source.
    void HandleEvent(ug_event* e) override;

    void NoteOn(int channel, int key, int velocity) override;
    void NoteOff(int channel, int key, int velocity) override;
    // Passed on to the envelope units of this voice.
    void NoteRetrigger(int channel, int key, int velocity) override;
    void OnChannelPressure(float pressure) override;
    void OnPitchBend(float bend) override;
    void OnMidiData(uint32_t time, int32_t word) override;
    void ProcessOutputs(int buffer_offset, int sample_frames) override;

    // Glides "Pitch" from start to target in the portamento time.
    void StartGlide(float start, float target);
    // Deferred call: the gate takes the gate level.
    void UpdateGate();

    // The glide time in seconds for a "Portamento Time" value v (1.0 = 10 V):
    // 2^(10 v - 8.667), 2.5 ms at 0 V and 2.52 s at 10 V.
    static float GlideSeconds(float v);
    // The pitch of a MIDI key: 1/120 per semitone, key 69 (440 Hz) at 0.5.
    static float KeyPitch(int key) { return static_cast<float>(key - 69) * 0.008333334f + 0.5f; }

    int16_t m_bend_range = 12;  // "Bend Range", semitones

    // Read by tests and by the units that follow a voice's glide.
    float GlideValue() const { return m_glide_value; }
    float BendValue() const { return m_bend_value; }
    float TrackedPitch() const { return m_tracked_pitch; }

private:
    // "Portamento Time" now, in volts / 10: NaN reads as 0, held to +-1.
    float PortamentoTime();

    int32_t m_last_key = -1;  // key of the last note-on not yet released
    smart_output m_gate;
    smart_output m_velocity;
    smart_output m_aftertouch;
    float* m_pitch = nullptr;  // the "Pitch" output's samples
    float m_gate_level = 0.0f;
    float m_glide_target = 0.0f;
    float m_glide_step = 0.0f;
    float m_glide_value = 0.0f;
    // The primary's legato tracking: where the last note's glide has got to.
    float m_tracked_target = 0.0f;
    float m_tracked_step = 0.0f;
    float m_tracked_pitch = 0.0f;
    float m_bend_value = 0.0f;
    float m_bend_target = 0.0f;
    float m_bend_step = 0.0f;
};

}  // namespace kv
