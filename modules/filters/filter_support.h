#pragma once
// What the one-pole, all-pass, four-pole and equaliser filters share: their
// constants, control-value clean-up, the inline table read of their
// per-sample routines and the stability guard of a second-order section.
#include <cmath>
#include <cstdint>


namespace kv::filters {

// Two pi as these filters have always used it: twice the single-precision pi.
inline constexpr float kTwoPi = 2.0f * 3.1415927f;
// States closer than this to the input count as at rest.
inline constexpr float kSettleThreshold = 1.5e-6f;
// Entries of the pitch tables: entry i stands for i x 10 / 512 V.
inline constexpr int kTableSize = 514;
// The pitch step of one table entry, in octaves (10 / 512).
inline constexpr double kOctavesPerEntry = 0.01953125;

// The vector width of the per-sample routines that compute coefficients
// several samples at a time: SSE2, which every x86-64 processor has, AVX2
// with FMA, or AVX-512 (F and DQ, with AVX2 and FMA).
enum class lane_width : uint8_t { sse2, avx2, avx512 };
// The widest the processor (and the system, which must save the wider
// registers) runs.
inline lane_width WidestLanes() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return lane_width::sse2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return lane_width::avx512;
    return lane_width::avx2;
}

// "Freq Scale" choices; any other stored value reads as 1 V per octave.
enum freq_scale : int16_t { FS_VOLT_PER_OCTAVE = 0, FS_VOLT_PER_KHZ = 1 };

// The per-sample routine of a filter whose ProcessPerSample takes the
// frequency scale and the lane width: the one for this scale and width.
template <class Filter>
auto PerSampleRoutine(bool volt_per_khz, lane_width lanes) -> void (Filter::*)(int, int) {
    switch (lanes) {
        case lane_width::avx512:
            return volt_per_khz ? &Filter::template ProcessPerSample<FS_VOLT_PER_KHZ, lane_width::avx512>
                                : &Filter::template ProcessPerSample<FS_VOLT_PER_OCTAVE, lane_width::avx512>;
        case lane_width::avx2:
            return volt_per_khz ? &Filter::template ProcessPerSample<FS_VOLT_PER_KHZ, lane_width::avx2>
                                : &Filter::template ProcessPerSample<FS_VOLT_PER_OCTAVE, lane_width::avx2>;
        case lane_width::sse2:
            break;
    }
    return volt_per_khz ? &Filter::template ProcessPerSample<FS_VOLT_PER_KHZ, lane_width::sse2>
                        : &Filter::template ProcessPerSample<FS_VOLT_PER_OCTAVE, lane_width::sse2>;
}

// A control value that is not finite reads as 0 V.
inline float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The pitch in Hz of a control value (1.0 = 10 V) at 1 V per octave,
// 5 V = 440 Hz.
inline float PitchHz(float x) { return 440.0f * std::exp2(10.0f * x - 5.0f); }

// The same read as ULookup::InterpolateUnit on a 514-entry table, inline for
// the per-sample routines: entry i stands for x = i / 512, x is limited to
// 0..1 (NaN reads 0). 512 x is exact and truncating a value that is not
// negative is its floor in any rounding mode, so no mode change is needed.
inline float ReadUnit(const float* entries, float x) {
    float y = x * 512.0f;
    y = y > 0.0f ? y : 0.0f;
    y = y < 512.0f ? y : 512.0f;
    const int i = static_cast<int>(y);
    const float f = y - static_cast<float>(i);
    return entries[i] + f * (entries[i + 1] - entries[i]);
}

// Keeps the poles of 1 + a1 z^-1 + a2 z^-2 inside the unit circle after the
// coefficients were rounded to single precision: a2 below 1 and |a1| below
// 1 + a2 (by a margin that holds in any rounding mode). Sections with poles
// close to z = 1 (a centre frequency near 0 Hz, a very narrow band) would
// otherwise round onto or past the circle and grow without bound.
inline void KeepStable(float& a1, float& a2) {
    constexpr float kBelowOne = 1.0f - 1.0f / 8388608.0f;   // 1 - 2^-23
    constexpr float kMargin = 1.0f - 1.0f / 2097152.0f;     // 1 - 2^-21
    a2 = a2 < kBelowOne ? a2 : kBelowOne;
    const float limit = (1.0f + a2) * kMargin;
    a1 = a1 < limit ? a1 : limit;
    a1 = a1 > -limit ? a1 : -limit;
}

}  // namespace kv::filters
