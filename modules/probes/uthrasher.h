#pragma once
// The unit of "Thrasher": the pins of a filter stress test ("Signal in",
// frequency and resonance out, the number of test points) and no
// processing. It is listed and runs ProcessNothing; its outputs stay zero.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"

namespace kv {

class UThrasher : public ug_base {
public:
    enum { PN_SIGNAL_IN, PN_FREQ, PN_RESONANCE, PN_TEST_POINTS };

    static ug_base* CreateInstance() { return new (std::nothrow) UThrasher(); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: listed as every unit; seeds the engine's random
    // generator only when nothing has (so a seeded render repeats) and
    // draws its start time from it.
    void Open() override;

    // The unit clock at open plus 0..15 samples; read by nothing.
    uint32_t StartTime() const { return m_start_time; }

    // Stored by the engine, read by nothing.
    double m_test_points = 20.0;

private:
    uint32_t m_start_time = 0;
};

}  // namespace kv
