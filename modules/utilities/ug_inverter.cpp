/*
 * Supplies three sample transforms for the one-input base class, which decides when they run.
 */
#include "modules/utilities/ug_inverter.h"

#include <bit>
#include <cstdint>

namespace kv {

namespace {

// These masks split an IEEE single without its sign bit, so -0.0 counts as zero: the cleaner turns
// it into +0.0 and the detector ignores it. A sample of 1e-40 has exponent 0 and a nonzero
// fraction, so it is cleaned and detected.
constexpr uint32_t kExponentBits = 0x7F800000u;
constexpr uint32_t kFractionBits = 0x007FFFFFu;

}  // namespace

void ug_inverter::ProcessSignal(int start, int count) {
    const float* __restrict in = m_in + start;
    float* __restrict out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = -in[i];
}

void ug_denormal_stop::ProcessSignal(int start, int count) {
    const float* in = m_in + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(in[i]);
        out[i] = (bits & kExponentBits) == 0 ? 0.0f : in[i];
    }
}

void ug_denormal_detect::ProcessSignal(int start, int count) {
    const float* in = m_in + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(in[i]);
        out[i] = (bits & kExponentBits) == 0 && (bits & kFractionBits) != 0 ? 5.0f : 0.0f;
    }
}

}  // namespace kv
