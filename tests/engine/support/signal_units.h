#pragma once
// Small units for the signal tests: a unit that turns controller messages
// into a smart output, an audio source switched at exact times, and a
// recorder of MIDI. MIDI comes from the shared MidiScript, audio is recorded
// by the shared Recorder.
#include <cstdint>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/samp_block.h"
#include "engine/core/smart_output.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/midi_script.h"
#include "tests/engine/support/recorder.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

// The units between the sources and the recorders.
inline constexpr int32_t kMiddleOrder = kUnitOrder;

// Drives "Out" through a smart output: controller c with value v sets the
// value v / 100 with a ramp of c samples (c = 0: a jump). Sleeps when the
// smart output has nothing to write.
class CcLevel : public TestUnit {
public:
    enum { PN_MIDI_IN, PN_OUT };
    explicit CcLevel(int32_t shape, int32_t ramp_samples = 0) : m_out(shape, ramp_samples) {
        UseOwnProcessBlock();
        m_sort_order = kMiddleOrder;
    }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void SetupPlugs() override { CreateAllBuffers(); }
    void Open() override {
        m_out.SetPlug(GetPlug(PN_OUT));
        SET_PROCESS(&CcLevel::ProcessOutput);
        ug_base::Open();
    }
    void ProcessBlock(int sample_frames) override {
        QueueMidiEvents(GetPlug(PN_MIDI_IN)->GetMidiReader(), -1, 0);
        ug_base::ProcessBlock(sample_frames);
    }
    void HandleEvent(ug_event* e) override {
        if (e->m_type != UET_MIDI) return ug_base::HandleEvent(e);
        const int32_t word = e->m_value1;
        if ((word & 0xF0) != 0xB0) return;
        m_out.SetValueRamped(e->m_time, static_cast<float>((word >> 16) & 0x7F) / 100.0f, (word >> 8) & 0x7F);
        SET_PROCESS(&CcLevel::ProcessOutput);
    }
    void ProcessOutput(int offset, int n) {
        bool idle = true;
        m_out.Process(offset, n, idle);
        ++m_calls;
        if (idle) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }

    smart_output m_out;
    int m_calls = 0;
};

// An audio source that starts static at a value and can be switched, at
// exact times, between static values and a stream. The stream is
// scale * (clock mod 256) / 256: exactly representable, so sums of streams
// are exact.
class Source : public TestUnit {
public:
    enum { PN_OUT };
    enum { CODE_STATIC = 10, CODE_STREAM = 11, CODE_FREEZE = 12 };
    explicit Source(float value, float scale = 1.0f) : m_static(value), m_scale(scale) {
        m_sort_order = kSourceOrder;
    }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(PN_OUT)->GetSamplePtr();
        SET_PROCESS(&Source::ProcessStatic);
        ug_base::Open();
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
    }
    float StreamAt(uint32_t clock) const { return m_scale * static_cast<float>(clock % 256u) / 256.0f; }
    // At time: CODE_STATIC goes static at value / 1000, CODE_STREAM streams,
    // CODE_FREEZE goes static at the value the stream has at time.
    void At(uint32_t time, int32_t code, int32_t value = 0) { AddEvent(NewEvent(time, UET_UI_NOTIFY, code, value)); }
    void OnUiNotify(int32_t code, int32_t value) override {
        switch (code) {
            case CODE_STATIC:
            case CODE_FREEZE:
                m_static = code == CODE_STATIC ? static_cast<float>(value) / 1000.0f : StreamAt(m_clock);
                SET_PROCESS(&Source::ProcessStatic);
                ResetSleepCountdown();
                GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
                break;
            case CODE_STREAM:
                SET_PROCESS(&Source::ProcessStream);
                GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
                break;
            default: ug_base::OnUiNotify(code, value);
        }
    }
    void ProcessStream(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = StreamAt(m_clock + static_cast<uint32_t>(i));
    }
    void ProcessStatic(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = m_static;
        m_sleep_countdown -= n;
        if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }

    float* m_out = nullptr;
    float m_static;
    float m_scale;
};

struct MidiSeen {
    uint32_t time;
    int32_t word;
    bool operator==(const MidiSeen&) const = default;
};

// Records the MIDI it receives, with the time each message takes effect.
class MidiRecorder : public TestUnit {
public:
    enum { PN_IN };
    MidiRecorder() {
        UseOwnProcessBlock();
        m_sort_order = kSinkOrder;
    }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
    }
    void SetupPlugs() override { CreateAllBuffers(); }
    void Open() override {
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        ug_base::Open();
    }
    void ProcessBlock(int sample_frames) override {
        QueueMidiEvents(GetPlug(PN_IN)->GetMidiReader(), -1, 0);
        ug_base::ProcessBlock(sample_frames);
    }
    void HandleEvent(ug_event* e) override {
        if (e->m_type == UET_MIDI)
            m_seen.push_back({e->m_time, e->m_value1});
        else
            ug_base::HandleEvent(e);
    }

    std::vector<MidiSeen> m_seen;
};

}  // namespace kv::test
