// The filter probes: their pins, a document holding both stored, read back
// by the plug-in and played (silence), what each unit does in the engine,
// and the engine's random generator left to whoever seeded it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/kv_audio_master.h"
#include "modules/controls/ctl_freq_resp.h"
#include "modules/probes/ufreq_resp.h"
#include "modules/probes/uthrasher.h"
#include "platform/messages/message_sink.h"
#include "tests/modules/support/audio_test_support.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

struct Pin {
    const char* name;
    int32_t direction;
    int32_t type;
    const char* def;
    int32_t flags;
};

void ExpectPins(ug_base& unit, const std::vector<Pin>& expected) {
    std::vector<InterfaceObject> pins;
    unit.ListInterface(pins);
    ASSERT_EQ(pins.size(), expected.size());
    for (size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(pins[i].GetName(), expected[i].name);
        EXPECT_EQ(pins[i].GetDirection(), expected[i].direction);
        EXPECT_EQ(pins[i].GetDatatype(), expected[i].type);
        EXPECT_EQ(pins[i].GetDefault(), expected[i].def);
        EXPECT_EQ(pins[i].GetFlags(), expected[i].flags);
        EXPECT_EQ(pins[i].GetEnumList(), "");
        EXPECT_EQ(pins[i].GetNotes(), "");
    }
}

TEST(Probes, PinsAreListedInDocumentOrder) {
    UFreqResp response;
    ExpectPins(response, {{"Signal in", DR_IN, DT_AUDIO, "0", IOF_NO_POLY},
                          {"Osc Freq", DR_OUT, DT_AUDIO, "", 0},
                          {"Flt Freq", DR_OUT, DT_AUDIO, "", 0},
                          {"Number of test points", DR_PARAMETER, DT_DOUBLE, "20", 0}});
    UThrasher thrasher;
    ExpectPins(thrasher, {{"Signal in", DR_IN, DT_AUDIO, "0", 0x1},
                          {"Freq", DR_OUT, DT_AUDIO, "", 0x1},
                          {"Resonance", DR_OUT, DT_AUDIO, "", 0x1},
                          {"Number of test points", DR_PARAMETER, DT_DOUBLE, "20", 0}});
}

intptr_t HostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

class ProbeDocument : public ::testing::Test, protected test::InProcessEffect {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-probes-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    ~ProbeDocument() override { Close(); }

    platform::MessageRecorder m_messages;
    test::TempDir m_dir{"kv-probes-"};
};

// Both probes fed by an oscillator, their outputs to the host: the
// document is written, the plug-in reads it back, starts and plays, and
// every output is silent. The response unit is never listed; the thrasher
// is listed and runs ProcessNothing.
TEST_F(ProbeDocument, APatchHoldingBothProbesLoadsAndPlaysSilence) {
    std::vector<uint8_t> document;
    {
        test::PluginPatch patch("Probes");
        CUG* osc = patch.Add("Oscillator", "Source");
        CUG* response = patch.Add("Freq Response Test", "Response");
        CUG* thrasher = patch.Add("Thrasher", "Thrasher");
        ASSERT_NE(dynamic_cast<Ctl_FreqResp*>(response), nullptr);
        ASSERT_NE(test::PlugOf(osc, "Audio Out")->ConnectTo(test::PlugOf(response, "Signal in")), nullptr);
        ASSERT_NE(test::PlugOf(osc, "Audio Out")->ConnectTo(test::PlugOf(thrasher, "Signal in")), nullptr);
        test::PlugOf(response, "Number of test points")->SetValueText("35");
        for (const char* out : {"Osc Freq", "Flt Freq"}) patch.ToHost(response, out);
        for (const char* out : {"Freq", "Resonance"}) patch.ToHost(thrasher, out);
        document = patch.Write();
    }
    const std::string path = m_dir.File("Probes.so");
    ASSERT_TRUE(test::WriteBytes(platform::DataFilePathFor(path), document));
    ASSERT_NO_FATAL_FAILURE(Open(&HostCallback, path, 48000.0f, 64));
    ASSERT_EQ(m_record->numOutputs, 4);

    auto* response = dynamic_cast<Ctl_FreqResp*>(Module("Response"));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(test::PlugOf(response, "Number of test points")->GetValueText(), "35");
    ASSERT_NE(Module("Thrasher"), nullptr);

    Resume();
    test::Channels in(2, 64);
    for (int b = 0; b < 50; ++b) {
        test::Channels out(4, 64, 9.0f);
        m_record->processReplacing(m_record, in.Ptr(), out.Ptr(), 64);
        for (const std::vector<float>& channel : out.data)
            ASSERT_TRUE(std::all_of(channel.begin(), channel.end(), [](float s) { return s == 0.0f; })) << b;
    }
    ug_base* response_unit = response->GetUnit();
    ug_base* thrasher_unit = Module("Thrasher")->GetUnit();
    ASSERT_NE(dynamic_cast<UFreqResp*>(response_unit), nullptr);
    ASSERT_NE(dynamic_cast<UThrasher*>(thrasher_unit), nullptr);
    EXPECT_FALSE(response_unit->m_master->IsListed(response_unit));
    EXPECT_EQ(response_unit->EventCount(), 0u);
    EXPECT_TRUE(thrasher_unit->m_master->IsListed(thrasher_unit));
    EXPECT_TRUE(thrasher_unit->GetProcess() == static_cast<process_func>(&ug_base::ProcessNothing));
    EXPECT_EQ(static_cast<UFreqResp*>(response_unit)->m_test_points, 35.0);
    Suspend();
}

// The response unit never runs, so nothing may queue up for it: changes of
// its input's source are dropped, however many there are.
TEST(Probes, TheResponseUnitQueuesNothing) {
    test::UnitRig<UFreqResp> rig(64);
    test::SignalSource* source = rig.Drive(UFreqResp::PN_SIGNAL_IN);
    for (uint32_t t = 0; t < 20000; t += 10) source->Hold(t, static_cast<float>(t % 3));
    rig.Start();
    for (int b = 0; b < 320; ++b) rig.engine.Run(64);
    EXPECT_FALSE(rig.engine.master.IsListed(rig.unit));
    EXPECT_EQ(rig.unit->EventCount(), 0u);
}

// The thrasher draws its start time from the engine's generator and seeds
// it only when nothing has: a seeded engine's sequence goes on unchanged.
TEST(Probes, TheThrasherSeedsTheEngineRandomGeneratorOnlyWhenUnseeded) {
    {
        test::UnitRig<UThrasher> rig(64);
        rig.engine.master.m_random.Seed(1234);
        rig.Start();
        rig.engine.Run(64);
        EngineRandom reference;
        reference.Seed(1234);
        EXPECT_EQ(rig.unit->StartTime(), static_cast<uint32_t>(reference.Next() & 15));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.engine.master.m_random.Next(), reference.Next());
        EXPECT_TRUE(rig.engine.master.IsListed(rig.unit));
        EXPECT_TRUE(rig.unit->GetProcess() == static_cast<process_func>(&ug_base::ProcessNothing));
    }
    {
        test::UnitRig<UThrasher> rig(64);
        EXPECT_FALSE(rig.engine.master.m_random.IsSeeded());
        rig.Start();
        EXPECT_TRUE(rig.engine.master.m_random.IsSeeded());
        EXPECT_LT(rig.unit->StartTime(), 16u);
    }
}

}  // namespace
}  // namespace kv
