/*
 * Builds a small graph in which the genetic programmer's units run for real and lets a test step
 * it along the sample clock. The constructor of GenProgRig adds the units, leads the trigger's
 * notes into the two tone synths and their sound into the listening unit, and then builds and
 * starts the engine. From there on a test only moves time with RunTo and reads the two arrays, the
 * synths' MIDI logs and the unit's counters. SleepCounter is installed beside the rig when a test
 * needs to know how long the audio side waited.
 */
#pragma once
// The genetic programmer's units in a real container engine: a trigger, a
// reference and a clone synth (test units that play a tone while a note
// is held, or drone), and the listening unit with two spectrogram arrays
// of its own. MIDI logs watch the trigger's outputs.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/uplug.h"
#include "modules/genprog/ug_genprog.h"
#include "modules/genprog/ug_genprog_trigger.h"
#include "platform/clock/clock.h"
#include "tests/engine/support/container_engine.h"

namespace kv::test {

// Plays a sine of `freq_hz` at `level` from each note-on to its note-off
// (sample-exact), or all the time when droning; logs the MIDI it reads.
class ToneSynth : public ug_base {
public:
    // The numbers follow the order in which ListInterface adds the pins; GenProgRig connects plugs
    // 0 and 1 by bare number, so a new pin belongs at the end.
    enum { PN_MIDI_IN, PN_OUT };
    ToneSynth(float freq_hz = 440.0f, float level = 0.5f, bool drone = false)
        : m_freq_hz(freq_hz), m_level(level), m_sounding(drone), m_drone(drone) {
        UseOwnProcessBlock();
        m_flags |= UGF_NEVER_SLEEP;
    }
    static ug_base* CreateInstance() { return new (std::nothrow) ToneSynth(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "");
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out);
    }
    void Open() override {
        // The log gets its room here, so that recording a message during a block never allocates;
        // the units test counts allocations while the engine runs.
        m_log.reserve(64);
        SET_PROCESS(&ToneSynth::Play);
        ug_base::Open();
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
    }
    void ProcessBlock(int sample_frames) override {
        // Messages are taken before the base class runs the block, so Play finds them waiting.
        // With 16 pending the rest stay in the input for a later call.
        while (!m_in.IsEmpty() && m_pending_count < kPending) {
            const midi_buffer_entry e = m_in.Next();
            m_pending[static_cast<size_t>(m_pending_count++)] = e;
            // A full log drops further entries instead of growing.
            if (m_log.size() < m_log.capacity()) m_log.push_back({e.m_time, e.m_message});
        }
        ug_base::ProcessBlock(sample_frames);
    }
    void Play(int offset, int n) {
        const float step = 2.0f * std::numbers::pi_v<float> * m_freq_hz / SampleRate();
        for (int i = 0; i < n; ++i) {
            const uint32_t t = m_clock + static_cast<uint32_t>(i);
            for (int p = 0; p < m_pending_count;) {
                if (ClockBefore(t, m_pending[static_cast<size_t>(p)].m_time)) {
                    ++p;
                    continue;
                }
                const int32_t word = m_pending[static_cast<size_t>(p)].m_message;
                // The status is the low byte and the velocity sits in bits 16 to 22: 0x642690 is a
                // note-on with velocity 0x64 and starts the tone. A note-on with velocity 0, or
                // another kind of message, stops it.
                if (!m_drone) m_sounding = (word & 0xF0) == 0x90 && ((word >> 16) & 0x7F) != 0;
                // The last entry fills the gap and p stays where it is, so the entry just moved is
                // looked at too.
                m_pending[static_cast<size_t>(p)] = m_pending[static_cast<size_t>(--m_pending_count)];
            }
            m_out[offset + i] = m_sounding ? m_level * std::sin(m_phase) : 0.0f;
            // The phase runs on through silence, so a note starts wherever the sine happens to be.
            m_phase += step;
            if (m_phase > 2.0f * std::numbers::pi_v<float>) m_phase -= 2.0f * std::numbers::pi_v<float>;
        }
    }

    struct Seen {
        uint32_t time;
        int32_t word;
    };
    std::vector<Seen> m_log;
    float m_freq_hz;
    float m_level;

private:
    static constexpr int kPending = 16;
    midi_input m_in;
    float* m_out = nullptr;
    std::array<midi_buffer_entry, kPending> m_pending{};
    int m_pending_count = 0;
    float m_phase = 0.0f;
    bool m_sounding;
    bool m_drone;
};

// Counts the platform's sleeps (and sleeps not at all) while installed.
struct SleepCounter {
    static inline std::atomic<int> s_calls{0};
    static inline std::atomic<int> s_total_ms{0};
    static void Count(unsigned ms) {
        s_calls.fetch_add(1);
        s_total_ms.fetch_add(static_cast<int>(ms));
    }
    // The counts are static and start again from zero here, so one counter at a time: a second one
    // would wipe the first one's counts, and its end would uninstall the function for both.
    SleepCounter() {
        s_calls = 0;
        s_total_ms = 0;
        platform::SetSleepFunction(&Count);
    }
    ~SleepCounter() { platform::SetSleepFunction(nullptr); }
};

struct GenProgRig {
    explicit GenProgRig(int host_block = 64, bool with_trigger = true, int mode = ug_genprog::MODE_PROGRAM,
                        bool clone_drones = false, float rate = 44100.0f)
        : block(host_block), engine(host_block) {
        engine.app.m_sample_rate = rate;
        // Both arrays start filled with a mark, so a test can tell a frame that was recorded from
        // one that was not.
        target.assign(ug_genprog::kValues, kUntouched);
        reference.assign(ug_genprog::kValues, kUntouched);
        if (with_trigger) trigger = engine.Add<ug_genprog_trigger>();
        original = engine.Add<ToneSynth>(220.0f, 0.5f, false);
        clone = engine.Add<ToneSynth>(330.0f, 0.5f, clone_drones);
        genprog = engine.Add<ug_genprog>();
        genprog->SetArrays(target.data(), reference.data());
        genprog->SetModuleName("My GenProg");
        *static_cast<int16_t*>(genprog->GetPlug(ug_genprog::PN_MODE)->m_variable) = static_cast<int16_t>(mode);
        if (trigger) {
            ug_base::Connect(trigger->GetPlug(ug_genprog_trigger::PN_MIDI_ORIGINAL), original->GetPlug(0));
            ug_base::Connect(trigger->GetPlug(ug_genprog_trigger::PN_MIDI_CLONE), clone->GetPlug(0));
        }
        ug_base::Connect(original->GetPlug(1), genprog->GetPlug(ug_genprog::PN_ORIGINAL));
        ug_base::Connect(clone->GetPlug(1), genprog->GetPlug(ug_genprog::PN_CLONE));
        engine.Build();
        engine.Start();
    }
    // Runs host blocks up to (not including) the clock `until`.
    void RunTo(uint32_t until) {
        while (ClockBefore(engine.master.SampleClock(), until)) {
            // The last block is cut short so the clock stops exactly at the target: with blocks of
            // 64, going from 0 to 513 takes eight full blocks and one of a single sample.
            const uint32_t left = until - engine.master.SampleClock();
            engine.Run(static_cast<int>(std::min<uint32_t>(left, static_cast<uint32_t>(block))));
        }
    }
    std::vector<uint32_t> NoteOnTimes(const ToneSynth* synth) const {
        std::vector<uint32_t> times;
        for (const auto& s : synth->m_log)
            if ((s.word & 0xF0) == 0x90) times.push_back(s.time);
        return times;
    }

    static constexpr float kUntouched = -7.0f;
    int block = 64;
    ContainerEngine engine;
    std::vector<float> target;
    std::vector<float> reference;
    ug_genprog_trigger* trigger = nullptr;
    ToneSynth* original = nullptr;
    ToneSynth* clone = nullptr;
    ug_genprog* genprog = nullptr;
};

}  // namespace kv::test
