#pragma once
// Small units for the graph tests: audio sources and recorders, a MIDI
// recorder (MIDI comes from the shared MidiScript, the polyphonic relay is
// the shared Relay), a note source that records its notes and shows the key
// on an output, a control that records routed values, and an automator
// output stand-in.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"
#include "engine/voices/automator_output.h"
#include "engine/voices/ug_control.h"
#include "engine/voices/ug_notesource.h"
#include "tests/engine/support/midi_script.h"
#include "tests/engine/support/relay.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

// A unit with only the plugs a graph needs: n audio inputs then m audio
// outputs; processes nothing. For ordering and walk tests.
class Node : public TestUnit {
public:
    explicit Node(int inputs = 1, int outputs = 1, int32_t input_flags = 0) :
        m_inputs(inputs), m_outputs(outputs), m_input_flags(input_flags) {}
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        for (int i = 0; i < m_inputs; ++i)
            pins.emplace_back(nullptr, "In " + std::to_string(i), DR_IN, DT_AUDIO, "0", "", m_input_flags, "");
        for (int i = 0; i < m_outputs; ++i)
            pins.emplace_back(nullptr, "Out " + std::to_string(i), DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    ug_base* Create() override { return new Node(m_inputs, m_outputs, m_input_flags); }
    UPlug* In(int i = 0) { return GetPlug(i); }
    UPlug* Out(int i = 0) { return GetPlug(m_inputs + i); }

    int m_inputs;
    int m_outputs;
    int32_t m_input_flags;
};

// A static audio source at a value; its value can be set at a time.
class Level : public TestUnit {
public:
    enum { PN_OUT };
    explicit Level(float value = 0.0f) : m_value(value) {}
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    ug_base* Create() override { return new Level(m_value); }
    void Open() override {
        SET_PROCESS(&Level::ProcessLevel);
        ug_base::Open();
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
    }
    void ProcessLevel(int offset, int n) {
        float* out = GetPlug(PN_OUT)->GetSamplePtr();
        for (int i = 0; i < n; ++i) out[offset + i] = m_value;
    }
    float m_value;
};

// Streams (clock mod 256) / 256 * scale: exact in float, so sums are exact.
class Stream : public TestUnit {
public:
    enum { PN_OUT };
    explicit Stream(float scale = 1.0f) : m_scale(scale) {}
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    ug_base* Create() override { return new Stream(m_scale); }
    void Open() override {
        SET_PROCESS(&Stream::ProcessStream);
        ug_base::Open();
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
    }
    float ValueAt(uint32_t clock) const { return m_scale * static_cast<float>(clock % 256u) / 256.0f; }
    void ProcessStream(int offset, int n) {
        float* out = GetPlug(PN_OUT)->GetSamplePtr();
        for (int i = 0; i < n; ++i) out[offset + i] = ValueAt(m_clock + static_cast<uint32_t>(i));
    }
    float m_scale;
};

// Records every sample of its input (the shared end of a patch: its input
// does not let polyphony pass).
class Probe : public TestUnit {
public:
    enum { PN_IN };
    explicit Probe(int32_t flags = IOF_NO_POLY) : m_pin_flags(flags) {}
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", m_pin_flags, "");
    }
    ug_base* Create() override { return new Probe(m_pin_flags); }
    void Open() override {
        SET_PROCESS(&Probe::ProcessRecord);
        ug_base::Open();
    }
    void ProcessRecord(int offset, int n) {
        const float* in = GetPlug(PN_IN)->GetSamplePtr();
        for (int i = 0; i < n; ++i) m_samples.push_back(in ? in[offset + i] : 0.0f);
    }
    int32_t m_pin_flags;
    std::vector<float> m_samples;  // one per sample since the engine started
};

// Records every MIDI entry its input reads, with the entry's time.
class MidiLog : public TestUnit {
public:
    enum { PN_IN };
    MidiLog() { UseOwnProcessBlock(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
    }
    void SetupPlugs() override { CreateAllBuffers(); }
    void ProcessBlock(int sample_frames) override {
        midi_input* reader = GetPlug(PN_IN)->GetMidiReader();
        while (!reader->IsEmpty()) m_entries.push_back(reader->Next());
        ug_base::ProcessBlock(sample_frames);
    }
    std::vector<midi_buffer_entry> m_entries;
};

// A note source whose "Key" output holds key / 1000 while its note sounds
// and 0 after the note-off; every note event it receives is recorded.
class KeyNoteSource : public ug_notesource {
public:
    enum { PN_KEY = PN_NOTESOURCE_COUNT };
    struct note {
        char kind;  // 'n' note-on, 'f' note-off, 'r' retrigger
        uint32_t time;
        int channel;
        int key;
        int velocity;
        bool operator==(const note&) const = default;
    };
    ug_base* Create() override { return new KeyNoteSource(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        ug_notesource::ListInterface(pins);
        pins.emplace_back(nullptr, "Key", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        ug_notesource::Open();
        GetPlug(PN_KEY)->TransmitState(m_clock, ST_ONE_OFF);
    }
    void NoteOn(int channel, int key, int velocity) override {
        ug_notesource::NoteOn(channel, key, velocity);
        m_notes.push_back({'n', m_clock, channel, key, velocity});
        SetLevel(static_cast<float>(key) / 1000.0f);
    }
    void NoteOff(int channel, int key, int velocity) override {
        m_notes.push_back({'f', m_clock, channel, key, velocity});
        SetLevel(0.0f);
    }
    void NoteRetrigger(int channel, int key, int velocity) override {
        m_notes.push_back({'r', m_clock, channel, key, velocity});
    }
    void ProcessOutputs(int offset, int n) override {
        float* out = GetPlug(PN_KEY)->GetSamplePtr();
        for (int i = 0; i < n; ++i) out[offset + i] = m_level;
    }
    void SetLevel(float level) {
        // The span so far keeps the old level.
        m_level = level;
        GetPlug(PN_KEY)->TransmitState(m_clock, ST_ONE_OFF);
    }

    float m_level = 0.0f;
    std::vector<note> m_notes;
};

// A control that records the normalised values routed to it.
class RecordingControl : public ug_control {
public:
    explicit RecordingControl(int16_t controller_id = -1, int16_t nrpn = 0) {
        m_controller_id = controller_id;
        m_nrpn = nrpn;
    }
    bool SetNormalisedValue(float value) override {
        m_values.push_back(value);
        return true;
    }
    float GetNormalisedValue() override { return 0.25f; }
    std::vector<float> m_values;
};

class AutomatorRecorder : public AutomatorOutput {
public:
    struct sent {
        uint32_t time;
        int16_t controller;
        int32_t number;
        float value;
        bool operator==(const sent&) const = default;
    };
    void SendController(uint32_t time, int16_t controller, int32_t number, float normalised) override {
        m_sent.push_back({time, controller, number, normalised});
    }
    std::vector<sent> m_sent;
};

}  // namespace kv::test
