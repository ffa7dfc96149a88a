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

// sin(x) for 0 <= x <= 2 pi + 1 (the angles of the tone), in double
// precision to within a few units in the last place: the float it gives
// after scaling is the float of the library sine. Branch-free, so the loop
// over a span vectorises. x - pi is folded into -pi/2 .. pi/2 (pi in two
// parts, so the folding loses nothing) and an odd Taylor polynomial of
// degree 21 takes it from there (its remainder is below 2e-18).
inline double ToneSine(double x) {
    constexpr double kPiHi = 3.141592653589793116;
    constexpr double kPiLo = 1.2246467991473532e-16;
    constexpr double kHalfPi = 1.5707963267948966;
    double r = (x - kPiHi) - kPiLo;  // sin(x) = -sin(r)
    r = r > kHalfPi ? (kPiHi - r) + kPiLo : r;
    r = r < -kHalfPi ? (-kPiHi - r) - kPiLo : r;
    const double z = r * r;
    double p = -1.0 / 51090942171709440000.0;
    p = p * z + 1.0 / 121645100408832000.0;
    p = p * z - 1.0 / 355687428096000.0;
    p = p * z + 1.0 / 1307674368000.0;
    p = p * z - 1.0 / 6227020800.0;
    p = p * z + 1.0 / 39916800.0;
    p = p * z - 1.0 / 362880.0;
    p = p * z + 1.0 / 5040.0;
    p = p * z - 1.0 / 120.0;
    p = p * z + 1.0 / 6.0;
    return -(r - r * z * p);
}

constexpr int kChunk = 64;

}  // namespace

void ug_test_tone::ProcessTone(int buffer_offset, int sample_frames) {
    float* const out = m_out_ptr + buffer_offset;
    const double step = m_step;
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
            // single precision.
            sums[i] = static_cast<double>(angle) + step;
            const float next = angle + static_cast<float>(step);
            angle = next >= kTwoPi ? next - kTwoPi : next;
        }
        for (int i = 0; i < n; ++i) out[start + i] = static_cast<float>(0.5 * ToneSine(sums[i]));
    }
    m_angle = angle;
}

}  // namespace kv
