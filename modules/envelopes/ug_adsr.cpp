/*
 * Sets up a three-segment envelope on top of ug_envelope, which runs it. The constructor fixes the
 * hold and end segments and the constant targets, and Open then attaches the plugs, whose numbers
 * follow the pin order in ListInterface.
 */
#include "modules/envelopes/ug_adsr.h"

namespace kv {

ug_adsr::ug_adsr() {
    // Segment 1 gets no default here, since its target comes from the "Sustain" plug.
    m_default_levels[0] = 1.0f;
    m_default_levels[2] = 0.0f;
    m_hold_segment = 1;
    m_end_segment = 2;
    m_segment_count = 3;
}

void ug_adsr::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Gate", DR_IN, DT_AUDIO, "1", "", 0x1,
                      "Triggers the Attack phase when greater then 0 V ");
    pins.emplace_back(nullptr, "Attack", DR_IN, DT_AUDIO, "0", "", 0x1,
                      "Controls the rate of the attack, 0 V is quickest, 10 V slowest");
    pins.emplace_back(nullptr, "Decay", DR_IN, DT_AUDIO, "5", "", 0x1, "The Decay rate");
    pins.emplace_back(nullptr, "Sustain", DR_IN, DT_AUDIO, "7", "", 0x1,
                      "The 'hold' level, while the gate is high (key is down)");
    pins.emplace_back(nullptr, "Release", DR_IN, DT_AUDIO, "4", "", 0x1, "The Release rate");
    pins.emplace_back(nullptr, "Overall Level", DR_IN, DT_AUDIO, "10", "", 0x1,
                      "Controls the overall output level.  Handy for adding Velocity sensitivity");
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
}

void ug_adsr::Open() {
    m_rate_plugs[0] = GetPlug(PN_ATTACK);
    m_rate_plugs[1] = GetPlug(PN_DECAY);
    m_rate_plugs[2] = GetPlug(PN_RELEASE);
    // A null level plug makes BeginSegment take m_default_levels instead: 1.0 for the attack, 0.0
    // for the release.
    m_level_plugs[0] = nullptr;
    m_level_plugs[1] = GetPlug(PN_SUSTAIN);
    m_level_plugs[2] = nullptr;
    ug_envelope::Open();
}

}  // namespace kv
