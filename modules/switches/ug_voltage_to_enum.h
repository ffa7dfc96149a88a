#pragma once
// "Voltage To List": a control voltage picks an item of a list. With k
// items, 0 to 10 V is cut into k equal steps and "List Out" takes the value
// of the item whose step the input is in. The list is the choice list of
// the document module's "List Out" plug (set by what it is wired to), read
// at open.
//
// Hysteresis: while item d is current, the input is looked up again only
// below (d - 1/3) / steps or above (d + 4/3) / steps, so a noisy voltage
// does not flicker between items. A static input sets the item once and
// the unit sleeps; a streaming one is watched sample by sample.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"

namespace kv {

class ug_voltage_to_enum : public ug_base {
public:
    enum { PN_SIGNAL_IN, PN_LIST_OUT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_voltage_to_enum(); }

    ug_voltage_to_enum();
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread (or the audio thread for a voice added during play,
    // which copies its first voice's items): reads the list.
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // Open time, before the list is read: the item values to use when the
    // unit has no document module (tests, engine-made units).
    void SetItemValues(std::vector<int16_t> values) { m_item_values = std::move(values); }
    int16_t Value() const { return m_value; }

    void ProcessStreaming(int buffer_offset, int sample_frames);

private:
    // The item for an input value; sends "List Out" when its value changes.
    void SetFromInput(uint32_t time, float x);

    float* m_input = nullptr;
    float m_lower = -1e8f;
    float m_upper = 1e8f;
    int16_t m_value = 0;
    float m_steps = -1.0f;
    std::vector<int16_t> m_item_values;
};

}  // namespace kv
