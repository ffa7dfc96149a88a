#include "modules/displays/real_fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kv {

namespace {

constexpr int kComplexPoints = real_fft::kPoints / 2;

// In-place forward transform of n complex values (re, im interleaved),
// n a power of two: bit-reversal permutation, then butterflies whose
// twiddles come from the trigonometric recurrence (kept in double, so the
// rounding of the recurrence stays far below float resolution).
void ComplexForward(float* d, int n) {
    const int len = 2 * n;
    for (int i = 0, j = 0; i < len; i += 2) {
        if (j > i) {
            std::swap(d[j], d[i]);
            std::swap(d[j + 1], d[i + 1]);
        }
        int m = n;
        while (m >= 2 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    for (int span = 2; span < len; span <<= 1) {
        const int step = span << 1;
        const double theta = -2.0 * std::numbers::pi / span;
        const double half = std::sin(0.5 * theta);
        const double wpr = -2.0 * half * half;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < span; m += 2) {
            const float fr = static_cast<float>(wr), fi = static_cast<float>(wi);
            for (int i = m; i < len; i += step) {
                const int j = i + span;
                const float tr = fr * d[j] - fi * d[j + 1];
                const float ti = fr * d[j + 1] + fi * d[j];
                d[j] = d[i] - tr;
                d[j + 1] = d[i + 1] - ti;
                d[i] += tr;
                d[i + 1] += ti;
            }
            const double t = wr;
            wr += wr * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
    }
}

}  // namespace

void real_fft::Forward(float* d) {
    ComplexForward(d, kComplexPoints);

    // Z = the transform of the pairs. For k and M - k (M = 512):
    // E = (Z[k] + conj Z[M-k]) / 2, O = (Z[k] - conj Z[M-k]) / 2i,
    // X[k] = E + W^k O and X[M-k] = conj(E - W^k O), W = e^(-2 pi i / 1024).
    const double theta = -2.0 * std::numbers::pi / kPoints;
    const double half = std::sin(0.5 * theta);
    const double wpr = -2.0 * half * half;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr, wi = wpi;
    for (int k = 1; k <= kComplexPoints / 2; ++k) {
        const int a = 2 * k, b = 2 * (kComplexPoints - k);
        const float er = 0.5f * (d[a] + d[b]);
        const float ei = 0.5f * (d[a + 1] - d[b + 1]);
        const float or_ = 0.5f * (d[a + 1] + d[b + 1]);
        const float oi = -0.5f * (d[a] - d[b]);
        const float fr = static_cast<float>(wr), fi = static_cast<float>(wi);
        const float tr = fr * or_ - fi * oi;
        const float ti = fr * oi + fi * or_;
        d[a] = er + tr;
        d[a + 1] = ei + ti;
        d[b] = er - tr;
        d[b + 1] = -(ei - ti);
        const double t = wr;
        wr += wr * wpr - wi * wpi;
        wi += wi * wpr + t * wpi;
    }
    const float dc = d[0] + d[1];
    const float nyquist = d[0] - d[1];
    d[0] = dc;
    d[1] = nyquist;
}

}  // namespace kv
