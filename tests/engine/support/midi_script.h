#pragma once
// A scripted MIDI source for engine tests and benchmarks: plays MIDI words
// at their sample times into its ring, as the host's MIDI input unit does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "engine/interface_object.h"
#include "engine/midi_buffer.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"

namespace kv::test {

// Writes scheduled MIDI words into its "MIDI Out" ring at their times and
// wakes the units it feeds, as a MIDI input unit does with host events.
class MidiScript : public ug_base {
public:
    enum { PN_MIDI_OUT };
    static ug_base* CreateInstance() { return new (std::nothrow) MidiScript(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_ring, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
    }
    // Any time from the current clock on; kept in time order.
    void Send(uint32_t time, int32_t word) {
        auto at = std::upper_bound(m_script.begin() + static_cast<std::ptrdiff_t>(m_next), m_script.end(), time,
                                   [](uint32_t t, const std::pair<uint32_t, int32_t>& e) { return t < e.first; });
        m_script.insert(at, {time, word});
    }
    void ProcessBlock(int sample_frames) override {
        const uint32_t end = m_clock + static_cast<uint32_t>(sample_frames);
        bool wrote = false;
        while (m_next < m_script.size() && ClockBefore(m_script[m_next].first, end)) {
            m_ring.Add(m_script[m_next].first, m_script[m_next].second);
            ++m_next;
            wrote = true;
        }
        if (wrote) GetPlug(PN_MIDI_OUT)->WakeReceivers();
        ug_base::ProcessBlock(sample_frames);
    }

private:
    UMidiBuffer m_ring;
    std::vector<std::pair<uint32_t, int32_t>> m_script;
    size_t m_next = 0;
};

}  // namespace kv::test
