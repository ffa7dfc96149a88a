#pragma once
// "ADSR": attack to 10 V, decay to the sustain level, which holds while the
// gate is high, and release to 0. Segment 0 is the attack (rate "Attack",
// target 1.0), segment 1 the decay and sustain (rate "Decay", target
// "Sustain", the hold segment), segment 2 the release (rate "Release",
// target 0, the end segment).
#include <new>
#include <vector>

#include "modules/envelopes/ug_envelope.h"

namespace kv {

class ug_adsr : public ug_envelope {
public:
    enum { PN_GATE, PN_ATTACK, PN_DECAY, PN_SUSTAIN, PN_RELEASE, PN_OVERALL_LEVEL, PN_SIGNAL_OUT };

    ug_adsr();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_adsr(); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Maps the pins onto the segments, then the engine's open.
    void Open() override;
};

}  // namespace kv
