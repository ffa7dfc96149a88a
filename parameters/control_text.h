#pragma once
// The widget side of a text: a control bound to a variable_text (the
// picture name of a free "Bitmap", for one).
//
// GUI thread.
#include <string>

#include "parameters/variable_holders.h"

namespace kv {

class control_text : public generic_control {
public:
    bool AcceptsFeature(generic_feature* feature) override;
    // Passes the text to the bound variable; nothing when unbound.
    void SetText(const std::string& text);
    // The bound variable's text; empty when unbound.
    std::string GetText();
};

}  // namespace kv
