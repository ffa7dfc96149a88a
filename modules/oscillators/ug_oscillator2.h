#pragma once
// The band-limited oscillator ("Oscillator", "New Osc"): sine, saw, ramp,
// triangle and pulse read from the band-limited wave sets, and white and
// pink noise. It follows a pitch per sample or per block, changes tables
// without clicks by a 20-sample cross-fade, resets its phase on the rising
// edge of a sync signal (optionally cross-fading over 4 samples), and takes
// phase modulation. Output peaks at about +-0.5 (5 V).
//
// The process routine is chosen from the input states (ChooseProcess): one
// specialised table routine per pitch source, phase-modulation case and
// shape, so the per-sample loops test nothing; the sync wrapper and the
// table cross-fade call an inner routine. The output always streams, so the
// unit never sleeps.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/oscillators/uwavetable.h"

namespace kv {

class ug_oscillator2 : public ug_base {
public:
    enum {
        PN_PITCH,
        PN_PULSE_WIDTH,
        PN_WAVEFORM,
        PN_AUDIO_OUT,
        PN_SYNC,
        PN_PHASE_MOD,
        PN_FREQ_SCALE,
        PN_PM_DEPTH,
        PN_SMOOTH_PEAKS,
        PN_SYNC_XFADE,
    };
    enum waveform : int16_t {
        WF_SINE = 0,
        WF_SAW = 1,
        WF_RAMP = 2,
        WF_TRIANGLE = 3,
        WF_PULSE = 4,
        WF_WHITE_NOISE = 5,
        WF_PINK_NOISE = 6,
    };
    static constexpr int32_t kTableFadeSamples = 20;
    static constexpr int32_t kSyncFadeSamples = 4;
    // Phases of a streaming pitch computed ahead of the table reads at a time.
    static constexpr int kPhaseChunk = 64;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_oscillator2(); }
    ug_oscillator2() = default;
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread (or the audio thread for a voice added during play):
    // fetches the pitch table, makes sure the wave sets exist, seeds the
    // engine's random generator when nothing has, chooses the wave set and
    // routine, sends ST_RUN and schedules InitPhase for the first sample.
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The wave set of the waveform, starting from its richest table (so a
    // new set always begins with a table cross-fade).
    void ChooseWaveSet();
    // Keeps the current table while the increment stays inside its keep
    // range, else fades to a fresh choice. Does nothing during a fade.
    void ChooseTable(uint32_t increment);
    // The only function that sets the process routine.
    void ChooseProcess();
    // The increment of a pitch sample with this unit's Freq Scale.
    uint32_t PitchToIncrement(float pitch) const;
    // Moves the phase-modulation offset to phase_mod x depth; returns the
    // change to add to the phase.
    uint32_t PhaseModDelta(float phase_mod, float depth);
    // A rising sync edge: the phase restarts at minus the modulation offset.
    void SyncReset(float phase_mod, float depth);
    // Deferred to the first sample: phase and sync level from the inputs.
    void InitPhase();

    void ProcessSync(int buffer_offset, int sample_frames);
    void ProcessSyncCrossfade(int buffer_offset, int sample_frames);
    void ProcessTableCrossfade(int buffer_offset, int sample_frames);
    void ProcessWhiteNoise(int buffer_offset, int sample_frames);
    void ProcessPinkNoise(int buffer_offset, int sample_frames);

    // How a table routine advances the phase and what it outputs.
    enum class PitchSource { Static, StreamOctave, StreamKhz };
    enum class Shape { Plain, Ramp, PulseStaticWidth, PulseStreamingWidth };
    template <PitchSource P, bool kPhaseMod, Shape S>
    void ProcessTable(int buffer_offset, int sample_frames);

    // For tests and diagnostics.
    const Uwavetable* CurrentTable() const { return m_current_table; }
    const Uwavetable* TargetTable() const { return m_target_table; }
    const WaveSet* CurrentWaveSet() const { return m_wave_set; }
    uint32_t Phase() const { return m_phase; }
    uint32_t Increment() const { return m_increment; }
    int32_t TableFadeLeft() const { return m_table_fade_left; }
    int32_t SyncFadeLeft() const { return m_sync_fade_left; }

    // Pin variables (the document writes them; defaults as the pins').
    int16_t m_waveform = WF_SAW;
    int16_t m_freq_scale = FS_VOLTS_PER_OCTAVE;
    bool m_smooth_peaks = true;
    bool m_sync_xfade = true;

private:
    float InputValue(int pin) const;
    state_type InputState(int pin) const;

    uint32_t m_phase = 0;                  // 2^32 = one cycle
    uint32_t m_increment = 0;              // of a static pitch
    uint32_t m_keep_upper = 0xFFFFFFFFu;   // the current choice stands for
    uint32_t m_keep_lower = 0xFFFFFFFFu;   // increments in this range
    const Uwavetable* m_current_table = nullptr;  // being played
    const Uwavetable* m_target_table = nullptr;   // chosen last; differs during a fade
    const WaveSet* m_wave_set = nullptr;          // null for the noises
    const float* m_table_entries = nullptr;       // of the current table
    const int32_t* m_pitch_table = nullptr;       // "osc pitch lookup" entries
    float m_sample_rate = 44100.0f;
    float m_pink[6] = {};
    uint32_t m_pulse_offset = 0;     // of the second saw, for a static width
    uint32_t m_sync_jump = 0;        // phase before a sync reset minus after it
    int32_t m_sync_fade_left = 0;    // 0..kSyncFadeSamples
    int32_t m_table_fade_left = 0;   // 0..kTableFadeSamples
    process_func m_sync_inner = nullptr;  // what the sync wrapper renders with
    process_func m_fade_inner = nullptr;  // what the table cross-fade renders with
    bool m_sync_low = false;         // the sync input was at or below 0
    uint32_t m_prev_pm_offset = 0;   // the phase-modulation offset applied last

    // Sample arrays of the audio pins (set at open).
    float* m_pitch_ptr = nullptr;
    float* m_pulse_width_ptr = nullptr;
    float* m_sync_ptr = nullptr;
    float* m_phase_mod_ptr = nullptr;
    float* m_pm_depth_ptr = nullptr;
    float* m_out_ptr = nullptr;
    // Read by inputs that no wire feeds (made at open only when needed).
    std::vector<float> m_silence;
    // The pitch table when the pool cannot give one.
    std::vector<int32_t> m_own_pitch_table;
};

}  // namespace kv
