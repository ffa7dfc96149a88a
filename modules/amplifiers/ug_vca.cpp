/*
 * Multiplies a signal by a gain taken from a volume through the chosen response curve. CalcGain
 * holds the formulas, while DecibelEntry and ExponentialEntry sample two of them into shared
 * tables. Open fills those tables and points m_curve_samples at the one in use. InputStateChanged
 * keeps m_gain and that pointer in step with the volume and the curve, then chooses the routine:
 * static output, static gain, linear streaming or table streaming.
 */
#include "modules/amplifiers/ug_vca.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"
#include "platform/fpu/rounding_mode.h"

namespace kv {

// The order of the rows must match the PN_ enumerators, which GetPlug uses as indexes.
void ug_vca::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY,
                      "The 2 inputs are Multiplied (Ring Modulated). Then 'normalised' eg 5V multiplied by 2 V = 1V, "
                      "(5 * 2 ) / 10 ",
                      &m_signal);
    pins.emplace_back(nullptr, "Volume", DR_IN, DT_AUDIO, "8", "", 0x1, "", &m_volume);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_output);
    pins.emplace_back(&m_curve, "Response Curve", DR_PARAMETER, DT_ENUM, "1", "Decibel,Exponential,Linear", 0,
                      "In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)");
}

// ---- curves ------------------------------------------------------------

float ug_vca::CalcGain(int16_t curve, float volume) {
    const float v = volume > 0.0f ? volume : 0.0f;
    switch (curve) {
        case RC_DECIBEL: {
            // The exponent of ten, where one unit counts as 10 dB: 10 V gives 0 (gain 1), 8 V
            // gives -1 (gain 0.1) and 2 V gives -4.
            float a = 5.0f * v - 5.0f;
            // Below 2 V the slope is three times as steep, joining at -4 without a jump. At 1 V,
            // -4.5 becomes -5.5; at 0 V, -5 becomes -7, so the lowest gain is 10^-7 and not 0.
            if (a < -4.0f) a = (a + 4.0f) * 3.0f - 4.0f;
            return std::pow(10.0f, a);
        }
        case RC_EXPONENTIAL:
            // Scaled to run from exactly 0 at volume 0 to 1 at volume 1, with about 0.18 at 0.5.
            // Above 1 it keeps rising: 1.2 gives about 1.87.
            return 1.0f - (1.0f - std::exp(-3.0f * (1.0f - v))) / (1.0f - std::exp(-3.0f));
        case RC_LINEAR: return v;
        default: return 0.0f;
    }
}

float ug_vca::DecibelEntry(int i) {
    // The step is 50/512, so entry 0 starts at -50 dB and entry 512 reaches 0 dB, a gain of 1.
    // Entry 513 lies slightly above 1.
    float a = static_cast<float>(i) * 0.09765625f - 50.0f;
    // The same bend as in CalcGain, on a scale ten times as large: -50 becomes -70, which gives
    // 10^-7 as the formula does at volume 0.
    if (a < -40.0f) a = (a + 40.0f) * 3.0f - 40.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(a) * 0.1));
}

float ug_vca::ExponentialEntry(int i) {
    // Entry 512 comes out as exactly 1. Entry 513 goes one step past it, so that interpolation at
    // volume 1 still has an upper neighbour to read.
    const double v = i / 512.0;
    return static_cast<float>(1.0 - (1.0 - std::exp(-3.0 * (1.0 - v))) / (1.0 - std::exp(-3.0)));
}

void ug_vca::FillDecibelTable(ULookup* table) {
    // The pan calls this as well, so whichever unit opens first fills the table and later calls
    // return here.
    if (!table || table->IsFilled()) return;
    table->SetSize(kTableSize);
    for (int i = 0; i < kTableSize; ++i) table->SetValue(i, DecibelEntry(i));
    table->SetFilled(true);
}

// ---- life cycle --------------------------------------------------------

namespace {

// A table's entries. Only a table of the other kind under the same name
// gives null; the amplifier then reads zeros (silence) instead of crashing.
const float* CurveEntries(const ULookup* table) {
    // Static because the returned pointer is kept in m_curve_samples after the call, and as long
    // as a real table so that index 513 can be read.
    static const float kNoTable[ug_vca::kTableSize] = {};
    return table ? table->GetEntries() : kNoTable;
}

}  // namespace

void ug_vca::Open() {
    GetSharedTable("UVCA Trunc Exp Curve", &m_exp_table, kTableKeyNone);
    GetSharedTable("db Curve", &m_db_table, kTableKeyNone);
    if (m_exp_table && !m_exp_table->IsFilled()) {
        m_exp_table->SetSize(kTableSize);
        for (int i = 0; i < kTableSize; ++i) m_exp_table->SetValue(i, ExponentialEntry(i));
        m_exp_table->SetFilled(true);
    }
    FillDecibelTable(m_db_table);
    // The linear curve gets the decibel table as well; its routine does not read it, but the
    // pointer is then never null.
    m_curve_samples = CurveEntries(m_curve == RC_EXPONENTIAL ? m_exp_table : m_db_table);
    SET_PROCESS(&ug_vca::ProcessStatic);

    ug_base::Open();

    // The buffer pointers are tested after the base has opened; those still null share one block,
    // which the routines only read.
    if (!m_signal || !m_volume) {
        m_silence = std::make_unique<USampBlock>(SubBlockSize());
        if (!m_signal) m_signal = m_silence->GetSamples();
        if (!m_volume) m_volume = m_silence->GetSamples();
    }
    // An unconnected volume counts as 0 here: the gain becomes 10^-7 under the decibel curve and 0
    // under the other two.
    if (!GetPlug(PN_VOLUME)->IsConnected()) m_gain = CalcGain(m_curve, 0.0f);
}

bool ug_vca::HasPolyphonicInput() {
    return (GetPlug(PN_SIGNAL)->m_flags & PF_WALKED) && (GetPlug(PN_VOLUME)->m_flags & PF_WALKED);
}

void ug_vca::InputStateChanged(uint32_t time, plug_connection* connection, state_type /*state*/) {
    const UPlug* changed = connection->m_target;
    UPlug* signal = GetPlug(PN_SIGNAL);
    UPlug* volume = GetPlug(PN_VOLUME);
    const bool curve_changed = changed == GetPlug(PN_RESPONSE_CURVE);
    // A change to the linear curve leaves the pointer on the earlier table, which is harmless
    // because ProcessLinearStreaming does not use it.
    if (curve_changed) {
        if (m_curve == RC_DECIBEL) m_curve_samples = CurveEntries(m_db_table);
        if (m_curve == RC_EXPONENTIAL) m_curve_samples = CurveEntries(m_exp_table);
    }
    // A new curve changes the static gain as much as a new volume does.
    if (changed == volume || curve_changed) m_gain = CalcGain(m_curve, volume->GetCurrentValue());

    state_type out_state = std::max(signal->m_state, volume->m_state);
    // A static zero signal gives zero whatever the volume does, so a streaming volume does not
    // keep the unit running.
    if (signal->m_state != ST_RUN && signal->GetCurrentValue() == 0.0f) out_state = ST_ONE_OFF;

    const float volume_value = volume->GetCurrentValue();
    // The decibel gain at volume 0 is still 10^-7, yet it is treated as silence here. A linear
    // volume below 0 also has gain 0 but does not count as silenced, so a streaming signal keeps
    // ProcessStaticGain running.
    const bool silenced = m_curve == RC_LINEAR ? volume_value == 0.0f : volume_value <= 0.0f;
    // Must come before the other cases: a streaming signal would otherwise choose a running
    // routine although the output is static.
    if (volume->m_state != ST_RUN && silenced) {
        out_state = ST_ONE_OFF;
        SET_PROCESS(&ug_vca::ProcessStatic);
        ResetSleepCountdown();
    } else if (out_state < ST_RUN) {
        SET_PROCESS(&ug_vca::ProcessStatic);
        // Restarts the countdown so that ProcessStatic writes the new value in full before the
        // unit sleeps.
        ResetSleepCountdown();
    } else if (volume->m_state != ST_RUN) {
        // Only a streaming signal with a static volume gets here. m_gain is current, since each
        // change of volume or curve has recomputed it above.
        SET_PROCESS(&ug_vca::ProcessStaticGain);
    } else if (m_curve == RC_LINEAR) {
        SET_PROCESS(&ug_vca::ProcessLinearStreaming);
    } else if (m_curve == RC_DECIBEL || m_curve == RC_EXPONENTIAL) {
        // The curves are defined rounded toward zero (the table read and
        // the gain above 10 V alike).
        SET_PROCESS_ROUNDED(&ug_vca::ProcessTableStreaming, FE_TOWARDZERO);
    } else {
        // An unknown curve silences: its gain is 0 whatever the volume.
        SET_PROCESS(&ug_vca::ProcessStaticGain);
    }
    GetPlug(PN_OUTPUT)->TransmitState(time, out_state);
}

// ---- routines ----------------------------------------------------------

void ug_vca::ProcessStatic(int buffer_offset, int sample_frames) {
    // Besides sparing the countdown, this avoids reading a first sample that an empty span does
    // not have.
    if (sample_frames <= 0) return;
    // One sample can stand for the whole span because the signal is static, or the volume silences
    // it.
    std::fill_n(m_output + buffer_offset, sample_frames, m_signal[buffer_offset] * m_gain);
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_vca::ProcessStaticGain(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    const float gain = m_gain;
    for (int i = 0; i < sample_frames; ++i) out[i] = in[i] * gain;
}

void ug_vca::ProcessLinearStreaming(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    const float* __restrict volume = m_volume + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    for (int i = 0; i < sample_frames; ++i) {
        const float v = volume[i];
        // The same floor as in CalcGain: negative volumes and NaN fail the comparison and give 0.
        // There is no upper limit.
        out[i] = in[i] * (v > 0.0f ? v : 0.0f);
    }
}

void ug_vca::ProcessTableStreaming(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    const float* __restrict volume = m_volume + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    const float* curve = m_curve_samples;
    const int16_t curve_type = m_curve;
    int i = 0;
    // Four samples at a time with the operations of the scalar loop below
    // (max(v, 0) gives 0 for NaN), until a volume above 10 V leaves the
    // rest of the span to that loop.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(512.0f);
    // Whole groups of four only: a span of 10 takes two rounds here and leaves two samples to the
    // scalar loop.
    for (; i + 4 <= sample_frames; i += 4) {
        const __m128 v = _mm_loadu_ps(volume + i);
        // NaN does not compare as greater, so it stays in this loop. After the break the scalar
        // loop finishes the span, even if later volumes fall back below 10 V.
        if (_mm_movemask_ps(_mm_cmpgt_ps(v, one)) != 0) break;
        // The operand order matters: _mm_max_ps returns its second operand when either is NaN, so
        // swapping them would let NaN into the index.
        const __m128 t = _mm_mul_ps(scale, _mm_max_ps(v, zero));
        // Splits the position into entry and fraction: volume 0.3 gives t = 153.6, so index 153
        // and fraction 0.6. At volume 1 the index is 512, and entry 513, the last, is the
        // neighbour.
        const __m128i index = _mm_cvttps_epi32(t);
        const __m128 frac = _mm_sub_ps(t, _mm_cvtepi32_ps(index));
        alignas(16) int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
        // Each 8-byte load brings entries k and k + 1.
        const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(curve + k[0])),
                                        reinterpret_cast<const __m64*>(curve + k[1]));
        const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(curve + k[2])),
                                        reinterpret_cast<const __m64*>(curve + k[3]));
        // Each loaded pair holds entry k, then k + 1. The even lanes gather the four lower entries
        // into a, the odd lanes the four upper ones into b.
        const __m128 a = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 b = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 gain = _mm_add_ps(a, _mm_mul_ps(frac, _mm_sub_ps(b, a)));
        // Unaligned loads and stores are needed because buffer_offset may start the span at any
        // sample.
        _mm_storeu_ps(out + i, _mm_mul_ps(gain, _mm_loadu_ps(in + i)));
    }
    for (; i < sample_frames; ++i) {
        const float v = volume[i];
        float gain;
        if (v > 1.0f) {
            // The table ends just past volume 1, so higher volumes need the formula. The curve is
            // decibel or exponential whenever this routine is chosen.
            gain = CalcGain(curve_type, v);
        } else {
            // v is at most 1 here; NaN and negatives read entry 0.
            const float t = 512.0f * (v > 0.0f ? v : 0.0f);
            const int index = platform::TableIndex(t);
            // Linear interpolation as in the loop above; index + 1 is at most 513, since t does
            // not exceed 512.
            gain = curve[index] + (t - static_cast<float>(index)) * (curve[index + 1] - curve[index]);
        }
        out[i] = gain * in[i];
    }
}

}  // namespace kv
