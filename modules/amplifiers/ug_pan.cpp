/*
 * Spreads one input over two outputs by a pair of gains, each the product of a pan part and a
 * volume part. Open fetches and fills the shared tables, and InputStateChanged then decides from
 * the input states which routine runs. While pan and volume are static, the gains are worked out
 * once there and kept in m_left_gain and m_right_gain; while either streams, ProcessCurve or
 * ProcessLinear works them out for each sample. A static result is written until the countdown
 * ends, after which the unit sleeps.
 */
#include "modules/amplifiers/ug_pan.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"
#include "modules/amplifiers/ug_vca.h"

namespace kv {

// The rows must stay in the order of the PN_ enumerators, because GetPlug looks pins up by those
// numbers.
void ug_pan::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Input", DR_IN, DT_AUDIO, "0", "", 0x200, "Audio signal input", &m_input);
    pins.emplace_back(nullptr, "Pan", DR_IN, DT_AUDIO, "0", "5,-5,5,-5", 0x1, "-5V = Left, +5V = Right", &m_pan);
    pins.emplace_back(nullptr, "Left Out", DR_OUT, DT_AUDIO, "5", "", 0, "", &m_left);
    pins.emplace_back(nullptr, "Right Out", DR_OUT, DT_AUDIO, "5", "", 0, "", &m_right);
    pins.emplace_back(nullptr, "Volume", DR_IN, DT_AUDIO, "8", "", 0x1,
                      "Controls the Volume of the input signal. 10 V = original volume, 0 V = silence", &m_volume);
    // The names stand in the order of the fade_law values 0 to 2, and the default "1" matches the
    // initial value of m_fade_law.
    pins.emplace_back(&m_fade_law, "Fade Law", DR_PARAMETER, DT_ENUM, "1",
                      "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root", 0, "Chooses different cross fade laws");
}

// ---- curves ------------------------------------------------------------

float ug_pan::SinEqualPowerEntry(int i) { return std::sin(static_cast<float>(i) * 3.1415927f / 1024.0f); }

// Square-root law: entry 128 is 0.5, entry 256 about 0.707 and entry 512 is 1. The last entry,
// 513, lies just above 1.
float ug_pan::EqualPowerEntry(int i) { return std::sqrt(static_cast<float>(i) / 512.0f); }

namespace {

void FillPanTable(ULookup* table, float (*entry)(int)) {
    // The tables are shared by name, so a later unit finds them filled and leaves them alone. The
    // filled mark is set only after the last entry is written.
    if (!table || table->IsFilled()) return;
    table->SetSize(ug_pan::kTableSize);
    for (int i = 0; i < ug_pan::kTableSize; ++i) table->SetValue(i, entry(i));
    table->SetFilled(true);
}

}  // namespace

// Law 0 gets the square-root table too, but CalcGains and ProcessLinear compute that law without
// reading the curve.
void ug_pan::SelectCurve() { m_curve = m_fade_law == FL_EQUAL_POWER ? m_sin_table : m_sqrt_table; }

// A missing table (another kind of table under the same name) reads 0:
// silence rather than a crash.
float ug_pan::Curve(float u) const { return m_curve ? m_curve->InterpolateUnit(u) : 0.0f; }

float ug_pan::VolumeGain(float volume) const {
    // The formula meets the table at 10 V, where both give 1. A volume of 1.2 (12 V) gives 10^1, a
    // gain of 10. NaN fails this test and goes on to the table.
    if (volume > 1.0f) return std::pow(10.0f, 5.0f * volume - 5.0f);
    return m_db_table ? m_db_table->InterpolateUnit(volume) : 0.0f;
}

void ug_pan::CalcGains(float pan) {
    // NaN fails both comparisons and is caught by the last one.
    float a = 0.5f - pan;
    if (!(a > 0.0f)) a = 0.0f;
    // Pans beyond 5 V either way stay at the end: pan -0.7 gives 1.2, which becomes 1.
    if (a > 1.0f) a = 1.0f;
    if (m_fade_law == FL_EQUAL_INTENSITY) {
        m_left_gain = a;
        m_right_gain = 1.0f - a;
    } else {
        m_left_gain = Curve(a);
        m_right_gain = Curve(1.0f - a);
    }
}

// ---- life cycle --------------------------------------------------------

void ug_pan::Open() {
    GetSharedTable("Sin Equal Power Curve", &m_sin_table, kTableKeyNone);
    GetSharedTable("Equal Power Curve", &m_sqrt_table, kTableKeyNone);
    GetSharedTable("db Curve", &m_db_table, kTableKeyNone);
    FillPanTable(m_sin_table, &SinEqualPowerEntry);
    FillPanTable(m_sqrt_table, &EqualPowerEntry);
    ug_vca::FillDecibelTable(m_db_table);
    // Needs the table pointers fetched above, since it copies one of them into m_curve.
    SelectCurve();
    SET_PROCESS(&ug_pan::ProcessStaticGainsCountdown);

    ug_base::Open();

    // Checked only after the base has opened, when inputs with a source have their buffers. One
    // block can stand in for all three inputs because the routines only read them.
    if (!m_input || !m_pan || !m_volume) {
        m_silence = std::make_unique<USampBlock>(SubBlockSize());
        if (!m_input) m_input = m_silence->GetSamples();
        if (!m_pan) m_pan = m_silence->GetSamples();
        if (!m_volume) m_volume = m_silence->GetSamples();
    }
}

bool ug_pan::HasPolyphonicInput() {
    return (GetPlug(PN_INPUT)->m_flags & PF_WALKED) &&
           ((GetPlug(PN_PAN)->m_flags & PF_WALKED) || (GetPlug(PN_VOLUME)->m_flags & PF_WALKED));
}

void ug_pan::InputStateChanged(uint32_t time, plug_connection* connection, state_type state) {
    const UPlug* changed = connection->m_target;
    UPlug* input = GetPlug(PN_INPUT);
    UPlug* pan = GetPlug(PN_PAN);
    UPlug* volume = GetPlug(PN_VOLUME);
    const bool law_changed = changed == GetPlug(PN_FADE_LAW);
    if (law_changed) SelectCurve();
    // A streaming pan or volume needs no static gains, as the per-sample routines compute their
    // own. A change of the input alone also skips this, since the gains do not depend on it.
    if ((changed == volume || changed == pan || law_changed) && state != ST_RUN) {
        CalcGains(pan->GetCurrentValue());
        const float gain = VolumeGain(volume->GetCurrentValue());
        // CalcGains has just overwritten both gains, so the volume is multiplied in once and does
        // not build up over calls. At pan 0, law 0 and 8 V, 0.5 times about 0.1 gives about 0.05
        // per side.
        m_left_gain *= gain;
        m_right_gain *= gain;
    }

    if (pan->m_state == ST_RUN || volume->m_state == ST_RUN) {
        if (m_fade_law == FL_EQUAL_INTENSITY)
            SET_PROCESS(&ug_pan::ProcessLinear);
        else
            SET_PROCESS(&ug_pan::ProcessCurve);
    } else if (input->m_state == ST_RUN) {
        SET_PROCESS(&ug_pan::ProcessStaticGains);
    } else {
        ResetSleepCountdown();
        SET_PROCESS(&ug_pan::ProcessStaticGainsCountdown);
    }

    // The outputs are as active as the most active input, unless one of the two silent cases below
    // makes them static.
    state_type out_state = std::max({input->m_state, pan->m_state, volume->m_state});
    // A static zero input gives zero whatever the gains do, so even a streaming pan cannot keep
    // the unit awake. The static branch below then replaces the routine chosen above.
    if (input->m_state != ST_RUN && input->GetCurrentValue() == 0.0f) out_state = ST_ONE_OFF;
    if (volume->m_state != ST_RUN && volume->GetCurrentValue() == 0.0f) {
        // The countdown starts afresh at each change, so that the new static output is written in
        // full before the unit sleeps again.
        ResetSleepCountdown();
        SET_PROCESS(&ug_pan::ProcessStaticGainsCountdown);
        out_state = ST_ONE_OFF;
    } else if (out_state < ST_RUN) {
        ResetSleepCountdown();
        SET_PROCESS(&ug_pan::ProcessStaticGainsCountdown);
    }
    GetPlug(PN_LEFT_OUT)->TransmitState(time, out_state);
    GetPlug(PN_RIGHT_OUT)->TransmitState(time, out_state);
}

// ---- routines ----------------------------------------------------------

void ug_pan::ProcessStaticGains(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_input + buffer_offset;
    float* __restrict left = m_left + buffer_offset;
    float* __restrict right = m_right + buffer_offset;
    const float lg = m_left_gain;
    const float rg = m_right_gain;
    for (int i = 0; i < sample_frames; ++i) {
        left[i] = lg * in[i];
        right[i] = rg * in[i];
    }
}

void ug_pan::ProcessStaticGainsCountdown(int buffer_offset, int sample_frames) {
    // An empty span must not reach the countdown test, which could put the unit to sleep without a
    // sample written.
    if (sample_frames <= 0) return;
    ProcessStaticGains(buffer_offset, sample_frames);
    // The countdown runs across calls, so a sub-block handed over in several spans is still
    // completed before the unit sleeps.
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_pan::ProcessCurve(int buffer_offset, int sample_frames) {
    const float* in = m_input + buffer_offset;
    const float* pan = m_pan + buffer_offset;
    const float* volume = m_volume + buffer_offset;
    float* left = m_left + buffer_offset;
    float* right = m_right + buffer_offset;
    float lg = m_left_gain;
    float rg = m_right_gain;
    for (int i = 0; i < sample_frames; ++i) {
        const float g = VolumeGain(volume[i]);
        float e = 0.5f - pan[i];
        // The clamp of CalcGains, repeated per sample: a NaN pan becomes 0, which is full right.
        if (!(e > 0.0f)) e = 0.0f;
        if (e > 1.0f) e = 1.0f;
        lg = Curve(e) * g;
        rg = g * Curve(1.0f - e);
        left[i] = lg * in[i];
        right[i] = rg * in[i];
    }
    // Keeps the last sample's gains, which LeftGain and RightGain report and a static routine uses
    // if it takes over without a recalculation. An empty span stores the old values back.
    m_left_gain = lg;
    m_right_gain = rg;
}

void ug_pan::ProcessLinear(int buffer_offset, int sample_frames) {
    const float* in = m_input + buffer_offset;
    const float* pan = m_pan + buffer_offset;
    const float* volume = m_volume + buffer_offset;
    float* left = m_left + buffer_offset;
    float* right = m_right + buffer_offset;
    for (int i = 0; i < sample_frames; ++i) {
        const float g = VolumeGain(volume[i]);
        // Pan 0.25 (2.5 V) gives e = 0.25: a quarter of the input goes left and three quarters go
        // right, both then scaled by the volume gain. The stored gains are not updated here.
        float e = 0.5f - pan[i];
        if (!(e > 0.0f)) e = 0.0f;
        if (e > 1.0f) e = 1.0f;
        left[i] = g * (e * in[i]);
        right[i] = g * ((1.0f - e) * in[i]);
    }
}

}  // namespace kv
