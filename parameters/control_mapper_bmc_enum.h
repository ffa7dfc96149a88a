#pragma once
// Drives a widget from a choice parameter, in one of three ways:
//  - mode 3: the widget's position spans the choice range (a knob over a
//    list);
//  - a value text: the widget is a radio button for that one value, lit
//    while the parameter holds it and choosing it when pressed;
//  - otherwise a step button: each press steps to the next choice (mode 1)
//    or the previous one (any other mode; the list control uses -1),
//    wrapping at the ends.
//
// GUI thread.
#include <string>

#include "parameters/control_mapper_bmc.h"
#include "parameters/param_watcher.h"

namespace kv {

class control_mapper_bmc_enum : public control_mapper_bmc, public ParamWatcher {
public:
    static constexpr int kModeContinuous = 3;
    static constexpr int kModeStepUp = 1;
    static constexpr int kModeStepDown = -1;
    static constexpr int kModeValue = 0;

    control_mapper_bmc_enum(generic_parameter* parameter, int mode, std::string value_text);

    void OnWidgetValue(float x) override;
    // Mode 3: (value - min) / (max - min) over the choice range, 0 when the
    // range is one value. With a value text: 1 while the parameter's value
    // text equals it, else 0. A step button: 0.
    float GetWidgetValue() override;
    std::string GetHint() override;
    void OnValueChanged() override;
    void SetParameter(Notifier* parameter) override;

    int GetMode() const { return m_mode; }
    const std::string& GetValueText() const { return m_value_text; }

private:
    void Step();

    generic_parameter* m_parameter = nullptr;
    int m_mode;
    std::string m_value_text;
};

}  // namespace kv
