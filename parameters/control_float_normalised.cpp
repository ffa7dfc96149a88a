/*
 * Carries a 0..1 value between a control and its bound feature. Both accessors cast m_feature
 * again on each call, and a null feature casts to null, which covers the unbound case.
 */
#include "parameters/control_float_normalised.h"

namespace kv {

bool control_float_normalised::AcceptsFeature(generic_feature* feature) {
    return dynamic_cast<variable_float_normalised*>(feature) != nullptr;
}

void control_float_normalised::SetValue(float value) {
    if (auto* variable = dynamic_cast<variable_float_normalised*>(m_feature)) variable->SetValue(value);
}

float control_float_normalised::GetValue() {
    auto* variable = dynamic_cast<variable_float_normalised*>(m_feature);
    return variable ? variable->GetValue() : 0.0f;
}

}  // namespace kv
