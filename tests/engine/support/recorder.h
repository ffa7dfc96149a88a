#pragma once
// The audio sink that the engine and module tests share: it records its
// input at every clock time and the states it is sent. With it, the sort
// orders that run sources first, then the unit under test, then the sinks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

inline constexpr int32_t kSourceOrder = 300;
inline constexpr int32_t kUnitOrder = 200;
inline constexpr int32_t kSinkOrder = 100;

struct StateSeen {
    uint32_t time;
    state_type state;
    bool operator==(const StateSeen&) const = default;
};

// Records its input sample by sample (m_samples[t] is the sample at clock
// time t; an unconnected input records 0) and the states it is sent. Never
// sleeps, so from the start on it misses no clock time.
class Recorder : public TestUnit {
public:
    enum { PN_IN };
    // Marks a clock time before the recorder ran.
    static constexpr float kNotRecorded = -99.0f;

    Recorder() { m_sort_order = kSinkOrder; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&Recorder::Record);
        ug_base::Open();
    }
    void InputStateChanged(uint32_t time, plug_connection*, state_type state) override {
        m_states.push_back({time, state});
    }
    void Record(int offset, int n) {
        const float* in = GetPlug(PN_IN)->GetSamplePtr();
        const size_t end = m_clock + static_cast<size_t>(n);
        if (m_samples.size() < end) m_samples.resize(end, kNotRecorded);
        for (int i = 0; i < n; ++i) m_samples[m_clock + static_cast<uint32_t>(i)] = in ? in[offset + i] : 0.0f;
    }
    // The samples at clock times [from, to).
    std::vector<float> Samples(uint32_t from, uint32_t to) const {
        std::vector<float> out;
        for (uint32_t t = from; t < to; ++t) out.push_back(m_samples.at(t));
        return out;
    }
    // The states sent after the first one, which every input gets at open.
    std::vector<StateSeen> StatesAfterOpen() const {
        return m_states.empty() ? m_states : std::vector<StateSeen>(m_states.begin() + 1, m_states.end());
    }

    std::vector<float> m_samples;  // by clock time
    std::vector<StateSeen> m_states;
};

}  // namespace kv::test
