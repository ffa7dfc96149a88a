#pragma once
// Measurements of rendered notes: the strongest spectral peaks of a
// Hann-windowed stretch of signal, found on a fine frequency grid (a direct
// transform at each grid frequency, so the grid is not tied to FFT bins),
// the spectral centroid on such a grid, level.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace kv::test {

// Magnitude of the windowed signal at each frequency from `from_hz` to
// `to_hz` in `step_hz` steps.
inline std::vector<double> SpectrumGrid(std::span<const float> x, double rate, double from_hz, double to_hz,
                                        double step_hz) {
    const size_t n = x.size();
    std::vector<double> windowed(n);
    for (size_t i = 0; i < n; ++i)
        windowed[i] = x[i] * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1)));
    std::vector<double> mags;
    for (double f = from_hz; f <= to_hz; f += step_hz) {
        // One complex rotation per sample; renormalised now and then so the
        // rounding of the recurrence does not build up.
        const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
        std::complex<double> phase = 1.0;
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < n; ++i) {
            sum += windowed[i] * phase;
            phase *= turn;
            if ((i & 1023) == 1023) phase /= std::abs(phase);
        }
        mags.push_back(std::abs(sum));
    }
    return mags;
}

// The frequencies of the `count` strongest local maxima between from_hz
// and to_hz, strongest first, to within half a step.
inline std::vector<double> StrongestPeaks(std::span<const float> x, double rate, double from_hz, double to_hz,
                                          int count, double step_hz = 0.5) {
    const std::vector<double> mags = SpectrumGrid(x, rate, from_hz, to_hz, step_hz);
    std::vector<size_t> maxima;
    for (size_t i = 1; i + 1 < mags.size(); ++i)
        if (mags[i] > mags[i - 1] && mags[i] >= mags[i + 1]) maxima.push_back(i);
    std::sort(maxima.begin(), maxima.end(), [&](size_t a, size_t b) { return mags[a] > mags[b]; });
    std::vector<double> peaks;
    for (size_t k = 0; k < maxima.size() && int(k) < count; ++k) peaks.push_back(from_hz + step_hz * double(maxima[k]));
    return peaks;
}

// The magnitude-weighted mean frequency from from_hz to to_hz: where the
// sound's energy sits, higher for a brighter sound.
inline double SpectralCentroid(std::span<const float> x, double rate, double from_hz, double to_hz,
                               double step_hz = 20.0) {
    const std::vector<double> mags = SpectrumGrid(x, rate, from_hz, to_hz, step_hz);
    double sum = 0.0, weighted = 0.0;
    for (size_t i = 0; i < mags.size(); ++i) {
        sum += mags[i];
        weighted += mags[i] * (from_hz + step_hz * double(i));
    }
    return sum > 0.0 ? weighted / sum : 0.0;
}

inline double Rms(std::span<const float> x) {
    double sum = 0.0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

inline float Peak(std::span<const float> x) {
    float peak = 0.0f;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    return peak;
}

// Equal temperament, 69 = 440 Hz.
inline double KeyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

}  // namespace kv::test
