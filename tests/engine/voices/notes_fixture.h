#pragma once
// What the note tests drive the engine with: MIDI words played by
// MidiScript (both in midi_script.h), probes that record what each voice's
// units produce, sample by sample, with their times, and the root container
// engine as sound start builds it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/kv_audio_master.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/voices/ug_notesource.h"
#include "engine/voices/voice_list.h"
#include "tests/engine/support/container_engine.h"
#include "tests/engine/support/midi_script.h"

namespace kv::test {

// Samples recorded by absolute clock time; NaN where nothing was recorded.
class Recording {
public:
    static constexpr uint32_t kLength = 1u << 15;
    Recording() : m_samples(kLength, std::numeric_limits<float>::quiet_NaN()) {}
    void Write(uint32_t time, const float* samples, int count) {
        for (int i = 0; i < count; ++i)
            if (time + static_cast<uint32_t>(i) < kLength) m_samples[time + static_cast<uint32_t>(i)] = samples[i];
    }
    float At(uint32_t time) const { return time < kLength ? m_samples[time] : std::nanf(""); }

private:
    std::vector<float> m_samples;
};

struct StateChange {
    int input;
    uint32_t time;
    state_type state;
};

// A polyphonic probe: one instance per voice. It records its four audio
// inputs and every state change they announce; "Out" copies input 0 and
// passes on its states.
class VoiceProbe : public ug_base {
public:
    static constexpr int kInputs = 4;
    enum { PN_IN0, PN_OUT = kInputs };
    static ug_base* CreateInstance() { return new (std::nothrow) VoiceProbe(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        for (int i = 0; i < kInputs; ++i)
            pins.emplace_back(nullptr, "In" + std::to_string(i), DR_IN, DT_AUDIO, "0", "", 0, "");
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    }
    void Open() override {
        m_states.reserve(256);
        SET_PROCESS(&VoiceProbe::ProcessRecord);
        ug_base::Open();
    }
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override {
        const int input = connection->m_target->GetIndex();
        m_states.push_back({input, time, state});
        if (input == PN_IN0) GetPlug(PN_OUT)->TransmitState(time, state);
    }
    void ProcessRecord(int offset, int n) {
        for (int i = 0; i < kInputs; ++i)
            if (const float* in = GetPlug(i)->GetSamplePtr()) m_recorded[i].Write(m_clock, in + offset, n);
        const float* in0 = GetPlug(PN_IN0)->GetSamplePtr();
        float* out = GetPlug(PN_OUT)->GetSamplePtr();
        for (int i = 0; i < n; ++i) out[offset + i] = in0 ? in0[offset + i] : 0.0f;
    }
    float At(int input, uint32_t time) const { return m_recorded[input].At(time); }
    // The states input announced, with their times, in order.
    std::vector<std::pair<uint32_t, state_type>> StatesOf(int input) const {
        std::vector<std::pair<uint32_t, state_type>> list;
        for (const StateChange& s : m_states)
            if (s.input == input) list.push_back({s.time, s.state});
        return list;
    }

    Recording m_recorded[kInputs];
    std::vector<StateChange> m_states;
};

// A shared (not polyphonic) unit that records its one input: polyphony does
// not pass its input, so voices reach it through a mixer or a combiner.
class SharedSink : public ug_base {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) SharedSink(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "");
    }
    void Open() override {
        SET_PROCESS(&SharedSink::ProcessRecord);
        ug_base::Open();
    }
    void ProcessRecord(int offset, int n) {
        if (const float* in = GetPlug(0)->GetSamplePtr()) m_recorded.Write(m_clock, in + offset, n);
    }
    Recording m_recorded;
};

// The polyphonic note source of the allocation tests: every instance logs
// what reaches it, so a test sees which voice played which note when.
class RecordingNoteSource : public ug_notesource {
public:
    struct Entry {
        char what;  // 'N' note-on, 'F' note-off, 'R' retrigger, 'P' program, 'B' bank, 'A' pressure, 'E' bend
        uint32_t time;
        int a;  // channel
        int b;  // key, program, bank
        int c;  // velocity
        float x;  // pressure, bend
    };
    static ug_base* CreateInstance() { return new (std::nothrow) RecordingNoteSource(); }
    ug_base* Create() override { return CreateInstance(); }
    void Open() override {
        m_log.reserve(256);
        ug_notesource::Open();
    }
    void NoteOn(int channel, int key, int velocity) override {
        ug_notesource::NoteOn(channel, key, velocity);
        m_log.push_back({'N', m_clock, channel, key, velocity, 0});
    }
    void NoteOff(int channel, int key, int velocity) override {
        m_log.push_back({'F', m_clock, channel, key, velocity, 0});
    }
    void NoteRetrigger(int channel, int key, int velocity) override {
        m_log.push_back({'R', m_clock, channel, key, velocity, 0});
    }
    void OnProgramChange(int32_t channel, int32_t program) override {
        m_log.push_back({'P', m_clock, channel, program, 0, 0});
    }
    void OnBankSelect(int channel, int bank) override { m_log.push_back({'B', m_clock, channel, bank, 0, 0}); }
    void OnChannelPressure(float pressure) override { m_log.push_back({'A', m_clock, 0, 0, 0, pressure}); }
    void OnPitchBend(float bend) override { m_log.push_back({'E', m_clock, 0, 0, 0, bend}); }

    std::vector<Entry> m_log;
};

// Stands in for an envelope: registers for retriggers with its voice's note
// source, and streams from the moment its gate rises until a release tail
// after the gate fell, then stops.
class EnvelopeStandIn : public ug_base {
public:
    enum { PN_GATE, PN_OUT };
    struct Retrigger {
        uint32_t time;
        int channel, key, velocity;
        bool operator==(const Retrigger&) const = default;
    };
    static ug_base* CreateInstance() { return new (std::nothrow) EnvelopeStandIn(); }
    ug_base* Create() override { return CreateInstance(); }
    ug_base* Clone() override {
        ug_base* clone = ug_base::Clone();
        if (clone) static_cast<EnvelopeStandIn*>(clone)->m_tail = m_tail;
        return clone;
    }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Gate", DR_IN, DT_AUDIO, "0", "", 0, "");
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    }
    void Open() override {
        m_retriggers.reserve(16);
        SET_PROCESS(&EnvelopeStandIn::ProcessLevel);
        ug_base::Open();
        Voice* voice = m_voice_list ? m_voice_list->GetVoice(m_voice_num) : nullptr;
        if (ug_notesource* source = voice ? voice->GetNoteSource() : nullptr) source->AddEnvelope(this);
    }
    void HandleEvent(ug_event* e) override {
        if (e->m_type == UET_NOTE_RETRIGGER)
            m_retriggers.push_back({e->m_time, e->m_value1, e->m_value2, static_cast<int>(e->m_word)});
        else
            ug_base::HandleEvent(e);
    }
    void InputStateChanged(uint32_t time, plug_connection*, state_type) override {
        const bool gate = GetPlug(PN_GATE)->GetCurrentValue() > 0.5f;
        if (gate && !m_on) {
            m_on = true;
            GetPlug(PN_OUT)->TransmitState(time, ST_RUN);
        } else if (!gate && m_on) {
            m_on = false;
            m_release_end = time + static_cast<uint32_t>(m_tail);
            QueueFunctionCall(m_release_end, static_cast<ug_func>(&EnvelopeStandIn::EndRelease));
        }
    }
    void EndRelease() {
        if (!m_on && m_clock == m_release_end) GetPlug(PN_OUT)->TransmitState(m_clock, ST_STOP);
    }
    void ProcessLevel(int offset, int n) {
        float* out = GetPlug(PN_OUT)->GetSamplePtr();
        std::fill(out + offset, out + offset + n, m_on ? 1.0f : 0.0f);
    }

    int m_tail = 0;  // samples the output streams on after the gate fell
    std::vector<Retrigger> m_retriggers;

private:
    bool m_on = false;
    uint32_t m_release_end = 0;
};

// Logs the MIDI that reaches its input, with the entries' times.
class MidiSink : public ug_base {
public:
    MidiSink() { UseOwnProcessBlock(); }
    static ug_base* CreateInstance() { return new (std::nothrow) MidiSink(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "");
    }
    void ProcessBlock(int sample_frames) override {
        while (!m_in.IsEmpty()) {
            const midi_buffer_entry entry = m_in.Next();
            m_log.push_back({entry.m_time, entry.m_message});
        }
        ug_base::ProcessBlock(sample_frames);
    }
    std::vector<std::pair<uint32_t, int32_t>> m_log;

private:
    midi_input m_in;
};

// A container engine (the real root container) with the helpers the note
// tests use.
class NotesEngine : public ContainerEngine {
public:
    explicit NotesEngine(int polyphony = 4, int host_block_size = 96) : ContainerEngine(host_block_size) {
        root->m_polyphony = static_cast<int16_t>(polyphony);
    }

    static void Wire(ug_base* from, int out, ug_base* to, int in) {
        ug_base::Connect(from->GetPlug(out), to->GetPlug(in));
    }
    // The container's set-up in the order sound start runs it, then the
    // master opens the root.
    void Start() {
        Build();
        ContainerEngine::Start();
    }
    // Runs in host blocks of at most block samples until the clock reaches time.
    void RunTo(uint32_t time, int block = 64) {
        while (ClockBefore(master.SampleClock(), time))
            Run(static_cast<int>(std::min<uint32_t>(time - master.SampleClock(), static_cast<uint32_t>(block))));
    }
    uint32_t Clock() const { return master.SampleClock(); }

    Voice* GetVoice(int i) const { return root->GetVoice(i); }
    int VoiceCount() const { return root->VoiceCount(); }
    // The unit of class T in voice i (the voice's own clone, or the shared
    // unit voice 0 holds); null when none.
    template <class T>
    T* InVoice(int i) const {
        Voice* v = GetVoice(i);
        if (!v) return nullptr;
        for (ug_base* u : v->Units())
            if (auto* t = dynamic_cast<T*>(u)) return t;
        return nullptr;
    }
};

}  // namespace kv::test
