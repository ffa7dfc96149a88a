#pragma once
// "Fixed Values": one renameable output per value the document holds, each
// carrying its value text in volts. The unit computes nothing: the engine
// fills each output's block from the text when it is built and again on
// every edit (the outputs are value outputs), and the unit sleeps.
#include <new>
#include <vector>

#include "engine/core/ug_base.h"

namespace kv {

class ug_fixed_values : public ug_base {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_fixed_values(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
};

}  // namespace kv
