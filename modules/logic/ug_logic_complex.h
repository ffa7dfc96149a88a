#pragma once
// Clocked logic: "Binary Counter", "Step Counter", "Decade Counter" and
// "Shift Register". The base watches the inputs as levels with hysteresis
// and runs the member's Evaluate at the exact sample of every level change;
// Evaluate reads the inputs at that time and sets the outputs it changes.
// Each output moves to its new value (5 V high, 0 V low) along a linear
// ramp of 4 samples that starts at the edge's sample, through a smart
// output (streaming while it ramps, static after).
//
// With every input static the unit evaluates once per input change and
// sleeps once every output has been written for a sub-block after its last
// change; the state (count, step, stages) is kept while it sleeps. A
// streaming input keeps it awake.
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/smart_output.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_logic_complex : public ug_base {
public:
    static constexpr int kRampSamples = 4;

    // Set-up thread: per-input arrays and one smart output per audio output,
    // in pin order, for the plugs made so far.
    void SetupPlugs() override;
    // Audio thread: a streaming input makes the unit scan per sample;
    // otherwise Evaluate runs at once.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void Wake() override;

    // The member's reaction to the inputs at the unit clock.
    virtual void Evaluate() {}

    void ProcessOutputs(int start, int count);
    void ProcessStreaming(int start, int count);

protected:
    // Reads input plug `input` (an index among the audio inputs) at the
    // unit clock into level; true when the level changed.
    bool ReadLevel(int input, bool& level) const;
    // Output k (an index among the audio outputs) := 5 V or 0 V from the
    // unit clock on; nothing for an output that does not exist.
    void SetOutput(int output, bool high);
    int OutputCount() const { return static_cast<int>(m_outputs.size()); }

private:
    std::vector<std::unique_ptr<smart_output>> m_outputs;
    std::vector<UPlug*> m_inputs;
    std::vector<char> m_change_levels;  // as bool
    std::vector<const float*> m_input_samples;
    bool m_streaming = false;
};

// Counts rising clock edges modulo 256 on "B0" .. "B7"; "Reset" high sets
// the count to 0 and blocks the clock.
class ug_logic_Bin_Count : public ug_logic_complex {
public:
    enum { PN_CLOCK, PN_RESET, PN_B0 };
    static constexpr int kBits = 8;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_Bin_Count(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Evaluate() override;

private:
    bool m_clock_level = false;
    bool m_reset_level = false;
    int m_count = 0;
};

// One output high at a time, the next on each rising clock edge, wrapping
// after the last; "Reset" high returns to the first and blocks the clock.
// "Step Counter" has one output per "Out" plug of its document module;
// with none, nothing is written and the step stays 0.
class ug_logic_counter : public ug_logic_complex {
public:
    enum { PN_CLOCK, PN_RESET, PN_OUT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_counter(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: the first output goes high from the open time.
    void Open() override;
    void Evaluate() override;

private:
    bool m_clock_level = false;
    bool m_reset_level = false;
    int m_step = 0;
    int m_steps = 0;
};

// "Decade Counter": the step counter with the ten outputs "B0" .. "B9".
class ug_logic_decade : public ug_logic_counter {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_decade(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
};

// Ten stages, "B0" the newest: on each rising clock edge the stages shift
// up and "Input"'s level enters B0. "Reset" rising clears them (before a
// clock at the same sample) but does not block the clock.
class ug_logic_shift : public ug_logic_complex {
public:
    enum { PN_CLOCK, PN_INPUT, PN_RESET, PN_B0 };
    static constexpr int kStages = 10;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_shift(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Evaluate() override;

private:
    bool m_clock_level = false;
    bool m_reset_level = false;
    bool m_input_level = false;
    uint32_t m_stages = 0;
};

}  // namespace kv
