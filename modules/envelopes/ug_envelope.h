#pragma once
// Envelopes whose segments are timed by rate voltages: each segment ramps
// toward the value of its level input (or a fixed default level) at the
// rate its rate input sets (see ug_envelope_base::RateSeconds). The base of
// the ADSR and the eight-stage envelope, which only say which pins feed
// which segment. Envelopes ignore program changes.
#include <cstdint>

#include "modules/envelopes/ug_envelope_base.h"

namespace kv {

class ug_envelope : public ug_envelope_base {
public:
    ug_envelope();

    // "Gate" edges (or the start and end of a streaming gate); a change of
    // "Overall Level" or of the current segment's rate or level restarts
    // the segment from the present level. Other segments' inputs count when
    // their segment is reached.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Chooses the segment routine from which of the segment's inputs
    // stream, and precomputes a ramp whose inputs are all static.
    void BeginSegment() override;

private:
    static float CurrentValue(const UPlug* plug);
};

}  // namespace kv
