#pragma once
// "Freq Analyser": the spectrum analyser's unit. It collects 1024 samples
// of "Signal in", windows them (periodic Hann), transforms them and writes
// two displays in decibels into arrays owned by its document object
// (Ctl_FreqAn): 512 linear bins, smoothed from one analysis to the next,
// and 528 bands of 1/48 octave from 10 Hz to 20480 Hz. Then it asks the GUI
// to refresh the module and collects nothing until the GUI has done so, so
// it analyses at most once per repaint and not at all while no editor
// refreshes it.
//
// Audio thread, except the set-up calls marked. The display arrays are the
// document object's and cross threads as relaxed atomics: the GUI may paint
// a mix of old and new values, which its row clamp tolerates.
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"

namespace kv {

class ug_freq_anal : public ug_base {
public:
    enum { PN_SIGNAL_IN, PN_FREQUENCY_SCALE };
    static constexpr int kPoints = 1024;
    static constexpr int kLinearBins = 512;
    static constexpr int kBands = 528;

    ug_freq_anal();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_freq_anal(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Band edges for the sample rate, fill count 0, collecting, and one
    // analysis queued 1024 samples on.
    void Open() override;

    // Set-up (GUI thread, before Open): the document object's arrays of
    // kPoints (the first kLinearBins written) and kBands values. A unit
    // without them analyses nothing and asks for no refresh.
    void SetDisplays(std::atomic<float>* linear, std::atomic<float>* log) {
        m_linear = linear;
        m_log = log;
    }

    // Process routines.
    // Copies input until 1024 samples are held; at the 1024th analyses and
    // waits, dropping the rest of the span.
    void Collect(int buffer_offset, int sample_frames);
    // Ignores its input; collects again once the GUI has refreshed the
    // module (its refresh-pending flag is clear).
    void Wait(int buffer_offset, int sample_frames);

    // Transforms the input array into both displays and asks for a refresh.
    // Also the deferred call that Open queues.
    void Analyse();

    // For tests and the benchmark.
    const float* Input() const { return m_input.data(); }
    int FillCount() const { return m_fill; }
    uint32_t AnalysisCount() const { return m_analyses; }
    bool IsWaiting() const { return GetProcess() == static_cast<process_func>(&ug_freq_anal::Wait); }

private:
    std::atomic<float>* m_linear = nullptr;
    std::atomic<float>* m_log = nullptr;
    std::array<float, kPoints> m_input{};
    int16_t m_frequency_scale = 1;
    float* m_in = nullptr;
    int m_fill = 0;
    // One spare entry: a band reaching bin 512 reads the entry after it
    // with a weight of 0.
    std::array<float, kPoints + 2> m_work{};
    std::array<float, kPoints> m_window{};
    // Each band's edges in bins (hi limited to 512), from the sample rate at
    // open.
    std::array<float, kBands> m_band_lo{};
    std::array<float, kBands> m_band_hi{};
    uint32_t m_analyses = 0;
};

}  // namespace kv
