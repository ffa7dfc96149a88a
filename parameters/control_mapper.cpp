/*
 * Joins a feature and a widget control as a stored binding asks, directly or through a new mapper
 * that must pass CanConnect before Connect. Once connected, a mapper has no owner here and ends
 * itself in Detach.
 */
#include "parameters/control_mapper_base.h"
#include "parameters/control_mapper2.h"
#include "parameters/control_mapper_event_trig.h"

namespace kv {

control_mapper_base* control_mapper_base::Create(int kind) {
    switch (kind) {
        case MAPPER_FLOAT_TO_EVENT: return new control_mapper_event_trig;
        default: return nullptr;
    }
}

bool ApplyBinding(generic_feature* feature, generic_control* control, int mapper_kind) {
    if (feature == nullptr || control == nullptr) return false;
    if (mapper_kind == MAPPER_DIRECT_LINK) return control->AcceptsFeature(feature) && control->Bind(feature);
    control_mapper_base* mapper = control_mapper_base::Create(mapper_kind);
    if (mapper == nullptr) return false;
    if (!mapper->CanConnect(feature, control)) {
        delete mapper;
        return false;
    }
    mapper->Connect(feature, control);
    return true;
}

bool control_mapper2::CanConnect(generic_feature* feature, generic_control* control) {
    if (feature == nullptr || control == nullptr) return false;
    // The cast picks the base the widget control will see, the same one Connect binds.
    return control->AcceptsFeature(static_cast<variable_float_normalised*>(this)) &&
           dynamic_cast<generic_event*>(feature) != nullptr;
}

void control_mapper2::Connect(generic_feature* feature, generic_control* control) {
    // The trigger first: binding the widget control may detach it from a
    // mapper it had, which deletes that one, never this.
    event_trigger_control::Bind(feature);
    control->Bind(static_cast<variable_float_normalised*>(this));
}

void control_mapper2::Detach(generic_control* control) {
    variable_float_normalised::Detach(control);
    // The base call has to come first, as it takes the control off the list tested here. After the
    // delete no member may be touched.
    if (GetControls().empty()) delete this;
}

void control_mapper_event_trig::SetValue(float value) {
    const bool state = value > 0.5f;
    // Values that stay on one side of 0.5 stop here: 0.2, 0.9, 0.7, 0.5 fires once, at the last.
    if (state == m_state) return;
    m_state = state;
    if (!state) Trigger();
}

}  // namespace kv
