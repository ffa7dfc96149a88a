#pragma once
// The unit of "Freq Response Test": the pins of a frequency-response
// measurement ("Signal in", the test oscillator's and filter's frequencies
// out, the number of test points) and no processing. It is never entered in
// the engine's active list: its outputs keep the zeros they were made with.
// Its document object hands it the curve table it draws (102 rows of 12
// curves' heights in pixels); this unit leaves the table as it finds it.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"

namespace kv {

class UFreqResp : public ug_base {
public:
    enum { PN_SIGNAL_IN, PN_OSC_FREQ, PN_FLT_FREQ, PN_TEST_POINTS };

    static ug_base* CreateInstance() { return new (std::nothrow) UFreqResp(); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Does nothing: the unit is not listed and never runs.
    void Open() override {}
    // Drops the change: nothing here reads an input, and a unit that never
    // runs would keep every queued event (one per change of its source,
    // for as long as the engine plays).
    void QueueStateChange(uint32_t time, plug_connection* connection, state_type state) override;

    static constexpr int kTableRows = 102;
    static constexpr int kTableColumns = 12;
    // Set-up (GUI thread): the document object's curve table, row j the
    // heights at x = j.
    void SetCurveTable(int32_t (*table)[kTableColumns]) { m_curve_table = table; }
    int32_t (*CurveTable() const)[kTableColumns] { return m_curve_table; }

    // Stored by the engine, read by nothing.
    double m_test_points = 20.0;

private:
    int32_t (*m_curve_table)[kTableColumns] = nullptr;
};

}  // namespace kv
