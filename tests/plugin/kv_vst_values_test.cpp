// Values that reach the running engine, from the host or from the engine's
// own side (what a routed MIDI controller does on the audio thread), must
// reach the document too, even from a host that never calls idle while the
// editor is closed: at suspend, and in the state chunk the host saves while
// the engine runs. Host values outside 0..1 never drive a slider past its
// range. The effect is built in this process from its static library, so a
// test can reach a running unit the way the audio thread does, and is driven
// through its effect record the way a host drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/conversions.h"
#include "base/refresh_queue.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/modules/cug.h"
#include "document/programs/param_chunk.h"
#include "engine/core/kv_audio_master.h"
#include "modules/controls/ug_slider.h"
#include "platform/messages/message_sink.h"
#include "plugin/kv_vst.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using namespace vst2;

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<int32_t>* g_automated = nullptr;

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterAutomate:
            if (g_automated) g_automated->push_back(index);
            return 1;
        default: return 0;
    }
}

class KvVstValues : public ::testing::Test, protected test::InProcessEffect {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-vst-values-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    KvVstValues() { g_automated = &m_automated; }
    ~KvVstValues() override {
        Close();
        g_automated = nullptr;
    }

    // Sliders "Alpha" (host parameter 0) and "Beta" (1), Lo 0 V and Hi
    // 10 V, each to its own host output; opened and set up as hosts do.
    void Build() { OpenAlphaBeta(&HostCallback, m_dir, "Values", kRate, kBlock); }

    // n sliders "S0000", "S0001" ..., Lo 0 V and Hi 10 V, host parameter
    // and host output i for slider i.
    void BuildSliders(int n) {
        Close();
        test::PluginPatch patch("Many");
        for (int i = 0; i < n; ++i) {
            const std::string name = SliderName(i);
            CUG* slider = patch.Add("Slider", name);
            patch.ToHost(slider, "Signal Out");
            slider->SetName(name);
        }
        const std::string path = m_dir.File("Many.so");
        ASSERT_TRUE(test::WriteBytes(platform::DataFilePathFor(path), patch.Write()));
        ASSERT_NO_FATAL_FAILURE(Open(&HostCallback, path, kRate, kBlock));
        ASSERT_EQ(m_record->numParams, n);
        ASSERT_EQ(m_record->numOutputs, n);
        ASSERT_EQ(Text(effGetParamName, n - 1), SliderName(n - 1));
    }
    static std::string SliderName(int i) {
        char name[8];
        std::snprintf(name, sizeof name, "S%04d", i);
        return name;
    }

    std::string Display(int32_t index) { return Text(effGetParamDisplay, index); }
    // Per host parameter, the first value text of the chunk the host gets.
    std::vector<std::string> ChunkTexts(bool preset) {
        void* data = nullptr;
        const intptr_t size = Dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
        ChunkContents contents;
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (size <= 0 || !data ||
            ParseParamChunk({bytes, static_cast<size_t>(size)}, preset ? ChunkScope::CurrentProgram : ChunkScope::Bank,
                            contents) != ChunkParseResult::Ok)
            return {"<no chunk>"};
        std::vector<std::string> texts;
        for (const ChunkParameter& parameter : contents.parameters)
            texts.push_back(parameter.texts.empty() ? "<no text>" : parameter.texts[0]);
        return texts;
    }

    CControl* Control(const std::string& name) { return dynamic_cast<CControl*>(Module(name)); }
    // The running unit of a slider: what the audio thread hands a routed
    // controller's value to (called here between blocks, as the audio
    // thread would within one).
    ug_slider* Unit(const std::string& name) {
        CControl* control = Control(name);
        return control ? dynamic_cast<ug_slider*>(control->GetUnit()) : nullptr;
    }

    platform::MessageRecorder m_messages;
    std::vector<int32_t> m_automated;
    test::TempDir m_dir;
};

TEST_F(KvVstValues, TheEnginesLastValuesReachTheDocumentAtASuspendWithoutIdle) {
    Build();
    Resume();
    Blocks(5);
    ug_slider* alpha = Unit("Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->SetNormalisedValue(0.7f));  // a controller moves "Alpha"
    SetParameter(1, 0.4f);                          // the host moves "Beta"
    Blocks(100);
    EXPECT_EQ(Control("Alpha")->GetValueText(), "0.000") << "no idle ran yet";

    Suspend();
    EXPECT_EQ(Control("Alpha")->GetValueText(), "7.00");
    EXPECT_EQ(Control("Beta")->GetValueText(), "4.00");
    EXPECT_FLOAT_EQ(GetParameter(0), 0.7f);
    EXPECT_FLOAT_EQ(GetParameter(1), 0.4f);
    // The chunk holds each value exactly: Beta's is the host's 0.4f (as a
    // float, 0.4000000059604645) times 10 V.
    EXPECT_EQ(ChunkTexts(false), (std::vector<std::string>{"7", "4.000000059604645"}));

    // The next engine starts where the last one ended.
    Resume();
    const std::vector<float> out = Settled();
    EXPECT_NEAR(out[0], 0.7f, 1e-6f);
    EXPECT_NEAR(out[1], 0.4f, 1e-6f);
    // Neither value was the user's: nothing went back as automation.
    EXPECT_TRUE(m_automated.empty());
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(KvVstValues, TheChunkHoldsWhatTheHostAndTheEngineSetWhileTheEngineRuns) {
    const struct {
        const char* name;
        std::function<void()> set;
        int blocks_after;
        std::vector<std::string> texts;  // Alpha, Beta
        std::vector<float> outputs;
    } cases[] = {
        {"a host value no block has taken yet", [this] { SetParameter(0, 0.5f); }, 0,
         {"5", "0"}, {0.5f, 0.0f}},
        {"a host value the unit took", [this] { SetParameter(0, 0.5f); }, 100, {"5", "0"},
         {0.5f, 0.0f}},
        {"a value the unit took from the engine's side",
         [this] { ASSERT_TRUE(Unit("Beta")->SetNormalisedValue(0.25f)); }, 100, {"0", "2.5"},
         {0.0f, 0.25f}},
        {"the host, then the engine, on one slider",
         [this] {
             SetParameter(1, 0.5f);
             Blocks(3);
             ASSERT_TRUE(Unit("Beta")->SetNormalisedValue(0.25f));
         },
         100, {"0", "2.5"}, {0.0f, 0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        Resume();
        Blocks(5);
        c.set();
        Blocks(c.blocks_after);
        for (const bool preset : {false, true}) EXPECT_EQ(ChunkTexts(preset), c.texts) << "preset " << preset;
        EXPECT_TRUE(m_effect->IsActive());
        // Bringing the document up to date took nothing from the engine.
        const std::vector<float> out = Settled();
        EXPECT_NEAR(out[0], c.outputs[0], 1e-6f);
        EXPECT_NEAR(out[1], c.outputs[1], 1e-6f);
        EXPECT_FLOAT_EQ(GetParameter(0), c.outputs[0]);
        EXPECT_FLOAT_EQ(GetParameter(1), c.outputs[1]);
        EXPECT_TRUE(m_automated.empty());
    }
}

// A host sets every parameter and saves its state before the next block:
// the chunk holds the new values at once, yet the host's thread sends
// nothing through the engine's 8-slot request ring (which a host value
// would fill, then wait on and drop past), and every unit still takes its
// value from the audio thread.
TEST_F(KvVstValues, HostValuesSavedBeforeTheNextBlockReachChunkAndUnitsWithoutTheRing) {
    for (const int n : {12, 1000}) {
        SCOPED_TRACE(std::to_string(n) + " sliders");
        BuildSliders(n);
        Resume();
        Blocks(5);
        KvAudioMaster* master = m_effect->GetApp().GetEngineMaster();
        ASSERT_NE(master, nullptr);
        const uint32_t requests_before = master->RingRequestCount();
        const auto position = [n](int i) { return 0.4f + 0.2f * static_cast<float>(i) / static_cast<float>(n - 1); };
        for (int i = 0; i < n; ++i) SetParameter(i, position(i));

        const std::vector<std::string> saved = ChunkTexts(true);
        EXPECT_EQ(master->RingRequestCount(), requests_before);
        EXPECT_EQ(master->RingWaitCount(), 0u);
        ASSERT_EQ(saved.size(), static_cast<size_t>(n));
        const std::vector<float> out = Settled();
        std::vector<int> wrong_chunk, wrong_output, wrong_value;
        for (int i = 0; i < n; ++i) {
            if (std::fabs(std::stod(saved[static_cast<size_t>(i)]) - 10.0 * position(i)) > 0.006)
                wrong_chunk.push_back(i);
            if (std::fabs(out[static_cast<size_t>(i)] - position(i)) > 1e-6f) wrong_output.push_back(i);
            if (GetParameter(i) != position(i)) wrong_value.push_back(i);
        }
        EXPECT_EQ(wrong_chunk, std::vector<int>{});
        EXPECT_EQ(wrong_output, std::vector<int>{}) << "sliders whose unit kept another value";
        EXPECT_EQ(wrong_value, std::vector<int>{});
        EXPECT_EQ(master->RingRequestCount(), requests_before);
        EXPECT_TRUE(m_automated.empty());
        // Once the units took the values (and queued their refreshes), the
        // bank chunk keeps them too.
        const std::vector<std::string> bank = ChunkTexts(false);
        ASSERT_EQ(bank.size(), static_cast<size_t>(n));
        std::vector<int> wrong_bank;
        for (int i = 0; i < n; ++i)
            if (std::fabs(std::stod(bank[static_cast<size_t>(i)]) - 10.0 * position(i)) > 0.006) wrong_bank.push_back(i);
        EXPECT_EQ(wrong_bank, std::vector<int>{});
    }
}

// The refresh queue's pass holds the queue's lock, which the audio thread
// takes to queue a refresh: a chunk taken while the engine runs leaves the
// pass to the idle, and still holds what the units took.
TEST_F(KvVstValues, AChunkTakenWhileTheEngineRunsLeavesTheRefreshPassToTheIdle) {
    struct Counting : Refreshable {
        void Refresh() override { ++count; }
        int count = 0;
    } other;
    Build();
    Resume();
    Blocks(5);
    ASSERT_TRUE(Unit("Beta")->SetNormalisedValue(0.25f));
    m_effect->GetApp().GetRefreshQueue().PushOnce(&other);
    EXPECT_EQ(ChunkTexts(true), (std::vector<std::string>{"0", "2.5"}));
    EXPECT_EQ(other.count, 0);
    Dispatch(effIdle);
    EXPECT_EQ(other.count, 1);
    EXPECT_EQ(ChunkTexts(true), (std::vector<std::string>{"0", "2.5"}));
}

TEST_F(KvVstValues, HostValuesOutsideTheRangeNeverDriveTheSliderPastIt) {
    const struct {
        float given;
        float taken;  // from 0.25
    } cases[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {kInf, 0.25f}, {-kInf, 0.25f}, {std::nanf(""), 0.25f}};
    for (const bool running : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(running ? "running, " : "stopped, ") + std::to_string(c.given));
            Build();
            SetParameter(0, 0.25f);
            if (running) {
                Resume();
                Blocks(5);
            }
            SetParameter(0, c.given);
            if (!running) Resume();
            const float out = Settled()[0];
            EXPECT_TRUE(std::isfinite(out));
            EXPECT_NEAR(out, c.taken, 1e-6f);
            EXPECT_EQ(GetParameter(0), c.taken);
            EXPECT_EQ(Display(0), FormatDecimals(10.0 * c.taken, 3));
            Suspend();
            EXPECT_EQ(Control("Alpha")->GetPatchDouble(-1), 10.0 * c.taken);
            EXPECT_TRUE(m_automated.empty());
        }
    }
}

}  // namespace
}  // namespace kv
