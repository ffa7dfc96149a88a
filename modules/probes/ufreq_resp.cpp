/*
 * Declares the pins of a unit that does no processing and discards the state changes sent to it.
 */
#include "modules/probes/ufreq_resp.h"

namespace kv {

// The pins stand in the order of the PN_ enum, so both change together.
void UFreqResp::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "");
    pins.emplace_back(nullptr, "Osc Freq", DR_OUT, DT_AUDIO, "", "", 0, "");
    pins.emplace_back(nullptr, "Flt Freq", DR_OUT, DT_AUDIO, "", "", 0, "");
    pins.emplace_back(&m_test_points, "Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0, "");
}

void UFreqResp::QueueStateChange(uint32_t /*time*/, plug_connection* /*connection*/, state_type /*state*/) {}

}  // namespace kv
