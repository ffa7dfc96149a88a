/*
 * Two audio units, a source and a processor, share one scheme: an event picks the process function
 * with SET_PROCESS and announces the new state downstream with TransmitState. A streaming state
 * writes fresh samples on every call. A static state writes one constant until the sleep countdown
 * runs out, then switches to the idle function. Open caches the output buffer pointer, so the
 * plugs must be set up before it.
 */
#pragma once
// Small units that the engine tests and benchmarks drive through the master.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

// Streams a ramp (clock mod 1000 / 1000) while running; UI code 10 makes it
// static at value / 1000, UI code 11 streams again.
class Generator : public TestUnit {
public:
    enum { PN_OUT };
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(PN_OUT)->GetSamplePtr();
        SET_PROCESS(&Generator::ProcessRamp);
        ug_base::Open();
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
    }
    void OnUiNotify(int32_t code, int32_t value) override {
        if (code == 10) {
            // The value is in thousandths: 250 gives 0.25.
            m_static = static_cast<float>(value) / 1000.0f;
            SET_PROCESS(&Generator::ProcessStatic);
            // Without the restart, a countdown used up by an earlier static spell would end this
            // one after a single call, leaving old ramp samples in the rest of the buffer.
            ResetSleepCountdown();
            GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
        } else if (code == 11) {
            SET_PROCESS(&Generator::ProcessRamp);
            GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
        } else {
            ug_base::OnUiNotify(code, value);
        }
    }
    // Clock 1250 gives 0.25.
    static float RampAt(uint32_t clock) { return static_cast<float>(clock % 1000u) / 1000.0f; }
    void ProcessRamp(int offset, int n) {
        // The clock already stands at the first frame of this call, so offset only places the
        // samples in the buffer.
        for (int i = 0; i < n; ++i) m_out[offset + i] = RampAt(m_clock + static_cast<uint32_t>(i));
    }
    void ProcessStatic(int offset, int n) {
        std::fill(m_out + offset, m_out + offset + n, m_static);
        m_sleep_countdown -= n;
        // Tested after the fill, so the last span is still written: from 96, calls of 40 and 56
        // frames leave 56, then 0, and sleep follows.
        if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }

    float* m_out = nullptr;
    float m_static = 0.0f;
};

// Copies its input while it streams; holds a static input's value for one
// sub-block and then sleeps until the input changes.
class PassThrough : public TestUnit {
public:
    enum { PN_IN, PN_OUT };
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Signal In", DR_IN, DT_AUDIO, "0", "", 0, "");
        pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(PN_OUT)->GetSamplePtr();
        // Until an input state arrives the output is 0, the initial m_static.
        SET_PROCESS(&PassThrough::ProcessStatic);
        ug_base::Open();
    }
    void InputStateChanged(uint32_t time, plug_connection*, state_type state) override {
        ++m_state_changes;
        // Set before ProcessStream can be chosen, since that function reads it without a null
        // check.
        m_in = GetPlug(PN_IN)->GetSamplePtr();
        if (state == ST_RUN) {
            SET_PROCESS(&PassThrough::ProcessStream);
            GetPlug(PN_OUT)->TransmitState(time, ST_RUN);
        } else {
            // Read once per state message, so a new static value is picked up only when another
            // message comes.
            m_static = GetPlug(PN_IN)->GetCurrentValue();
            SET_PROCESS(&PassThrough::ProcessStatic);
            ResetSleepCountdown();
            GetPlug(PN_OUT)->TransmitState(time, ST_ONE_OFF);
        }
    }
    void ProcessStream(int offset, int n) { std::copy(m_in + offset, m_in + offset + n, m_out + offset); }
    void ProcessStatic(int offset, int n) {
        std::fill(m_out + offset, m_out + offset + n, m_static);
        m_sleep_countdown -= n;
        if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }

    const float* m_in = nullptr;
    float* m_out = nullptr;
    float m_static = 0.0f;
    int m_state_changes = 0;
};

}  // namespace kv::test
