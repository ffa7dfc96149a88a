/*
 * Supplies the pins and segment choices of an eight-segment envelope and leaves the running of it
 * to ug_envelope. The order of the pin list fixes the numbers by which Open finds each segment's
 * plugs. The two choice pins become the hold and end segment at construction and again when either
 * changes.
 */
#include "modules/envelopes/ug_8_stage.h"

#include <algorithm>
#include <string>

#include "engine/core/uplug.h"

namespace kv {

namespace {

// Default rate and level of each segment, in volts.
constexpr const char* kDefaultRates[ug_envelope_base::kMaxSegments] = {"2", "5", "6", "3", "6", "6", "6", "6"};
// With the default choices, hold 2 and end 4, the levels run 10, 6, hold at 8, then 2 and 0 V.
constexpr const char* kDefaultLevels[ug_envelope_base::kMaxSegments] = {"10", "6", "8", "2", "0", "0", "0", "0"};

}  // namespace

ug_8_stage::ug_8_stage() {
    m_segment_count = kMaxSegments;
    // Works on the member defaults 2 and 4, so both segments are valid before a pin delivers a
    // value.
    ReadSegmentSettings();
}

void ug_8_stage::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Gate", DR_IN, DT_AUDIO, "1", "", 0x1,
                      "Triggers the Attack phase when greater then 0 V ");
    // Rate and level must alternate: segment 7 gets pins 15 and 16, which puts "Overall Level" at
    // 17.
    for (int k = 0; k < kMaxSegments; ++k) {
        pins.emplace_back(nullptr, "Rate " + std::to_string(k), DR_IN, DT_AUDIO, kDefaultRates[k], "", 0x1,
                          "Segment rate ( 0 - fastest, 10 - slowest )");
        pins.emplace_back(nullptr, "Level " + std::to_string(k), DR_IN, DT_AUDIO, kDefaultLevels[k], "", 0x1,
                          "End level    (0 - 10V)");
    }
    pins.emplace_back(nullptr, "Overall Level", DR_IN, DT_AUDIO, "10", "", 0x1,
                      "Controls the overall output level.  Handy for adding Velocity sensitivity");
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    pins.emplace_back(&m_sus_seg, "Sus Seg", DR_IN, DT_ENUM, "2", "None=10,0=0,1,2,3,4,5,6,7", 0,
                      "Which segment to 'hold' at until key is released");
    pins.emplace_back(&m_end_seg, "End Seg", DR_IN, DT_ENUM, "4", "range 0,7", 0,
                      "Which segment to stop at, subsequent segments are ignored.");
}

void ug_8_stage::Open() {
    m_segment_count = kMaxSegments;
    for (int k = 0; k < kMaxSegments; ++k) {
        m_rate_plugs[k] = GetPlug(PN_RATE_0 + 2 * k);
        m_level_plugs[k] = GetPlug(PN_LEVEL_0 + 2 * k);
    }
    ug_envelope::Open();
}

void ug_8_stage::ReadSegmentSettings() {
    // The end segment indexes the segment arrays: a stored or wired value
    // outside 0..7 is taken as the nearest end. A hold choice outside 0..7
    // names no segment.
    m_end_segment = std::clamp<int16_t>(m_end_seg, 0, kMaxSegments - 1);
    // "None" arrives as 10, and -1 or 8 also becomes 10, which equals no segment index.
    m_hold_segment = m_sus_seg >= 0 && m_sus_seg < kMaxSegments ? m_sus_seg : kNoHold;
}

void ug_8_stage::InputStateChanged(uint32_t time, plug_connection* connection, state_type state) {
    // Either pin rereads both choices; the event still goes on to the engine.
    if (connection->m_target == GetPlug(PN_SUS_SEG) || connection->m_target == GetPlug(PN_END_SEG))
        ReadSegmentSettings();
    ug_envelope::InputStateChanged(time, connection, state);
}

}  // namespace kv
