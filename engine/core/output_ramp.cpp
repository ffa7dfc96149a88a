/*
 * Writes a ramp into a sample block by repeated addition, over as many Step calls as it needs. The
 * Start methods go through Begin, which decides whether there is anything to do, and then set the
 * differences and the sample count. Step carries on from that saved state and ends the ramp on the
 * exact end value.
 */
#include "engine/core/output_ramp.h"

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"

namespace kv {

bool output_ramp::Begin(uint32_t time, UPlug* plug, float* target, float end_value) {
    if (!m_running) {
        // Tested only while idle: during a ramp *target holds a passing value, so equality would
        // not show where the output is heading.
        if (*target == end_value) return false;
        m_running = true;
        plug->TransmitState(time, ST_RUN);
    }
    m_plug = plug;
    m_target = target;
    m_end_value = end_value;
    return true;
}

void output_ramp::StartLinear(uint32_t time, UPlug* plug, float* target, float end_value, int32_t n) {
    if (!Begin(time, plug, target, end_value)) return;
    if (n < 1) n = 1;
    const float start = *target;
    m_first_difference = (end_value - start) / static_cast<float>(n);
    m_second_difference = 0.0f;
    m_third_difference = 0.0f;
    m_current = start;
    // Step ends the ramp when this count drops below 0, so n = 1 starts at 0 and finishes on its
    // first sample.
    m_samples_left = n - 1;
}

void output_ramp::StartSmooth(uint32_t time, UPlug* plug, float* target, float end_value, int32_t n) {
    if (!Begin(time, plug, target, end_value)) return;
    InitSmooth(*target, end_value, n, plug, target);
}

void output_ramp::InitSmooth(float start, float end_value, int32_t n, UPlug* plug, float* target) {
    if (n < 1) n = 1;
    const double d = static_cast<double>(end_value) - static_cast<double>(start);
    const double nd = static_cast<double>(n);
    const double n3 = nd * nd * nd;
    // With d = 1 and n = 4 the differences are 0.15625, 0.1875 and -0.1875, and Step yields
    // 0.15625, 0.5, 0.84375 and 1.
    m_first_difference = static_cast<float>(d * (3.0 * nd - 2.0) / n3);
    m_second_difference = static_cast<float>(6.0 * d * (nd - 2.0) / n3);
    m_third_difference = static_cast<float>(-12.0 * d / n3);
    m_current = start;
    m_samples_left = n - 1;
    m_end_value = end_value;
    m_plug = plug;
    m_target = target;
}

bool output_ramp::Step(USampBlock* block, int buffer_index, int count) {
    float* out = block->GetSamples();
    float current = m_current;
    float d1 = m_first_difference;
    float d2 = m_second_difference;
    const float d3 = m_third_difference;
    int i = buffer_index;
    const int end = buffer_index + count;
    while (i < end) {
        current += d1;
        d1 += d2;
        d2 += d3;
        out[i++] = current;
        if (--m_samples_left < 0) {
            // The last sample is the exact end value.
            out[i - 1] = m_end_value;
            m_current = m_end_value;
            *m_target = m_end_value;
            m_running = false;
            // The index has already moved past the sample just written, hence i - 1.
            const uint32_t last_time = m_plug->m_owner->GetBlockStart() + static_cast<uint32_t>(i - 1);
            m_plug->TransmitState(last_time, ST_STOP);
            block->Fill(i, end - i, m_end_value);
            return false;
        }
    }
    m_current = current;
    m_first_difference = d1;
    m_second_difference = d2;
    *m_target = current;
    return true;
}

}  // namespace kv
