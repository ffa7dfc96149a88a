#pragma once
// What the audio module tests share: a scripted signal source, a rig that
// runs one unit through the engine master in sub-blocks with the shared
// Recorder on its output, and signal measurements (frequency, amplitude at a
// frequency, spectrum).
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/recorder.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

// Plays a script on "Out": from each entry's time on, either a static value
// (sent as ST_ONE_OFF) or a stream computed per clock time (ST_RUN).
class SignalSource : public TestUnit {
public:
    enum { PN_OUT };
    SignalSource() { m_sort_order = kSourceOrder; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    // Script entries, in time order; the first should be at time 0.
    SignalSource* Hold(uint32_t time, float value) {
        m_script.push_back({time, false, value, nullptr});
        return this;
    }
    SignalSource* Stream(uint32_t time, std::function<float(uint32_t)> fn) {
        m_script.push_back({time, true, 0.0f, std::move(fn)});
        return this;
    }
    // The same samples as a list, streamed from time 0.
    SignalSource* StreamSamples(std::vector<float> samples) {
        return Stream(0, [s = std::move(samples)](uint32_t t) { return t < s.size() ? s[t] : s.back(); });
    }
    void Open() override {
        SET_PROCESS(&SignalSource::Write);
        ug_base::Open();
    }
    void Write(int offset, int n) {
        float* out = GetPlug(PN_OUT)->GetSamplePtr();
        for (int i = 0; i < n; ++i) {
            const uint32_t clock = m_clock + static_cast<uint32_t>(i);
            while (m_next < m_script.size() && m_script[m_next].time == clock) {
                m_current = m_script[m_next++];
                GetPlug(PN_OUT)->TransmitState(clock, m_current.stream ? ST_RUN : ST_ONE_OFF);
            }
            out[offset + i] = m_current.stream ? m_current.fn(clock) : m_current.value;
        }
    }

private:
    struct entry {
        uint32_t time;
        bool stream;
        float value;
        std::function<float(uint32_t)> fn;
    };
    std::vector<entry> m_script;
    size_t m_next = 0;
    entry m_current{0, false, 0.0f, nullptr};
};

// A unit of a module class whose fixed-value inputs live on the test root's
// IO unit (in a patch: its container's).
template <class T>
class InTestRoot : public T {
public:
    ug_base* GetIoModuleForParameters() override { return m_io; }
    ug_base* m_io = nullptr;
};

// One unit of type T in an engine, its output recorded. Pins are set from
// text (as the document sets every pin it does not wire) or driven by a
// SignalSource; Render starts the engine on first use.
template <class T>
struct UnitRig {
    explicit UnitRig(int host_block_size = 96, float sample_rate = 44100.0f, int output_pin = -1)
        : engine(host_block_size), block(host_block_size) {
        engine.app.m_sample_rate = sample_rate;
        unit = AddUnit<T>();
        unit->m_sort_order = kUnitOrder;
        recorder = engine.Add<Recorder>();
        if (output_pin >= 0) ug_base::Connect(unit->GetPlug(output_pin), recorder->GetPlug(Recorder::PN_IN));
    }

    // Another unit of a module class in the same engine.
    template <class U>
    U* AddUnit() {
        auto* u = engine.Add<InTestRoot<U>>();
        u->m_io = engine.root->GetIoModule();
        return u;
    }
    // Before the engine starts: a fixed value, as a value text.
    void Set(int pin, const std::string& text) { unit->GetPlug(pin)->SetValueFromText(text); }
    // A source wired into the pin.
    SignalSource* Drive(int pin) {
        auto* source = engine.Add<SignalSource>();
        ug_base::Connect(source->GetPlug(SignalSource::PN_OUT), unit->GetPlug(pin));
        return source;
    }
    // Pins neither set nor driven take their defaults, as in a document.
    void Start() {
        std::vector<InterfaceObject> pins;
        unit->ListInterface(pins);
        for (size_t i = 0; i < pins.size(); ++i) {
            UPlug* plug = unit->GetPlug(static_cast<int>(i));
            // A document-made pin (a spare) has no plug of its own.
            if (plug && pins[i].m_direction != DR_OUT && !plug->IsConnected()) plug->SetValueFromText(pins[i].m_default);
        }
        engine.Start();
        started = true;
    }
    // Runs host blocks until at least `frames` more samples are recorded;
    // returns everything recorded so far.
    const std::vector<float>& Render(size_t frames) {
        if (!started) Start();
        const size_t target = recorder->m_samples.size() + frames;
        while (recorder->m_samples.size() < target) {
            const size_t left = target - recorder->m_samples.size();
            engine.Run(static_cast<int>(left < static_cast<size_t>(block) ? left : static_cast<size_t>(block)));
        }
        return recorder->m_samples;
    }
    const std::vector<float>& Samples() const { return recorder->m_samples; }

    TestEngine engine;
    int block;
    T* unit = nullptr;
    Recorder* recorder = nullptr;
    bool started = false;
};

// ---- measurements --------------------------------------------------------

inline std::vector<float> Slice(const std::vector<float>& x, size_t from, size_t count) {
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from),
                              x.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Frequency from the rising zero crossings (interpolated), each armed by the
// signal falling below -arm first, so ripple near 0 is not counted twice.
inline double FrequencyByCrossings(const std::vector<float>& x, double rate, float arm = 0.1f) {
    bool armed = false;
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i] < -arm) armed = true;
        if (armed && x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (static_cast<double>(x[i - 1]) - x[i]);
            if (crossings == 0) first = t;
            last = t;
            ++crossings;
            armed = false;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) / (last - first) * rate;
}

// Peak amplitude of the component at freq (Hann-windowed correlation).
inline double AmplitudeAt(const std::vector<float>& x, double freq, double rate) {
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        sum += w * static_cast<double>(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate);
        weight += w;
    }
    return 2.0 * std::abs(sum) / weight;
}

// Magnitude spectrum (peak amplitudes) of a power-of-two length block with a
// 4-term Blackman-Harris window (side lobes below -92 dB).
inline std::vector<double> Spectrum(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    double weight = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = w * static_cast<double>(x[i]);
        weight += w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    std::vector<double> magnitude(n / 2);
    for (size_t k = 0; k < n / 2; ++k) magnitude[k] = 2.0 * std::abs(a[k]) / weight;
    return magnitude;
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace kv::test
