#pragma once
// The engine unit of "Peak Meter": an LED unit (ug_led) in peak mode. Each
// tick turns the peak since the last tick into a level, in decibels (90 at
// 0 dB of twice the peak, 2.25 per dB) or linear (100 for 1.0); the level
// rises at once and falls by at most 20 per tick.
//
// Audio thread.
#include <new>
#include <vector>

#include "modules/displays/ug_led.h"

namespace kv {

class ug_peak_meter : public ug_led {
public:
    enum { PN_SIGNAL_IN, PN_RESPONSE };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_peak_meter(); }

    ug_peak_meter() { m_mode = MODE_PEAK_METER; }

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
};

}  // namespace kv
