#pragma once
// "X-Mix": a cross fade from "Input A" (+5 V on "Mix") to "Input B" (-5 V),
// both at gain 0.5 at 0 V under the linear law, about 0.707 under the
// equal-power and square-root laws (the pan's curve tables). "Mix" beyond
// +-5 V is clamped. With static inputs and a static "Mix" the output is
// written for one sub-block, then the unit sleeps until an input's state
// changes.
#include <cstdint>
#include <new>
#include <vector>

#include "modules/amplifiers/ug_pan.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_cross_fade : public ug_pan {
public:
    enum { PN_A, PN_B, PN_MIX, PN_OUT, PN_LAW };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_cross_fade(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: the pan's tables and curve, then the static routine.
    void Open() override;
    // Audio thread: a new law or a static "Mix" recomputes the gains; the
    // inputs' states pick the routine and go out on "Signal Out".
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // Gain 1 weighs B, gain 2 weighs A.
    void ProcessFixedGains(int start, int count);
    void ProcessStatic(int start, int count);
    // "Mix" read per sample: along the law's curve, or linear under law 0.
    void ProcessCurve(int start, int count);
    void ProcessLinear(int start, int count);

private:
    float* m_a = nullptr;
    float* m_b = nullptr;
    float* m_mix = nullptr;
    float* m_out = nullptr;
    silent_input m_zeros;
};

}  // namespace kv
