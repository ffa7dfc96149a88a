#pragma once
// "NOT Gate": the input read as a level with hysteresis, the output 5 V
// (0.5) while it is low and 0 V while it is high, so an unconnected input
// (0 V) gives 5 V from the first sample. A level change lands on the exact
// sample that crossed and is announced with ST_ONE_OFF at its time; a NaN
// sample is no crossing. With a static input the unit sleeps one sub-block
// after its last change, until the input's state changes.
#include <cstdint>
#include <new>

#include "modules/utilities/ug_generic_1_1.h"

namespace kv {

class ug_logic_not : public ug_generic_1_1 {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_logic_not(); }
    ug_base* Create() override { return CreateInstance(); }
    // Audio thread: a streaming input is scanned per sample; a static one
    // is read once, at the change's time.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Run-length copy of the output value up to each crossing.
    void ProcessSignal(int start, int count) override;

private:
    // Reads the input at the unit clock; on a level change flips the
    // output and announces it.
    void UpdateLevel();

    bool m_level = false;
    float m_output_value = 0.5f;
    state_type m_input_state = ST_STOP;
};

}  // namespace kv
