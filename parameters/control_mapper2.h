#pragma once
// The mapper from a widget's 0..1 value to an event of a document object:
// toward the widget it is a 0..1 variable (the widget control binds to it),
// toward the target it is a trigger control (bound to the event). The
// subclass decides when the value fires the event.
//
// Lifetime: the mapper deletes itself when the last widget control leaves
// its variable (the widget was destroyed, or its control was bound
// elsewhere), so it lives exactly as long as the widget's binding. The
// target event going away only unbinds the trigger.
//
// GUI thread.
#include "parameters/control_mapper_base.h"
#include "parameters/variable_holders.h"

namespace kv {

class control_mapper2 : public control_mapper_base, public variable_float_normalised, public event_trigger_control {
public:
    // True when the widget control takes a 0..1 variable (what it binds to)
    // and the feature is an event (what the trigger fires). A control that
    // would accept the event itself is not asked about it: it never binds
    // to it here.
    bool CanConnect(generic_feature* feature, generic_control* control) override;
    // The widget control binds to this mapper's variable, the trigger to
    // the feature. Call only when CanConnect answered true.
    void Connect(generic_feature* feature, generic_control* control) override;
    // The variable part: a control leaving; the last one deletes the mapper.
    void Detach(generic_control* control) override;
};

}  // namespace kv
