#pragma once
// "8 Stage Env": eight segments, each with its own rate and level input.
// "Sus Seg" chooses the segment that holds while the gate is high ("None",
// or any value outside 0..7: no hold) and "End Seg" the last segment
// (0..7; other values are taken as the nearest of them, since the segment
// index reaches the rate and level inputs).
#include <cstdint>
#include <new>
#include <vector>

#include "modules/envelopes/ug_envelope.h"

namespace kv {

class ug_8_stage : public ug_envelope {
public:
    // "Rate k" is pin PN_RATE_0 + 2k, "Level k" pin PN_LEVEL_0 + 2k.
    enum {
        PN_GATE = 0,
        PN_RATE_0 = 1,
        PN_LEVEL_0 = 2,
        PN_OVERALL_LEVEL = 17,
        PN_SIGNAL_OUT = 18,
        PN_SUS_SEG = 19,
        PN_END_SEG = 20,
    };
    // The "Sus Seg" choice that names no segment.
    static constexpr int16_t kNoHold = 10;

    ug_8_stage();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_8_stage(); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Maps the pins onto the segments, then the engine's open.
    void Open() override;
    // "Sus Seg" and "End Seg" take effect at once (the segment in progress
    // runs on); other inputs as the engine says.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The choices as the pins deliver them.
    int16_t m_sus_seg = 2;
    int16_t m_end_seg = 4;

protected:
    // Hold and end segment from the choices.
    void ReadSegmentSettings() override;
};

}  // namespace kv
