/*
 * Multiplies two inputs sample by sample into the output. The three routines give the same product
 * and differ in which input they treat as constant, so a static input costs one read per call
 * instead of one per sample.
 */
#include "modules/signal/ug_multiplier.h"

namespace kv {

void ug_multiplier::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Input 1", DR_IN, DT_AUDIO, "8", "", IOF_NO_POLY,
                      "The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ",
                      &m_in1);
    pins.emplace_back(nullptr, "Input 2", DR_IN, DT_AUDIO, "8", "", IOF_NO_POLY, "", &m_in2);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out);
}

void ug_multiplier::ProcessBothStreaming(int start, int count) {
    const float* __restrict a = m_in1 + start;
    const float* __restrict b = m_in2 + start;
    float* __restrict out = m_out + start;
    // The __restrict pointers promise that the output overlaps neither input; a shared buffer
    // would make this loop undefined.
    for (int i = 0; i < count; ++i) out[i] = a[i] * b[i];
}

void ug_multiplier::ProcessInput2Static(int start, int count) {
    const float* __restrict a = m_in1 + start;
    // One sample stands for the whole span, so this input must not change within it.
    const float b = m_in2[start];
    float* __restrict out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = a[i] * b;
}

void ug_multiplier::ProcessInput1Static(int start, int count) {
    const float a = m_in1[start];
    const float* __restrict b = m_in2 + start;
    float* __restrict out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = a * b[i];
}

}  // namespace kv
