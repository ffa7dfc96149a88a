#pragma once
// "Comparator": "Hi Out Val" (volts) on "Output" while "Input A" is above
// "Input B", else "Lo Out Val" (equal inputs and a NaN give the low value).
// A static input is read once per span; with both static the comparison is
// made once and written for one sub-block, then the unit sleeps until an
// input's (or a value's) state changes.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_comparator : public ug_base {
public:
    enum { PN_A, PN_B, PN_OUT, PN_HI_VALUE, PN_LO_VALUE };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_comparator(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    // Audio thread: picks the routine from the inputs' states; the larger
    // state goes out on "Output".
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    void ProcessBothStreaming(int start, int count);
    void ProcessAStatic(int start, int count);
    void ProcessBStatic(int start, int count);
    void ProcessStatic(int start, int count);

private:
    float Compare(float a, float b) const {
        return a > b ? static_cast<float>(m_hi_value * 0.1) : static_cast<float>(m_lo_value * 0.1);
    }

    float* m_a = nullptr;
    float* m_b = nullptr;
    float* m_out = nullptr;
    double m_hi_value = 0.0;  // volts
    double m_lo_value = 0.0;
    silent_input m_silence;
};

}  // namespace kv
