#pragma once
// A scripted MIDI source for engine tests and benchmarks: plays MIDI words
// at their sample times into its ring, as the host's MIDI input unit does.
// The word builders pack a channel message as the ring holds it: status
// byte in bits 0-7, first data byte in bits 8-15, second in bits 16-23.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"

namespace kv::test {

constexpr int32_t NoteOnWord(int channel, int key, int velocity) {
    return (0x90 | channel) | key << 8 | velocity << 16;
}
constexpr int32_t NoteOffWord(int channel, int key, int velocity = 64) {
    return (0x80 | channel) | key << 8 | velocity << 16;
}
constexpr int32_t ControllerWord(int channel, int controller, int value) {
    return (0xB0 | channel) | controller << 8 | value << 16;
}
constexpr int32_t ProgramWord(int channel, int program) { return (0xC0 | channel) | program << 8; }
constexpr int32_t PressureWord(int channel, int value) { return (0xD0 | channel) | value << 8; }
// Pitch bend: the 14-bit value as its low and high 7 bits (8192 = centre).
constexpr int32_t BendWord(int channel, int lsb, int msb) { return (0xE0 | channel) | lsb << 8 | msb << 16; }
// Any message from its status byte (channel included) and data bytes.
constexpr int32_t MidiWord(int status, int data1, int data2) { return status | data1 << 8 | data2 << 16; }

// Writes scheduled MIDI words into its "MIDI Out" ring in the span that
// holds their time, or up to m_lookahead samples earlier (as units that
// schedule ahead do), and wakes the units it feeds, as a MIDI input unit
// does with host events.
class MidiScript : public ug_base {
public:
    enum { PN_MIDI_OUT };
    // Without a sort order the engine places it by its wires.
    MidiScript() { UseOwnProcessBlock(); }
    explicit MidiScript(int32_t sort_order) : MidiScript() { m_sort_order = sort_order; }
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
        const uint32_t end = m_clock + static_cast<uint32_t>(sample_frames) + m_lookahead;
        bool wrote = false;
        while (m_next < m_script.size() && ClockBefore(m_script[m_next].first, end)) {
            m_ring.Add(m_script[m_next].first, m_script[m_next].second);
            ++m_next;
            wrote = true;
        }
        if (wrote) GetPlug(PN_MIDI_OUT)->WakeReceivers();
        ug_base::ProcessBlock(sample_frames);
    }

    uint32_t m_lookahead = 0;

private:
    UMidiBuffer m_ring;
    std::vector<std::pair<uint32_t, int32_t>> m_script;
    size_t m_next = 0;
};

}  // namespace kv::test
