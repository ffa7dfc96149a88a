#pragma once
// Mix-in of widgets whose parts can be bound to features: each bindable
// part is a control with an index and a name ("Animation Position",
// "Filename", ...). A free panel control binds its stored binding records
// to these indexes.
//
// GUI thread.
#include <string>

namespace kv {

class generic_control;

class has_control_properties {
public:
    virtual ~has_control_properties() = default;

    // The control of index id and its name; false (and nothing set) when
    // the widget has no such control. The control stays the widget's.
    virtual bool GetControlProperty(int /*id*/, std::string& /*name*/, generic_control*& /*control*/) {
        return false;
    }
};

}  // namespace kv
