/*
 * Turns envelope levels into filter pitch, pans each voice with its gain, and copies the mixed
 * pair into the host's buffers. CutoffMap and KeyPan choose their routine in InputStateChanged: a
 * running signal gets a per-sample loop, while a steady one gets ProcessStatic, which writes a
 * constant, counts down m_sleep_countdown and then hands over to ProcessSleepWhenIdle. Both pass a
 * state on with TransmitState, so the units they feed can choose in turn. StereoCapture keeps one
 * routine throughout and writes nothing until SetDestination has given it buffers.
 */
#include "bench/worka/worka_units.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"

namespace kv::bench {

// ---- Cutoff Map ------------------------------------------------------------

namespace {

// log2(x) for finite x > 0: the exponent from the bits, the mantissa m in
// [1, 2) through a least-squares degree-6 fit of log2(m) (error below 3e-6). Branch-free,
// so the loop over a span vectorises.
inline float FastLog2(float x) {
    // For x = 3 the exponent field is 128, so exponent is 1; the mantissa is 1.5, m becomes 0.5
    // and p about 0.585, giving 1.585.
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const float exponent = static_cast<float>(static_cast<int32_t>(bits >> 23) - 127);
    // Forcing the exponent field to 127 puts the value in [1, 2). The polynomial has no constant
    // term, so exact powers of two return their exponent without error.
    const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
    const float p =
        m * (1.4425348f + m * (-0.7180336f + m * (0.4571581f + m * (-0.2773416f + m * (0.1214729f + m * -0.0257923f)))));
    return exponent + p;
}

// 5 V plus the octaves from 440 Hz to 1 kHz, in signal units.
constexpr float kOctaveBase = 0.5f + 0.1f * 1.1844246f;  // log2(1000 / 440) = 1.1844246

}  // namespace

float CutoffMap::MapOctave(float envelope) {
    // Levels below 0 would ask for a cutoff below 1 kHz x 0: the envelope
    // never goes there, and 0 keeps the logarithm finite.
    const float e = envelope > 0.0f ? envelope : 0.0f;
    // One octave is 1 V, or 0.1 in signal units. Envelope 0 gives 0.618 (1 kHz); envelope 1 adds
    // 0.1 x log2(3) and gives 0.777 (3 kHz).
    return kOctaveBase + 0.1f * FastLog2(1.0f + 2.0f * e);
}

void CutoffMap::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Envelope", DR_IN, DT_AUDIO, "0", "", 0x1, "", &m_in);
    pins.emplace_back(nullptr, "Pitch", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out);
}

void CutoffMap::Open() {
    SET_PROCESS(&CutoffMap::ProcessStatic);
    ug_base::Open();
}

void CutoffMap::InputStateChanged(uint32_t time, plug_connection*, state_type state) {
    if (state == ST_RUN) {
        if (m_scale == Scale::kKhz)
            SET_PROCESS(&CutoffMap::ProcessKhz);
        else
            SET_PROCESS(&CutoffMap::ProcessOctave);
    } else {
        SET_PROCESS(&CutoffMap::ProcessStatic);
        // Without a fresh countdown, one used up by an earlier steady stretch would let the unit
        // sleep after a single span of the new constant.
        ResetSleepCountdown();
    }
    GetPlug(PN_PITCH)->TransmitState(time, state);
}

void CutoffMap::ProcessStatic(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0) return;
    // One input sample stands for the whole span, which holds only while the input is steady.
    std::fill_n(m_out + buffer_offset, sample_frames, Map(m_in[buffer_offset]));
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void CutoffMap::ProcessKhz(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_in + buffer_offset;
    float* __restrict out = m_out + buffer_offset;
    for (int i = 0; i < sample_frames; ++i) out[i] = MapKhz(in[i]);
}

void CutoffMap::ProcessOctave(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_in + buffer_offset;
    float* __restrict out = m_out + buffer_offset;
    for (int i = 0; i < sample_frames; ++i) out[i] = MapOctave(in[i]);
}

// ---- Key Pan ---------------------------------------------------------------

std::pair<float, float> KeyPan::Gains(float key_pitch, float voice_gain) {
    // The key under the pitch: a bend of up to 0.75 semitone stays on its key.
    const double semitones = (static_cast<double>(key_pitch) - 0.5) * 120.0 + 69.0;
    // The 0.01 keeps float rounding from dropping an exact key to the one below. Pitch 0.5 gives
    // 69, slot 33 mod 16 = 1, p = 1/15, an angle of 6 degrees and gains of 0.995 and 0.105 times
    // the voice gain.
    const int key = static_cast<int>(std::floor(semitones + 0.01));
    // C++ leaves a negative remainder for keys under 36, hence the second step: key 35 gives -1,
    // then 15.
    const int slot = ((key - 36) % 16 + 16) % 16;
    const double p = slot / 15.0;
    return {static_cast<float>(voice_gain * std::cos(p * std::numbers::pi / 2)),
            static_cast<float>(voice_gain * std::sin(p * std::numbers::pi / 2))};
}

void KeyPan::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal", DR_IN, DT_AUDIO, "0", "", 0x1, "", &m_in);
    // No sample pointer is bound: the pitch is read only on a state change, through
    // GetCurrentValue.
    pins.emplace_back(nullptr, "Key Pitch", DR_IN, DT_AUDIO, "5", "", 0x1, "");
    pins.emplace_back(nullptr, "Left", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_left);
    pins.emplace_back(nullptr, "Right", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_right);
}

void KeyPan::Open() {
    SET_PROCESS(&KeyPan::ProcessStatic);
    ug_base::Open();
    // The voice opening this unit has just given it its number.
    m_sounded = m_meter ? m_meter->Slot(m_voice_num) : nullptr;
}

void KeyPan::InputStateChanged(uint32_t time, plug_connection* connection, state_type) {
    // Only a pitch event recomputes the gains; a signal event keeps the last ones.
    if (connection->m_target == GetPlug(PN_KEY_PITCH)) {
        const auto [left, right] = Gains(GetPlug(PN_KEY_PITCH)->GetCurrentValue(), m_voice_gain);
        m_left_gain = left;
        m_right_gain = right;
    }
    // The event may come from either pin, so the signal's state is read from its own pin, not from
    // the argument.
    const state_type signal = GetPlug(PN_SIGNAL)->m_state;
    state_type out = signal;
    if (signal == ST_RUN) {
        SET_PROCESS(&KeyPan::ProcessStream);
    } else {
        SET_PROCESS(&KeyPan::ProcessStatic);
        ResetSleepCountdown();
        // A pitch event can change the gains under a steady signal, so the outputs report a
        // one-off change even then.
        out = ST_ONE_OFF;
    }
    GetPlug(PN_LEFT)->TransmitState(time, out);
    GetPlug(PN_RIGHT)->TransmitState(time, out);
}

void KeyPan::ProcessStatic(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0) return;
    const float x = m_in[buffer_offset];
    Watch(&x, 1);
    std::fill_n(m_left + buffer_offset, sample_frames, x * m_left_gain);
    std::fill_n(m_right + buffer_offset, sample_frames, x * m_right_gain);
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void KeyPan::ProcessStream(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_in + buffer_offset;
    float* __restrict left = m_left + buffer_offset;
    float* __restrict right = m_right + buffer_offset;
    // Local copies spare the loop from reloading the members after each float store.
    const float gl = m_left_gain;
    const float gr = m_right_gain;
    Watch(in, sample_frames);
    for (int i = 0; i < sample_frames; ++i) {
        left[i] = in[i] * gl;
        right[i] = in[i] * gr;
    }
}

// ---- Stereo Capture --------------------------------------------------------

void StereoCapture::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Left", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "");
    pins.emplace_back(nullptr, "Right", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "");
}

void StereoCapture::Open() {
    SET_PROCESS(&StereoCapture::ProcessCopy);
    ug_base::Open();
}

void StereoCapture::ProcessCopy(int buffer_offset, int sample_frames) {
    if (sample_frames <= 0 || !m_dest_left) return;
    // The span's place in the host block.
    const auto at = static_cast<size_t>(m_clock - m_master->HostBlockStart());
    const float* left = GetPlug(PN_LEFT)->GetSamplePtr();
    const float* right = GetPlug(PN_RIGHT)->GetSamplePtr();
    // A pin without a sample buffer yields zeros, so no old samples stay in the host's block.
    if (left)
        std::copy_n(left + buffer_offset, sample_frames, m_dest_left + at);
    else
        std::fill_n(m_dest_left + at, sample_frames, 0.0f);
    if (right)
        std::copy_n(right + buffer_offset, sample_frames, m_dest_right + at);
    else
        std::fill_n(m_dest_right + at, sample_frames, 0.0f);
}

}  // namespace kv::bench
