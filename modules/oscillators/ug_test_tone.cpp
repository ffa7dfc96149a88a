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

void ug_test_tone::ProcessTone(int buffer_offset, int sample_frames) {
    float* const out = m_out_ptr + buffer_offset;
    const double step = m_step;
    float angle = m_angle;
    for (int i = 0; i < sample_frames; ++i) {
        // The sum of two floats of this size is exact in double precision.
        const double sum = static_cast<double>(angle) + step;
        out[i] = static_cast<float>(0.5 * std::sin(sum));
        angle = static_cast<float>(sum);
        if (static_cast<double>(angle) > 6.283185307179586) angle -= kTwoPi;
    }
    m_angle = angle;
}

}  // namespace kv
