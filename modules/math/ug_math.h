#pragma once
// Arithmetic on signals in volts (1.0 = 10 V): "Multiply" (V1 x V2),
// "Divide" (V1 / V2) and "Subtract" (V1 - V2) on the two-input base;
// "Floor" and "Ceil" (the input brought down or up to a whole volt) on the
// one-in one-out base. Intermediate products and quotients are formed in
// double precision and stored as 32-bit floats. A zero divisor is not
// guarded: the result is an infinity or NaN as IEEE arithmetic gives, which
// is what the module has always output.
#include <new>
#include <vector>

#include "modules/math/ug_math_base.h"
#include "modules/utilities/ug_generic_1_1.h"

namespace kv {

class ug_math_mult : public ug_math_base {
public:
    ug_math_mult() { m_kind = OP_MULTIPLYING; }
    static ug_base* CreateInstance() { return new (std::nothrow) ug_math_mult(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void ProcessBothStreaming(int start, int count) override;
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

class ug_math_div : public ug_math_base {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_math_div(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void ProcessBothStreaming(int start, int count) override;
    // The static operand is folded into one 32-bit constant first:
    // in1 x (0.1 / in2), or (in1 x 0.1) / in2.
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

class ug_math_sub : public ug_math_base {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_math_sub(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void ProcessBothStreaming(int start, int count) override;
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

// 0.1 x floor(10 x in), judged on the exact value of the 32-bit sample.
class ug_math_floor : public ug_generic_1_1 {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_math_floor(); }
    ug_base* Create() override { return CreateInstance(); }
    void ProcessSignal(int start, int count) override;
};

// 0.1 x ceil(10 x in).
class ug_math_ceil : public ug_generic_1_1 {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_math_ceil(); }
    ug_base* Create() override { return CreateInstance(); }
    void ProcessSignal(int start, int count) override;
};

}  // namespace kv
