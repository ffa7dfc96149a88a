// The Slider module end to end: a document with a slider wired to a
// recorder, built into an engine and run through the real master. The
// stored volts reach the unit as volts x 0.1; panel edits ramp (sample rate
// / 32 samples, 4 for the buttons), program changes jump, host automation
// and the unit's own changes come back to the document quietly, and so does
// a state chunk the host hands back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/programs/param_chunk.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using test::EngineControlDocument;
using test::FakeHost;
using test::RecorderUnit;

class SliderEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-slider-engine-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // A slider (Lo 0, Hi 10, the given appearance) wired to a recorder.
    struct Rig {
        explicit Rig(const test::ControlTypes& types, const char* appearance = "1", float sample_rate = 48000.0f)
            : d(types, sample_rate) {
            slider = d.AddSlider();
            recorder_module = d.Add(types.recorder);
            EXPECT_NE(slider->FindPlugByName("Signal Out")->ConnectTo(recorder_module->FindPlugByName("Level In")),
                      nullptr);
            slider->FindPlugByName("Lo Value")->SetDefaultValue("0");
            slider->FindPlugByName("Hi Value")->SetDefaultValue("10");
            slider->FindPlugByName("Appearance")->SetDefaultValue(appearance);
            // Wiring took the recorder's value; start from 0 V.
            slider->SetAllPatchesText("0");
        }
        void Start() {
            d.Start();
            unit = dynamic_cast<ug_slider*>(slider->GetUnit());
            recorder = dynamic_cast<RecorderUnit*>(recorder_module->GetUnit());
            ASSERT_NE(unit, nullptr);
            ASSERT_NE(recorder, nullptr);
        }
        float At(uint32_t t) const { return recorder->At(t); }

        EngineControlDocument d;
        Ctl_Slider* slider = nullptr;
        CUG* recorder_module = nullptr;
        ug_slider* unit = nullptr;
        RecorderUnit* recorder = nullptr;
    };

    // A rig whose slider is host parameter 0 of a recording host, with an
    // observer of its notices; started and run to sample 128.
    struct HostedRig {
        explicit HostedRig(const test::ControlTypes& types) : rig(types) {
            records[0].Attach(&host, rig.slider, 0);
            rig.d.engine_app.m_records = records;
            test::ObserveParameter(rig.slider, &seen);
            rig.Start();
            rig.d.RunTo(128);
        }
        test::NoticeRecorder seen;  // outlives the rig, which it observes
        Rig rig;
        FakeHost host;
        std::vector<param_info> records = std::vector<param_info>(1);
    };

    // The output steps linearly from `from` at event time t to `to`, reached
    // exactly at sample t + n - 1.
    static void ExpectRamp(const Rig& rig, uint32_t t, int n, float from, float to) {
        EXPECT_EQ(rig.At(t - 1), from);
        EXPECT_NEAR(rig.At(t), from + (to - from) / static_cast<float>(n), 1e-5f);
        if (n > 1) {
            EXPECT_NE(rig.At(t + static_cast<uint32_t>(n) - 2), to) << n;
        }
        EXPECT_EQ(rig.At(t + static_cast<uint32_t>(n) - 1), to) << n;
        EXPECT_EQ(rig.At(t + static_cast<uint32_t>(n) + 20), to) << n;
    }

    static test::ControlTypes s_types;
};

test::ControlTypes SliderEngine::s_types;

TEST_F(SliderEngine, TheStoredVoltsReachTheUnitFromTheFirstSample) {
    Rig rig(s_types);
    rig.slider->SetPatchDouble(0, 7.5);
    rig.Start();
    rig.d.RunTo(256);
    EXPECT_EQ(rig.At(0), 0.75f);
    EXPECT_EQ(rig.At(255), 0.75f);
    EXPECT_EQ(rig.unit->GetValueText(), "7.500");
}

TEST_F(SliderEngine, TheUnitStartsAtTheCurrentProgramsValue) {
    Rig rig(s_types);
    rig.slider->SetPatchDouble(0, 1.0);
    rig.slider->SetPatchDouble(2, 6.0);
    rig.d.root->SetCurrentProgram(2);
    rig.Start();
    rig.d.RunTo(64);
    EXPECT_EQ(rig.At(10), 0.6f);
}

TEST_F(SliderEngine, APanelEditRampsForTheAppearancesLength) {
    struct Case {
        const char* appearance;
        float sample_rate;
        int samples;
    };
    for (const Case& c : {Case{"3", 48000.0f, 1500}, Case{"1", 44100.0f, 1378}, Case{"4", 48000.0f, 4},
                          Case{"5", 48000.0f, 4}, Case{"6", 48000.0f, 4}, Case{"8", 48000.0f, 1500},
                          Case{"9", 44100.0f, 1378}}) {
        SCOPED_TRACE(c.appearance);
        Rig rig(s_types, c.appearance, c.sample_rate);
        rig.Start();
        rig.d.RunTo(128);
        EXPECT_EQ(rig.unit->RampLength(), c.samples);
        rig.slider->SetNormalised(1.0f);  // 10 V: both ends are the same for buttons
        rig.d.RunTo(128 + static_cast<uint32_t>(c.samples) + 512);
        ExpectRamp(rig, 128, c.samples, 0.0f, 1.0f);
    }
}

TEST_F(SliderEngine, ButtonsSendTheNearerEnd) {
    Rig rig(s_types, "5");
    rig.slider->SetPatchDouble(0, 4.9);
    rig.Start();
    rig.d.RunTo(64);
    EXPECT_EQ(rig.At(10), 0.0f);
    rig.slider->SetValueText("5");  // a tie: Hi
    rig.d.RunTo(256);
    ExpectRamp(rig, 64, 4, 0.0f, 1.0f);
}

TEST_F(SliderEngine, AProgramChangeJumpsUnlessTheSliderIgnoresIt) {
    for (bool ignoring : {false, true}) {
        SCOPED_TRACE(ignoring);
        Rig rig(s_types);
        rig.slider->SetPatchDouble(0, 2.0);
        rig.slider->SetPatchDouble(1, 8.0);
        if (ignoring) rig.slider->FindPlugByName("Ignore Program Change")->SetDefaultValue("1");
        rig.Start();
        rig.d.RunTo(128);
        rig.d.unit->SendProgramChange(rig.d.unit, 1);
        rig.d.RunTo(512);
        EXPECT_EQ(rig.At(127), 0.2f);
        EXPECT_EQ(rig.At(128), ignoring ? 0.2f : 0.8f);
        EXPECT_EQ(rig.At(500), ignoring ? 0.2f : 0.8f);
        // The panel still reaches it.
        rig.slider->SetValueText("3");
        rig.d.RunTo(512 + 2048);
        EXPECT_EQ(rig.At(512 + 2000), 0.3f);
    }
}

TEST_F(SliderEngine, HostAutomationReachesTheUnitAndComesBackQuietly) {
    HostedRig hosted(s_types);
    Rig& rig = hosted.rig;
    std::vector<param_info>& records = hosted.records;

    ASSERT_TRUE(records[0].SetFromHost(0.3f));
    rig.d.master.RequestHostParameterHook();
    rig.d.RunTo(128 + 1500 + 64);
    EXPECT_FALSE(records[0].IsDirty());
    ExpectRamp(rig, 128, 1500, 0.0f, 0.3f);
    // Nothing in the document changed until the GUI refreshes.
    EXPECT_EQ(rig.slider->GetValueText(), "0.000");
    rig.d.Idle();
    EXPECT_EQ(rig.slider->GetValueText(), "3.00");
    EXPECT_EQ(hosted.seen.seen, (std::vector<test::Notice>{{NC_VALUE_CHANGED, 1}}));
    EXPECT_FLOAT_EQ(records[0].GetValue(), 0.3f);
    EXPECT_TRUE(hosted.host.reports.empty());
}

// The unit's refresh of the value it took last runs after the host set a
// newer one that no block has handed to the unit yet: the document shows
// the unit's value for the while, but the record keeps the host's, which
// then reaches the unit and, with its refresh, the document.
TEST_F(SliderEngine, ARefreshOfAnOlderUnitValueNeverReplacesAWaitingHostValue) {
    HostedRig hosted(s_types);
    Rig& rig = hosted.rig;
    param_info& record = hosted.records[0];

    ASSERT_TRUE(record.SetFromHost(0.3f));
    rig.d.master.RequestHostParameterHook();
    rig.d.RunTo(128 + 64);
    ASSERT_FALSE(record.IsDirty());
    ASSERT_TRUE(record.SetFromHost(0.6f));
    rig.d.master.RequestHostParameterHook();
    rig.d.Idle();  // the refresh the unit queued for 0.3
    EXPECT_EQ(rig.slider->GetValueText(), "3.00");
    EXPECT_FLOAT_EQ(record.GetValue(), 0.6f);
    EXPECT_TRUE(record.IsDirty());

    rig.d.RunTo(128 + 64 + 2048);
    EXPECT_FALSE(record.IsDirty());
    EXPECT_EQ(rig.At(128 + 64 + 2000), 0.6f);
    rig.d.Idle();
    EXPECT_EQ(rig.slider->GetValueText(), "6.00");
    EXPECT_FLOAT_EQ(record.GetValue(), 0.6f);
    EXPECT_TRUE(hosted.host.reports.empty());
}

// While an engine runs, a host value is stored in the document at once and
// quietly, without a request to the unit: the audio thread still hands it
// over, and the document then keeps it.
TEST_F(SliderEngine, AHostValueStoredQuietlyStillReachesTheUnitFromTheAudioThread) {
    HostedRig hosted(s_types);
    Rig& rig = hosted.rig;
    param_info& record = hosted.records[0];

    ASSERT_TRUE(record.SetFromHost(0.7f));
    const uint32_t requests = rig.d.master.RingRequestCount();
    record.StoreInDocument();
    EXPECT_EQ(rig.slider->GetValueText(), "7.00");
    EXPECT_EQ(rig.d.master.RingRequestCount(), requests);
    EXPECT_TRUE(record.IsDirty());
    EXPECT_FLOAT_EQ(record.GetValue(), 0.7f);
    EXPECT_EQ(hosted.seen.seen, (std::vector<test::Notice>{{NC_VALUE_CHANGED, 1}}));

    rig.d.master.RequestHostParameterHook();
    rig.d.RunTo(128 + 2048);
    EXPECT_FALSE(record.IsDirty());
    EXPECT_EQ(rig.At(128 + 2000), 0.7f);
    rig.d.Idle();
    EXPECT_EQ(rig.slider->GetValueText(), "7.00");
    EXPECT_TRUE(hosted.host.reports.empty());
}

TEST_F(SliderEngine, ARestoredStateChunkReachesTheUnitWithoutEcho) {
    HostedRig hosted(s_types);
    Rig& rig = hosted.rig;
    std::vector<param_info>& records = hosted.records;

    ChunkContents preset;
    preset.program_names = {"Restored"};
    ChunkParameter value;
    value.id = rig.slider->GetParameterId();
    value.texts = {"6"};
    preset.parameters = {value};
    const std::vector<std::uint8_t> bytes = WriteParamChunk(preset);
    EXPECT_EQ(rig.d.root->SetChunk(bytes.data(), static_cast<int32_t>(bytes.size()), true), 0);
    EXPECT_EQ(rig.slider->GetValueText(), "6.00");
    rig.d.RunTo(128 + 4096);
    EXPECT_EQ(rig.At(128 + 4000), 0.6f);
    rig.d.Idle();
    EXPECT_EQ(rig.slider->GetValueText(), "6.00");
    for (const test::Notice& notice : hosted.seen.seen) EXPECT_EQ(notice, (test::Notice{NC_VALUE_CHANGED, 1}));
    EXPECT_FLOAT_EQ(records[0].GetValue(), 0.6f);
    EXPECT_TRUE(hosted.host.reports.empty());
}

TEST_F(SliderEngine, AnUnchangedNormalisedValueIsRefusedAndQueuesNothing) {
    Rig rig(s_types);
    rig.Start();
    rig.d.RunTo(64);
    EXPECT_TRUE(rig.unit->SetNormalisedValue(0.5f));
    EXPECT_EQ(rig.unit->GetOutputValue(), 0.5f);
    EXPECT_EQ(rig.unit->GetValueText(), "5.000");
    EXPECT_FLOAT_EQ(rig.unit->GetNormalisedValue(), 0.5f);
    rig.d.Idle();
    EXPECT_EQ(rig.slider->GetValueText(), "5.00");
    EXPECT_FALSE(rig.unit->SetNormalisedValue(0.5f));
    EXPECT_FALSE(rig.unit->SetNormalisedValue(std::nanf("")));
    EXPECT_TRUE(rig.d.engine_app.m_queue.Empty());
}

TEST_F(SliderEngine, EqualEndsGiveAPositionAndNoNumberThatIsNot) {
    Rig rig(s_types);
    rig.slider->FindPlugByName("Lo Value")->SetDefaultValue("4");
    rig.slider->FindPlugByName("Hi Value")->SetDefaultValue("4");
    rig.Start();
    rig.d.RunTo(64);
    EXPECT_EQ(rig.unit->GetNormalisedValue(), 0.0f);  // 0 V, below both ends
    EXPECT_TRUE(rig.unit->SetNormalisedValue(0.3f));   // 4 V
    EXPECT_EQ(rig.unit->GetNormalisedValue(), 1.0f);
    EXPECT_FALSE(rig.unit->SetNormalisedValue(0.7f));  // 4 V again
}

TEST_F(SliderEngine, TheAssignmentPlugsReachTheUnitAsNumbers) {
    Rig rig(s_types);
    rig.slider->SetMidiController(74);
    rig.slider->SetMidiNrpn(1234);
    rig.Start();
    rig.d.RunTo(64);
    EXPECT_EQ(rig.unit->GetControllerId(), 74);
    EXPECT_EQ(rig.unit->GetNrpn(), 1234);
}

}  // namespace
}  // namespace kv
