#include "modules/oscillators/ug_oscillator_pd.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"

namespace kv {

namespace {

// One shape's breakpoints {x0, y, dx}: ordinary shapes move a breakpoint
// to x0 + u x dx; resonant ones keep it at x0 and take dx as the window's
// level there.
struct shape_layout {
    int count;
    bool resonant;
    float points[6][3];
};

constexpr shape_layout kShapes[8] = {
    {3, false, {{0, 0, 0}, {0.5f, 0.5f, -0.5f}, {1, 1, 0}}},                                       // Saw
    {6, false, {{0, 0, 0}, {0, 0, 0.25f}, {0.5f, 0.5f, -0.25f}, {0.5f, 0.5f, 0.25f}, {1, 1, -0.25f}, {1, 1, 0}}},  // Square
    {4, false, {{0, 0, 0}, {0, 0, 0.5f}, {1, 1, -0.5f}, {1, 1, 0}}},                               // Pulse
    {3, false, {{0, 0, 0}, {0.5f, 1, -0.5f}, {1, 2, 0}}},                                          // Dbl Sine
    {4, false, {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, -0.5f}, {1, 1, 0}}},                            // Saw-Pulse
    {2, true, {{0, 0, 1}, {1, 1, 0}}},                                                             // Reso1
    {3, true, {{0, 0, 0}, {0.5f, 0.5f, 1}, {1, 1, 0}}},                                            // Reso2
    {3, true, {{0, 0, 1}, {0.5f, 0.5f, 1}, {1, 1, 0}}},                                            // Reso3
};

constexpr float kTwoTo32 = 4294967296.0f;
constexpr float kPhaseToUnit = 1.0f / 8388608.0f;  // the top 23 phase bits as 0 <= t < 1

// A phase from a fraction of cycles, truncated, modulo 2^32 (the fraction
// stays below 2^31 cycles, so it always converts).
inline uint32_t CyclesToPhase(float cycles_x_2to32) {
    return static_cast<uint32_t>(static_cast<int64_t>(cycles_x_2to32));
}

}  // namespace

void ug_oscillator_pd::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "1 Volt per Octave, 5V = Middle A",
                      &m_pitch_ptr);
    pins.emplace_back(nullptr, "Modulation Depth", DR_IN, DT_AUDIO, "5", "", 1,
                      "Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%", &m_depth_ptr);
    pins.emplace_back(nullptr, "Audio Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out_ptr);
    pins.emplace_back(&m_wave1, "Wave1", DR_IN, DT_ENUM, "0",
                      "Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 1, "Selects different wave shapes");
    pins.emplace_back(&m_wave2, "Wave2", DR_IN, DT_ENUM, "0",
                      "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 1,
                      "Selects different wave shapes");
    pins.emplace_back(&m_freq_scale, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                      "Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

// ---- set-up --------------------------------------------------------------

void ug_oscillator_pd::Open() {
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
    // Built once per process; later opens only look it up.
    const Uwavetable* cosine = CosineWaveSet().Richest();
    m_master->m_random.SeedFromClockUnlessSeeded();

    ug_base::Open();
    for (float** in : {&m_pitch_ptr, &m_depth_ptr}) {
        if (*in) continue;
        if (m_silence.empty()) m_silence.assign(static_cast<size_t>(SubBlockSize()), 0.0f);
        *in = m_silence.data();
    }
    m_increment = 0;
    m_too_high = false;
    m_cosine = cosine->GetEntries();
    m_keep_max = cosine->m_keep_max;
    SetupBreakpoints();
    // Each unit keeps its own corner: engines at other rates have theirs.
    m_h = static_cast<float>(2.0 * std::sin(std::numbers::pi / m_sample_rate * kBlockerHz));
    ChooseProcess();
    GetPlug(PN_AUDIO_OUT)->TransmitState(m_clock, ST_RUN);
}

void ug_oscillator_pd::SetupBreakpoints() {
    m_segment = 0;
    m_current_wave = 0;
    std::fill(std::begin(m_first_breakpoint), std::end(m_first_breakpoint), 0);
    std::fill(std::begin(m_resonant), std::end(m_resonant), false);
    // A stored or wired value outside the lists plays the saw / nothing.
    const int16_t wave1 = m_wave1 >= SH_SAW && m_wave1 <= SH_RESO3 ? m_wave1 : static_cast<int16_t>(SH_SAW);
    const int16_t wave2 = m_wave2 >= SH_SAW && m_wave2 <= SH_RESO3 ? m_wave2 : static_cast<int16_t>(SH_NONE);
    int n = 0;
    int w = 0;
    for (const int16_t wave : {wave1, wave2}) {
        if (wave == SH_NONE) continue;
        const shape_layout& layout = kShapes[wave];
        m_first_breakpoint[w] = n;
        m_resonant[w] = layout.resonant;
        for (int i = 0; i < layout.count; ++i) {
            const float x0 = layout.points[i][0];
            const float y = layout.points[i][1];
            const float dx = layout.points[i][2];
            breakpoint& b = m_breakpoints[n++];
            b.x0 = x0;
            if (layout.resonant) {
                b.move = 0.0f;
                b.y = y;
                b.level = dx;
            } else {
                b.move = dx;
                // Only the double sine reads past one cycle; the others
                // read the phase at a breakpoint's rest position.
                b.y = wave == SH_DBL_SINE ? y : x0;
                b.level = 0.0f;
            }
        }
        ++w;
    }
    m_first_breakpoint[w] = 0;
}

int ug_oscillator_pd::WaveCount() const { return m_first_breakpoint[1] == 0 ? 1 : 2; }

// ---- choices -------------------------------------------------------------

uint32_t ug_oscillator_pd::PitchToIncrement(float pitch) {
    const uint32_t increment = kv::PitchToIncrement(pitch, m_freq_scale, m_pitch_table, m_sample_rate);
    const bool too_high = m_keep_max < increment;
    if (too_high != m_too_high) {
        m_too_high = too_high;
        ChooseProcess();
    }
    return increment;
}

void ug_oscillator_pd::ChooseProcess() {
    const bool streams = GetPlug(PN_PITCH)->m_state == ST_RUN;
    if (m_too_high) {
        if (streams)
            SET_PROCESS(&ug_oscillator_pd::ProcessSilentStreaming);
        else
            SET_PROCESS(&ug_oscillator_pd::ProcessSilent);
        return;
    }
    if (GetPlug(PN_DEPTH)->m_state == ST_RUN)
        ChooseWave<true>(streams);
    else
        ChooseWave<false>(streams);
}

template <bool DepthStreams>
void ug_oscillator_pd::ChooseWave(bool pitch_streams) {
    if (!pitch_streams)
        SET_PROCESS((&ug_oscillator_pd::ProcessWave<PitchSource::Static, DepthStreams>));
    else if (m_freq_scale == FS_VOLTS_PER_KHZ)
        SET_PROCESS((&ug_oscillator_pd::ProcessWave<PitchSource::StreamKhz, DepthStreams>));
    else
        SET_PROCESS((&ug_oscillator_pd::ProcessWave<PitchSource::StreamOctave, DepthStreams>));
}

void ug_oscillator_pd::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    const UPlug* plug = connection->m_target;
    if (state != ST_RUN && (plug == GetPlug(PN_PITCH) || plug == GetPlug(PN_FREQ_SCALE)))
        m_increment = PitchToIncrement(GetPlug(PN_PITCH)->GetCurrentValue());
    if (plug == GetPlug(PN_WAVE1) || plug == GetPlug(PN_WAVE2)) SetupBreakpoints();
    ChooseProcess();
}

// ---- process routines ----------------------------------------------------

template <ug_oscillator_pd::PitchSource P, bool DepthStreams>
void ug_oscillator_pd::ProcessWave(int buffer_offset, int sample_frames) {
    const float* const pitch = m_pitch_ptr + buffer_offset;
    const float* const depth = m_depth_ptr + buffer_offset;
    float* const out = m_out_ptr + buffer_offset;
    const float* const cosine = m_cosine;
    const breakpoint* const bp = m_breakpoints;
    const int32_t* const pitch_table = m_pitch_table;
    const float rate = m_sample_rate;
    const uint32_t keep_max = m_keep_max;
    const float h = m_h;
    const float keep = 1.0f - h;
    uint32_t phase = m_phase;
    uint32_t increment = m_increment;
    float d = m_d;
    int32_t j = m_segment;
    int32_t wave = m_current_wave;
    bool resonant = m_resonant[wave];

    // The segment's ends, its start value (the phase read, or the window's
    // level) and rise, and (10 u + 1), kept while the depth and the segment
    // stay: made again when the depth's value changes, t leaves the
    // segment or a cycle begins. Each is the same float the per-sample
    // formula gives.
    float held_depth = 0.0f;
    bool fresh = false;
    float u = 0.0f;
    float x_start = 0.0f;
    float x_end = 0.0f;
    float width = 0.0f;
    float v_start = 0.0f;
    float v_rise = 0.0f;
    float cycles_per_period = 1.0f;

    int i = 0;
    for (; i < sample_frames; ++i) {
        if constexpr (P != PitchSource::Static) {
            increment = P == PitchSource::StreamOctave ? PitchToIncrementOctave(pitch[i], pitch_table)
                                                       : PitchToIncrementKhz(pitch[i], rate);
            if (keep_max < increment) break;
        }
        const float t = static_cast<float>(phase >> 9) * kPhaseToUnit;
        // A depth at or below 0 (or not a number) reads 0; above 0.97 the
        // breakpoints would cross.
        float f;
        if constexpr (DepthStreams) {
            u = depth[i];
            u = u > 0.0f ? u : 0.0f;
            u = u < kMaxDepth ? u : kMaxDepth;
            cycles_per_period = 10.0f * u + 1.0f;
            // The segment holding t: the first breakpoint sits at 0 and the
            // last at 1, so the search stays inside the current wave's
            // breakpoints. Forward while the next breakpoint is at or below
            // t, else back while t lies below this one; each position is
            // worked out once.
            x_start = bp[j].x0 + u * bp[j].move;
            x_end = bp[j + 1].x0 + u * bp[j + 1].move;
            if (x_end <= t) {
                do {
                    ++j;
                    x_start = x_end;
                    x_end = bp[j + 1].x0 + u * bp[j + 1].move;
                } while (x_end <= t);
            } else {
                while (t < x_start) {
                    --j;
                    x_end = x_start;
                    x_start = bp[j].x0 + u * bp[j].move;
                }
            }
            f = (t - x_start) / (x_end - x_start);
            v_start = resonant ? bp[j].level : bp[j].y;
            v_rise = resonant ? bp[j + 1].level - bp[j].level : bp[j + 1].y - bp[j].y;
        } else {
            const float raw = depth[i];
            if (!fresh || !(raw == held_depth)) {
                held_depth = raw;
                fresh = true;
                u = raw > 0.0f ? raw : 0.0f;
                u = u < kMaxDepth ? u : kMaxDepth;
                cycles_per_period = 10.0f * u + 1.0f;
                x_end = -1.0f;  // find the segment again
            }
            if (!(x_start <= t && t < x_end)) {
                // The same search as above.
                while (bp[j + 1].x0 + u * bp[j + 1].move <= t) ++j;
                while (t < bp[j].x0 + u * bp[j].move) --j;
                x_start = bp[j].x0 + u * bp[j].move;
                x_end = bp[j + 1].x0 + u * bp[j + 1].move;
                width = x_end - x_start;
                v_start = resonant ? bp[j].level : bp[j].y;
                v_rise = resonant ? bp[j + 1].level - bp[j].level : bp[j + 1].y - bp[j].y;
            }
            f = (t - x_start) / width;
        }
        const float v = v_start + v_rise * f;
        float w;
        if (!resonant) {
            w = ReadWavetable(cosine, CyclesToPhase(v * kTwoTo32));
        } else {
            const float c = ReadWavetable(cosine, CyclesToPhase(cycles_per_period * t * kTwoTo32));
            w = 0.5f - 0.5f * v + v * c;
        }
        out[i] = w - d;
        // d := d - (d - w) h, regrouped so that only a multiply and an add
        // stand between one sample's d and the next.
        d = keep * d + h * w;

        const uint32_t next = phase + increment;
        if (next < phase) {
            // A new cycle: the next wave, or Wave1 again after the last.
            ++wave;
            j = m_first_breakpoint[wave];
            if (j == 0) wave = 0;
            resonant = m_resonant[wave];
            x_end = -1.0f;
        }
        phase = next;
    }
    m_phase = phase;
    m_d = d;
    m_segment = j;
    m_current_wave = wave;
    if constexpr (P != PitchSource::Static) {
        if (i < sample_frames) {
            // Too high from this sample on: silent until the pitch falls.
            std::fill(out + i, out + sample_frames, 0.0f);
            m_too_high = true;
            ChooseProcess();
        }
    }
}

template void ug_oscillator_pd::ProcessWave<ug_oscillator_pd::PitchSource::Static, false>(int, int);
template void ug_oscillator_pd::ProcessWave<ug_oscillator_pd::PitchSource::StreamOctave, false>(int, int);
template void ug_oscillator_pd::ProcessWave<ug_oscillator_pd::PitchSource::StreamKhz, false>(int, int);
template void ug_oscillator_pd::ProcessWave<ug_oscillator_pd::PitchSource::Static, true>(int, int);
template void ug_oscillator_pd::ProcessWave<ug_oscillator_pd::PitchSource::StreamOctave, true>(int, int);
template void ug_oscillator_pd::ProcessWave<ug_oscillator_pd::PitchSource::StreamKhz, true>(int, int);

void ug_oscillator_pd::ProcessSilent(int buffer_offset, int sample_frames) {
    std::fill(m_out_ptr + buffer_offset, m_out_ptr + buffer_offset + sample_frames, 0.0f);
}

// The pitch is looked at once per call, at its first sample: when it has
// fallen, the call sounds from its start.
void ug_oscillator_pd::ProcessSilentStreaming(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0) return;
    PitchToIncrement(m_pitch_ptr[buffer_offset]);
    if (!m_too_high) {
        (this->*GetProcess())(buffer_offset, sample_frames);
        return;
    }
    std::fill(m_out_ptr + buffer_offset, m_out_ptr + buffer_offset + sample_frames, 0.0f);
}

}  // namespace kv
