#include "modules/oscillators/ug_test_tone.h"

#include <cmath>

#include "engine/core/uplug.h"

namespace kv {

void ug_test_tone::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "Output Signal", &m_out_ptr);
}

void ug_test_tone::Open() {
    ug_base::Open();
    GetPlug(PN_SIGNAL_OUT)->TransmitState(m_clock, ST_RUN);
    m_angle = 0.0f;
    const float rate = SampleRate();
    m_step = rate > 0.0f && std::isfinite(rate) ? kRadiansPerSecond / rate : 0.0f;
}

namespace {

// 0.5 sin(x) for 0 <= x <= 2 pi + 1 (the angles of the tone) to within
// about a unit in the last place of the float output. Branch-free, so the
// loop over a chunk vectorises. x - pi is folded into -pi/2 .. pi/2 in
// double precision (pi in two parts, so the folding loses nothing) and an
// odd Taylor polynomial of degree 13 in single precision takes it from
// there (its remainder is below 1e-9).
inline float ToneSample(double x) {
    constexpr double kPiHi = 3.141592653589793116;
    constexpr double kPiLo = 1.2246467991473532e-16;
    constexpr double kHalfPi = 1.5707963267948966;
    double rd = (x - kPiHi) - kPiLo;  // sin(x) = -sin(r)
    rd = rd > kHalfPi ? (kPiHi - rd) + kPiLo : rd;
    rd = rd < -kHalfPi ? (-kPiHi - rd) - kPiLo : rd;
    const float r = static_cast<float>(rd);
    const float z = r * r;
    float p = -1.0f / 1307674368000.0f;
    p = p * z + 1.0f / 6227020800.0f;
    p = p * z - 1.0f / 39916800.0f;
    p = p * z + 1.0f / 362880.0f;
    p = p * z - 1.0f / 5040.0f;
    p = p * z + 1.0f / 120.0f;
    p = p * z - 1.0f / 6.0f;
    const float half_r = -0.5f * r;
    return half_r + half_r * z * p;
}

constexpr int kChunk = 64;

}  // namespace

void ug_test_tone::ProcessTone(int buffer_offset, int sample_frames) {
    float* const out = m_out_ptr + buffer_offset;
    const double step = m_step;
    const float fstep = m_step;
    float angle = m_angle;
    // The angles first (a float recurrence, one sample after another), then
    // the sines of a chunk at once.
    double sums[kChunk];
    for (int start = 0; start < sample_frames; start += kChunk) {
        const int n = sample_frames - start < kChunk ? sample_frames - start : kChunk;
        for (int i = 0; i < n; ++i) {
            // The sum of two floats of this size is exact in double
            // precision, so the float sum is that sum rounded. A float
            // above 2 pi (6.283185307179586) is one at or above 2 pi in
            // single precision. The wrap, once a cycle, is a branch: only
            // the addition stays on the recurrence's critical path.
            sums[i] = static_cast<double>(angle) + step;
            angle += fstep;
            if (__builtin_expect(angle >= kTwoPi, 0)) angle -= kTwoPi;
        }
        for (int i = 0; i < n; ++i) out[start + i] = ToneSample(sums[i]);
    }
    m_angle = angle;
}

}  // namespace kv
