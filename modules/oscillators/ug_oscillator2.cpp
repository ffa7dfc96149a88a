#include "modules/oscillators/ug_oscillator2.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"

namespace kv {

namespace {

constexpr float kTwoTo32 = 4294967296.0f;

// depth x phase_mod x 2^32 in single precision. A NaN reads as 0, and the
// product is limited so that it always converts to a 64-bit integer (the
// phase keeps it modulo 2^32).
inline float PhaseModOffset(float depth, float phase_mod) {
    float x = depth * phase_mod;
    x = x == x ? x : 0.0f;
    x = x < -1048576.0f ? -1048576.0f : x;
    x = x > 1048576.0f ? 1048576.0f : x;
    return x * kTwoTo32;
}

inline uint32_t RoundToPhase(float offset) { return static_cast<uint32_t>(static_cast<int64_t>(std::llrint(offset))); }
inline uint32_t TruncateToPhase(float offset) { return static_cast<uint32_t>(static_cast<int64_t>(offset)); }

// The phase offset of the second saw of a pulse: width -10..10 V (limited
// to +-9.9 V; NaN reads as 0 V) gives a high part of 0.5% .. 99.5%.
inline uint32_t PulseOffset(float width) {
    width = width == width ? width : 0.0f;
    width = width < -0.99f ? -0.99f : width;
    width = width > 0.99f ? 0.99f : width;
    return static_cast<uint32_t>(static_cast<int64_t>((1.0f - width) * 2147483648.0f));
}

// Cross-fade weight of the old signal at a sample of a fade of which
// `left` samples remain (this one included): left x step. The weight
// depends only on how far the fade has got, so a fade split over several
// calls goes on where it stopped and gives the same samples: a whole table
// fade weighs the old table 20/21 .. 1/21, a whole sync fade weighs the
// unsynced wave 0.8, 0.6, 0.4, 0.2.
inline float FadeWeight(int32_t left, float step) { return static_cast<float>(left) * step; }
constexpr float kTableFadeStep = 1.0f / 21.0f;
constexpr float kSyncFadeStep = 0.2f;

using Osc = ug_oscillator2;
using PS = Osc::PitchSource;
using SH = Osc::Shape;

template <PS P, bool M>
constexpr std::array<process_func, 4> RoutinesOfShapes() {
    return {static_cast<process_func>(&Osc::ProcessTable<P, M, SH::Plain>),
            static_cast<process_func>(&Osc::ProcessTable<P, M, SH::Ramp>),
            static_cast<process_func>(&Osc::ProcessTable<P, M, SH::PulseStaticWidth>),
            static_cast<process_func>(&Osc::ProcessTable<P, M, SH::PulseStreamingWidth>)};
}

// [pitch source][phase modulation][shape]
const std::array<std::array<std::array<process_func, 4>, 2>, 3> kTableRoutines = {{
    {{RoutinesOfShapes<PS::Static, false>(), RoutinesOfShapes<PS::Static, true>()}},
    {{RoutinesOfShapes<PS::StreamOctave, false>(), RoutinesOfShapes<PS::StreamOctave, true>()}},
    {{RoutinesOfShapes<PS::StreamKhz, false>(), RoutinesOfShapes<PS::StreamKhz, true>()}},
}};

}  // namespace

void ug_oscillator2::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "1 Volt per Octave, 5V = Middle A",
                      &m_pitch_ptr);
    pins.emplace_back(nullptr, "Pulse Width", DR_IN, DT_AUDIO, "5", "", 1,
                      "Width of rectangular pulse. -10 to 10 Volts = 0 to 100%", &m_pulse_width_ptr);
    pins.emplace_back(&m_waveform, "Waveform", DR_IN, DT_ENUM, "1",
                      "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 1, "Selects different wave shapes");
    pins.emplace_back(nullptr, "Audio Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out_ptr);
    pins.emplace_back(nullptr, "Sync", DR_IN, DT_AUDIO, "0", "100, 0, 5, -5", 1,
                      "Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly "
                      "sound.",
                      &m_sync_ptr);
    pins.emplace_back(nullptr, "Phase Mod", DR_IN, DT_AUDIO, "0", "100, 0, 10, 0", 1,
                      "Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work on "
                      "Pulse waveform.",
                      &m_phase_mod_ptr);
    pins.emplace_back(&m_freq_scale, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                      "Switches between 1 Volt per Octave or 1 Volt per kHz response.");
    pins.emplace_back(nullptr, "PM Depth", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1,
                      "Varies the phase modulation depth (0 to 10 Volts)", &m_pm_depth_ptr);
    pins.emplace_back(&m_smooth_peaks, "Smooth Peaks (Gibbs Effect)", DR_PARAMETER, DT_BOOL, "1", "", 0,
                      "Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' though.");
    pins.emplace_back(&m_sync_xfade, "Sync X-Fade (Anti Alias)", DR_PARAMETER, DT_BOOL, "1", "", 0,
                      "Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on "
                      "phase sync (usefull for phase modulation patches)");
}

// ---- set-up --------------------------------------------------------------

void ug_oscillator2::Open() {
    const float rate = SampleRate();
    m_sample_rate = rate > 0.0f && std::isfinite(rate) ? rate : 44100.0f;
    if (ULookup_Integer* table = FetchOscPitchTable(this)) {
        m_pitch_table = table->GetEntries();
    } else {
        // The pool holds a float table of that name (never made by us):
        // keep a private table rather than read the wrong kind.
        m_own_pitch_table.resize(kOscPitchTableSize);
        for (int i = 0; i < kOscPitchTableSize; ++i)
            m_own_pitch_table[static_cast<size_t>(i)] = static_cast<int32_t>(OscPitchTableEntry(i, m_sample_rate));
        m_pitch_table = m_own_pitch_table.data();
    }
    // Built once per process; later opens only look them up.
    SineWaveSet();
    SilentWavetable();
    SmoothSawWaveSet();
    PlainSawWaveSet();
    TriangleWaveSet();
    m_master->m_random.SeedFromClockUnlessSeeded();

    ug_base::Open();
    // An input that no wire feeds reads silence.
    float** inputs[] = {&m_pitch_ptr, &m_pulse_width_ptr, &m_sync_ptr, &m_phase_mod_ptr, &m_pm_depth_ptr};
    for (float** in : inputs) {
        if (*in) continue;
        if (m_silence.empty()) m_silence.assign(static_cast<size_t>(SubBlockSize()), 0.0f);
        *in = m_silence.data();
    }

    ChooseWaveSet();
    GetPlug(PN_AUDIO_OUT)->TransmitState(m_clock, ST_RUN);
    QueueFunctionCall(m_clock, static_cast<ug_func>(&ug_oscillator2::InitPhase));
}

void ug_oscillator2::InitPhase() {
    const uint32_t offset = TruncateToPhase(PhaseModOffset(InputValue(PN_PM_DEPTH), InputValue(PN_PHASE_MOD)));
    m_prev_pm_offset = offset;
    m_phase = 0u - offset;
    m_sync_low = InputValue(PN_SYNC) <= 0.0f;
}

float ug_oscillator2::InputValue(int pin) const { return GetPlug(pin)->GetCurrentValue(); }

state_type ug_oscillator2::InputState(int pin) const { return GetPlug(pin)->m_state; }

// ---- choices -------------------------------------------------------------

uint32_t ug_oscillator2::PitchToIncrement(float pitch) const {
    return kv::PitchToIncrement(pitch, m_freq_scale, m_pitch_table, m_sample_rate);
}

uint32_t ug_oscillator2::PhaseModDelta(float phase_mod, float depth) {
    const float offset = PhaseModOffset(depth, phase_mod);
    const uint32_t delta = m_prev_pm_offset - RoundToPhase(offset);
    m_prev_pm_offset = TruncateToPhase(offset);
    return delta;
}

void ug_oscillator2::SyncReset(float phase_mod, float depth) {
    const uint32_t offset = TruncateToPhase(PhaseModOffset(depth, phase_mod));
    m_prev_pm_offset = offset;
    m_sync_jump = m_phase + offset;
    m_phase = 0u - offset;
    if (m_sync_xfade) m_sync_fade_left = kSyncFadeSamples;
}

void ug_oscillator2::ChooseWaveSet() {
    switch (m_waveform) {
        case WF_WHITE_NOISE:
        case WF_PINK_NOISE: m_wave_set = nullptr; break;
        case WF_TRIANGLE: m_wave_set = &TriangleWaveSet(); break;
        case WF_SAW:
        case WF_RAMP:
        case WF_PULSE: m_wave_set = m_smooth_peaks ? &SmoothSawWaveSet() : &PlainSawWaveSet(); break;
        default: m_wave_set = &SineWaveSet(); break;  // sine, and values no document should hold
    }
    m_current_table = nullptr;
    m_keep_upper = m_keep_lower = 0xFFFFFFFFu;
    // The new set fades at once from its richest table to the table for
    // the pitch. A fade still pending is dropped: left to run, it would go
    // on between two copies of the richest table (aliasing at high pitches)
    // and the real fade would only follow it. Every open meets this, since
    // the Waveform and Smooth Peaks values arrive again at the first sample.
    m_table_fade_left = 0;
    if (m_wave_set) {
        m_target_table = m_current_table = m_wave_set->Richest();
        m_table_entries = m_current_table->GetEntries();
        m_increment = PitchToIncrement(InputValue(PN_PITCH));
        ChooseTable(m_increment);
    } else {
        m_target_table = m_current_table = SineWaveSet().Richest();
        m_table_entries = m_current_table->GetEntries();
        m_increment = 0;
        ChooseTable(0);
    }
}

void ug_oscillator2::ChooseTable(uint32_t increment) {
    if (m_table_fade_left > 0) return;
    if (m_keep_lower <= increment && increment <= m_keep_upper) {
        m_table_entries = m_current_table->GetEntries();
        return;
    }
    if (m_target_table && m_wave_set) {
        m_target_table = m_wave_set->Choose(increment);
        m_table_fade_left = kTableFadeSamples;
        ChooseProcess();
        m_keep_lower = m_target_table->m_keep_min;
        m_keep_upper = m_target_table->m_keep_max;
    }
    m_table_entries = m_current_table->GetEntries();
}

void ug_oscillator2::ChooseProcess() {
    if (m_waveform == WF_WHITE_NOISE) {
        SET_PROCESS(&ug_oscillator2::ProcessWhiteNoise);
        return;
    }
    if (m_waveform == WF_PINK_NOISE) {
        SET_PROCESS(&ug_oscillator2::ProcessPinkNoise);
        return;
    }
    const bool width_streams = InputState(PN_PULSE_WIDTH) == ST_RUN;
    if (m_waveform == WF_PULSE && !width_streams) m_pulse_offset = PulseOffset(InputValue(PN_PULSE_WIDTH));

    size_t pitch = 0;
    if (InputState(PN_PITCH) == ST_RUN) pitch = m_freq_scale == FS_VOLTS_PER_KHZ ? 2 : 1;
    // A streaming depth scales a static modulation sample by sample too.
    const size_t modulated = InputState(PN_PHASE_MOD) == ST_RUN || InputState(PN_PM_DEPTH) == ST_RUN ? 1 : 0;
    size_t shape = static_cast<size_t>(SH::Plain);
    if (m_waveform == WF_RAMP)
        shape = static_cast<size_t>(SH::Ramp);
    else if (m_waveform == WF_PULSE)
        shape = static_cast<size_t>(width_streams ? SH::PulseStreamingWidth : SH::PulseStaticWidth);
    const process_func routine = kTableRoutines[pitch][modulated][shape];
    m_sync_inner = m_fade_inner = routine;

    if (InputState(PN_SYNC) != ST_RUN && m_sync_fade_left == 0) {
        if (m_table_fade_left > 0)
            SET_PROCESS(&ug_oscillator2::ProcessTableCrossfade);
        else
            SetProcess(routine);
    } else {
        SET_PROCESS(&ug_oscillator2::ProcessSync);
        if (m_table_fade_left > 0) m_sync_inner = static_cast<process_func>(&ug_oscillator2::ProcessTableCrossfade);
    }
}

void ug_oscillator2::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    const UPlug* plug = connection->m_target;
    const bool settled = state != ST_RUN;
    if (settled && (plug == GetPlug(PN_PHASE_MOD) || plug == GetPlug(PN_PM_DEPTH)))
        m_phase += PhaseModDelta(InputValue(PN_PHASE_MOD), InputValue(PN_PM_DEPTH));
    if (settled && plug == GetPlug(PN_SYNC)) {
        const bool low = InputValue(PN_SYNC) <= 0.0f;
        if (low != m_sync_low) {
            m_sync_low = low;
            if (!low) SyncReset(InputValue(PN_PHASE_MOD), InputValue(PN_PM_DEPTH));
        }
    }
    if (settled && (plug == GetPlug(PN_PITCH) || plug == GetPlug(PN_FREQ_SCALE)) && m_wave_set) {
        m_increment = PitchToIncrement(InputValue(PN_PITCH));
        ChooseTable(m_increment);
    }
    if (plug == GetPlug(PN_WAVEFORM) || plug == GetPlug(PN_SMOOTH_PEAKS)) ChooseWaveSet();
    ChooseProcess();
}

// ---- process routines ----------------------------------------------------

template <ug_oscillator2::PitchSource P, bool kPhaseMod, ug_oscillator2::Shape S>
void ug_oscillator2::ProcessTable(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0) return;
    if constexpr (P != PitchSource::Static) ChooseTable(PitchToIncrement(m_pitch_ptr[buffer_offset]));
    if constexpr (P == PitchSource::Static && !kPhaseMod && (S == Shape::Plain || S == Shape::Ramp)) {
        // Every phase of the span is known: the table reads run four lanes wide.
        m_phase = ReadWavetableSpan(m_table_entries, m_phase, m_increment, m_out_ptr + buffer_offset,
                                    sample_frames, S == Shape::Ramp);
        return;
    }
    if constexpr (P != PitchSource::Static && !kPhaseMod && (S == Shape::Plain || S == Shape::Ramp)) {
        // A chunk's phases first (the increments are a chain of sums), then
        // the table reads four lanes wide.
        const float* const pitch = m_pitch_ptr + buffer_offset;
        float* const out = m_out_ptr + buffer_offset;
        uint32_t phase = m_phase;
        alignas(16) uint32_t phases[kPhaseChunk];
        for (int start = 0; start < sample_frames; start += kPhaseChunk) {
            const int n = std::min(kPhaseChunk, sample_frames - start);
            for (int i = 0; i < n; ++i) {
                phases[i] = phase;
                if constexpr (P == PitchSource::StreamOctave)
                    phase += PitchToIncrementOctave(pitch[start + i], m_pitch_table);
                else
                    phase += PitchToIncrementKhz(pitch[start + i], m_sample_rate);
            }
            ReadWavetablePhases(m_table_entries, phases, out + start, n, S == Shape::Ramp);
        }
        m_phase = phase;
        return;
    }

    const float* const entries = m_table_entries;
    const float* const pitch = m_pitch_ptr + buffer_offset;
    const float* const width = m_pulse_width_ptr + buffer_offset;
    const float* const phase_mod = m_phase_mod_ptr + buffer_offset;
    const float* const depth = m_pm_depth_ptr + buffer_offset;
    const int32_t* const pitch_table = m_pitch_table;
    const float rate = m_sample_rate;
    const uint32_t static_increment = m_increment;
    float* const out = m_out_ptr + buffer_offset;
    uint32_t phase = m_phase;
    uint32_t previous_offset = m_prev_pm_offset;
    uint32_t pulse_offset = m_pulse_offset;

    for (int i = 0; i < sample_frames; ++i) {
        if constexpr (S == Shape::PulseStreamingWidth) pulse_offset = PulseOffset(width[i]);
        if constexpr (S == Shape::Plain)
            out[i] = ReadWavetable(entries, phase);
        else if constexpr (S == Shape::Ramp)
            out[i] = -ReadWavetable(entries, phase);
        else
            out[i] = ReadWavetable(entries, phase - pulse_offset) - ReadWavetable(entries, phase);

        uint32_t increment;
        if constexpr (P == PitchSource::Static)
            increment = static_increment;
        else if constexpr (P == PitchSource::StreamOctave)
            increment = PitchToIncrementOctave(pitch[i], pitch_table);
        else
            increment = PitchToIncrementKhz(pitch[i], rate);
        if constexpr (kPhaseMod) {
            // The output trails the unmodulated phase by the offset.
            const float offset = PhaseModOffset(depth[i], phase_mod[i]);
            increment += previous_offset - RoundToPhase(offset);
            previous_offset = TruncateToPhase(offset);
        }
        phase += increment;
    }
    m_phase = phase;
    m_prev_pm_offset = previous_offset;
}

void ug_oscillator2::ProcessTableCrossfade(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0) return;
    const int n = std::min(sample_frames, m_table_fade_left);
    const uint32_t phase = m_phase;
    const uint32_t previous_offset = m_prev_pm_offset;
    const Uwavetable* const old_table = m_current_table;
    float* const out = m_out_ptr + buffer_offset;

    float old_samples[kTableFadeSamples];
    (this->*m_fade_inner)(buffer_offset, n);
    std::copy(out, out + n, old_samples);

    m_phase = phase;
    m_prev_pm_offset = previous_offset;
    m_current_table = m_target_table;
    m_table_entries = m_current_table->GetEntries();
    (this->*m_fade_inner)(buffer_offset, n);

    for (int i = 0; i < n; ++i) {
        const float x = FadeWeight(m_table_fade_left - i, kTableFadeStep);
        out[i] = (1.0f - x) * out[i] + x * old_samples[i];
    }
    m_table_fade_left -= n;
    if (sample_frames > n) (this->*m_fade_inner)(buffer_offset + n, sample_frames - n);

    if (m_table_fade_left == 0) {
        ChooseTable(PitchToIncrement(m_pitch_ptr[buffer_offset + sample_frames - 1]));
        ChooseProcess();
    } else {
        // The next call fades on from the old table.
        m_current_table = old_table;
        m_table_entries = old_table->GetEntries();
    }
}

void ug_oscillator2::ProcessSync(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0) return;
    const float* const sync = m_sync_ptr;
    const int end = buffer_offset + sample_frames;
    int position = buffer_offset;
    for (;;) {
        // The run of samples on the side of 0 that the flag records.
        int run_end = position;
        if (m_sync_low)
            while (run_end < end && sync[run_end] <= 0.0f) ++run_end;
        else
            while (run_end < end && !(sync[run_end] <= 0.0f)) ++run_end;
        if (run_end > position) {
            if (m_sync_fade_left > 0)
                ProcessSyncCrossfade(position, run_end - position);
            else
                (this->*m_sync_inner)(position, run_end - position);
        }
        if (run_end >= end) break;
        m_sync_low = !m_sync_low;
        if (!m_sync_low) SyncReset(m_phase_mod_ptr[run_end], m_pm_depth_ptr[run_end]);
        position = run_end;
    }
    if (m_sync_fade_left == 0 && InputState(PN_SYNC) == ST_STOP) ChooseProcess();
}

void ug_oscillator2::ProcessSyncCrossfade(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0) return;
    const int n = std::min(sample_frames, m_sync_fade_left);
    const uint32_t phase = m_phase;
    const uint32_t previous_offset = m_prev_pm_offset;
    float* const out = m_out_ptr + buffer_offset;

    // The wave as it would have gone on without the reset. It is rendered
    // with the plain table routine: the sync inner routine may be the table
    // cross-fade, which must advance once per sample, not twice.
    float unsynced[kSyncFadeSamples];
    m_phase = phase + m_sync_jump;
    (this->*m_fade_inner)(buffer_offset, n);
    std::copy(out, out + n, unsynced);

    m_phase = phase;
    m_prev_pm_offset = previous_offset;
    (this->*m_sync_inner)(buffer_offset, n);

    for (int i = 0; i < n; ++i) {
        const float x = FadeWeight(m_sync_fade_left - i, kSyncFadeStep);
        out[i] = (1.0f - x) * out[i] + x * unsynced[i];
    }
    m_sync_fade_left -= n;
    if (sample_frames > n) (this->*m_sync_inner)(buffer_offset + n, sample_frames - n);
}

// The white-noise word belongs to the engine: every noise oscillator of it
// draws from the one sequence in turn, and it restarts at 0 with each
// engine, so a render repeats exactly.
void ug_oscillator2::ProcessWhiteNoise(int buffer_offset, int sample_frames) {
    uint32_t s = m_master->m_white_noise_state;
    float* const out = m_out_ptr + buffer_offset;
    for (int i = 0; i < sample_frames; ++i) {
        s = s * 1664525u + 1013904223u;
        out[i] = std::bit_cast<float>(0x3F800000u | (s & 0x7FFFFFu)) - 1.5f;
    }
    m_master->m_white_noise_state = s;
}

void ug_oscillator2::ProcessPinkNoise(int buffer_offset, int sample_frames) {
    uint32_t s = m_master->m_white_noise_state;
    float b0 = m_pink[0], b1 = m_pink[1], b2 = m_pink[2], b3 = m_pink[3], b4 = m_pink[4], b5 = m_pink[5];
    float* const out = m_out_ptr + buffer_offset;
    for (int i = 0; i < sample_frames; ++i) {
        s = s * 1664525u + 1013904223u;
        const float w = std::bit_cast<float>(0x3F800000u | (s & 0x7FFFFFu)) - 1.5f;
        b0 = 0.997f * b0 + 0.029591f * w;
        b1 = 0.985f * b1 + 0.032534f * w;
        b2 = 0.95f * b2 + 0.048056f * w;
        b3 = 0.85f * b3 + 0.090579f * w;
        b4 = 0.62f * b4 + 0.10899f * w;
        b5 = 0.25f * b5 + 0.255784f * w;
        out[i] = b0 + b1 + b2 + b3 + b4 + b5;
    }
    m_master->m_white_noise_state = s;
    m_pink[0] = b0;
    m_pink[1] = b1;
    m_pink[2] = b2;
    m_pink[3] = b3;
    m_pink[4] = b4;
    m_pink[5] = b5;
}

}  // namespace kv
