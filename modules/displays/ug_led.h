#pragma once
// The engine unit of "LED Indicator": watches "Signal in" and lights the
// panel LED while the input rises above "Threshold". It produces no signal:
// it computes one display value (0 or 100) and hands it to its document
// module (Ctl_LED) through the refresh queue about six times a second.
// ug_peak_meter derives it and drives a bar-graph meter from the input's
// peak instead.
//
// Ticks are calls the unit queues on itself every period (the sample rate,
// truncated, divided by 6) while the input streams; a static input ends them
// one period later and the unit sleeps with the display held, until the
// input changes again.
//
// Audio thread, except GetDisplayValue (any thread).
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_led : public ug_base {
public:
    enum { PN_SIGNAL_IN, PN_THRESHOLD, PN_APPEARANCE };
    enum led_mode : int16_t { MODE_LED = 0, MODE_PEAK_METER = 1 };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_led(); }

    // Display unit (flag 0x2); polyphony walks stop here.
    ug_led();

    ug_base* Create() override { return CreateInstance(); }
    // A streaming (or changed) "Signal in" restarts the detection, and the
    // ticks when they had stopped.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // The routines of the mode; the first tick comes at once and always
    // reports (the display starts at -1).
    void Open() override;

    // LED: the threshold scan. Lights at the first sample strictly above
    // the threshold, then rests for the rest of the period.
    void ProcessThresholdScan(int buffer_offset, int sample_frames);
    // Peak meter: the largest sample since the last tick (negative samples
    // count as they are: a negative peak is no peak).
    void ProcessPeakTrack(int buffer_offset, int sample_frames);
    void LedTick();
    void PeakTick();

    // The value the document reads when refreshed: LED 0 or 100, peak
    // meter a level (90 at 0 dB, 100 for 1.0 in Linear). Relaxed.
    float GetDisplayValue() const { return m_display.load(std::memory_order_relaxed); }
    int32_t GetPeriod() const { return m_period; }
    bool IsTickArmed() const { return m_tick_armed; }

protected:
    int16_t m_mode = MODE_LED;
    int16_t m_response = 0;  // peak meter's "Response": 0 Decibel, else Linear
    float* m_in = nullptr;   // "Signal in"

private:
    void SetDisplay(float value);
    void QueueTick();

    std::atomic<float> m_display{-1.0f};
    float* m_threshold = nullptr;
    int16_t m_appearance = 0;
    // LED: 100 once the input crossed in this period; peak meter: the
    // largest sample since the last tick.
    float m_current = 0.0f;
    bool m_input_stopped = false;
    bool m_tick_armed = false;
    int32_t m_period = 7350;
    process_func m_detect = nullptr;
    ug_func m_tick = nullptr;
    silent_input m_silence;
};

}  // namespace kv
