/*
 * Runs a two-integrator state-variable filter with low-pass, high-pass, band-pass and band-reject
 * outputs. InputStateChanged turns pitch and resonance into a cached coefficient, damping and
 * ceiling, then ChooseProcess picks a routine for the connected outputs and for a static or
 * streaming pitch. The filtering routines load the states m_low and m_band at the start of a span
 * and store them at its end, so one can take over from another between spans. Neighbouring
 * low-pass-only filters are computed together in vector lanes by the first of them. Open must fill
 * the tables before anything else runs; SettleCheck then puts a filter with a static input to
 * rest.
 */
#include "modules/filters/ug_filter_sv.h"

#include <immintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"
#include "platform/fpu/rounding_mode.h"

namespace kv {

namespace {

// Two pi as the filter has always used it: twice the single-precision pi.
constexpr float kTwoPi = 2.0f * 3.1415927f;

// r clamped to [0, ceiling]; not above 0 (NaN included) gives 0.
inline float ClampResonance(float r) {
    r = r > 0.0f ? r : 0.0f;
    return r < ug_filter_sv::kResonanceCeiling ? r : ug_filter_sv::kResonanceCeiling;
}

// One step of the two-integrator loop. The band state carries the
// anti-denormal step: adding and removing 1e-18 flushes magnitudes far
// below it to zero before they decay into denormal numbers.
struct SvfStep {
    float low;
    float band;
    // Not carried from sample to sample: Run computes it afresh from the input and the two states.
    // It is a member only so that callers can read it after the step.
    float high;
    inline void Run(float in, float f, float q) {
        // The order matters: low takes the old band, high takes the new low, and band takes the
        // new high. From zero states with in = 1, f = 0.5 and q = 1, the first step gives low 0,
        // high 1, band 0.5; the second gives low 0.25, high 0.25, band 0.625.
        low = low + f * band;
        high = in - q * band - low;
        band = band + f * high;
        // These must stay two separate operations in this order. A build that lets the compiler
        // reassociate float arithmetic would cancel them and lose the flush.
        band = band + ug_filter_sv::kAntiDenormal;
        band = band - ug_filter_sv::kAntiDenormal;
    }
};

}  // namespace

namespace {

// The processor's widest lanes, asked once.
filters::lane_width WidestSvfLanes() {
    static const filters::lane_width widest = filters::WidestLanes();
    return widest;
}

}  // namespace

// An infinite limit makes the cap in CalcFrequency a no-op until Open or a resonance change has
// set a real one, so a pitch may arrive before the first resonance.
ug_filter_sv::ug_filter_sv()
    : m_frequency_limit(std::numeric_limits<float>::infinity()), m_lanes(WidestSvfLanes()) {}

// A width beyond the processor's is ignored, because its instructions could not be executed there.
// The comparison relies on the enumerators running from narrow to wide.
void ug_filter_sv::SetLanes(filters::lane_width lanes) {
    if (lanes <= WidestSvfLanes()) m_lanes = lanes;
}

// Four vectors of the chosen width: 4 x 16, 4 x 8 or 4 x 4 filters, since the lane loops are
// instantiated for at most four vectors. The result must not exceed kGangSize, the length of the
// arrays that the callers pass to FindLowPassGang.
int ug_filter_sv::GangLimit() const {
    switch (m_lanes) {
        case filters::lane_width::avx512: return 64;
        case filters::lane_width::avx2: return 32;
        default: return 16;
    }
}

// The other methods address pins by their PN_ numbers, so this order has to stay in step with the
// enumerators. The four outputs must also stay adjacent, because SendOutputState walks them as one
// range.
void ug_filter_sv::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_signal);
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                      "Controls the Filter's 'Cutoff'. 1 Volt per Octave", &m_pitch);
    pins.emplace_back(nullptr, "Resonance", DR_IN, DT_AUDIO, "5", "", 0x1, "Emphasises the Cutoff frequency",
                      &m_resonance);
    pins.emplace_back(nullptr, "Low Pass", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_low_out);
    pins.emplace_back(nullptr, "Hi Pass", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_high_out);
    pins.emplace_back(nullptr, "Band Pass", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_band_out);
    pins.emplace_back(nullptr, "Band Reject", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_reject_out);
    pins.emplace_back(&m_freq_scale, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                      "Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

// ---- tables ------------------------------------------------------------

float ug_filter_sv::CutoffEntry(int i, float sample_rate) {
    // The factor 0.01953125 is 10/512, so 512 steps span ten octaves, one per volt. Entry 0 is
    // 13.75 Hz, entry 256 (5 V) is 440 Hz and entry 512 (10 V) is 14080 Hz. The cap at half the
    // sample rate therefore takes effect in that range only for rates below 28160 Hz. The result
    // is 2 pi hz / sr: about 0.0627 for entry 256 at 44100 Hz.
    const double sr = sample_rate;
    const double hz = std::min(440.0 * std::exp2(i * 0.01953125 - 5.0), 0.5 * sr);
    return static_cast<float>(2.0 * (static_cast<double>(3.1415927f) / sr) * hz);
}

// The highest coefficient allowed for a resonance of i/512. The loop of SvfStep stays stable while
// f * f + 2 * f * q < 4, so less damping permits a higher f. Entry 0 (q = 2) is 0.78, which gives
// 0.61 + 3.12 = 3.73; entry 256 (q = 1) is about 1.174, which gives 1.38 + 2.35 = 3.73. Anyone
// changing the polynomial has to keep that sum below 4 over the whole table.
float ug_filter_sv::ResonanceLimitEntry(int i) {
    const double x = i;
    return static_cast<float>(0.1 * (7.8 + 0.009 * x + 0.000025 * x * x));
}

// ---- coefficients ------------------------------------------------------

float ug_filter_sv::CalcDamping(float resonance) {
    // The negated test also catches NaN, which std::min below would pass on. Otherwise 0..1 maps
    // to a damping from 2 downwards: 0.5 gives 1, and the ceiling of 0.9992 gives about 0.0016.
    // The damping must stay above 0, or the loop would ring without decaying.
    if (!(resonance > 0.0f)) return 2.0f;
    return 2.0f - 2.0f * std::min(resonance, kResonanceCeiling);
}

// Needs the table pointer that Open sets. A resonance of 0.5 reads entry 256, about 1.174;
// anything not above 0 reads entry 0, 0.78.
float ug_filter_sv::ResonanceLimit(float resonance) const {
    // r' is at most 0.9992, so the index stays within 0..511; truncating a
    // value that is not negative is its floor in any rounding mode.
    return m_resonance_limit[platform::TableIndex(512.0f * ClampResonance(resonance))];
}

// Computes the coefficient once for a static pitch, where PitchCoefficient does so for each
// sample. This version applies the ceiling itself and has a lower bound outside the table range,
// so its result can go straight into m_frequency.
float ug_filter_sv::CalcFrequency(float pitch) const {
    // Without this a NaN would pass through both std::max and std::min, which return their first
    // argument when the comparison fails, and would end up in the filter states.
    if (std::isnan(pitch)) pitch = 0.0f;
    float f;
    if (m_freq_scale == FS_VOLT_PER_KHZ) {
        // A pitch of 0.1 (1 V) is 1000 Hz, a coefficient of about 0.142 at 44100 Hz. Zero and
        // negative pitches end at kMinStaticCoefficient.
        f = std::max(pitch * 10000.0f * m_two_pi_over_sr, kMinStaticCoefficient);
    } else if (pitch >= 0.0f) {
        // Rounded down, as the streaming routines compute their coefficients.
        // A state change, not a routine: a scoped mode costs nothing here.
        platform::RoundingModeGuard round_down(FE_DOWNWARD);
        // Pitches above 1.0 hold the last step. At t = 512 the fraction is 0, but the
        // interpolation still reads entry i + 1 = 513, so the table needs at least 514 entries.
        // Between entries the value is linear: a pitch of 0.5009765625 gives t = 256.5, halfway
        // between entries 256 and 257.
        const float t = std::min(512.0f * pitch, 512.0f);
        const int i = platform::TableIndex(t);
        const float frac = t - static_cast<float>(i);
        f = m_cutoff[i] + frac * (m_cutoff[i + 1] - m_cutoff[i]);
    } else {
        // The table starts at 0 V, so lower pitches use its formula directly: -0.1 (-1 V) gives
        // 440 x 2^-6 = 6.875 Hz, one octave below the 13.75 Hz of entry 0.
        f = std::max(440.0f * std::exp2(10.0f * pitch - 5.0f) * m_two_pi_over_sr, kMinStaticCoefficient);
    }
    // Applied last, so that it covers all three branches. It uses whatever limit the latest
    // resonance has set, which is why the resonance has to be handled before the pitch where both
    // are set together.
    return std::min(f, m_frequency_limit);
}

// The uncapped coefficient for one sample: callers must still apply the resonance ceiling. They
// run under FE_DOWNWARD, so the table interpolation rounds as it does in CalcFrequency, and a
// pitch within the table range gives the same value by either way.
template <int16_t kScale>
inline float ug_filter_sv::PitchCoefficient(float pitch) const {
    if constexpr (kScale == FS_VOLT_PER_KHZ) {
        // A negative (or NaN) frequency would drive the loop unstable: 0 holds it.
        const float f = pitch * 10000.0f * m_two_pi_over_sr;
        return f > 0.0f ? f : 0.0f;
    } else {
        float t = 512.0f * pitch;
        // NaN fails this test and the one for negative values, so it falls through to the last
        // return. The test has to come before the conversion to an index, which needs a value that
        // is neither negative nor NaN.
        if (t >= 0.0f) {
            t = t < 512.0f ? t : 512.0f;
            const int i = platform::TableIndex(t);
            const float frac = t - static_cast<float>(i);
            return m_cutoff[i] + frac * (m_cutoff[i + 1] - m_cutoff[i]);
        }
        if (t < 0.0f) return 440.0f * std::exp2(10.0f * pitch - 5.0f) * m_two_pi_over_sr;
        return m_cutoff[0];  // NaN reads as 0 V
    }
}

// ---- life cycle --------------------------------------------------------

void ug_filter_sv::Open() {
    const float sr = SampleRate();
    // The cutoff entries depend on the sample rate, so filters share this table only with others
    // at the same rate. The resonance limits do not, and one table serves all rates.
    GetSharedTable("ug_filter_sv Cutoff", &m_cutoff_table, TableKeyForSampleRate(sr));
    GetSharedTable("ug_filter_sv Resonance Limit", &m_resonance_limit_table, kTableKeyNone);
    // Only a table of the other kind under one of these names gives null;
    // the filter then reads zeros (f = 0) instead of crashing.
    static const float kNoTable[kTableSize] = {};
    // The first filter to ask for a table fills it and marks it filled last; later ones find the
    // flag set and skip the work.
    if (m_cutoff_table && !m_cutoff_table->IsFilled()) {
        m_cutoff_table->SetSize(kTableSize);
        for (int i = 0; i < kTableSize; ++i) m_cutoff_table->SetValue(i, CutoffEntry(i, sr));
        m_cutoff_table->SetFilled(true);
    }
    if (m_resonance_limit_table && !m_resonance_limit_table->IsFilled()) {
        m_resonance_limit_table->SetSize(kTableSize);
        for (int i = 0; i < kTableSize; ++i) m_resonance_limit_table->SetValue(i, ResonanceLimitEntry(i));
        m_resonance_limit_table->SetFilled(true);
    }
    // The routines read through these plain pointers for each sample, so they must be set, to real
    // entries or to zeros, before a coefficient is computed below.
    m_cutoff = m_cutoff_table ? m_cutoff_table->GetEntries() : kNoTable;
    m_resonance_limit = m_resonance_limit_table ? m_resonance_limit_table->GetEntries() : kNoTable;
    m_two_pi_over_sr = kTwoPi / sr;

    ug_base::Open();

    // The routines read their inputs without testing for null, so an input without a buffer is
    // pointed at a block of silence. One block of SubBlockSize samples serves all three, since
    // inputs are only read.
    if (!m_signal || !m_pitch || !m_resonance) {
        m_silence = std::make_unique<USampBlock>(SubBlockSize());
        for (float** input : {&m_signal, &m_pitch, &m_resonance})
            if (!*input) *input = m_silence->GetSamples();
    }
    // An input that nothing feeds reads 0 V and gets no state change: its
    // coefficients are set here.
    if (!GetPlug(PN_RESONANCE)->IsConnected()) {
        // Zero resonance means the strongest damping, 2, and the lowest ceiling, 0.78.
        m_damping = CalcDamping(0.0f);
        m_frequency_limit = ResonanceLimit(0.0f);
    }
    // This has to follow the resonance step, because CalcFrequency caps its result with
    // m_frequency_limit.
    if (!GetPlug(PN_PITCH)->IsConnected()) m_frequency = CalcFrequency(0.0f);

    // The general routine works from the input streams alone, not from the cached coefficients, so
    // it can serve until the first input change makes ChooseProcess pick a more specific one.
    SET_PROCESS_ROUNDED(&ug_filter_sv::ProcessGeneral<FS_VOLT_PER_OCTAVE>, FE_DOWNWARD);
    m_low_pass_only = false;
    m_high_pass_only = false;
    // The single-output routines write just one buffer, so they are allowed only when nothing
    // listens to the other three. With no output connected at all both flags become true, and
    // ChooseProcess then takes the low-pass branch, which it tests first.
    if (!GetPlug(PN_BAND_PASS)->IsConnected() && !GetPlug(PN_BAND_REJECT)->IsConnected()) {
        m_low_pass_only = !GetPlug(PN_HI_PASS)->IsConnected();
        m_high_pass_only = !GetPlug(PN_LOW_PASS)->IsConnected();
    }
    // Starts the chain of checks: unless the filter settles, each call queues the next one.
    SettleCheck();
}

void ug_filter_sv::SendOutputState(uint32_t time, state_type state) {
    for (int pin = PN_LOW_PASS; pin <= PN_BAND_REJECT; ++pin) GetPlug(pin)->TransmitState(time, state);
}

// Updates only what depends on the pin that changed, then chooses the routine again. The resonance
// branch comes before the pitch branch because CalcFrequency uses the limit set there.
void ug_filter_sv::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    const UPlug* changed = connection->m_target;
    if (changed == GetPlug(PN_RESONANCE)) {
        const float r = GetPlug(PN_RESONANCE)->GetCurrentValue();
        m_damping = CalcDamping(r);
        m_frequency_limit = ResonanceLimit(r);
        // The cached coefficient has to obey the new ceiling at once, since a resonance change
        // alone does not run CalcFrequency. If the resonance falls from 0.5 to 0, for example, a
        // coefficient of 1.0 is cut to 0.78.
        m_frequency = std::min(m_frequency, m_frequency_limit);
    }
    // A change of scale gives the same pitch value a different frequency, so both pins lead to the
    // same calculation.
    if (changed == GetPlug(PN_PITCH) || changed == GetPlug(PN_FREQ_SCALE))
        m_frequency = CalcFrequency(GetPlug(PN_PITCH)->GetCurrentValue());
    if (changed == GetPlug(PN_SIGNAL)) {
        SendOutputState(m_clock, ST_RUN);
        // Integer sum: wraps with the clock.
        m_next_check = m_clock + static_cast<uint32_t>(SampleRate());
        // A settled filter has no check waiting, because SettleCheck returns without queuing one
        // when it settles. A filter that is still running does have one, and that check sees the
        // later m_next_check and moves itself on, so queuing here as well would start a second
        // chain.
        if (m_settled) {
            m_settled = false;
            QueueSettleCheck(m_next_check);
        }
    }
    // Needed after a change on any pin, as it also replaces the settled or sleeping routine that a
    // filter at rest has installed.
    ChooseProcess();
}

// Prefers the routine that does the least work. The single-output routines take their damping from
// m_damping, and those for a static pitch take m_frequency as well, so InputStateChanged has to
// update both before it calls this.
void ug_filter_sv::ChooseProcess() {
    const bool pitch_streams = GetPlug(PN_PITCH)->m_state == ST_RUN;
    const bool khz = m_freq_scale == FS_VOLT_PER_KHZ;
    if (m_low_pass_only) {
        // The static routines need no rounding mode of their own, since CalcFrequency has already
        // rounded the coefficient down. The streaming ones do the table interpolation inside the
        // routine and so are installed with FE_DOWNWARD.
        if (!pitch_streams)
            SET_PROCESS(&ug_filter_sv::ProcessLowPassStatic);
        else if (khz)
            SET_PROCESS_ROUNDED(&ug_filter_sv::ProcessLowPassStreamingPitch<FS_VOLT_PER_KHZ>, FE_DOWNWARD);
        else
            SET_PROCESS_ROUNDED(&ug_filter_sv::ProcessLowPassStreamingPitch<FS_VOLT_PER_OCTAVE>, FE_DOWNWARD);
    } else if (m_high_pass_only && !pitch_streams) {
        // There is no streaming version for the high pass: with a moving pitch it falls through to
        // the general routine, which computes all four outputs.
        SET_PROCESS(&ug_filter_sv::ProcessHighPassStatic);
    } else if (khz) {
        SET_PROCESS_ROUNDED(&ug_filter_sv::ProcessGeneral<FS_VOLT_PER_KHZ>, FE_DOWNWARD);
    } else {
        SET_PROCESS_ROUNDED(&ug_filter_sv::ProcessGeneral<FS_VOLT_PER_OCTAVE>, FE_DOWNWARD);
    }
}

// ---- rest --------------------------------------------------------------

void ug_filter_sv::QueueSettleCheck(uint32_t time) {
    m_check_queued = true;
    QueueFunctionCall(time, static_cast<ug_func>(&ug_filter_sv::SettleCheck));
}

void ug_filter_sv::SettleCheck() {
    m_check_queued = false;
    // An infinity or NaN in a state would feed itself through the loop for good, whatever the
    // input did afterwards. Clearing it at each check lets the filter recover. This comes before
    // the early returns, so it happens even when the check is then put off.
    if (!std::isfinite(m_low)) m_low = 0.0f;
    if (!std::isfinite(m_band)) m_band = 0.0f;
    if (m_settled) return;
    // A "Signal" change since this check was queued moved the check on.
    if (ClockBefore(m_clock, m_next_check)) {
        QueueSettleCheck(m_next_check);
        return;
    }
    // Rest is possible only with a constant input d. The loop then has a single resting point: low
    // stops moving when band is 0, and band stops moving when high = d - low is 0. The sum below
    // measures the distance from that point. A NaN input fails the comparison, so the filter keeps
    // running.
    if (GetPlug(PN_SIGNAL)->m_state != ST_RUN) {
        const float d = GetPlug(PN_SIGNAL)->GetCurrentValue();
        if (std::fabs(m_low - d) + std::fabs(m_band) < kSettleThreshold) {
            // Snaps the remaining difference, smaller than the threshold, to the exact resting
            // point, so that ProcessSettled can write constants and filtering can later resume
            // from a consistent state.
            m_low = d;
            m_band = 0.0f;
            m_settled = true;
            // Starts the count of samples that ProcessSettled still writes before the filter
            // sleeps, and so must be done before that routine first runs.
            ResetSleepCountdown();
            SET_PROCESS(&ug_filter_sv::ProcessSettled);
            return;
        }
    }
    // Not at rest yet: look again after one second's worth of samples.
    m_next_check = m_clock + static_cast<uint32_t>(SampleRate());
    QueueSettleCheck(m_next_check);
}

// ---- routines ----------------------------------------------------------

template <int16_t kScale>
void ug_filter_sv::ProcessGeneral(int buffer_offset, int sample_frames) {
    // Recomputes damping, ceiling and coefficient for each sample, so it follows a moving pitch
    // and a moving resonance alike and writes all four outputs. It leaves the cached m_frequency
    // and m_damping untouched.
    const float* __restrict in = m_signal + buffer_offset;
    const float* __restrict pitch = m_pitch + buffer_offset;
    const float* __restrict resonance = m_resonance + buffer_offset;
    float* __restrict low_out = m_low_out + buffer_offset;
    float* __restrict high_out = m_high_out + buffer_offset;
    float* __restrict band_out = m_band_out + buffer_offset;
    float* __restrict reject_out = m_reject_out + buffer_offset;
    const float* limit_table = m_resonance_limit;
    // The states live in a local copy during the loop and go back to the members after it. The
    // high value starts at 0 merely to fill the struct; Run sets it before it is read.
    SvfStep s{m_low, m_band, 0.0f};
    for (int i = 0; i < sample_frames; ++i) {
        const float r = ClampResonance(resonance[i]);
        const float q = 2.0f - 2.0f * r;
        const float ceiling = limit_table[platform::TableIndex(512.0f * r)];
        float f = PitchCoefficient<kScale>(pitch[i]);
        // Caps the coefficient with the limit for this very sample's resonance, so a simultaneous
        // jump of pitch and resonance cannot pair a high f with a damping it is not allowed for.
        f = f < ceiling ? f : ceiling;
        s.Run(in[i], f, q);
        low_out[i] = s.low;
        high_out[i] = s.high;
        band_out[i] = s.band;
        // By the definition of high, this sum is the input minus q times the band state from
        // before the step, which is what removes the band around the cutoff.
        reject_out[i] = s.high + s.low;
    }
    m_low = s.low;
    m_band = s.band;
}

void ug_filter_sv::ProcessLowPassStatic(int buffer_offset, int sample_frames) {
    // An earlier filter in the active list may already have computed this span and stored the
    // output and states here; running again would advance the states twice. The flag is used up
    // once, and the clock comparison makes sure that a mark left for a different span does not
    // suppress this one.
    if (m_gang_done) {
        m_gang_done = false;
        if (m_gang_clock == m_clock) return;  // computed with the filter before
    }
    ug_filter_sv* gang[kGangSize];
    // From here on the whole gang has to be computed in this call, because the partners have been
    // marked as done and will skip their own.
    const int count = FindLowPassGang(sample_frames, gang, GangLimit());
    if (count >= 8 && RunLowPassWide(gang, count, buffer_offset, sample_frames)) return;
    // Reached with 8 or more filters only at the four-lane width, where GangLimit stops at 16. The
    // division rounds up to whole vectors: 5 filters take two vectors with three idle lanes, 13 to
    // 16 take four.
    switch ((count + 3) / 4) {
        case 4: RunLowPassLanes<4>(gang, count, buffer_offset, sample_frames); return;
        case 3: RunLowPassLanes<3>(gang, count, buffer_offset, sample_frames); return;
        case 2: RunLowPassLanes<2>(gang, count, buffer_offset, sample_frames); return;
        default:
            // One to four filters all need one vector, but a filter on its own goes to the scalar
            // loop below, as three of the four lanes would be idle.
            if (count > 1) {
                RunLowPassLanes<1>(gang, count, buffer_offset, sample_frames);
                return;
            }
            break;
    }
    const float* __restrict in = m_signal + buffer_offset;
    float* __restrict out = m_low_out + buffer_offset;
    const float f = m_frequency;
    const float q = m_damping;
    SvfStep s{m_low, m_band, 0.0f};
    for (int i = 0; i < sample_frames; ++i) {
        s.Run(in[i], f, q);
        out[i] = s.low;
    }
    m_low = s.low;
    m_band = s.band;
}

// Collects this filter and those directly after it in the active list that can run the same span
// in the same way, marks the partners as done and returns the number found, at least 1. The order
// in gang is the list order, with this filter first.
int ug_filter_sv::FindLowPassGang(int sample_frames, ug_filter_sv** gang, int max_count) {
    gang[0] = this;
    const uint32_t end = m_clock + static_cast<uint32_t>(sample_frames);
    // An event cut this call short of the span: go alone.
    if (m_clock != m_master->SampleClock() || end != m_master->GetBlockEndClock()) return 1;
    const process_func routine = GetProcess();
    int count = 1;
    for (ug_base* u = m_next_active; u && count < max_count; u = u->m_next_active) {
        // The gang is an unbroken run: the first unit that differs ends the search instead of
        // being skipped. Equal routines imply the same kind of filter and the same pitch scale,
        // and equal clocks mean that the partner has not yet processed any of this span.
        if (u->GetProcess() != routine || u->m_sort_order != m_sort_order || u->m_clock != m_clock) break;
        const ug_event* e = u->PeekEvent();
        // An event inside the span could change the partner's coefficients or routine part way, so
        // it has to process the pieces itself. An event exactly at the end does not stop it from
        // joining.
        if (e && ClockBefore(e->m_time, end)) break;
        // Only a filter runs this routine.
        auto* partner = static_cast<ug_filter_sv*>(u);
        // Set only once all the tests have passed. The partner's own call at this same clock then
        // returns at once, so a caller that failed to compute it would leave its output buffer
        // unwritten.
        partner->m_gang_done = true;
        partner->m_gang_clock = m_clock;
        gang[count++] = partner;
    }
    return count;
}

namespace {

// SvfStep on four filters at once, lane by lane the same operations.
struct SvfLanes {
    __m128 low;
    __m128 band;
    // A filter may be stepped here in one span and by SvfStep in the next, so a change to the
    // arithmetic of one has to be made in the other too. The result is low; high is needed only
    // within the step.
    inline __m128 Run(__m128 in, __m128 f, __m128 q, __m128 guard) {
        low = _mm_add_ps(low, _mm_mul_ps(f, band));
        const __m128 high = _mm_sub_ps(_mm_sub_ps(in, _mm_mul_ps(q, band)), low);
        band = _mm_add_ps(band, _mm_mul_ps(f, high));
        band = _mm_add_ps(band, guard);
        band = _mm_sub_ps(band, guard);
        return low;
    }
};

}  // namespace

// Runs a gang whose coefficients are constant over the span. Inputs, coefficients and states are
// gathered into arrays with one entry per lane, filter g being lane g % 4 of vector g / 4, and the
// states are handed back at the end. count must lie within 1 and 4 * kVectors.
template <int kVectors>
void ug_filter_sv::RunLowPassLanes(ug_filter_sv* const* gang, int count, int buffer_offset, int sample_frames) {
    constexpr int kLanes = 4 * kVectors;
    // An idle lane reads the first filter's input with f = q = 0 (its
    // states stay 0) and stores nothing.
    const float* in[kLanes];
    float* out[kLanes];
    // Sixteen-byte alignment is required by the aligned loads and stores used on these arrays. The
    // audio buffers may start at any sample offset and are read with unaligned loads.
    alignas(16) float f[kLanes];
    alignas(16) float q[kLanes];
    alignas(16) float low[kLanes];
    alignas(16) float band[kLanes];
    for (int g = 0; g < kLanes; ++g) {
        const bool used = g < count;
        in[g] = (used ? gang[g] : gang[0])->m_signal + buffer_offset;
        out[g] = used ? gang[g]->m_low_out + buffer_offset : nullptr;
        f[g] = used ? gang[g]->m_frequency : 0.0f;
        q[g] = used ? gang[g]->m_damping : 0.0f;
        low[g] = used ? gang[g]->m_low : 0.0f;
        band[g] = used ? gang[g]->m_band : 0.0f;
    }
    const __m128 guard = _mm_set1_ps(kAntiDenormal);
    SvfLanes s[kVectors];
#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) s[v] = SvfLanes{_mm_load_ps(low + 4 * v), _mm_load_ps(band + 4 * v)};

    int i = 0;
    // Four samples of four filters: loaded as rows (one filter each),
    // turned into columns (one sample each), run, and turned back.
    for (; i + 4 <= sample_frames; i += 4) {
        // Unrolled, so that the states stay in registers.
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
            const __m128 fv = _mm_load_ps(f + 4 * v);
            const __m128 qv = _mm_load_ps(q + 4 * v);
            __m128 x0 = _mm_loadu_ps(in[4 * v] + i);
            __m128 x1 = _mm_loadu_ps(in[4 * v + 1] + i);
            __m128 x2 = _mm_loadu_ps(in[4 * v + 2] + i);
            __m128 x3 = _mm_loadu_ps(in[4 * v + 3] + i);
            _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
            // The four steps must run in sample order, as each starts from the states that the one
            // before it left behind. The gain comes from stepping four filters at once, not four
            // samples.
            __m128 y0 = s[v].Run(x0, fv, qv, guard);
            __m128 y1 = s[v].Run(x1, fv, qv, guard);
            __m128 y2 = s[v].Run(x2, fv, qv, guard);
            __m128 y3 = s[v].Run(x3, fv, qv, guard);
            _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
            const __m128 rows[4] = {y0, y1, y2, y3};
            for (int k = 0; k < 4; ++k)
                if (float* o = out[4 * v + k]) _mm_storeu_ps(o + i, rows[k]);
        }
    }
    // The last samples of a span whose length is not a multiple of four.
    for (; i < sample_frames; ++i) {
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
            const __m128 x = _mm_setr_ps(in[4 * v][i], in[4 * v + 1][i], in[4 * v + 2][i], in[4 * v + 3][i]);
            alignas(16) float y[4];
            // Here one sample of each filter is gathered into a vector, so no transposition is
            // needed, and the states simply carry on from the loop above.
            _mm_store_ps(y, s[v].Run(x, _mm_load_ps(f + 4 * v), _mm_load_ps(q + 4 * v), guard));
            for (int k = 0; k < 4; ++k)
                if (float* o = out[4 * v + k]) o[i] = y[k];
        }
    }

#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) {
        _mm_store_ps(low + 4 * v, s[v].low);
        _mm_store_ps(band + 4 * v, s[v].band);
    }
    // Stops at count, not at the number of lanes: idle lanes have no filter to return their states
    // to.
    for (int g = 0; g < count; ++g) {
        gang[g]->m_low = low[g];
        gang[g]->m_band = band[g];
    }
}

namespace {

// Lanes of the wide low-pass loops. A vector holds four filters in each of
// its 128-bit quarters (filters 4c..4c+3 in quarter c), so that four samples
// of a vector's filters turn from rows into columns with the shuffles that
// work within quarters, as the four-lane routine does.
#define KV_SVF_LANE_OPS(ATTR)                                                                  \
    ATTR static inline V Add(V a, V b) { return a + b; }                                       \
    ATTR static inline V Sub(V a, V b) { return a - b; }                                       \
    ATTR static inline V Mul(V a, V b) { return a * b; }                                       \
    /* SvfStep on every lane: the same operations in the same order. */                      \
    ATTR static inline V Step(V& low, V& band, V in, V f, V q, V guard) {                      \
        low = Add(low, Mul(f, band));                                                          \
        const V high = Sub(Sub(in, Mul(q, band)), low);                                        \
        band = Add(band, Mul(f, high));                                                        \
        band = Add(band, guard);                                                               \
        band = Sub(band, guard);                                                               \
        return low;                                                                            \
    }                                                                                          \
    /* Rows r of the vector's filters, four samples from at, to columns and back. */          \
    ATTR static inline void Transpose(V& x0, V& x1, V& x2, V& x3) {                            \
        const V t0 = UnpackLo(x0, x1);                                                         \
        const V t1 = UnpackHi(x0, x1);                                                         \
        const V t2 = UnpackLo(x2, x3);                                                         \
        const V t3 = UnpackHi(x2, x3);                                                         \
        x0 = Shuffle<0x44>(t0, t2);                                                            \
        x1 = Shuffle<0xEE>(t0, t2);                                                            \
        x2 = Shuffle<0x44>(t1, t3);                                                            \
        x3 = Shuffle<0xEE>(t1, t3);                                                            \
    }

// The target attribute lets these helpers use AVX2 while the rest of the code is built for the
// baseline processor. GCC inlines such a function only into a caller whose own target covers it,
// so the loops that use it must carry the attribute as well.
#define KV_SVF_AVX2 __attribute__((target("avx2"), always_inline))
// The eight-lane set of operations from which the wide loops are built. SvfAvx512 offers the same
// names, so one loop text serves both widths.
struct SvfAvx2 {
    static constexpr int kWidth = 8;
    using V = __m256;
    KV_SVF_AVX2 static inline V Set1(float x) { return _mm256_set1_ps(x); }
    // An aligned load, as is the store below: the address must be a multiple of 32 bytes, which
    // the 64-byte aligned lane arrays provide at each multiple of eight floats.
    KV_SVF_AVX2 static inline V Load(const float* p) { return _mm256_load_ps(p); }
    KV_SVF_AVX2 static inline void Store(float* p, V v) { _mm256_store_ps(p, v); }
    KV_SVF_AVX2 static inline V UnpackLo(V a, V b) { return _mm256_unpacklo_ps(a, b); }
    KV_SVF_AVX2 static inline V UnpackHi(V a, V b) { return _mm256_unpackhi_ps(a, b); }
    template <int kImm>
    KV_SVF_AVX2 static inline V Shuffle(V a, V b) {
        return _mm256_shuffle_ps(a, b, kImm);
    }
    // Four samples from at of row r of each quarter's filters.
    KV_SVF_AVX2 static inline V LoadRows(const float* const* rows, int r, int at) {
        // Row r fills the lower half with filter r and the upper half with filter 4 + r: for r = 1
        // these are filters 1 and 5. After the transposition the lanes therefore hold filters 0 to
        // 7 in order, matching the coefficient and state arrays.
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(rows[r] + at)), _mm_loadu_ps(rows[4 + r] + at),
                                    1);
    }
    KV_SVF_AVX2 static inline void StoreRows(float* const* rows, int r, int at, V v) {
        // Each filter is tested on its own, since a partly filled vector can have idle lanes in
        // either half.
        if (float* o = rows[r]) _mm_storeu_ps(o + at, _mm256_castps256_ps128(v));
        if (float* o = rows[4 + r]) _mm_storeu_ps(o + at, _mm256_extractf128_ps(v, 1));
    }
    // Adds the arithmetic, Step and Transpose. Within a quarter, with rows a, b, c and d, the
    // unpacks give a0 b0 a1 b1 and c0 d0 c1 d1; shuffle 0x44 joins their lower pairs into a0 b0 c0
    // d0, and 0xEE their upper pairs into a1 b1 c1 d1. Applying it a second time restores the
    // rows.
    KV_SVF_LANE_OPS(KV_SVF_AVX2)
};

// GCC 12 takes the undefined pass-through operand of some AVX-512 shuffle
// intrinsics for an uninitialised read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define KV_SVF_AVX512 __attribute__((target("avx2,avx512f"), always_inline))
// The sixteen-lane counterpart of SvfAvx2. Its aligned loads and stores need addresses that are
// multiples of 64 bytes, which is what sets the alignment of the lane arrays in the callers.
struct SvfAvx512 {
    static constexpr int kWidth = 16;
    using V = __m512;
    KV_SVF_AVX512 static inline V Set1(float x) { return _mm512_set1_ps(x); }
    KV_SVF_AVX512 static inline V Load(const float* p) { return _mm512_load_ps(p); }
    KV_SVF_AVX512 static inline void Store(float* p, V v) { _mm512_store_ps(p, v); }
    KV_SVF_AVX512 static inline V UnpackLo(V a, V b) { return _mm512_unpacklo_ps(a, b); }
    KV_SVF_AVX512 static inline V UnpackHi(V a, V b) { return _mm512_unpackhi_ps(a, b); }
    template <int kImm>
    KV_SVF_AVX512 static inline V Shuffle(V a, V b) {
        return _mm512_shuffle_ps(a, b, kImm);
    }
    KV_SVF_AVX512 static inline V LoadRows(const float* const* rows, int r, int at) {
        // Starts with the upper three quarters zero and then fills each of them, so row r ends up
        // holding filters r, 4 + r, 8 + r and 12 + r, four samples of each.
        V v = _mm512_zextps128_ps512(_mm_loadu_ps(rows[r] + at));
        v = _mm512_insertf32x4(v, _mm_loadu_ps(rows[4 + r] + at), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(rows[8 + r] + at), 2);
        return _mm512_insertf32x4(v, _mm_loadu_ps(rows[12 + r] + at), 3);
    }
    KV_SVF_AVX512 static inline void StoreRows(float* const* rows, int r, int at, V v) {
        if (float* o = rows[r]) _mm_storeu_ps(o + at, _mm512_castps512_ps128(v));
        if (float* o = rows[4 + r]) _mm_storeu_ps(o + at, _mm512_extractf32x4_ps(v, 1));
        if (float* o = rows[8 + r]) _mm_storeu_ps(o + at, _mm512_extractf32x4_ps(v, 2));
        if (float* o = rows[12 + r]) _mm_storeu_ps(o + at, _mm512_extractf32x4_ps(v, 3));
    }
    KV_SVF_LANE_OPS(KV_SVF_AVX512)
};

// The wide loops of a gang over n samples, kVectors vectors of T's lanes.
// in, out: a row per lane (out null: an idle lane stores nothing); f: a
// coefficient per lane (static) or, streaming, a row of coefficients per
// lane; q, low, band: per lane, 64-byte aligned; low and band are updated.
// Stamped once per target, so that every routine is compiled for its own.
#define KV_SVF_WIDE_LOOPS(ATTR, T)                                                                           \
    template <int kVectors, bool kStreaming>                                                                 \
    ATTR void SvfWideLoop(const float* const* in, float* const* out, const float* f_static,                 \
                          const float* const* f_rows, const float* q, float* low, float* band, int n) {      \
        using V = T::V;                                                                                      \
        constexpr int kW = T::kWidth;                                                                        \
        const V guard = T::Set1(ug_filter_sv::kAntiDenormal);                                                \
        V sl[kVectors];                                                                                      \
        V sb[kVectors];                                                                                      \
        for (int v = 0; v < kVectors; ++v) {                                                                 \
            sl[v] = T::Load(low + kW * v);                                                                   \
            sb[v] = T::Load(band + kW * v);                                                                  \
        }                                                                                                    \
        int i = 0;                                                                                           \
        for (; i + 4 <= n; i += 4) {                                                                         \
            _Pragma("GCC unroll 4") for (int v = 0; v < kVectors; ++v) {                                     \
                const V qv = T::Load(q + kW * v);                                                            \
                V x0 = T::LoadRows(in + kW * v, 0, i);                                                       \
                V x1 = T::LoadRows(in + kW * v, 1, i);                                                       \
                V x2 = T::LoadRows(in + kW * v, 2, i);                                                       \
                V x3 = T::LoadRows(in + kW * v, 3, i);                                                       \
                T::Transpose(x0, x1, x2, x3);                                                                \
                V f0, f1, f2, f3;                                                                            \
                if constexpr (kStreaming) {                                                                  \
                    f0 = T::LoadRows(f_rows + kW * v, 0, i);                                                 \
                    f1 = T::LoadRows(f_rows + kW * v, 1, i);                                                 \
                    f2 = T::LoadRows(f_rows + kW * v, 2, i);                                                 \
                    f3 = T::LoadRows(f_rows + kW * v, 3, i);                                                 \
                    T::Transpose(f0, f1, f2, f3);                                                            \
                } else {                                                                                     \
                    f0 = f1 = f2 = f3 = T::Load(f_static + kW * v);                                          \
                }                                                                                            \
                V y0 = T::Step(sl[v], sb[v], x0, f0, qv, guard);                                             \
                V y1 = T::Step(sl[v], sb[v], x1, f1, qv, guard);                                             \
                V y2 = T::Step(sl[v], sb[v], x2, f2, qv, guard);                                             \
                V y3 = T::Step(sl[v], sb[v], x3, f3, qv, guard);                                             \
                T::Transpose(y0, y1, y2, y3);                                                                \
                T::StoreRows(out + kW * v, 0, i, y0);                                                        \
                T::StoreRows(out + kW * v, 1, i, y1);                                                        \
                T::StoreRows(out + kW * v, 2, i, y2);                                                        \
                T::StoreRows(out + kW * v, 3, i, y3);                                                        \
            }                                                                                                \
        }                                                                                                    \
        /* The last samples of a span whose length is not a multiple of four. */                            \
        for (; i < n; ++i) {                                                                                 \
            for (int v = 0; v < kVectors; ++v) {                                                             \
                alignas(64) float x[kW];                                                                     \
                alignas(64) float fs[kW];                                                                    \
                for (int k = 0; k < kW; ++k) {                                                               \
                    x[k] = in[kW * v + k][i];                                                                \
                    fs[k] = kStreaming ? f_rows[kW * v + k][i] : f_static[kW * v + k];                       \
                }                                                                                            \
                alignas(64) float y[kW];                                                                     \
                T::Store(y, T::Step(sl[v], sb[v], T::Load(x), T::Load(fs), T::Load(q + kW * v), guard));     \
                for (int k = 0; k < kW; ++k)                                                                 \
                    if (float* o = out[kW * v + k]) o[i] = y[k];                                             \
            }                                                                                                \
        }                                                                                                    \
        for (int v = 0; v < kVectors; ++v) {                                                                 \
            T::Store(low + kW * v, sl[v]);                                                                   \
            T::Store(band + kW * v, sb[v]);                                                                  \
        }                                                                                                    \
    }                                                                                                        \
    /* The loop for a gang of kVectors vectors, static or streaming. */                                      \
    template <bool kStreaming>                                                                               \
    ATTR void SvfWide(int vectors, const float* const* in, float* const* out, const float* f_static,        \
                      const float* const* f_rows, const float* q, float* low, float* band, int n) {          \
        switch (vectors) {                                                                                   \
            case 1: SvfWideLoop<1, kStreaming>(in, out, f_static, f_rows, q, low, band, n); return;          \
            case 2: SvfWideLoop<2, kStreaming>(in, out, f_static, f_rows, q, low, band, n); return;          \
            case 3: SvfWideLoop<3, kStreaming>(in, out, f_static, f_rows, q, low, band, n); return;          \
            default: SvfWideLoop<4, kStreaming>(in, out, f_static, f_rows, q, low, band, n); return;         \
        }                                                                                                    \
    }

namespace avx2 {
// Each width gets its own namespace because both expansions define templates of the same names.
// The static form reads only f_static and the streaming form only f_rows, so callers pass null for
// the other one.
KV_SVF_WIDE_LOOPS(__attribute__((target("avx2"))), SvfAvx2)
}  // namespace avx2
namespace avx512 {
KV_SVF_WIDE_LOOPS(__attribute__((target("avx2,avx512f"))), SvfAvx512)
}  // namespace avx512
#pragma GCC diagnostic pop

#undef KV_SVF_WIDE_LOOPS
#undef KV_SVF_AVX512
#undef KV_SVF_AVX2
#undef KV_SVF_LANE_OPS

// The lanes of a gang for the wide loops: the width that the gang fills at
// least once (narrower gangs stay with four lanes), and how many vectors.
struct WideGang {
    int width = 0;  // 0: not wide
    int vectors = 0;
};

// The vector count is rounded up. With AVX-512 lanes, 20 filters take two vectors of 16 with 12
// idle lanes, while 10 filters take two vectors of 8, since such a processor runs the AVX2 loop
// too. Seven filters give width 0. At most four vectors are chosen, the largest loop that exists,
// which matches the gang sizes GangLimit allows.
WideGang ChooseWide(filters::lane_width lanes, int count) {
    int width = 0;
    if (lanes == filters::lane_width::avx512 && count >= 16)
        width = 16;
    else if (lanes != filters::lane_width::sse2 && count >= 8)
        width = 8;
    if (width == 0) return {};
    return {width, std::min(4, (count + width - 1) / width)};
}

}  // namespace

// The wide form of RunLowPassLanes. A false result means that nothing was read or written, so the
// caller can still hand the same gang to the four-lane routine.
bool ug_filter_sv::RunLowPassWide(ug_filter_sv* const* gang, int count, int buffer_offset, int sample_frames) {
    const WideGang wide = ChooseWide(m_lanes, count);
    if (wide.width == 0) return false;
    const int lanes = wide.width * wide.vectors;
    // Idle lanes as in RunLowPassLanes.
    const float* in[kGangSize];
    float* out[kGangSize];
    alignas(64) float f[kGangSize];
    alignas(64) float q[kGangSize];
    alignas(64) float low[kGangSize];
    alignas(64) float band[kGangSize];
    // Runs over all lanes, idle ones included, because the loops load whole vectors. lanes can
    // reach 64, so kGangSize must be at least the largest width times vectors in use.
    for (int g = 0; g < lanes; ++g) {
        const bool used = g < count;
        in[g] = (used ? gang[g] : gang[0])->m_signal + buffer_offset;
        out[g] = used ? gang[g]->m_low_out + buffer_offset : nullptr;
        f[g] = used ? gang[g]->m_frequency : 0.0f;
        q[g] = used ? gang[g]->m_damping : 0.0f;
        low[g] = used ? gang[g]->m_low : 0.0f;
        band[g] = used ? gang[g]->m_band : 0.0f;
    }
    if (wide.width == 16)
        avx512::SvfWide<false>(wide.vectors, in, out, f, nullptr, q, low, band, sample_frames);
    else
        avx2::SvfWide<false>(wide.vectors, in, out, f, nullptr, q, low, band, sample_frames);
    // SvfWide has updated low and band in place; only the entries that belong to real filters go
    // back.
    for (int g = 0; g < count; ++g) {
        gang[g]->m_low = low[g];
        gang[g]->m_band = band[g];
    }
    return true;
}

// The streaming form of RunLowPassWide: pitches are turned into coefficients chunk by chunk, one
// row per filter, and each chunk is then filtered. A false result leaves the gang untouched.
template <int16_t kScale>
bool ug_filter_sv::RunStreamingWide(ug_filter_sv* const* gang, int count, int buffer_offset, int sample_frames) {
    const WideGang wide = ChooseWide(m_lanes, count);
    if (wide.width == 0) return false;
    const int lanes = wide.width * wide.vectors;
    // As in RunStreamingLanes; an idle lane reads f = 0 throughout.
    const float* in[kGangSize];
    const float* pitch[kGangSize];
    float* out[kGangSize];
    alignas(64) float q[kGangSize];
    alignas(64) float low[kGangSize];
    alignas(64) float band[kGangSize];
    alignas(64) float f[kGangSize][kCoefficientChunk];
    const float* f_rows[kGangSize];
    for (int g = 0; g < lanes; ++g) {
        const bool used = g < count;
        in[g] = (used ? gang[g] : gang[0])->m_signal + buffer_offset;
        pitch[g] = used ? gang[g]->m_pitch + buffer_offset : nullptr;
        q[g] = used ? gang[g]->m_damping : 0.0f;
        low[g] = used ? gang[g]->m_low : 0.0f;
        band[g] = used ? gang[g]->m_band : 0.0f;
        // The row addresses stay the same for the whole span; only their contents are replaced for
        // each chunk.
        f_rows[g] = f[g];
        if (!used) std::fill_n(f[g], kCoefficientChunk, 0.0f);
    }
    // The states in low and band carry over from chunk to chunk, because SvfWide writes them back
    // before it returns. Working in chunks keeps the coefficient buffer on the stack at a fixed
    // size, whatever the length of the span.
    for (int start = 0; start < sample_frames; start += kCoefficientChunk) {
        const int n = std::min(kCoefficientChunk, sample_frames - start);
        // Each filter converts its own pitch under its own ceiling. Only real filters are
        // refreshed, so the rows of idle lanes keep the zeros written above.
        for (int g = 0; g < count; ++g) gang[g]->PitchCoefficients<kScale>(pitch[g] + start, n, f[g]);
        const float* chunk_in[kGangSize];
        for (int g = 0; g < lanes; ++g) {
            // The loop counts from 0 in each chunk, as the coefficient rows do, so the input and
            // output pointers are moved on by start instead.
            chunk_in[g] = in[g] + start;
            out[g] = g < count ? gang[g]->m_low_out + buffer_offset + start : nullptr;
        }
        if (wide.width == 16)
            avx512::SvfWide<true>(wide.vectors, chunk_in, out, nullptr, f_rows, q, low, band, n);
        else
            avx2::SvfWide<true>(wide.vectors, chunk_in, out, nullptr, f_rows, q, low, band, n);
    }
    for (int g = 0; g < count; ++g) {
        gang[g]->m_low = low[g];
        gang[g]->m_band = band[g];
    }
    return true;
}

// Fills f with the coefficients for a run of pitch samples, capped with the limit cached from the
// latest resonance. f must have room for sample_frames values and must not overlap pitch.
template <int16_t kScale>
void ug_filter_sv::PitchCoefficients(const float* __restrict pitch, int sample_frames, float* __restrict f) const {
    const float ceiling = m_frequency_limit;
    int i = 0;
    if constexpr (kScale == FS_VOLT_PER_KHZ) {
        // Four at a time, the same operations: max(x, 0) gives 0 for NaN as
        // the scalar comparison does.
        const __m128 scale = _mm_set1_ps(10000.0f);
        const __m128 two_pi_over_sr = _mm_set1_ps(m_two_pi_over_sr);
        const __m128 top = _mm_set1_ps(ceiling);
        for (; i + 4 <= sample_frames; i += 4) {
            const __m128 c = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(pitch + i), scale), two_pi_over_sr);
            // The zero has to be the second operand: _mm_max_ps returns its second operand when
            // either one is NaN. With the operands swapped a NaN would get through.
            _mm_storeu_ps(f + i, _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), top));
        }
    }
    // In the volt-per-octave scale this loop does all the samples, as each needs a table lookup;
    // in the other scale it takes the last one to three.
    for (; i < sample_frames; ++i) {
        const float c = PitchCoefficient<kScale>(pitch[i]);
        f[i] = c < ceiling ? c : ceiling;
    }
}

template <int16_t kScale>
void ug_filter_sv::ProcessLowPassStreamingPitch(int buffer_offset, int sample_frames) {
    // The same hand-over between gang members as in ProcessLowPassStatic: a span already computed
    // by an earlier filter must not be run a second time.
    if (m_gang_done) {
        m_gang_done = false;
        if (m_gang_clock == m_clock) return;  // computed with the filter before
    }
    ug_filter_sv* gang[kGangSize];
    // Each pitch scale is a separate instantiation and thus a different routine, so the search
    // accepts only partners for which this kScale is right as well.
    const int count = FindLowPassGang(sample_frames, gang, GangLimit());
    if (count >= 8 && RunStreamingWide<kScale>(gang, count, buffer_offset, sample_frames)) return;
    switch ((count + 3) / 4) {
        case 4: RunStreamingLanes<4, kScale>(gang, count, buffer_offset, sample_frames); return;
        case 3: RunStreamingLanes<3, kScale>(gang, count, buffer_offset, sample_frames); return;
        case 2: RunStreamingLanes<2, kScale>(gang, count, buffer_offset, sample_frames); return;
        default:
            if (count > 1) {
                RunStreamingLanes<1, kScale>(gang, count, buffer_offset, sample_frames);
                return;
            }
            break;
    }
    const float* __restrict in = m_signal + buffer_offset;
    const float* __restrict pitch = m_pitch + buffer_offset;
    float* __restrict out = m_low_out + buffer_offset;
    const float q = m_damping;
    SvfStep s{m_low, m_band, 0.0f};
    alignas(16) float f[kCoefficientChunk];
    // A filter on its own also works in chunks: coefficients first, then the recursion. The states
    // stay in s across the chunks and are stored once at the end.
    for (int start = 0; start < sample_frames; start += kCoefficientChunk) {
        const int n = std::min(kCoefficientChunk, sample_frames - start);
        PitchCoefficients<kScale>(pitch + start, n, f);
        for (int i = 0; i < n; ++i) {
            s.Run(in[start + i], f[i], q);
            out[start + i] = s.low;
        }
    }
    m_low = s.low;
    m_band = s.band;
}

// The four-lane streaming loop: gathering and idle lanes work as in RunLowPassLanes, but the
// coefficients form a row per filter and are refilled for each chunk.
template <int kVectors, int16_t kScale>
void ug_filter_sv::RunStreamingLanes(ug_filter_sv* const* gang, int count, int buffer_offset, int sample_frames) {
    constexpr int kLanes = 4 * kVectors;
    // As in RunLowPassLanes; an idle lane also reads f = 0 throughout.
    const float* in[kLanes];
    const float* pitch[kLanes];
    float* out[kLanes];
    alignas(16) float q[kLanes];
    alignas(16) float low[kLanes];
    alignas(16) float band[kLanes];
    // Each filter's coefficients for a chunk of the span, one row a filter.
    alignas(16) float f[kLanes][kCoefficientChunk];
    for (int g = 0; g < kLanes; ++g) {
        const bool used = g < count;
        in[g] = (used ? gang[g] : gang[0])->m_signal + buffer_offset;
        pitch[g] = used ? gang[g]->m_pitch + buffer_offset : nullptr;
        out[g] = used ? gang[g]->m_low_out + buffer_offset : nullptr;
        q[g] = used ? gang[g]->m_damping : 0.0f;
        low[g] = used ? gang[g]->m_low : 0.0f;
        band[g] = used ? gang[g]->m_band : 0.0f;
        if (!used) std::fill_n(f[g], kCoefficientChunk, 0.0f);
    }
    const __m128 guard = _mm_set1_ps(kAntiDenormal);
    SvfLanes s[kVectors];
#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) s[v] = SvfLanes{_mm_load_ps(low + 4 * v), _mm_load_ps(band + 4 * v)};

    for (int start = 0; start < sample_frames; start += kCoefficientChunk) {
        const int n = std::min(kCoefficientChunk, sample_frames - start);
        for (int g = 0; g < count; ++g) gang[g]->PitchCoefficients<kScale>(pitch[g] + start, n, f[g]);
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            // Two positions are in use here: at counts within the span, for the audio buffers, and
            // i within the chunk, for the coefficient rows.
            const int at = start + i;
#pragma GCC unroll 4
            for (int v = 0; v < kVectors; ++v) {
                const __m128 qv = _mm_load_ps(q + 4 * v);
                __m128 x0 = _mm_loadu_ps(in[4 * v] + at);
                __m128 x1 = _mm_loadu_ps(in[4 * v + 1] + at);
                __m128 x2 = _mm_loadu_ps(in[4 * v + 2] + at);
                __m128 x3 = _mm_loadu_ps(in[4 * v + 3] + at);
                _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
                // Aligned loads: they need each row of f to start on a 16-byte boundary, so
                // kCoefficientChunk has to be a multiple of 4. The inputs above may start
                // anywhere.
                __m128 f0 = _mm_load_ps(f[4 * v] + i);
                __m128 f1 = _mm_load_ps(f[4 * v + 1] + i);
                __m128 f2 = _mm_load_ps(f[4 * v + 2] + i);
                __m128 f3 = _mm_load_ps(f[4 * v + 3] + i);
                // Coefficients are turned from rows into columns just like the inputs, so that f0
                // holds all four filters' values for the first sample and each step gets the
                // coefficient of its own sample.
                _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
                __m128 y0 = s[v].Run(x0, f0, qv, guard);
                __m128 y1 = s[v].Run(x1, f1, qv, guard);
                __m128 y2 = s[v].Run(x2, f2, qv, guard);
                __m128 y3 = s[v].Run(x3, f3, qv, guard);
                _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
                const __m128 rows[4] = {y0, y1, y2, y3};
                for (int k = 0; k < 4; ++k)
                    if (float* o = out[4 * v + k]) _mm_storeu_ps(o + at, rows[k]);
            }
        }
        // Takes the samples left over when a chunk's length is not a multiple of four. It has to
        // finish before the next chunk, because the states must advance in sample order.
        for (; i < n; ++i) {
            const int at = start + i;
#pragma GCC unroll 4
            for (int v = 0; v < kVectors; ++v) {
                const __m128 x = _mm_setr_ps(in[4 * v][at], in[4 * v + 1][at], in[4 * v + 2][at], in[4 * v + 3][at]);
                const __m128 fv = _mm_setr_ps(f[4 * v][i], f[4 * v + 1][i], f[4 * v + 2][i], f[4 * v + 3][i]);
                alignas(16) float y[4];
                _mm_store_ps(y, s[v].Run(x, fv, _mm_load_ps(q + 4 * v), guard));
                for (int k = 0; k < 4; ++k)
                    if (float* o = out[4 * v + k]) o[at] = y[k];
            }
        }
    }

#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) {
        _mm_store_ps(low + 4 * v, s[v].low);
        _mm_store_ps(band + 4 * v, s[v].band);
    }
    for (int g = 0; g < count; ++g) {
        gang[g]->m_low = low[g];
        gang[g]->m_band = band[g];
    }
}

// Runs the complete step although only high is output: low and band are the filter's memory, and
// keeping them current lets another routine take over later without a jump. This routine does not
// join gangs.
void ug_filter_sv::ProcessHighPassStatic(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    float* __restrict out = m_high_out + buffer_offset;
    const float f = m_frequency;
    const float q = m_damping;
    SvfStep s{m_low, m_band, 0.0f};
    for (int i = 0; i < sample_frames; ++i) {
        s.Run(in[i], f, q);
        out[i] = s.high;
    }
    m_low = s.low;
    m_band = s.band;
}

// Writes the resting values of the four outputs without running the loop: low equals the constant
// input, high and band are 0, and so the reject output, high + low, equals low.
void ug_filter_sv::ProcessSettled(int buffer_offset, int sample_frames) {
    const float low = m_low;
    std::fill_n(m_low_out + buffer_offset, sample_frames, low);
    std::fill_n(m_high_out + buffer_offset, sample_frames, 0.0f);
    std::fill_n(m_band_out + buffer_offset, sample_frames, 0.0f);
    std::fill_n(m_reject_out + buffer_offset, sample_frames, low);
    m_sleep_countdown -= sample_frames;
    // The countdown lets the constants be written for a while before the filter stops, so the
    // buffers are filled with them by the time it sleeps. The span that brings the count to 0 has
    // been written in full.
    if (m_sleep_countdown <= 0) {
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        // The stop is stamped with the end of this span, the first sample that the filter will no
        // longer write itself.
        SendOutputState(m_clock + static_cast<uint32_t>(sample_frames), ST_STOP);
    }
}

}  // namespace kv
