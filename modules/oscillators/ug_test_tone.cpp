#include "modules/oscillators/ug_test_tone.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/uplug.h"

namespace kv {

namespace {

// 0.5 sin(x + offset) for x + offset within [-pi/2, 5 pi/2]. r = x + offset
// - pi lies in [-3 pi/2, 3 pi/2] and the sine is -sin r; r is folded into
// [-pi/2, pi/2] in double precision (the smaller of r and pi - r, then the
// larger of that and -pi - r, with no branch), rounded to float, and an odd
// polynomial of degree 9 takes it from there in single precision:
// -0.5 r + r^3 (q3 + q5 r^2 + q7 r^4 + q9 r^6), whose coefficients are
// minimax for the absolute error (4.7e-9 of sin). Evaluated in single
// precision, with or without fused multiply-adds, every float r of
// [-pi/2, pi/2] gives within 7e-8 of -0.5 sin r; the rounding of the
// folded r adds below 2e-8. Written with vector instructions: the compiler
// may not compute both sides of a branch itself, as either could raise a
// floating-point exception the other would not.
constexpr double kTonePi = 3.141592653589793;
constexpr float kToneQ3 = 0.08333328548257170845f;
constexpr float kToneQ5 = -0.004166508645884145895f;
constexpr float kToneQ7 = 0.00009903307607221160931f;
constexpr float kToneQ9 = -0.000001300027396685613516f;

inline __m128d ToneFoldSse2(__m128d r) {
    const __m128d above = _mm_sub_pd(_mm_set1_pd(kTonePi), r);
    const __m128d below = _mm_sub_pd(_mm_set1_pd(-kTonePi), r);
    return _mm_max_pd(_mm_min_pd(r, above), below);
}

inline __m128 ToneFourSse2(const double* x, __m128d offset) {
    const __m128d r0 = ToneFoldSse2(_mm_add_pd(_mm_loadu_pd(x), offset));
    const __m128d r1 = ToneFoldSse2(_mm_add_pd(_mm_loadu_pd(x + 2), offset));
    const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(r0), _mm_cvtpd_ps(r1));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 q = _mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(kToneQ9)), _mm_set1_ps(kToneQ7));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(kToneQ5));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(kToneQ3));
    return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(r, z), q), _mm_mul_ps(r, _mm_set1_ps(-0.5f)));
}

// Reads x up to the next multiple of 4 samples past n.
void ToneSinesSse2(const double* x, double offset, float* out, int n) {
    const __m128d o = _mm_set1_pd(offset - kTonePi);
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, ToneFourSse2(x + i, o));
    if (i < n) {
        alignas(16) float last[4];
        _mm_store_ps(last, ToneFourSse2(x + i, o));
        for (int j = 0; i + j < n; ++j) out[i + j] = last[j];
    }
}

#define KV_TONE_AVX2 __attribute__((target("avx2,fma")))

KV_TONE_AVX2 inline __m256d ToneFoldAvx2(__m256d r) {
    const __m256d above = _mm256_sub_pd(_mm256_set1_pd(kTonePi), r);
    const __m256d below = _mm256_sub_pd(_mm256_set1_pd(-kTonePi), r);
    return _mm256_max_pd(_mm256_min_pd(r, above), below);
}

KV_TONE_AVX2 inline __m256 ToneEightAvx2(const double* x, __m256d offset) {
    const __m256d r0 = ToneFoldAvx2(_mm256_add_pd(_mm256_loadu_pd(x), offset));
    const __m256d r1 = ToneFoldAvx2(_mm256_add_pd(_mm256_loadu_pd(x + 4), offset));
    const __m256 r = _mm256_set_m128(_mm256_cvtpd_ps(r1), _mm256_cvtpd_ps(r0));
    const __m256 z = _mm256_mul_ps(r, r);
    __m256 q = _mm256_fmadd_ps(z, _mm256_set1_ps(kToneQ9), _mm256_set1_ps(kToneQ7));
    q = _mm256_fmadd_ps(q, z, _mm256_set1_ps(kToneQ5));
    q = _mm256_fmadd_ps(q, z, _mm256_set1_ps(kToneQ3));
    return _mm256_fmadd_ps(_mm256_mul_ps(r, z), q, _mm256_mul_ps(r, _mm256_set1_ps(-0.5f)));
}

// Reads x up to the next multiple of 8 samples past n.
KV_TONE_AVX2 void ToneSinesAvx2(const double* x, double offset, float* out, int n) {
    const __m256d o = _mm256_set1_pd(offset - kTonePi);
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, ToneEightAvx2(x + i, o));
    if (i < n) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i wanted = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
        _mm256_maskstore_ps(out + i, wanted, ToneEightAvx2(x + i, o));
    }
}

#undef KV_TONE_AVX2

// The run-time library reads the processor's features before any of our
// code runs.
bool ToneProcessorHasAvx2Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// The wrap test: the stored angle exceeds 2 pi (compared in double
// precision).
constexpr double kToneTwoPiDouble = 6.283185307179586;
// More cycles than any render lasts.
constexpr int64_t kToneManyCycles = int64_t{1} << 40;

}  // namespace

ug_test_tone::ug_test_tone() {
    SET_PROCESS(&ug_test_tone::ProcessTone);
    m_sines = ToneProcessorHasAvx2Fma() ? ToneSinesAvx2 : ToneSinesSse2;
}

bool ug_test_tone::UseSineKernel(SineKernel kernel) {
    if (kernel == SineKernel::Baseline) {
        m_sines = ToneSinesSse2;
        return true;
    }
    if (!ToneProcessorHasAvx2Fma()) return false;
    m_sines = ToneSinesAvx2;
    return true;
}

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
    // Records need a cycle that fits a record, and a step of at most pi/4
    // (8 kHz and up), so that every sum lies where the sine routine folds
    // it.
    const double cycle = static_cast<double>(kTwoPi) / m_step;
    m_one_at_a_time = !(m_step > 0.0f && m_step <= 0.785f && cycle + 2.0 <= kMaxRecord);
    if (!m_one_at_a_time) m_record.assign(static_cast<size_t>(kMaxRecord + kChunk + 8), 0.0);
    m_record_samples = 0;
    m_record_pos = 0;
    m_offset = 0.0;
    m_repeats_left = -1;
    m_records = 0;
    m_poor_records = 0;
}

// Sample by sample the recurrence is one float addition on the critical
// path. It need not be run that way. Within one binade [2^e, 2^(e+1)) the
// floats are the multiples of u = 2^(e-23), and a float addition rounds the
// exact sum to the nearest multiple of the spacing of the binade the sum
// lies in. Rounding to a spacing commutes with adding a multiple of it (of
// twice it where the sum lies exactly halfway, as ties go to the even
// neighbour). Every angle after a wrap is a multiple of the spacing of the
// top binade, the coarsest a cycle meets. So when the angles from a cycle's
// start are the recorded ones plus an offset, a multiple of those
// spacings, and every sum of the record plus that offset stays in the
// binade of the record's sum and wraps at the same samples, each angle is
// the recorded one plus the offset, exactly. The record spans whole
// cycles, and the angle after it is its first angle plus a drift: played
// again it goes on with the offset grown by the drift, until the offset
// leaves the range the record allows. A record of cycles whose length in
// samples is about a whole number (441 samples, ten cycles, at 44.1 kHz)
// has a small drift and serves thousands of cycles; then the angles are
// recorded again from where they are.
namespace {

// How many more times a record may play after its first: offsets j x
// drift, j = 1, 2, ..., each within [low, high) and a multiple of grain.
int64_t ToneRepeats(double low, double high, double grain, double drift) {
    const double grains = drift / grain;  // exact: a power-of-two scale
    if (std::floor(grains) != grains || !(low <= 0.0 && 0.0 < high)) return 0;
    double repeats = static_cast<double>(kToneManyCycles);
    if (drift > 0.0) {
        repeats = std::min(repeats, std::floor(high / drift));
        while (repeats > 0.0 && repeats * drift >= high) repeats -= 1.0;  // exact products
    } else if (drift < 0.0) {
        repeats = std::min(repeats, std::floor(low / drift));
        while (repeats > 0.0 && repeats * drift < low) repeats -= 1.0;
    }
    return static_cast<int64_t>(repeats);
}

}  // namespace

bool ug_test_tone::RecordCycles(float start) {
    const float fstep = m_step;
    const double step = fstep;
    const double two_pi = kTwoPi;
    // The offsets every step so far allows, and their grain.
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    double grain = 0.0;
    // The best ending so far: after `best` samples (whole cycles).
    int best = 0;
    int64_t best_served = 0;
    Record chosen;
    float angle = start;
    for (int n = 0; n < kMaxRecord; ++n) {
        m_record[static_cast<size_t>(n)] = angle;
        const double sum = static_cast<double>(angle) + step;  // exact
        // The sum's binade from its exponent field, and whether it lies
        // halfway between two floats: the 29 bits a double keeps below a
        // float's are 1 then zeros.
        const uint64_t bits = std::bit_cast<uint64_t>(sum);
        const double bottom = std::bit_cast<double>(bits & 0x7FF0000000000000u);
        const double spacing = bottom * 0x1p-23;
        const bool halfway = (bits & 0x1FFFFFFFu) == 0x10000000u;
        low = std::max(low, bottom - sum);
        high = std::min(high, 2.0 * bottom - sum);
        grain = std::max(grain, halfway ? 2.0 * spacing : spacing);
        float next = angle + fstep;
        if (static_cast<double>(next) <= kToneTwoPiDouble) {
            high = std::min(high, two_pi - static_cast<double>(next));
            angle = next;
            continue;
        }
        low = std::max(low, two_pi - static_cast<double>(next));
        next -= kTwoPi;
        angle = next;
        // The end of a cycle: could the record end here?
        const int samples = n + 1;
        const double drift = static_cast<double>(next) - static_cast<double>(start);
        const int64_t repeats = ToneRepeats(low, high, grain, drift);
        const int64_t served = (repeats + 1) * samples;
        if (served > best_served) {
            best = samples;
            best_served = served;
            chosen = {drift, repeats};
        }
        if (repeats >= kEnoughRepeats) break;
    }
    if (best == 0) return false;
    m_record_samples = best;
    m_drift = chosen.drift;
    for (int i = best; i < best + kChunk + 8; ++i)
        m_record[static_cast<size_t>(i)] = m_record[static_cast<size_t>(i - best)] + chosen.drift;
    m_record_pos = 0;
    m_offset = 0.0;
    m_repeats_left = chosen.repeats;
    ++m_records;
    return true;
}

void ug_test_tone::ProcessTone(int buffer_offset, int sample_frames) {
    float* const out = m_out_ptr + buffer_offset;
    const double step = m_step;
    int done = 0;
    while (done < sample_frames) {
        if (m_one_at_a_time) {
            ProcessOneAtATime(out + done, sample_frames - done);
            return;
        }
        if (m_repeats_left < 0) {
            const float start = m_record_samples ? static_cast<float>(m_record[0] + m_offset) : m_angle;
            m_angle = start;
            // A record that plays fewer samples than twice its recording
            // costs more than the runs; after a few in a row (a rate whose
            // cycles no record matches well) the runs take over.
            const bool recorded = RecordCycles(start);
            m_poor_records = recorded && (m_repeats_left + 1) * m_record_samples >= 2 * kMaxRecord ? 0 : m_poor_records + 1;
            if (!recorded || m_poor_records >= 4) {
                m_one_at_a_time = true;
                continue;
            }
        }
        const int samples = m_record_samples;
        const int64_t available = (samples - m_record_pos) + m_repeats_left * samples;
        int n = std::min(sample_frames - done, kChunk);
        if (available < n) n = static_cast<int>(available);
        m_sines(m_record.data() + m_record_pos, m_offset + step, out + done, n);
        done += n;
        m_record_pos += n;
        while (m_record_pos >= samples) {
            m_record_pos -= samples;
            m_offset += m_drift;
            --m_repeats_left;
        }
    }
    if (!m_one_at_a_time) m_angle = static_cast<float>(m_record[static_cast<size_t>(m_record_pos)] + m_offset);
}

// Sample by sample the recurrence is one float addition on the critical
// path; here it runs by binades: while the angle stays within one binade
// [2^e, 2^(e+1)) (the floats there are the multiples of u = 2^(e-23)),
// fl(angle + step) is angle + d, with d the step rounded to the nearest
// multiple of u, as long as the sum does not reach the next binade. So a
// run of angles is angle + j d, exactly, and its sums are computed side by
// side. Where the step lies exactly halfway between two multiples of u the
// rounding depends on the angle's last bit (ties to even): that binade, the
// last step out of a binade and the wrap at 2 pi go one addition at a
// time, as the recurrence does.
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
        if (static_cast<double>(angle) > kToneTwoPiDouble) angle -= kTwoPi;
    }
    return angle;
}

void ug_test_tone::ProcessOneAtATime(float* out, int sample_frames) {
    // The sums of a chunk first, then their sines at once; the slack past
    // the last sum is read by the sine routine.
    double sums[kChunk + 8];
    const bool wide = m_step > 1.5f;  // sums may lie past 5 pi/2
    float angle = m_angle;
    for (int start = 0; start < sample_frames; start += kChunk) {
        const int n = std::min(sample_frames - start, kChunk);
        angle = Angles(angle, n, sums);
        std::fill(sums + n, sums + kChunk + 8, 0.0);
        if (wide) {
            const double two_pi = 2.0 * kTonePi;
            for (int j = 0; j < n; ++j) sums[j] -= two_pi * std::floor(sums[j] / two_pi);
        }
        m_sines(sums, 0.0, out + start, n);
    }
    m_angle = angle;
}

}  // namespace kv
