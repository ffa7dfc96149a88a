#pragma once
// A MIDI source for the engine tests: plays a script of MIDI words at their
// times, as the host's MIDI input does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/interface_object.h"
#include "engine/midi_buffer.h"
#include "engine/uplug.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

inline int32_t MidiWord(int status, int data1, int data2) { return status | (data1 << 8) | (data2 << 16); }

// Appends each scripted entry to its "MIDI Out" ring in the span that holds
// its time, and wakes its receivers.
class MidiFeed : public TestUnit {
public:
    enum { PN_OUT };
    // Without a sort order the engine places it by its wires.
    MidiFeed() = default;
    explicit MidiFeed(int32_t sort_order) { m_sort_order = sort_order; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
    }
    void SetupPlugs() override { CreateAllBuffers(); }
    void Play(uint32_t time, int32_t word) { m_script.push_back({time, 0, word}); }
    void ProcessBlock(int sample_frames) override {
        const uint32_t end = m_clock + static_cast<uint32_t>(sample_frames);
        bool added = false;
        while (m_next < m_script.size() && ClockBefore(m_script[m_next].m_time, end)) {
            GetPlug(PN_OUT)->GetMidiBuffer()->Add(m_script[m_next++]);
            added = true;
        }
        if (added) GetPlug(PN_OUT)->WakeReceivers();
        ug_base::ProcessBlock(sample_frames);
    }

    std::vector<midi_buffer_entry> m_script;
    size_t m_next = 0;
};

}  // namespace kv::test
