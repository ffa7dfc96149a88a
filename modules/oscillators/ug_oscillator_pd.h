#pragma once
// The phase-distortion oscillator ("Phase Dist Osc"): one cosine cycle read
// through a piecewise-linear phase map whose breakpoints move with the
// "Modulation Depth" signal, so the cosine bends into saw, square, pulse and
// similar shapes. Three resonant shapes read a faster cosine (1 to 10.7
// cycles a period) under a window instead. "Wave1" and "Wave2" alternate
// cycle by cycle ("None" keeps Wave1). A one-pole high pass at about 7 Hz
// takes out the offset the distortion makes. Output peaks at about +-0.5.
//
// The routine follows the Pitch input (static, or streaming on either
// scale); a pitch whose increment lies above the cosine table's limit plays
// silence until it falls. The output always streams: the unit never sleeps.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/oscillators/uwavetable.h"

namespace kv {

class ug_oscillator_pd : public ug_base {
public:
    enum {
        PN_PITCH,
        PN_DEPTH,
        PN_AUDIO_OUT,
        PN_WAVE1,
        PN_WAVE2,
        PN_FREQ_SCALE,
    };
    enum shape : int16_t {
        SH_NONE = -1,  // Wave2 only
        SH_SAW = 0,
        SH_SQUARE = 1,
        SH_PULSE = 2,
        SH_DBL_SINE = 3,
        SH_SAW_PULSE = 4,
        SH_RESO1 = 5,
        SH_RESO2 = 6,
        SH_RESO3 = 7,
    };
    // The most breakpoints two waves can take (two squares), and the
    // limit of the depth (signal units: 0.97 is 9.7 V).
    static constexpr int kMaxBreakpoints = 18;
    static constexpr float kMaxDepth = 0.97f;
    // The DC blocker's corner.
    static constexpr double kBlockerHz = 7.0;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_oscillator_pd(); }
    ug_oscillator_pd() = default;
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread (or the audio thread for a voice added during play):
    // fetches the pitch table, makes sure the cosine table exists, seeds the
    // engine's random generator when nothing has, lays out the breakpoints,
    // sets this unit's blocker coefficient for its engine's rate and sends
    // ST_RUN.
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // Lays out the breakpoints of Wave1 and then Wave2 (unless None) and
    // restarts at the first segment of Wave1. Wave1 outside 0..7 plays the
    // saw, Wave2 outside -1..7 plays None.
    void SetupBreakpoints();
    // The increment of a pitch with this unit's Freq Scale; records whether
    // it lies above the cosine table's limit and, when that changed,
    // chooses the routine again.
    uint32_t PitchToIncrement(float pitch);
    // The only function that sets the process routine.
    void ChooseProcess();
    template <bool DepthStreams>
    void ChooseWave(bool pitch_streams);

    enum class PitchSource { Static, StreamOctave, StreamKhz };
    // DepthStreams: the depth is looked at anew every sample; otherwise the
    // segment and its ends are kept while the depth's value stays (the
    // same samples, with fewer steps).
    template <PitchSource P, bool DepthStreams>
    void ProcessWave(int buffer_offset, int sample_frames);
    void ProcessSilent(int buffer_offset, int sample_frames);
    void ProcessSilentStreaming(int buffer_offset, int sample_frames);

    // For tests and diagnostics.
    uint32_t Phase() const { return m_phase; }
    uint32_t Increment() const { return m_increment; }
    bool TooHigh() const { return m_too_high; }
    float BlockerCoefficient() const { return m_h; }
    int CurrentWave() const { return m_current_wave; }
    int WaveCount() const;

    // Pin variables (the document writes them; defaults as the pins').
    int16_t m_wave1 = SH_SAW;
    int16_t m_wave2 = SH_SAW;
    int16_t m_freq_scale = FS_VOLTS_PER_OCTAVE;

private:
    // A breakpoint of the phase map. Ordinary shapes: at x0 + u x move the
    // phase read is y. Resonant shapes: at x0 (move 0) the window is level.
    struct breakpoint {
        float x0;
        float move;
        float y;
        float level;
    };

    uint32_t m_phase = 0;       // 2^32 = one cycle
    uint32_t m_increment = 0;   // of a static pitch
    bool m_too_high = false;    // the increment lies above the table's limit
    float m_d = 0.0f;           // the DC blocker's state
    float m_h = 0.0f;           // the DC blocker's coefficient, for this rate
    float m_sample_rate = 44100.0f;
    uint32_t m_keep_max = 0;    // the cosine table's highest increment
    // First breakpoint of each wave; the entry after the last wave is 0.
    int32_t m_first_breakpoint[3] = {0, 0, 0};
    bool m_resonant[3] = {false, false, false};
    int32_t m_current_wave = 0;
    int32_t m_segment = 0;      // the breakpoint that starts the current segment
    breakpoint m_breakpoints[kMaxBreakpoints] = {};
    const float* m_cosine = nullptr;       // entries of the cosine table
    const int32_t* m_pitch_table = nullptr;

    float* m_pitch_ptr = nullptr;
    float* m_depth_ptr = nullptr;
    float* m_out_ptr = nullptr;
    // Read by inputs that no wire feeds (made at open only when needed).
    std::vector<float> m_silence;
    // The pitch table when the pool cannot give one.
    std::vector<int32_t> m_own_pitch_table;
};

}  // namespace kv
