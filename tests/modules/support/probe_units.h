#pragma once
// Test units for the filter and amplifier tests: a source that holds a value
// or streams a waveform and can be switched at exact times. Outputs are
// recorded by the shared Recorder.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/recorder.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

inline constexpr int32_t kFeedOrder = kSourceOrder;

// A waveform: the sample at a clock time.
using Wave = std::function<float(uint32_t clock)>;

// Holds a static value (ST_ONE_OFF when it changes) or streams a waveform
// (ST_RUN). Changes are queued as events, so they take effect at exact times.
class Feed : public TestUnit {
public:
    enum { PN_OUT };
    explicit Feed(float value) : m_value(value) { m_sort_order = kFeedOrder; }
    explicit Feed(Wave wave) : m_wave(std::move(wave)) { m_sort_order = kFeedOrder; }

    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(PN_OUT)->GetSamplePtr();
        ug_base::Open();
        Apply(m_wave ? ST_RUN : ST_ONE_OFF);
    }
    // After the engine started: from time on, hold value.
    void HoldAt(uint32_t time, float value) { Schedule(time, {value, {}}); }
    // After the engine started: from time on, stream the wave.
    void StreamAt(uint32_t time, Wave wave) { Schedule(time, {0.0f, std::move(wave)}); }

    void OnUiNotify(int32_t code, int32_t value) override {
        if (code != kCodeChange) return ug_base::OnUiNotify(code, value);
        const Change& c = m_changes[static_cast<size_t>(value)];
        m_value = c.value;
        m_wave = c.wave;
        Apply(m_wave ? ST_RUN : ST_ONE_OFF);
    }
    void ProcessStream(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = m_wave(m_clock + static_cast<uint32_t>(i));
    }
    void ProcessHold(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = m_value;
        m_sleep_countdown -= n;
        if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }

private:
    static constexpr int32_t kCodeChange = 100;
    struct Change {
        float value;
        Wave wave;
    };
    void Schedule(uint32_t time, Change change) {
        m_changes.push_back(std::move(change));
        AddEvent(NewEvent(time, UET_UI_NOTIFY, kCodeChange, static_cast<int32_t>(m_changes.size() - 1)));
    }
    void Apply(state_type state) {
        if (state == ST_RUN) {
            SET_PROCESS(&Feed::ProcessStream);
        } else {
            // The block holds the value from now on: receivers read it at once.
            const int index = static_cast<int>(m_clock - GetBlockStart());
            for (int i = index; i < GetPlug(PN_OUT)->GetSampleBlock()->Size(); ++i) m_out[i] = m_value;
            SET_PROCESS(&Feed::ProcessHold);
            ResetSleepCountdown();
        }
        GetPlug(PN_OUT)->TransmitState(m_clock, state);
    }

    float m_value = 0.0f;
    Wave m_wave;
    std::vector<Change> m_changes;
    float* m_out = nullptr;
};

}  // namespace kv::test
