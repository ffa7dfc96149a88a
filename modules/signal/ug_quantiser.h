#pragma once
// "Quantiser": "Signal In" set to the multiple of "Step Size" nearest to it,
// halves going up; a step not above 1e-9 (or NaN) counts as 1e-9.
// "Rectifier": the absolute value of "Signal in".
// Both on the shared bases: the quantiser's routines follow from its
// inputs' states like the math units', the rectifier's like every
// one-in one-out unit's.
#include <new>
#include <vector>

#include "modules/math/ug_math_base.h"
#include "modules/utilities/ug_generic_1_1.h"

namespace kv {

class ug_quantiser : public ug_math_base {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_quantiser(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void ProcessBothStreaming(int start, int count) override;
    // Static step: 1 / step and step / 2 are each held in single precision.
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

class ug_rectifier : public ug_generic_1_1 {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_rectifier(); }
    ug_base* Create() override { return CreateInstance(); }
    void ProcessSignal(int start, int count) override;
};

}  // namespace kv
