/*
 * Moves values between a widget and a parameter, both ways. A move of the widget enters through
 * OnWidgetValue and becomes a SetNormalised, SetValueText or Step; a change of the parameter comes
 * back through OnValueChanged, which sets the widget. Each class keeps its own typed m_parameter
 * and also tells ParamWatcher, so SetParameter must update both together.
 */
#include "parameters/control_mapper_bmc.h"

#include <utility>
#include <vector>

#include "base/conversions.h"
#include "base/enum_list.h"
#include "parameters/control_mapper_bmc_enum.h"
#include "parameters/control_mapper_bmc_param.h"
#include "parameters/generic_parameter.h"

namespace kv {

// ---- control_mapper_bmc_param ----------------------------------------------

control_mapper_bmc_param::control_mapper_bmc_param(generic_parameter* parameter) { SetParameter(parameter); }

void control_mapper_bmc_param::SetParameter(Notifier* parameter) {
    // Typed before the base calls OnValueChanged.
    m_parameter = static_cast<generic_parameter*>(parameter);
    ParamWatcher::SetParameter(parameter);
}

void control_mapper_bmc_param::OnWidgetValue(float x) {
    if (m_parameter) m_parameter->SetNormalised(x);
}

float control_mapper_bmc_param::GetWidgetValue() { return m_parameter ? m_parameter->GetNormalised() : 0.0f; }

std::string control_mapper_bmc_param::GetHint() { return m_parameter ? m_parameter->GetHint() : std::string{}; }

void control_mapper_bmc_param::OnValueChanged() {
    if (m_widget && m_parameter) m_widget->SetValue(m_parameter->GetNormalised());
}

// ---- control_mapper_bmc_enum -----------------------------------------------

control_mapper_bmc_enum::control_mapper_bmc_enum(generic_parameter* parameter, int mode, std::string value_text)
    : m_mode(mode), m_value_text(std::move(value_text)) {
    // Done in the body, once m_mode and m_value_text are set, since a notification during the call
    // reads both.
    SetParameter(parameter);
}

void control_mapper_bmc_enum::SetParameter(Notifier* parameter) {
    // Stored before the base call, because OnValueChanged reads it.
    m_parameter = static_cast<generic_parameter*>(parameter);
    ParamWatcher::SetParameter(parameter);
}

float control_mapper_bmc_enum::GetWidgetValue() {
    if (m_parameter == nullptr) return 0.0f;
    if (m_mode == kModeContinuous) {
        int min = 0;
        int max = 0;
        GetEnumListRange(m_parameter->GetEnumList(), min, max);
        if (max == min) return 0.0f;
        const double value = StringToLong(m_parameter->GetValueText(), 10);
        // Over a range of 2..10 the value 4 gives 2 / 8 = 0.25. Both differences are taken in
        // double, so a very wide range can't overflow int.
        return static_cast<float>((value - min) / (static_cast<double>(max) - min));
    }
    if (!m_value_text.empty()) return m_parameter->GetValueText() == m_value_text ? 1.0f : 0.0f;
    return 0.0f;
}

std::string control_mapper_bmc_enum::GetHint() { return m_parameter ? m_parameter->GetHint() : std::string{}; }

void control_mapper_bmc_enum::OnValueChanged() {
    if (m_widget == nullptr || m_parameter == nullptr) return;
    // A step button is left alone: it stands for no particular value.
    if (m_mode == kModeContinuous || !m_value_text.empty()) m_widget->SetValue(GetWidgetValue());
}

void control_mapper_bmc_enum::OnWidgetValue(float x) {
    if (m_parameter == nullptr) return;
    if (m_mode == kModeContinuous) {
        m_parameter->SetNormalised(x);
        return;
    }
    if (!m_value_text.empty()) {
        // Only a press chooses; the release, with x at 0, leaves the value as it is.
        if (m_widget && x > 0.0f) m_parameter->SetValueText(m_value_text);
        return;
    }
    // In step mode OnValueChanged doesn't move the widget, so its pressed or released position is
    // passed back here.
    if (m_widget) m_widget->SetValue(x);
    if (x > 0.0f) Step();
}

void control_mapper_bmc_enum::Step() {
    const int value = StringToLong(m_parameter->GetValueText(), 10);
    const std::string list = m_parameter->GetEnumList();
    // Searching back from position 0 matches only at the start of the list text.
    if (list.rfind("range", 0) == 0) {
        // Every number of the range is an item: step by arithmetic, so a
        // huge range costs nothing.
        int min = 0;
        int max = 0;
        GetEnumListRange(list, min, max);
        if (max < min) return;
        // A value outside the range restarts at an end: over 0..5 the value 9 steps up to 0 and
        // down to 5. The strict tests below also keep value + 1 and value - 1 within int.
        const bool inside = value >= min && value <= max;
        int chosen = 0;
        if (m_mode == kModeStepUp) {
            chosen = (inside && value < max) ? value + 1 : min;
        } else {
            chosen = (inside && value > min) ? value - 1 : max;
        }
        m_parameter->SetValueText(IntToString(chosen));
        return;
    }
    std::vector<int> values;
    it_enum_list it(list);
    for (it.First(); !it.IsDone(); it.Next()) values.push_back(it.CurrentItem()->value);
    if (values.empty()) return;

    size_t at = values.size();  // the first item holding the value; none: past the end
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value) {
            at = i;
            break;
        }
    }
    // With items 3, 7, 9 and the value 9, up wraps to 3 and down gives 7. A value not in the list
    // leaves at as 3, so up gives 3 and down gives 9.
    size_t chosen = 0;
    if (m_mode == kModeStepUp) {
        chosen = (at + 1 < values.size()) ? at + 1 : 0;
    } else {
        chosen = (at > 0 && at < values.size()) ? at - 1 : values.size() - 1;
    }
    m_parameter->SetValueText(IntToString(values[chosen]));
}

}  // namespace kv
