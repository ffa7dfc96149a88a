#pragma once
// A mapper stands between a widget's control and a feature of a document
// object when the two do not fit directly (a button's 0..1 value driving an
// event, for one). Free panel controls store, per binding, the mapper kind
// that joins the two.
//
// GUI thread.
#include <cstdint>

namespace kv {

class generic_control;
class generic_feature;

// The mapper kinds of stored bindings.
enum control_mapper_kind : int32_t {
    MAPPER_DIRECT_LINK = 0,     // "Direct Link": the control binds to the feature itself
    MAPPER_FLOAT_TO_EVENT = 1,  // "Float to Event": control_mapper_event_trig
};

class control_mapper_base {
public:
    control_mapper_base() = default;
    virtual ~control_mapper_base() = default;
    control_mapper_base(const control_mapper_base&) = delete;
    control_mapper_base& operator=(const control_mapper_base&) = delete;

    // Whether Connect can join this feature and this widget control.
    virtual bool CanConnect(generic_feature* feature, generic_control* control) = 0;
    // Joins them; the mapper then lives as long as the widget control's
    // binding to it (see control_mapper2).
    virtual void Connect(generic_feature* feature, generic_control* control) = 0;

    // A new mapper of a stored kind; null for MAPPER_DIRECT_LINK and for
    // every kind without a mapper.
    static control_mapper_base* Create(int kind);
};

// Binds one stored binding: MAPPER_DIRECT_LINK binds the control to the
// feature when it accepts it; another kind makes its mapper and connects it
// when CanConnect says so, and deletes it otherwise; a kind without a
// mapper binds nothing. A missing feature or control binds nothing. True
// when something was bound.
bool ApplyBinding(generic_feature* feature, generic_control* control, int mapper_kind);

}  // namespace kv
