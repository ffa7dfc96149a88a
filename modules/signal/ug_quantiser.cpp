/*
 * Rounds a signal to multiples of a step, and takes absolute values for the rectifier. The
 * quantiser limits the step before dividing, then adds half a step and floors. With a static step
 * it multiplies by a reciprocal worked out once per call; the other two routines divide for each
 * sample through Quantise.
 */
#include "modules/signal/ug_quantiser.h"

#include <cmath>

namespace kv {

namespace {

// Keeps the divisor above zero: a step of 0 V or less gives nearly the input itself.
constexpr float kSmallestStep = 1e-9f;

// NaN fails the comparison too.
inline float LimitStep(float s) { return s > kSmallestStep ? s : kSmallestStep; }

// Formed in double precision: with a tiny step the quotient is far beyond
// what a float holds exactly.
inline float Quantise(float x, float s) {
    const double step = s;
    // With s 0.5, x 0.25 gives 0.5 * floor(1) = 0.5 and x -0.25 gives 0.5 * floor(0) = 0.
    return static_cast<float>(step * std::floor((x + step * 0.5) / step));
}

}  // namespace

void ug_quantiser::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal In", DR_IN, DT_AUDIO, "0", "", 0x1, "", &m_in1);
    pins.emplace_back(nullptr, "Step Size", DR_IN, DT_AUDIO, "1", "", 0x1, "Quantisation step size in Volts", &m_in2);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
}

void ug_quantiser::ProcessBothStreaming(int start, int count) {
    const float* x = m_in1 + start;
    const float* step = m_in2 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Quantise(x[i], LimitStep(step[i]));
}

void ug_quantiser::ProcessInput2Static(int start, int count) {
    const float s = LimitStep(m_in2[start]);
    // The reciprocal is rounded, so next to a halfway point this can pick another multiple than
    // Quantise would.
    const float inverse = 1.0f / s;
    const float half = s * 0.5f;
    const float* x = m_in1 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(static_cast<double>(s) *
                                    std::floor(static_cast<double>(inverse) * static_cast<double>(half + x[i])));
}

void ug_quantiser::ProcessInput1Static(int start, int count) {
    const float x = m_in1[start];
    const float* step = m_in2 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Quantise(x, LimitStep(step[i]));
}

void ug_rectifier::ProcessSignal(int start, int count) {
    const float* in = m_in + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = std::fabs(in[i]);
}

}  // namespace kv
