/*
 * Runs a derived class's ProcessSignal over each span and handles the input's state and the
 * sleeping for it.
 */
#include "modules/utilities/ug_generic_1_1.h"

#include "engine/core/uplug.h"

namespace kv {

void ug_generic_1_1::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x1, "", &m_in);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
}

void ug_generic_1_1::Open() {
    SET_PROCESS(&ug_generic_1_1::ProcessSignal);
    ug_base::Open();
    // The fill must follow the base open, which hands out the buffer addresses that the null test
    // looks at.
    m_silence.Fill(this, {&m_in});
}

void ug_generic_1_1::InputStateChanged(uint32_t time, plug_connection* /*connection*/, state_type state) {
    Resume();
    GetPlug(PN_OUT)->TransmitState(time, state);
    if (state == ST_RUN) {
        SET_PROCESS(&ug_generic_1_1::ProcessSignal);
    } else {
        ResetSleepCountdown();
        SET_PROCESS(&ug_generic_1_1::ProcessStatic);
    }
}

void ug_generic_1_1::ProcessStatic(int start, int count) {
    // A static span is still transformed in full, so a derived class writes one routine only.
    ProcessSignal(start, count);
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
