#pragma once
// "Float to Event": fires the bound event when the widget's value falls
// from above 0.5 to 0.5 or below, so a button fires once, when released;
// a knob turned within one half fires nothing.
//
// GUI thread.
#include "parameters/control_mapper2.h"

namespace kv {

class control_mapper_event_trig : public control_mapper2 {
public:
    // The widget's value: fires on the falling edge of value > 0.5.
    void SetValue(float value) override;
    // Always 0: the widget shows its released state.
    float GetValue() override { return 0.0f; }

private:
    bool m_state = false;  // the last value was above 0.5
};

}  // namespace kv
