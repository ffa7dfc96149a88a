#include "modules/oscillators/ug_test_tone.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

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
    PlanRuns();
}

namespace {

// 0.5 sin(x) for 0 <= x <= 2 pi + 1 (the angles of the tone) to within
// about a unit in the last place of the float output, four samples at a
// time. x - pi is folded into -pi/2 .. pi/2 in double precision (pi in two
// parts, so the folding loses nothing; the fold takes the smaller of r and
// pi - r, then the larger of that and -pi - r, with no branch) and an odd
// Taylor polynomial of degree 13 in single precision takes it from there
// (its remainder is below 1e-9). Written with vector instructions: the
// compiler may not compute both sides of a branch itself, as either could
// raise a floating-point exception the other would not.
constexpr double kPiHi = 3.141592653589793116;
constexpr double kPiLo = 1.2246467991473532e-16;
constexpr float kSin13 = -1.0f / 1307674368000.0f;
constexpr float kSin11 = 1.0f / 6227020800.0f;
constexpr float kSin9 = -1.0f / 39916800.0f;
constexpr float kSin7 = 1.0f / 362880.0f;
constexpr float kSin5 = -1.0f / 5040.0f;
constexpr float kSin3 = 1.0f / 120.0f;
constexpr float kSin1 = -1.0f / 6.0f;

inline __m128d FoldAroundPi(__m128d x) {
    const __m128d pi_hi = _mm_set1_pd(kPiHi);
    const __m128d pi_lo = _mm_set1_pd(kPiLo);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, pi_hi), pi_lo);  // sin(x) = -sin(r)
    const __m128d above = _mm_add_pd(_mm_sub_pd(pi_hi, r), pi_lo);
    const __m128d below = _mm_sub_pd(_mm_sub_pd(_mm_set1_pd(-kPiHi), r), pi_lo);
    return _mm_max_pd(_mm_min_pd(r, above), below);
}

inline __m128 ToneSamples(const double* x) {
    const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(FoldAroundPi(_mm_loadu_pd(x))),
                                   _mm_cvtpd_ps(FoldAroundPi(_mm_loadu_pd(x + 2))));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 p = _mm_set1_ps(kSin13);
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(kSin11));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(kSin9));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(kSin7));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(kSin5));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(kSin3));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(kSin1));
    const __m128 half_r = _mm_mul_ps(_mm_set1_ps(-0.5f), r);
    return _mm_add_ps(half_r, _mm_mul_ps(_mm_mul_ps(half_r, z), p));
}

constexpr int kChunk = 64;  // a multiple of 4

}  // namespace

// Sample by sample the recurrence is one float addition on the critical
// path. It need not be run that way: while the angle stays within one
// binade [2^e, 2^(e+1)) (the floats there are the multiples of
// u = 2^(e-23)), fl(angle + step) is angle + d, with d the step rounded to
// the nearest multiple of u, as long as the sum does not reach the next
// binade. So a run of angles is angle + j d, exactly, and its sums are
// computed side by side. Where the step lies exactly halfway between two
// multiples of u the rounding depends on the angle's last bit (ties to
// even): that binade, the last step out of a binade and the wrap at 2 pi go
// one addition at a time, as the recurrence does.
void ug_test_tone::PlanRuns() {
    const double step = m_step;
    for (int k = 0; k < kRunBinades; ++k) {
        BinadeRun& run = m_runs[k];
        const int exponent = kFirstRunExponent + k;  // the binade [2^exponent, 2^(exponent+1))
        const double u = std::ldexp(1.0, exponent - 23);
        const double units = step / u;  // exact: a power-of-two scale
        const double whole = std::floor(units);
        const double part = units - whole;
        run.d = part == 0.5 ? 0.0 : (part < 0.5 ? whole : whole + 1.0) * u;
        run.inverse_d = run.d > 0.0 ? 1.0 / run.d : 0.0;
        // The last angle of a run: a spacing below the binade's top (so each
        // sum rounds within the binade) and below 2 pi in single precision
        // (so no wrap falls inside the run).
        const double top = std::ldexp(1.0, exponent + 1) - u;
        const double below_wrap = static_cast<double>(kTwoPi) - u;
        run.last = top < below_wrap ? top : below_wrap;
    }
}

float ug_test_tone::Angles(float angle, int n, double* sums) const {
    const float fstep = m_step;
    const double step = fstep;
    int i = 0;
    while (i < n) {
        // The binade from the float's exponent field (the angle is never
        // negative).
        const int k = static_cast<int>(std::bit_cast<uint32_t>(angle) >> 23) - 127 - kFirstRunExponent;
        if (k >= 0 && k < kRunBinades) {
            const BinadeRun& run = m_runs[k];
            const double a = angle;
            if (run.d > 0.0 && a + run.d <= run.last) {
                int m = static_cast<int>((run.last - a) * run.inverse_d);
                while (m > 0 && a + static_cast<double>(m) * run.d > run.last) --m;  // the quotient rounded up
                if (m > n - i) m = n - i;
                if (m > 0) {
                    const double d = run.d;
                    for (int j = 0; j < m; ++j) sums[i + j] = (a + static_cast<double>(j) * d) + step;
                    angle = static_cast<float>(a + static_cast<double>(m) * d);
                    i += m;
                    continue;
                }
            }
        }
        sums[i++] = static_cast<double>(angle) + step;
        angle += fstep;
        if (angle >= kTwoPi) angle -= kTwoPi;
    }
    return angle;
}

void ug_test_tone::ProcessTone(int buffer_offset, int sample_frames) {
    float* const out = m_out_ptr + buffer_offset;
    float angle = m_angle;
    // The angles of a chunk first, then their sines at once.
    double sums[kChunk];
    for (int start = 0; start < sample_frames; start += kChunk) {
        const int n = sample_frames - start < kChunk ? sample_frames - start : kChunk;
        angle = Angles(angle, n, sums);
        int i = 0;
        for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + start + i, ToneSamples(sums + i));
        if (i < n) {
            for (int j = n; j < i + 4; ++j) sums[j] = 0.0;
            alignas(16) float last[4];
            _mm_store_ps(last, ToneSamples(sums + i));
            for (int j = 0; i + j < n; ++j) out[start + i + j] = last[j];
        }
    }
    m_angle = angle;
}

}  // namespace kv
