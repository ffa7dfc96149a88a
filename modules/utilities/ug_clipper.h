#pragma once
// "Clipper": out = "Hi Limit" when in is above it, else "Lo Limit" when in
// is below that, else in (the high test comes first, so with the limits
// crossed an input between them gives the high limit). With all three
// inputs static the first samples of the span are clipped once and written
// for one sub-block, then the unit sleeps until an input's state changes.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_clipper : public ug_base {
public:
    enum { PN_IN, PN_HI, PN_LO, PN_OUT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_clipper(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    // Audio thread: the highest input state picks the routine and goes out
    // on "Signal Out".
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    static float Clip(float in, float hi, float lo) { return in > hi ? hi : (in < lo ? lo : in); }

    void ProcessStreaming(int start, int count);
    void ProcessStatic(int start, int count);

private:
    float* m_in = nullptr;
    float* m_hi = nullptr;
    float* m_lo = nullptr;
    float* m_out = nullptr;
    silent_input m_silence;
};

}  // namespace kv
