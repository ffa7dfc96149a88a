#pragma once
// "Sample and Hold": on a rise of "Hold" to strictly above 0 V, after it
// has been at or below 0 V since the last capture, the "Audio" sample is
// taken and held on "Output". A "Hold" that starts above 0 V captures
// nothing until it has gone down and up again. Never sleeps; the output's
// state follows "Hold"'s, since only "Hold" can change the output.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_sample_hold : public ug_base {
public:
    enum { PN_AUDIO, PN_HOLD, PN_OUTPUT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_sample_hold(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    void ProcessHold(int start, int count);

private:
    float* m_audio = nullptr;
    float* m_hold = nullptr;
    float* m_out = nullptr;
    bool m_armed = false;
    float m_held = 0.0f;
    silent_input m_silence;
};

}  // namespace kv
