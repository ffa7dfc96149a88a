#pragma once
// The engine unit of "Volt Meter": measures "Signal in" as a running DC
// average or a running mean square (the document takes the root for the AC
// RMS readout), blended in at 1/1000 per sample, and reports it to the
// panel two ("Regular") or five ("Fast") times a second through the refresh
// queue. It produces no signal.
//
// Ticks are calls the unit queues on itself while the input streams; once
// the input is static and the reading has settled, the unit sleeps with its
// last reading on the panel until the input changes.
//
// Audio thread, except GetDisplayValue (any thread).
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_volt_meter : public ug_base {
public:
    enum { PN_SIGNAL_IN, PN_MODE, PN_UPDATE_RATE };
    enum { MODE_DC = 0, MODE_AC_RMS = 1 };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_volt_meter(); }

    // Display unit (flag 0x2); polyphony walks stop here.
    ug_volt_meter();

    ug_base* Create() override { return CreateInstance(); }
    // "Mode" selects the routine (the average carries over); a change of
    // the input (other than to static) or of the mode starts the
    // measuring, and the ticks when they had stopped.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // The routine of the mode; the first tick comes at once and always
    // reports (the display starts at -1).
    void Open() override;

    void ProcessDc(int buffer_offset, int sample_frames);
    void ProcessAc(int buffer_offset, int sample_frames);
    void Tick();

    // The last reported reading in signal units: the mean (DC) or the mean
    // square (AC). Relaxed.
    float GetDisplayValue() const { return m_display.load(std::memory_order_relaxed); }
    // Samples between ticks: the sample rate, truncated, divided by the
    // update rate (a rate of 0 or below counts as 2), at least 1.
    int32_t Period() const;
    float GetAverage() const { return m_average; }

private:
    int32_t UpdateRate() const { return m_update_rate > 0 ? m_update_rate : 2; }
    void SelectRoutine();

    std::atomic<float> m_display{-1.0f};
    float* m_in = nullptr;
    int16_t m_mode = MODE_DC;
    int16_t m_update_rate = 0;
    bool m_input_stopped = false;
    bool m_tick_armed = false;
    float m_average = 0.0f;
    process_func m_measure = nullptr;
    silent_input m_silence;
};

}  // namespace kv
