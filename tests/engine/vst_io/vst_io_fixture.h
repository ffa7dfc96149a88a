#pragma once
// A fake effect that drives the VST input and output units the way the
// plug-in's effect does for one host block, and small units for patches
// around them: a MIDI logger that sees entries as engine events (the
// scripted MIDI source and the audio relay are the shared ones of the engine
// tests).
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/core/kv_audio_master.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_event.h"
#include "engine/core/uplug.h"
#include "engine/vst_io/ug_vst_in.h"
#include "engine/vst_io/ug_vst_out.h"
#include "tests/engine/support/container_engine.h"
#include "tests/engine/support/midi_script.h"
#include "tests/engine/support/relay.h"
#include "tests/engine/support/test_root.h"
#include "tests/engine/support/vst_io_slots.h"

namespace kv::test {

// What the effect does around the engine in one host block: buffers to the
// units, host MIDI into the input unit, the engine's block, the patch's MIDI
// collected from the output unit. Messages sent to the host are kept with
// the number of the block that sent them (storage reserved up front, so the
// allocation test can run it).
class FakeEffect : public VstIoSlots {
public:
    struct Sent {
        int block;
        host_midi_message message;
    };

    FakeEffect() { m_sent.reserve(20000); }

    // The effect's resume sets the mode back to replacing (and builds a new
    // engine, which the test does).
    void Resume() { m_replacing = true; }

    // processReplacing (accumulate false) or process (accumulate true).
    void Block(KvAudioMaster& master, const std::vector<float*>& inputs, const std::vector<float*>& outputs,
               int frames, std::span<const HostMidiEvent> events = {}, bool accumulate = false) {
        if (accumulate) m_replacing = false;
        HandToUnits(inputs, outputs, frames, events);
        master.Process(frames);
        if (m_out) {
            m_out->CollectMidiForHost(frames);
            for (const host_midi_message& m : m_out->HostMidi()) m_sent.push_back({m_block, m});
        }
        ++m_block;
    }

    int m_block = 0;
    std::vector<Sent> m_sent;
};

// Adds a VST I/O unit to the engine with `channels` audio plugs after its
// MIDI plug, as the document makes them for the plug-in's channels.
template <class Unit>
Unit* AddVstIo(ContainerEngine& engine, VstIoHost* host, int channels) {
    Unit* unit = engine.Add<Unit>();
    if (host) unit->SetHost(host);
    const int32_t direction = std::is_same_v<Unit, ug_vst_in> ? DR_OUT : DR_IN;
    for (int i = 0; i < channels; ++i) unit->AddPlug(new UPlug(unit, direction, DT_AUDIO));
    unit->SetupPlugs();
    return unit;
}

// Turns every entry of its input into an engine event and records, for each
// event it handles, its time, the clock at which it was handled and the
// MIDI word.
class MidiEventLog : public TestUnit {
public:
    struct Seen {
        uint32_t time;
        uint32_t handled_at;
        int32_t message;
    };
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_reader, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
    }
    explicit MidiEventLog(size_t reserve = 0) {
        UseOwnProcessBlock();
        m_seen.reserve(reserve);
    }
    void Open() override {
        SET_PROCESS(&MidiEventLog::ProcessNothing);
        ug_base::Open();
    }
    void ProcessBlock(int sample_frames) override {
        QueueMidiEvents(&m_reader, -1, 0);
        ug_base::ProcessBlock(sample_frames);
    }
    void HandleEvent(ug_event* e) override {
        if (e->m_type == UET_MIDI)
            m_seen.push_back({e->m_time, m_clock, e->m_value1});
        else
            ug_base::HandleEvent(e);
    }
    midi_input m_reader;
    std::vector<Seen> m_seen;
};

}  // namespace kv::test
