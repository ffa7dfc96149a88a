#pragma once
// "Soundfont Oscillator": a gate rise plays the SoundFont zone that the
// Pitch and Velocity inputs choose (channel slot 0 of the bank its document
// module loaded), with its loop, stereo pair and tuning, through the 8-tap
// interpolation, until the sample ends or, in loop mode 3, the gate falls
// and the sample plays out. Pitch 5 V is key 69 (A 440), 1 V per octave.
//
// Idle (silent, outputs static) -> playing after a gate rise finds a RAM
// sample (outputs ST_RUN) -> idle at the end of a non-looping sample or
// after a bank change (ST_STOP). Audio thread; requests from the document
// (codes 1 and 9) arrive between blocks.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/samplers/soundfont_user.h"

namespace kv {

class Ctl_Soundfont_base;

class ug_osc_sf : public ug_base, public ug_soundfont_user {
public:
    enum { PN_UNUSED, PN_BANK, PN_PATCH, PN_GATE, PN_PITCH, PN_VELOCITY, PN_LEFT, PN_RIGHT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_osc_sf(); }
    ug_osc_sf();
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void OnUiNotify(int32_t code, int32_t value) override;
    // Here only from this unit's Patch input: the preset of a channel slot.
    void OnProgramChange(int32_t channel, int32_t program) override;

    // A note from the pitch and velocity (signal units); the outputs' state
    // changes carry `time`.
    void Trigger(float pitch, float velocity) { Trigger(pitch, velocity, m_clock); }
    void Trigger(float pitch, float velocity, uint32_t time);
    void OnGate(float gate);
    // Outputs ST_STOP at `time`; silent.
    void Stop(uint32_t time);
    void Retrigger();
    uint32_t PitchToStep(float pitch) const;
    void ChooseProcess();
    bool Playing() const { return m_playing; }

    // Process routines, by Pitch (static or streaming) and mono or stereo.
    void ProcessSilence(int buffer_offset, int sample_frames);
    template <bool kStereo, bool kStreamPitch>
    void ProcessPlay(int buffer_offset, int sample_frames);
    // Runs of equal gate state through the inner routine; a rise triggers.
    void ProcessGate(int buffer_offset, int sample_frames);

private:
    Ctl_Soundfont_base* Document() const;
    float InputValue(int pin) const;
    bool Streams(int pin) const;

    bool m_gate_high = false;
    float* m_left_ptr = nullptr;
    float* m_right_ptr = nullptr;
    float* m_gate_ptr = nullptr;
    float* m_pitch_ptr = nullptr;
    float* m_velocity_ptr = nullptr;
    float m_pitch_offset = 0.5f;  // the pitch that plays the sample at its own rate
    double m_rate_ratio = 1.0;    // the sample's rate / the engine's
    std::string m_file_name;
    int16_t m_bank_in = 0;
    int16_t m_patch_in = 0;
    process_func m_inner = nullptr;
    // While the gate routine runs the inner one: its first buffer index, so
    // that the inner routine knows the time of its samples.
    int m_gate_base = -1;
    bool m_playing = false;
};

}  // namespace kv
