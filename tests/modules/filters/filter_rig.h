#pragma once
// What the one-pole, all-pass, four-pole and equaliser tests share: a rig
// that runs one filter through the engine master (UnitRig) with its inputs
// set as text or driven by SignalSources, test signals, and the measured
// response of a rendered sine.
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "modules/filters/filter_support.h"
#include "tests/modules/support/audio_test_support.h"

namespace kv::test {

inline constexpr float kFilterRate = 48000.0f;
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// The lane widths this processor runs, narrowest first.
inline std::vector<filters::lane_width> EachLaneWidth() {
    std::vector<filters::lane_width> widths;
    for (auto w : {filters::lane_width::sse2, filters::lane_width::avx2, filters::lane_width::avx512})
        if (w <= filters::WidestLanes()) widths.push_back(w);
    return widths;
}

template <class T>
struct FilterRig : UnitRig<T> {
    explicit FilterRig(float rate = kFilterRate, int host_block = 96) : UnitRig<T>(host_block, rate, T::PN_OUTPUT) {}
    // Runs until exactly `samples` clock times are recorded.
    const std::vector<float>& RunTo(size_t samples) {
        if (this->Samples().size() < samples) this->Render(samples - this->Samples().size());
        return this->Samples();
    }
    bool Listed() const { return this->engine.master.IsListed(this->unit); }
    const std::vector<StateSeen>& States() const { return this->recorder->m_states; }
};

using WaveFn = std::function<float(uint32_t)>;

inline WaveFn SineWave(double hz, double amplitude, double rate = kFilterRate) {
    return [=](uint32_t t) {
        return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(t) / rate));
    };
}
inline WaveFn ImpulseWave(uint32_t at, float height = 1.0f) {
    return [=](uint32_t t) { return t == at ? height : 0.0f; };
}
// A reproducible wide-band signal.
inline WaveFn NoiseWave(double amplitude = 0.4) {
    return [=](uint32_t t) {
        uint32_t x = t * 2654435761u;
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        return static_cast<float>(amplitude * (static_cast<double>(x) / 4294967296.0 * 2.0 - 1.0));
    };
}
inline WaveFn ConstantWave(float v) {
    return [v](uint32_t) { return v; };
}

// The ratio output / input at hz over [from, from + n) (Hann-windowed
// correlation with the sine fed in): magnitude and phase of the response.
inline std::complex<double> ResponseAt(const std::vector<float>& out, const WaveFn& in, size_t from, size_t n,
                                       double hz, double rate = kFilterRate) {
    std::complex<double> y = 0.0, x = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        const std::complex<double> e = std::polar(w, -2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / rate);
        y += static_cast<double>(out[from + i]) * e;
        x += static_cast<double>(in(static_cast<uint32_t>(from + i))) * e;
    }
    return y / x;
}

inline bool IsSubnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

}  // namespace kv::test
