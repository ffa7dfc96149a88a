#pragma once
// The multi-input gates "AND Gate", "OR Gate", "XOR Gate", "NAND Gate" and
// "NOR Gate". Each "Input" plug of the document module is one input (plug
// 1 and up), read as a level with hysteresis (LogicLevelFromVolts); the
// output is 5 V (0.5) for high and 0 V for low, a hard step at the exact
// sample where an input crossed its threshold, announced with ST_ONE_OFF at
// that sample's time. The truth function runs only at level changes.
//
// With every input static the gate writes its output for one sub-block
// after its last change, then sleeps until an input's state changes; the
// levels are then read again from the input samples. A gate without inputs
// (the document's spare "Input" makes no engine plug) shows the output of
// its truth function for no levels: high for AND and NOR.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_logic_gate : public ug_base {
public:
    enum { PN_OUTPUT, PN_FIRST_INPUT };

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: sizes the per-input arrays for the input plugs made so
    // far (all levels low) and sets the output for those levels.
    void SetupPlugs() override;
    // Set-up thread: installs the gate routine and announces the output,
    // so a gate whose inputs send no state still writes it.
    void Open() override;
    // Audio thread: stores the input's state; the gate routine re-reads the
    // levels from the samples.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // True when the output is high for the current levels.
    virtual bool EvaluateGate() const = 0;

    void ProcessGate(int start, int count);

protected:
    int CountHigh() const;

    std::vector<char> m_levels;  // one per input, as bool
    std::vector<state_type> m_input_states;
    std::vector<const float*> m_input_samples;
    float m_output_value = 0.0f;

private:
    void UpdateOutput(uint32_t time);

    int m_input_count = 0;
    state_type m_highest_state = ST_STOP;
    float* m_out = nullptr;
    silent_input m_silence;
};

class ug_logic_AND : public ug_logic_gate {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_AND(); }
    ug_base* Create() override { return CreateInstance(); }
    bool EvaluateGate() const override { return CountHigh() == static_cast<int>(m_levels.size()); }
};

class ug_logic_OR : public ug_logic_gate {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_OR(); }
    ug_base* Create() override { return CreateInstance(); }
    bool EvaluateGate() const override { return CountHigh() > 0; }
};

// High for exactly one high input (three high inputs give low: not parity).
class ug_logic_XOR : public ug_logic_gate {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_XOR(); }
    ug_base* Create() override { return CreateInstance(); }
    bool EvaluateGate() const override { return CountHigh() == 1; }
};

class ug_logic_NAND : public ug_logic_gate {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_NAND(); }
    ug_base* Create() override { return CreateInstance(); }
    bool EvaluateGate() const override { return CountHigh() < static_cast<int>(m_levels.size()); }
};

class ug_logic_NOR : public ug_logic_gate {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_NOR(); }
    ug_base* Create() override { return CreateInstance(); }
    bool EvaluateGate() const override { return CountHigh() == 0; }
};

}  // namespace kv
