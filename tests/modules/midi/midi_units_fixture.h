#pragma once
// What the MIDI unit tests share: a sink that logs each entry it receives
// with its stamp and the block it arrived in, and a container engine with
// a MIDI script source.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"
#include "tests/engine/voices/notes_fixture.h"

namespace kv::test {

struct MidiSeen {
    uint32_t time;   // the entry's stamp
    int32_t word;
    uint32_t block;  // the clock at the start of the block that read it
    bool operator==(const MidiSeen&) const = default;
};

// Never sleeps, so it reads every entry in the block its source wrote it.
class MidiLog : public ug_base {
public:
    MidiLog() { UseOwnProcessBlock(); }
    static ug_base* CreateInstance() { return new (std::nothrow) MidiLog(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "");
    }
    void Open() override {
        m_flags |= UGF_NEVER_SLEEP;
        SET_PROCESS(&ug_base::ProcessNothing);
        ug_base::Open();
    }
    void ProcessBlock(int sample_frames) override {
        while (!m_in.IsEmpty()) {
            const midi_buffer_entry e = m_in.Next();
            m_seen.push_back({e.m_time, e.m_message, m_clock});
        }
        ug_base::ProcessBlock(sample_frames);
    }
    // (time, word) pairs, in arrival order.
    std::vector<std::pair<uint32_t, int32_t>> Words() const {
        std::vector<std::pair<uint32_t, int32_t>> list;
        for (const MidiSeen& s : m_seen) list.push_back({s.time, s.word});
        return list;
    }
    std::vector<MidiSeen> m_seen;

private:
    midi_input m_in;
};

}  // namespace kv::test
