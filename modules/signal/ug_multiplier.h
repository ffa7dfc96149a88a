#pragma once
// "Level Adj" and "Ring Modulator": the product of two signals in the
// 1.0 = 10 V scale (5 V times 2 V gives 1 V). A static 0 V on either input
// makes the output a static 0 and lets the unit sleep.
#include <new>
#include <vector>

#include "modules/math/ug_math_base.h"

namespace kv {

class ug_multiplier : public ug_math_base {
public:
    ug_multiplier() { m_kind = OP_MULTIPLYING; }
    static ug_base* CreateInstance() { return new (std::nothrow) ug_multiplier(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void ProcessBothStreaming(int start, int count) override;
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

}  // namespace kv
