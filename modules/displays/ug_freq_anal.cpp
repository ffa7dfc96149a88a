#include "modules/displays/ug_freq_anal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/refresh_queue.h"
#include "engine/core/uplug.h"
#include "modules/displays/real_fft.h"

namespace kv {

namespace {

// Magnitudes below this count as this before they become decibels.
constexpr float kAnalysisFloor = 1e-11f;
// Scale of a band's area (105 / 1024) and of a linear bin's magnitude
// (close to 8.6 / 1024) before they become decibels.
constexpr float kAnalysisBandScale = 0.1025390625f;
constexpr float kAnalysisLinearScale = 0.00839843787f;
// The bands: 11 octaves from 10 Hz, 528 of them.
constexpr double kBandLowestHz = 10.0;
constexpr double kBandOctaves = 11.0;

}  // namespace

ug_freq_anal::ug_freq_anal() {
    m_flags |= UGF_DISPLAY | UGF_NO_PROPAGATE;
    for (int i = 0; i < kPoints; ++i) {
        const float s = std::sin(static_cast<float>(i) * std::numbers::pi_v<float> / static_cast<float>(kPoints));
        m_window[static_cast<size_t>(i)] = s * s;
    }
    SET_PROCESS(&ug_freq_anal::Collect);
}

void ug_freq_anal::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_in);
    pins.emplace_back(&m_frequency_scale, "Frequency Scale", DR_PARAMETER, DT_ENUM, "1", "Linear, Log", 0,
                      "Changes Frequency scaling");
}

void ug_freq_anal::Open() {
    ug_base::Open();
    const double bins_per_hz = kPoints / static_cast<double>(SampleRate());
    const double d = kBandOctaves / kBands;
    for (int i = 0; i < kBands; ++i) {
        const double lo = kBandLowestHz * std::exp2(i * d - d / 2) * bins_per_hz + 0.5;
        const double hi = kBandLowestHz * std::exp2(i * d + d / 2) * bins_per_hz + 0.5;
        m_band_lo[static_cast<size_t>(i)] = static_cast<float>(lo);
        m_band_hi[static_cast<size_t>(i)] = static_cast<float>(std::min(hi, static_cast<double>(kLinearBins)));
    }
    m_fill = 0;
    SET_PROCESS(&ug_freq_anal::Collect);
    QueueFunctionCall(m_clock + kPoints, static_cast<ug_func>(&ug_freq_anal::Analyse));
}

void ug_freq_anal::Collect(int buffer_offset, int sample_frames) {
    if (!m_in) return;
    const float* in = m_in + buffer_offset;
    const int take = std::min(sample_frames, kPoints - m_fill);
    std::copy(in, in + take, m_input.begin() + m_fill);
    m_fill += take;
    if (m_fill < kPoints) return;
    Analyse();
    SET_PROCESS(&ug_freq_anal::Wait);
}

void ug_freq_anal::Wait(int /*buffer_offset*/, int /*sample_frames*/) {
    // The flag is set by QueueGuiUpdate and cleared by the GUI just before
    // it refreshes the module. Without a module there is nothing to wait
    // for.
    if (m_refresh_target && m_refresh_target->m_queued.load(std::memory_order_acquire)) return;
    SET_PROCESS(&ug_freq_anal::Collect);
}

void ug_freq_anal::Analyse() {
    m_fill = 0;
    if (!m_linear || !m_log) return;
    ++m_analyses;
    float* w = m_work.data();
    for (int i = 0; i < kPoints; ++i) w[i] = m_input[static_cast<size_t>(i)] * m_window[static_cast<size_t>(i)];
    real_fft::Forward(w);

    // Magnitudes of bins 0..512 into entries 0..512; each write lands below
    // the entries still to be read.
    const float nyquist = w[1];
    for (int k = 1; k < kLinearBins; ++k) w[k] = std::sqrt(w[2 * k] * w[2 * k] + w[2 * k + 1] * w[2 * k + 1]);
    w[0] = std::fabs(w[0]) * 0.5f;
    w[kLinearBins] = std::fabs(nyquist);
    w[kLinearBins + 1] = 0.0f;

    // Each band: the area under the magnitudes joined by straight lines.
    for (int i = 0; i < kBands; ++i) {
        const float lo = m_band_lo[static_cast<size_t>(i)];
        const float hi = m_band_hi[static_cast<size_t>(i)];
        float q = 0.0f;
        if (lo <= static_cast<float>(kLinearBins)) {
            const int r = static_cast<int>(lo);
            const int e = static_cast<int>(hi);
            if (r == e) {
                const float m = (lo + hi) * 0.5f;
                const float f = m - std::floor(m);
                q = (w[r] * (1.0f - f) + w[r + 1] * f) * (hi - lo);
            } else {
                const float f = lo - std::floor(lo);
                const float g = hi - std::floor(hi);
                q = (w[r] * (1.0f - f) + w[r + 1] * f) * (1.0f - f);
                for (int j = r + 1; j < e; ++j) q += (w[j] + w[j + 1]) * 0.5f;
                q += g * (w[e] * (1.0f - g) + w[e + 1] * g);
            }
        }
        if (q < kAnalysisFloor) q = kAnalysisFloor;
        m_log[i].store(10.0f * std::log10(q * kAnalysisBandScale), std::memory_order_relaxed);
    }

    // The linear bins, smoothed: a quarter of the way to the new value.
    for (int k = 0; k < kLinearBins; ++k) {
        float v = w[k];
        if (v < kAnalysisFloor) v = kAnalysisFloor;
        const float db = 10.0f * std::log10(v * kAnalysisLinearScale);
        const float old = m_linear[k].load(std::memory_order_relaxed);
        m_linear[k].store((old * 3.0f + db) * 0.25f, std::memory_order_relaxed);
    }
    QueueGuiUpdate();
}

}  // namespace kv
