/*
 * Computes the math units on samples where 1.0 stands for 10 V, which is why products, quotients
 * and rounding carry factors of 10 or 0.1. Each two-input unit has three loops, one for two
 * streaming inputs and one for each input being static; a static input is read once, at the first
 * sample of the span. The loops work through the buffer pointers whose addresses ListInterface
 * hands over with the pins.
 */
#include "modules/math/ug_math.h"

#include <cmath>

namespace kv {

namespace {

void ListMathPins(std::vector<InterfaceObject>& pins, int32_t input1_flags, const char* notes, float** in1,
                  float** in2, float** out) {
    pins.emplace_back(nullptr, "Input 1", DR_IN, DT_AUDIO, "8", "", input1_flags, notes, in1);
    pins.emplace_back(nullptr, "Input 2", DR_IN, DT_AUDIO, "8", "", 0x1, "", in2);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", out);
}

// 5 V times 5 V is 0.5 * 0.5 * 10 = 2.5, which is 25 V.
inline float Product(double a, double b) { return static_cast<float>(a * b * 10.0); }
// 8 V divided by 2 V is 0.8 / 0.2 * 0.1 = 0.4, which is 4 V.
inline float Quotient(double a, double b) { return static_cast<float>(a / b * 0.1); }

}  // namespace

// ---- multiply ----------------------------------------------------------

void ug_math_mult::ListInterface(std::vector<InterfaceObject>& pins) {
    ListMathPins(pins, IOF_NO_POLY, "The 2 inputs are Multiplied", &m_in1, &m_in2, &m_out);
}

void ug_math_mult::ProcessBothStreaming(int start, int count) {
    const float* a = m_in1 + start;
    const float* b = m_in2 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Product(a[i], b[i]);
}

void ug_math_mult::ProcessInput2Static(int start, int count) {
    const float* a = m_in1 + start;
    const double b = m_in2[start];
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Product(a[i], b);
}

void ug_math_mult::ProcessInput1Static(int start, int count) {
    const double a = m_in1[start];
    const float* b = m_in2 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Product(a, b[i]);
}

// ---- divide ------------------------------------------------------------

void ug_math_div::ListInterface(std::vector<InterfaceObject>& pins) {
    ListMathPins(pins, IOF_NO_POLY, "Input 1 is Divided by Input 2", &m_in1, &m_in2, &m_out);
}

void ug_math_div::ProcessBothStreaming(int start, int count) {
    const float* a = m_in1 + start;
    const float* b = m_in2 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Quotient(a[i], b[i]);
}

void ug_math_div::ProcessInput2Static(int start, int count) {
    // One division serves the whole span: for 2 V the factor is 0.1 / 0.2 = 0.5, and 0.8 * 0.5
    // gives the same 0.4 as Quotient. The factor is rounded to float, so the last bits may differ
    // from the streaming loop.
    const float factor = static_cast<float>(0.1 / static_cast<double>(m_in2[start]));
    const float* a = m_in1 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(static_cast<double>(a[i]) * factor);
}

void ug_math_div::ProcessInput1Static(int start, int count) {
    // The scale goes into the numerator once, leaving one division per sample: 0.08 / 0.2 = 0.4
    // for 8 V over 2 V.
    const float numerator = static_cast<float>(static_cast<double>(m_in1[start]) * 0.1);
    const float* b = m_in2 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(numerator / static_cast<double>(b[i]));
}

// ---- subtract ----------------------------------------------------------

void ug_math_sub::ListInterface(std::vector<InterfaceObject>& pins) {
    ListMathPins(pins, 0x1, "Input 2 is Subtracted from Input 1", &m_in1, &m_in2, &m_out);
}

void ug_math_sub::ProcessBothStreaming(int start, int count) {
    const float* a = m_in1 + start;
    const float* b = m_in2 + start;
    float* out = m_out + start;
    // A difference needs no scale factor: 0.8 - 0.3 = 0.5 is already 8 V - 3 V = 5 V.
    for (int i = 0; i < count; ++i) out[i] = a[i] - b[i];
}

void ug_math_sub::ProcessInput2Static(int start, int count) {
    const float* a = m_in1 + start;
    const float b = m_in2[start];
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = a[i] - b;
}

void ug_math_sub::ProcessInput1Static(int start, int count) {
    const float a = m_in1[start];
    const float* b = m_in2 + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = a - b[i];
}

// ---- floor and ceil ----------------------------------------------------

void ug_math_floor::ProcessSignal(int start, int count) {
    const float* in = m_in + start;
    float* out = m_out + start;
    // Rounds down to whole volts: 0.37 (3.7 V) gives 0.3, and -0.37 gives -0.4, away from zero.
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(0.1 * std::floor(10.0 * static_cast<double>(in[i])));
}

void ug_math_ceil::ProcessSignal(int start, int count) {
    const float* in = m_in + start;
    float* out = m_out + start;
    // Rounds up to whole volts: 0.37 gives 0.4, and -0.37 gives -0.3, towards zero.
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(0.1 * std::ceil(10.0 * static_cast<double>(in[i])));
}

}  // namespace kv
