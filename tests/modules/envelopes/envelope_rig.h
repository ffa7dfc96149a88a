#pragma once
// An envelope unit in a small engine, driven the way sound start and the
// patch drive it: every input gets its document default as a fixed value on
// the IO unit, chosen inputs are wired to scripted sources instead, and the
// shared Recorder keeps the output sample by sample with the states it is
// sent.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/recorder.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

// Sources run before the envelope, the recorder after it.
inline constexpr int32_t kEnvelopeOrder = kUnitOrder;

// The time in samples for a level change of 1.0 (10 V) at a rate of v
// volts: 2^(v - 6.667) seconds.
inline double RateLawSamples(double volts, double sample_rate) {
    return std::pow(2.0, (1200.0 * volts - 8000.0) / 1200.0) * sample_rate;
}

// An audio source that is static (ST_ONE_OFF on each change) or streams a
// function of the clock, switched at exact times.
class ScriptedSource : public TestUnit {
public:
    enum { PN_OUT };
    enum { CODE_STATIC = 10, CODE_STREAM = 11 };

    explicit ScriptedSource(float value) : m_static(value) { m_sort_order = kSourceOrder; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(PN_OUT)->GetSamplePtr();
        SET_PROCESS(&ScriptedSource::ProcessStatic);
        ug_base::Open();
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
    }
    // From time on: static at value (signal units).
    void SetAt(uint32_t time, float value) {
        AddEvent(NewEvent(time, UET_UI_NOTIFY, CODE_STATIC, std::bit_cast<int32_t>(value)));
    }
    // From time on: streams stream(clock).
    void StreamAt(uint32_t time, std::function<float(uint32_t)> stream) {
        m_stream = std::move(stream);
        AddEvent(NewEvent(time, UET_UI_NOTIFY, CODE_STREAM, 0));
    }
    void OnUiNotify(int32_t code, int32_t value) override {
        if (code == CODE_STATIC) {
            m_static = std::bit_cast<float>(value);
            SET_PROCESS(&ScriptedSource::ProcessStatic);
            ResetSleepCountdown();
            GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
        } else if (code == CODE_STREAM) {
            SET_PROCESS(&ScriptedSource::ProcessStream);
            GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
        } else {
            ug_base::OnUiNotify(code, value);
        }
    }
    void ProcessStatic(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = m_static;
        m_sleep_countdown -= n;
        if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }
    void ProcessStream(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = m_stream(m_clock + static_cast<uint32_t>(i));
    }

    float* m_out = nullptr;
    float m_static;
    std::function<float(uint32_t)> m_stream;
};

// The envelope as it sits in a container: its unconnected inputs get fixed
// values from the test root's IO unit.
template <class T>
class Hosted : public T {
public:
    Hosted() { this->m_sort_order = kEnvelopeOrder; }
    ug_base* GetIoModuleForParameters() override { return m_io; }
    ug_base* m_io = nullptr;
};

template <class T>
struct EnvelopeRig {
    // host_block_size: the host's block (the engine cuts it into sub-blocks).
    explicit EnvelopeRig(int host_block_size = 96, float sample_rate = 48000.0f)
        : engine(host_block_size), host_block(host_block_size) {
        engine.app.m_sample_rate = sample_rate;
        env = engine.Add<Hosted<T>>();
        env->m_io = engine.root->GetIoModule();
        std::vector<InterfaceObject> pins;
        env->ListInterface(pins);
        for (size_t i = 0; i < pins.size(); ++i)
            if (pins[i].GetDirection() == DR_IN) env->GetPlug(static_cast<int>(i))->SetValueFromText(pins[i].GetDefault());
        recorder = engine.Add<Recorder>();
        ug_base::Connect(env->GetPlug(T::PN_SIGNAL_OUT), recorder->GetPlug(Recorder::PN_IN));
    }

    // Before Start: the pin's fixed value, as a value text (volts).
    void Set(int pin, const std::string& text) { env->GetPlug(pin)->SetValueFromText(text); }
    // Before Start: wires a scripted source (starting static at value, in
    // signal units) into the pin instead of its fixed value.
    ScriptedSource* Drive(int pin, float value) {
        ScriptedSource* source = engine.Add<ScriptedSource>(value);
        ug_base::Connect(source->GetPlug(ScriptedSource::PN_OUT), env->GetPlug(pin));
        return source;
    }
    void Start() { engine.Start(); }
    // Runs host blocks until the clock has passed time.
    void RunTo(uint32_t time) {
        while (ClockBefore(engine.master.SampleClock(), time + 1)) engine.Run(host_block);
    }
    uint32_t Now() const { return engine.master.SampleClock(); }
    float Out(uint32_t time) const { return recorder->m_samples.at(time); }
    bool Listed() const { return engine.master.IsListed(env); }
    // The states the output sent after those of the start (the ones at
    // clock 0 that announce no stream).
    std::vector<StateSeen> States() const {
        std::vector<StateSeen> s = recorder->m_states;
        size_t start = 0;
        while (start < s.size() && s[start].time == 0 && s[start].state != ST_RUN) ++start;
        s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(start));
        return s;
    }
    // The first time at or after from where the output reaches value
    // (within tolerance); -1 when it never does.
    int64_t FirstAt(float value, uint32_t from = 0, float tolerance = 1e-6f) const {
        for (size_t t = from; t < recorder->m_samples.size(); ++t)
            if (std::fabs(recorder->m_samples[t] - value) <= tolerance) return static_cast<int64_t>(t);
        return -1;
    }

    TestEngine engine;
    int host_block;
    Hosted<T>* env = nullptr;
    Recorder* recorder = nullptr;
};

struct Corner {
    uint32_t time;
    float value;
};

// The signal's turning points in [from, to): each sample after which the
// direction of movement (rising, falling, flat) changes.
inline std::vector<Corner> Corners(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
    std::vector<Corner> corners;
    to = std::min(to, x.size());
    int direction = 0;
    for (size_t i = from + 1; i < to; ++i) {
        const int d = x[i] > x[i - 1] ? 1 : (x[i] < x[i - 1] ? -1 : 0);
        if (d != direction) {
            if (direction != 0) corners.push_back({static_cast<uint32_t>(i - 1), x[i - 1]});
            direction = d;
        }
    }
    return corners;
}

inline std::vector<float> CornerValues(const std::vector<Corner>& corners) {
    std::vector<float> values;
    for (const Corner& c : corners) values.push_back(c.value);
    return values;
}

}  // namespace kv::test
