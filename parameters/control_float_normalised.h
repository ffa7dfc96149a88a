#pragma once
// The widget side of a 0..1 value: a control bound to a
// variable_float_normalised (a slider's value, a plug of "Control Plugs",
// the float side of a mapper). Knobs and buttons of free panel controls
// derive it, directly or through their property objects.
//
// GUI thread.
#include "parameters/variable_holders.h"

namespace kv {

class control_float_normalised : public generic_control {
public:
    // Any 0..1 variable, the value holders of plugs included.
    bool AcceptsFeature(generic_feature* feature) override;
    // Passes the value to the bound variable; nothing when unbound.
    void SetValue(float value);
    // The bound variable's value; 0 when unbound.
    float GetValue();
};

}  // namespace kv
