// zintone.so as the engine meets it: loaded from disk, bound through `main`,
// listed, opened and run through its record only, with its output measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/module_host/classic_module_abi.h"
#include "tests/plugins/classic_test_host.h"

using namespace kv;
using namespace kv::test;

namespace {

// Codes of the shared numbering that these tests send.
constexpr int32_t kStatChange = 0;
constexpr int32_t kDtEnum = 0, kDtAudio = 5;
constexpr int32_t kDrIn = 0, kDrOut = 1, kDrParameter = 3;
constexpr int32_t kStStop = 0, kStRun = 2;
constexpr int kPitchPin = 0, kOutPin = 1, kScalePin = 2;

const char* ZintonePath() { return KV_ZINTONE_PATH; }

// One zintone instance driven the way the engine drives a unit: bound,
// listed, given sample rate, block size and MOD_OPEN, sent the inputs'
// initial states at the start clock, then processed block by block with
// every due event forwarded before each process call.
class Zintone {
public:
    struct Event {
        uint32_t time;
        int pin;
        int32_t state;
        intptr_t value;
    };

    Zintone(const ModuleLibrary& library, double sample_rate, int block_size, int freq_scale,
            uint32_t start_clock = 0)
        : m_block_size(block_size), m_pitch(block_size), m_out(block_size),
          m_clock(start_clock) {
        m_host.Bind(library.Main());
        if (!m_host.Bound())
            return;
        for (const pin_description& pin : m_host.ListPins()) {
            if (pin.datatype == kDtAudio && pin.variable)
                *static_cast<float**>(pin.variable) = pin.direction == kDrIn ? m_pitch.data() : m_out.data();
        }
        m_host.m_sample_clock = start_clock;
        m_host.m_block_start_clock = start_clock;
        m_host.Dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, static_cast<float>(sample_rate));
        m_host.Dispatch(MOD_SET_BLOCK_SIZE, 0, block_size);
        m_host.Dispatch(MOD_OPEN, 0, 1);
        m_host.AddEvent(start_clock, kStatChange, kStRun, 0, kPitchPin);
        m_host.AddEvent(start_clock, kStatChange, kStStop, freq_scale, kScalePin);
    }

    ~Zintone() {
        if (m_host.Bound() && m_host.Record())
            m_host.Close();
    }

    TestModuleHost& Host() { return m_host; }
    uint32_t Clock() const { return m_clock; }

    // Renders n samples. pitch_at gets the sample's index from the start of
    // this call. `spans` cuts each block into process calls of these sizes
    // (cycled; default: one call per block). With `forward_early` every event
    // is sent before the first process call instead of when it falls due.
    std::vector<float> Render(size_t n, const std::function<float(size_t)>& pitch_at,
                              std::vector<Event> events = {}, const std::vector<int>& spans = {},
                              bool forward_early = false) {
        std::vector<float> result;
        result.reserve(n);
        const uint32_t origin = m_clock;
        size_t next_event = 0;
        if (forward_early) {
            for (const Event& e : events)
                m_host.AddEvent(e.time, kStatChange, e.state, e.value, e.pin);
            next_event = events.size();
        }
        size_t span_index = 0;
        while (result.size() < n) {
            const int block = static_cast<int>(std::min<size_t>(m_block_size, n - result.size()));
            m_host.m_block_start_clock = m_clock;
            for (int i = 0; i < block; ++i)
                m_pitch[i] = pitch_at(static_cast<size_t>(m_clock - origin) + i);
            int offset = 0;
            while (offset < block) {
                int span = spans.empty() ? block : spans[span_index++ % spans.size()];
                span = std::min(span, block - offset);
                const uint32_t end = m_clock + static_cast<uint32_t>(span);
                while (next_event < events.size() && int32_t(events[next_event].time - end) < 0) {
                    const Event& e = events[next_event++];
                    m_host.AddEvent(e.time, kStatChange, e.state, e.value, e.pin);
                }
                m_host.m_sample_clock = m_clock;
                m_host.Process(offset, span);
                result.insert(result.end(), m_out.begin() + offset, m_out.begin() + offset + span);
                offset += span;
                m_clock = end;
            }
        }
        return result;
    }

    std::vector<float> RenderConstant(size_t n, float pitch) {
        return Render(n, [pitch](size_t) { return pitch; });
    }

private:
    int m_block_size;
    TestModuleHost m_host;
    std::vector<float> m_pitch;
    std::vector<float> m_out;
    uint32_t m_clock;
};

class ZintoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = std::make_unique<ModuleLibrary>(ZintonePath());
        ASSERT_TRUE(m_library->Loaded()) << m_library->Error();
        ASSERT_NE(m_library->Main(), nullptr);
    }
    std::unique_ptr<ModuleLibrary> m_library;
};

std::string Text(const char* s) { return s ? s : "(null)"; }

}  // namespace

TEST_F(ZintoneTest, ExportsOnlyMain) {
    bool ok = false;
    const std::vector<std::string> names = ExportedSymbols(ZintonePath(), &ok);
    if (!ok)
        GTEST_SKIP() << "nm could not read " << ZintonePath();
    EXPECT_EQ(names, std::vector<std::string>{"main"});
}

TEST_F(ZintoneTest, MainReturnsRecordWithMagicAndNoRequests) {
    TestModuleHost host;
    module_record* record = host.Bind(m_library->Main());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->magic, kModuleMagic);
    EXPECT_EQ(record->magic, 0x4B56507B);
    EXPECT_EQ(record->version, 1);
    EXPECT_NE(record->dispatcher, nullptr);
    EXPECT_NE(record->process, nullptr);
    EXPECT_NE(record->object, nullptr);
    EXPECT_TRUE(host.Bound());
    EXPECT_TRUE(host.m_calls.empty());

    // A second call of `main` is a second, separate instance.
    TestModuleHost other;
    ASSERT_NE(other.Bind(m_library->Main()), nullptr);
    EXPECT_NE(other.Record(), record);
    EXPECT_NE(other.Record()->object, record->object);
    EXPECT_EQ(other.Close(), 1);
    EXPECT_EQ(host.Close(), 1);
}

TEST_F(ZintoneTest, DescribesItselfAndItsPins) {
    TestModuleHost host;
    ASSERT_NE(host.Bind(m_library->Main()), nullptr);

    module_properties properties;
    std::memset(&properties, 0, sizeof properties);
    EXPECT_EQ(host.Dispatch(MOD_GET_MODULE_PROPERTIES, 0, 0, &properties), 1);
    EXPECT_EQ(Text(properties.name), "Zintone");
    EXPECT_EQ(Text(properties.id), "zrmaker Zintone v 1.0");
    EXPECT_NE(Text(properties.about).find("1.0"), std::string::npos) << Text(properties.about);
    EXPECT_EQ(properties.flags, 0);

    struct Expected {
        const char* name;
        int32_t direction;
        int32_t datatype;
        const char* default_value;
        const char* type_text;
    };
    const Expected expected[] = {
        {"Pitch", kDrIn, kDtAudio, "5", nullptr},
        {"Signal Out", kDrOut, kDtAudio, "0", nullptr},
        {"Freq Scale", kDrParameter, kDtEnum, "0", "1 Volt/Octave,1 Volt/kHz"},
    };
    const std::vector<pin_description> pins = host.ListPins();
    ASSERT_EQ(pins.size(), std::size(expected));
    for (size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(Text(pins[i].name), expected[i].name);
        EXPECT_EQ(pins[i].direction, expected[i].direction);
        EXPECT_EQ(pins[i].datatype, expected[i].datatype);
        EXPECT_EQ(Text(pins[i].default_value), expected[i].default_value);
        EXPECT_EQ(Text(pins[i].type_text), Text(expected[i].type_text));
        EXPECT_EQ(pins[i].flags, 0);
        EXPECT_NE(pins[i].variable, nullptr);
    }
    EXPECT_NE(pins[0].variable, pins[1].variable);

    pin_description description;
    std::memset(&description, 0, sizeof description);
    EXPECT_EQ(host.Dispatch(MOD_GET_PIN_PROPERTIES, -1, 0, &description), 0);
    EXPECT_EQ(host.Dispatch(MOD_GET_PIN_PROPERTIES, 0, 0, nullptr), 0);

    // The earlier-interface requests and the SDK version are not answered by
    // this library; an unknown opcode answers 0. None of it makes a host request.
    char buffer[kModuleTextBufferSize] = {};
    EXPECT_EQ(host.Dispatch(MOD_GET_NAME, 0, 0, buffer), 0);
    EXPECT_EQ(host.Dispatch(MOD_GET_SDK_VERSION), 0);
    EXPECT_EQ(host.Dispatch(99), 0);
    EXPECT_TRUE(host.m_calls.empty());
    // A query instance is never opened; closing it is still safe.
    EXPECT_EQ(host.Close(), 1);
}

TEST_F(ZintoneTest, OpenReadsTheClockAndAnnouncesARunningOutput) {
    constexpr uint32_t kStart = 123456;
    Zintone zintone(*m_library, 48000.0, 64, 0, kStart);
    TestModuleHost& host = zintone.Host();
    ASSERT_TRUE(host.Bound());
    // Only the clock request and the output's state: no pin count (this
    // library keeps the pins it describes) and no pin buffers (it gives
    // variables for every pin).
    ASSERT_EQ(host.CalledOpcodes(), (std::vector<int32_t>{HOST_GET_SAMPLE_CLOCK, HOST_SET_PIN_STATUS}));
    const HostCall& status = host.m_calls[1];
    EXPECT_EQ(status.record, host.Record());
    EXPECT_EQ(status.index, kOutPin);
    EXPECT_EQ(status.value, kStRun);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(status.pointer), kStart);

    zintone.RenderConstant(1000, 0.5f);
    EXPECT_EQ(host.m_calls.size(), 2u) << "the oscillator makes no requests while running";
}

struct PitchCase {
    int freq_scale;
    float pitch;  // signal units (volts / 10)
    double sample_rate;
    double expected_hz;
};

class ZintonePitch : public ZintoneTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(ZintonePitch, OutputsAFiveVoltSineAtThePitchAsked) {
    const PitchCase c = GetParam();
    Zintone zintone(*m_library, c.sample_rate, 64, c.freq_scale);
    ASSERT_TRUE(zintone.Host().Bound());
    const auto samples = static_cast<size_t>(c.sample_rate);
    const std::vector<float> out = zintone.Render(samples, [&](size_t) { return c.pitch; }, {}, {5, 17, 42});
    EXPECT_NEAR(MeasureFrequencyHz(out, c.sample_rate), c.expected_hz, 0.01);
    EXPECT_NEAR(PeakLevel(out), 0.5f, 1e-3f);
    EXPECT_LE(PeakLevel(out), 0.5f + 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Table, ZintonePitch,
                         ::testing::Values(PitchCase{0, 0.5f, 44100.0, 440.0},   // 5 V: 440 Hz
                                           PitchCase{0, 0.6f, 44100.0, 880.0},   // 6 V: one octave up
                                           PitchCase{0, 0.3f, 48000.0, 110.0},
                                           PitchCase{0, 0.45f, 48000.0, 440.0 * std::pow(2.0, -0.5)},
                                           PitchCase{0, 0.8f, 96000.0, 3520.0},
                                           PitchCase{1, 0.1f, 48000.0, 1000.0},  // 1 V/kHz: 1 V is 1 kHz
                                           PitchCase{1, 0.25f, 44100.0, 2500.0},
                                           PitchCase{1, 0.044f, 48000.0, 440.0}),
                         [](const auto& info) {
                             const PitchCase& c = info.param;
                             return std::string(c.freq_scale ? "kHz_scale_" : "octave_scale_") +
                                    std::to_string(static_cast<int>(std::lround(c.pitch * 10000.0f))) +
                                    "mV_at_" + std::to_string(static_cast<int>(c.sample_rate));
                         });

TEST_F(ZintoneTest, FirstSampleStartsAtPhaseZero) {
    Zintone zintone(*m_library, 44100.0, 64, 0);
    const std::vector<float> out = zintone.RenderConstant(4, 0.5f);
    const double w = 2.0 * std::numbers::pi * 440.0 / 44100.0;
    EXPECT_NEAR(out[0], 0.5 * std::sin(w), 1e-7);
    EXPECT_NEAR(out[1], 0.5 * std::sin(2 * w), 1e-7);
    EXPECT_NEAR(out[3], 0.5 * std::sin(4 * w), 1e-7);
}

// A pitch change keeps the phase: the wave goes on from where it is, on the
// same side (rising or falling), at the new rate.
TEST_F(ZintoneTest, PitchChangeContinuesThePhase) {
    for (const bool rising : {true, false}) {
        SCOPED_TRACE(rising ? "rising zero crossing" : "falling zero crossing");
        constexpr double kRate = 48000.0;
        // Find a zero crossing of the 440 Hz wave after sample 500.
        size_t at = 0;
        {
            Zintone probe(*m_library, kRate, 64, 0);
            const std::vector<float> out = probe.RenderConstant(2000, 0.5f);
            for (size_t i = 500; i < out.size() && at == 0; ++i) {
                if (rising ? (out[i - 1] < 0.0f && out[i] >= 0.0f) : (out[i - 1] > 0.0f && out[i] <= 0.0f))
                    at = i;
            }
            ASSERT_NE(at, 0u);
        }
        Zintone zintone(*m_library, kRate, 64, 0);
        const std::vector<float> out =
            zintone.Render(at + 200, [&](size_t i) { return i < at ? 0.5f : 0.6f; }, {}, {13});
        const double w2 = 2.0 * std::numbers::pi * 880.0 / kRate;
        // No jump: one step at the new rate at most, in the same direction.
        const double step = out[at] - out[at - 1];
        EXPECT_LE(std::fabs(step), 0.5 * w2 * 1.001);
        EXPECT_EQ(step > 0.0, rising);
        // From there on: a sine at 880 Hz from the phase of the last old sample.
        const double y = 2.0 * out[at - 1];
        const double phi = rising ? std::asin(y) : std::numbers::pi - std::asin(y);
        for (size_t j = 0; j < 200; ++j)
            ASSERT_NEAR(out[at + j], 0.5 * std::sin(phi + static_cast<double>(j + 1) * w2), 2e-5) << j;
    }
}

// A pitch that streams is followed sample by sample: alternating between
// 440 Hz and 880 Hz steps gives a 660 Hz wave, where a step kept for a whole
// block would give one or the other.
TEST_F(ZintoneTest, StreamingPitchIsFollowedEverySample) {
    constexpr double kRate = 48000.0;
    Zintone zintone(*m_library, kRate, 64, 0);
    const std::vector<float> out =
        zintone.Render(48000, [](size_t i) { return i % 2 ? 0.6f : 0.5f; });
    EXPECT_NEAR(MeasureFrequencyHz(out, kRate), 660.0, 0.05);
    EXPECT_LE(PeakLevel(out), 0.5f + 1e-4f);
}

// A status change of "Freq Scale" applies exactly at its sample, however the
// engine cuts the blocks and whenever it forwards the event, even while the
// pitch holds still.
TEST_F(ZintoneTest, FreqScaleChangeAppliesAtItsSampleWhateverTheSpans) {
    constexpr double kRate = 48000.0;
    constexpr uint32_t kChangeAt = 12800;  // a multiple of 64 and of 100: a block end in both cuttings
    constexpr size_t kLength = 48000;
    const auto pitch = [](size_t) { return 0.1f; };  // 1 V: 27.5 Hz per octave scale, 1 kHz per kHz scale
    const std::vector<Zintone::Event> change{{kChangeAt, kScalePin, kStStop, 1}};

    struct Cutting {
        const char* name;
        int block;
        std::vector<int> spans;
        bool forward_early;
    };
    const Cutting cuttings[] = {
        {"blocks of 64", 64, {}, false},
        {"blocks of 100 in odd spans", 100, {1, 7, 92, 33}, false},
        {"blocks of 64, event sent at the start", 64, {}, true},
        {"blocks of 96 in spans of 3, event sent at the start", 96, {3}, true},
    };
    std::vector<float> reference;
    for (const Cutting& cutting : cuttings) {
        SCOPED_TRACE(cutting.name);
        Zintone zintone(*m_library, kRate, cutting.block, 0);
        const std::vector<float> out = zintone.Render(kLength, pitch, change, cutting.spans, cutting.forward_early);
        ASSERT_EQ(out.size(), kLength);
        if (reference.empty()) {
            reference = out;
            const std::vector<float> before(out.begin(), out.begin() + kChangeAt);
            const std::vector<float> after(out.begin() + kChangeAt, out.end());
            EXPECT_NEAR(MeasureFrequencyHz(before, kRate), 27.5, 0.01);
            EXPECT_NEAR(MeasureFrequencyHz(after, kRate), 1000.0, 0.01);
        } else {
            for (size_t i = 0; i < kLength; ++i)
                ASSERT_EQ(out[i], reference[i]) << "sample " << i;
        }
    }
    // Without the change the wave stays at 27.5 Hz: the change is what moved it.
    Zintone unchanged(*m_library, kRate, 64, 0);
    const std::vector<float> out = unchanged.Render(kLength, pitch);
    for (size_t i = 0; i < kChangeAt; ++i)
        ASSERT_EQ(out[i], reference[i]) << "sample " << i;
    EXPECT_NE(out[kChangeAt + 1], reference[kChangeAt + 1]);
}

TEST_F(ZintoneTest, QueryIdleAnswersWhetherEventsArePending) {
    Zintone zintone(*m_library, 48000.0, 64, 0);
    TestModuleHost& host = zintone.Host();
    // The initial states are pending until the first process call.
    EXPECT_EQ(host.Dispatch(MOD_QUERY_IDLE), 0);
    zintone.RenderConstant(64, 0.5f);
    EXPECT_EQ(host.Dispatch(MOD_QUERY_IDLE), 1);
    host.AddEvent(zintone.Clock() + 100, kStatChange, kStStop, 1, kScalePin);
    EXPECT_EQ(host.Dispatch(MOD_QUERY_IDLE), 0);
    zintone.RenderConstant(64, 0.5f);
    EXPECT_EQ(host.Dispatch(MOD_QUERY_IDLE), 0) << "the event is 36 samples ahead";
    zintone.RenderConstant(64, 0.5f);
    EXPECT_EQ(host.Dispatch(MOD_QUERY_IDLE), 1);
}

// Voice clones: each `main` call is an instance of its own.
TEST_F(ZintoneTest, InstancesRunIndependently) {
    constexpr double kRate = 48000.0;
    Zintone low(*m_library, kRate, 64, 0);
    Zintone high(*m_library, kRate, 64, 1);
    std::vector<float> a, b;
    for (int block = 0; block < 750; ++block) {
        const std::vector<float> x = low.RenderConstant(64, 0.5f);
        const std::vector<float> y = high.RenderConstant(64, 0.1f);
        a.insert(a.end(), x.begin(), x.end());
        b.insert(b.end(), y.begin(), y.end());
    }
    EXPECT_NEAR(MeasureFrequencyHz(a, kRate), 440.0, 0.01);
    EXPECT_NEAR(MeasureFrequencyHz(b, kRate), 1000.0, 0.01);
}

// Pitches that give no usable step (not a number, infinite, absurdly high
// or low) leave the output finite and bounded, and the oscillator comes
// back at the right rate once the pitch is sound again.
TEST_F(ZintoneTest, UnusablePitchesKeepTheOutputFinite) {
    constexpr double kRate = 48000.0;
    const float bad_pitches[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f, 100.0f, -100.0f};
    for (const float bad : bad_pitches) {
        SCOPED_TRACE(bad);
        Zintone zintone(*m_library, kRate, 64, 0);
        const std::vector<float> out = zintone.Render(
            3 * 48000, [&](size_t i) { return i >= 1000 && i < 2000 ? bad : 0.5f; });
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
            ASSERT_LE(std::fabs(out[i]), 0.5f + 1e-3f) << "sample " << i;
        }
        EXPECT_NEAR(MeasureFrequencyHz(out, kRate, 3000), 440.0, 0.01);
        EXPECT_NEAR(PeakLevel(out, 3000), 0.5f, 1e-3f);
    }
}

// Many phase-keeping changes, each landing anywhere on the wave, never let
// the recurrence run away or turn into NaN.
TEST_F(ZintoneTest, LongRunWithFrequentPitchChangesStaysBounded) {
    constexpr double kRate = 44100.0;
    std::mt19937 random(20240517);
    std::uniform_real_distribution<float> pitch_of(0.2f, 0.9f);
    std::uniform_int_distribution<int> hold_of(1, 40);
    float pitch = 0.5f;
    size_t change_at = 0;
    Zintone zintone(*m_library, kRate, 256, 0);
    const std::vector<float> out = zintone.Render(4'000'000, [&](size_t i) {
        if (i >= change_at) {
            pitch = pitch_of(random);
            change_at = i + static_cast<size_t>(hold_of(random));
        }
        return pitch;
    });
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
        ASSERT_LE(std::fabs(out[i]), 0.5f + 1e-3f) << "sample " << i;
    }
    const std::vector<float> tail = zintone.RenderConstant(44100, 0.5f);
    EXPECT_NEAR(MeasureFrequencyHz(tail, kRate, 10), 440.0, 0.01);
    EXPECT_NEAR(PeakLevel(tail), 0.5f, 2e-3f);
}
