#pragma once
// Drives a widget from one parameter's normalised value, both ways: the
// widget's position sets the value, a value change moves the widget. Once
// the parameter is deleted the mapper does nothing.
//
// GUI thread.
#include "parameters/control_mapper_bmc.h"
#include "parameters/param_watcher.h"

namespace kv {

class control_mapper_bmc_param : public control_mapper_bmc, public ParamWatcher {
public:
    explicit control_mapper_bmc_param(generic_parameter* parameter);

    void OnWidgetValue(float x) override;
    float GetWidgetValue() override;
    std::string GetHint() override;
    void OnValueChanged() override;
    void SetParameter(Notifier* parameter) override;

    generic_parameter* GetWatched() const { return m_parameter; }

private:
    generic_parameter* m_parameter = nullptr;  // the watched parameter, typed
};

}  // namespace kv
