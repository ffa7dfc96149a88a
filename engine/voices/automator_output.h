#pragma once
// What a container asks of the output unit of its MIDI automator: the unit
// that turns a control's changed value into MIDI controller messages. The
// unit itself ("MIDI Automator Output") lives with the MIDI modules; the
// container reaches it only through this interface, so the engine core does
// not depend on the MIDI module library.
#include <cstdint>

namespace kv {

class AutomatorOutput {
public:
    // Audio thread, from the engine pass in which the control changed:
    // sends the control's value (0.0 .. 1.0) as controller messages stamped
    // time. controller is the control's controller id (99 NRPN, 101 RPN,
    // negative none); number its NRPN/RPN parameter number.
    virtual void SendController(uint32_t time, int16_t controller, int32_t number, float normalised) = 0;

protected:
    ~AutomatorOutput() = default;
};

}  // namespace kv
