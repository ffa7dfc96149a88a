/*
 * Declares the pins of a unit that does no processing and, at open, draws a random start time from
 * the engine's generator.
 */
#include "modules/probes/uthrasher.h"


#include "engine/core/kv_audio_master.h"

namespace kv {

void UThrasher::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x1, "");
    pins.emplace_back(nullptr, "Freq", DR_OUT, DT_AUDIO, "", "", 0x1, "");
    pins.emplace_back(nullptr, "Resonance", DR_OUT, DT_AUDIO, "", "", 0x1, "");
    pins.emplace_back(&m_test_points, "Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0, "");
}

void UThrasher::Open() {
    ug_base::Open();
    m_master->m_random.SeedFromClockUnlessSeeded();
    // The mask keeps the low four bits: a draw of 37 gives a start 5 samples after the clock.
    m_start_time = m_clock + static_cast<uint32_t>(m_master->m_random.Next() & 15);
}

}  // namespace kv
