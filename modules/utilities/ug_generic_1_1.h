#pragma once
// The base of the one-input one-output units: "Signal in" to "Signal Out"
// through the member's transform (ProcessSignal). The input's state passes
// to the output unchanged. While the input streams the transform runs on
// every span; when it turns static the transform still runs over whole
// spans for one more sub-block, then the unit sleeps until the input's
// state changes again. The members keep no time-based state.
#include <cstdint>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_generic_1_1 : public ug_base {
public:
    enum { PN_IN, PN_OUT };

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: the transform becomes the routine, then the base opens.
    void Open() override;
    // Audio thread: passes the state on and picks the streaming or the
    // static routine.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The member's transform of input samples start .. start + count - 1
    // into the same output samples (audio thread).
    virtual void ProcessSignal(int start, int count) = 0;
    // The transform, then the sleep countdown.
    void ProcessStatic(int start, int count);

protected:
    float* m_in = nullptr;
    float* m_out = nullptr;
    silent_input m_silence;
};

}  // namespace kv
