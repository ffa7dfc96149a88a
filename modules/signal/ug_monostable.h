#pragma once
// "Monostable": a pulse of 5 V on "Signal Out" for "Pulse Length" (10 V =
// 1 s, read when the pulse starts; at least one sample) from each rising
// edge of "Signal in", read as a level with hysteresis. Edges during a
// pulse are ignored. The pulse starts and ends at exact samples, each
// announced with ST_ONE_OFF. With a static input the unit sleeps one
// sub-block after its last change; a pulse longer than a sub-block also
// queues its end, which wakes the unit.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_monostable : public ug_base {
public:
    enum { PN_IN, PN_PULSE_LENGTH, PN_OUT };
    static constexpr uint32_t kNoPulse = 0xFFFFFFFFu;

    ug_monostable();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_monostable(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    void ProcessRunning(int start, int count);

private:
    // Reads the input at the unit clock; a rise with no pulse running
    // starts one.
    void TriggerCheck();
    void EndPulse();
    // The sleep countdown starts again from the current sample.
    void RestartCountdown();
    // The queued end of a long pulse: ends it unless it ended already.
    void EndPulseCall();
    // Writes the output value for input samples that do not cross the
    // threshold of the current level; returns how many it wrote.
    int Scan(int start, int count);

    float* m_in = nullptr;
    float* m_out = nullptr;
    uint32_t m_pulse_end = kNoPulse;
    bool m_in_level = false;
    float m_out_value = 0.0f;
    state_type m_in_state = ST_STOP;
    int m_span_done = 0;  // samples of the running span written so far
    silent_input m_silence;
};

}  // namespace kv
