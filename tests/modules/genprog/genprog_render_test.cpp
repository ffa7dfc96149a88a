// The genetic programmer in a played patch: two copies of a small synth
// (ten button sliders summed into a VCA gated by the note), the trigger
// and the programmer, built by sound start from the document and played
// block by block with the application's idle between blocks, as a host
// does. Each clone test is scored once, each candidate's values reach the
// clone before the unit hears that the candidate is in place, and the best
// score never falls. The same document reads and writes back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/containers/control.h"
#include "modules/controls/ctl_slider.h"
#include "modules/controls/ug_slider.h"
#include "modules/genprog/ctl_genprog.h"
#include "modules/genprog/ug_genprog.h"
#include "platform/clock/clock.h"
#include "platform/messages/message_sink.h"
#include "tests/document/app/app_fixture.h"

namespace kv::test {
namespace {

constexpr int kSliders = 10;

CPlug2* Plug(CUG* module, const std::string& name) {
    CPlug2* plug = module->FindPlugByName(name);
    EXPECT_NE(plug, nullptr) << module->GetName() << " " << name;
    return plug;
}

void Wire(CPlug2* from, CPlug2* to) { ASSERT_TRUE(from && to && from->ConnectTo(to)); }

// Wires the plug to the container's inside face; answers the new outer plug.
CPlug2* ThroughFace(CContainer* container, CPlug2* plug, bool input) {
    CPlug2* spare = container->GetIoModule()->FindLastContainerIOPlug();
    EXPECT_TRUE(input ? spare->ConnectTo(plug) : plug->ConnectTo(spare));
    return spare->GetPartner();
}

CUG* Make(const std::string& type, const std::string& name, CContainer* where) {
    CDocOb* made = FindBuiltInType(type)->CreateDocObject();
    auto* module = dynamic_cast<CUG*>(made);
    EXPECT_NE(module, nullptr) << type;
    where->AddChild(module);
    module->SetName(name);
    return module;
}

struct SynthFaces {
    CContainer* container;
    CPlug2* midi_in;
    CPlug2* audio_out;
};

// Ten button sliders (their values snap to 0 or 10 V within four samples)
// summed into a VCA whose volume is the note's gate.
SynthFaces AddSynth(CContainer* plugin, const std::string& name, int sliders_up) {
    auto* synth = static_cast<CContainer*>(Make("Container", name, plugin));
    Plug(synth, "Polyphony")->SetValueText("1");
    CUG* cv = Make("Midi to CV", "CV", synth);
    Plug(cv, "Channel")->SetValueText("-1");
    CUG* vca = Make("VCA", "VCA", synth);
    Plug(vca, "Response Curve")->SetValueText("2");
    Wire(Plug(cv, "Gate"), Plug(vca, "Volume"));
    for (int s = 0; s < kSliders; ++s) {
        auto* slider = static_cast<CControl*>(Make("Slider", "S" + std::to_string(s), synth));
        Wire(Plug(slider, "Signal Out"), Plug(vca, "Signal"));
        Plug(slider, "Lo Value")->SetValueText("0");
        Plug(slider, "Hi Value")->SetValueText("10");
        Plug(slider, "Appearance")->SetValueText("6");  // Plain Button
        slider->SetValueText(s < sliders_up ? "10" : "0");
    }
    SynthFaces faces{synth, nullptr, nullptr};
    faces.midi_in = ThroughFace(synth, Plug(cv, "MIDI In"), true);
    faces.audio_out = ThroughFace(synth, Plug(vca, "Output"), false);
    return faces;
}

class GenProgRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = AttachAppTypes("/tmp/kv-genprog-render-types/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    void SetUp() override { platform::SetSleepFunction(&CountSleep); }
    void TearDown() override { platform::SetSleepFunction(nullptr); }
    static void CountSleep(unsigned) { ++s_sleeps; }

    std::string LibraryPath() const { return m_folder.Path() + "/GenSynth.so"; }
    // The patch: reference with four sliders up, clone with all down.
    std::vector<uint8_t> WritePatch(const std::string& mode = "0") {
        PatchBuilder patch(s_types);
        const SynthFaces original = AddSynth(patch.plugin, "Original Synth", 4);
        const SynthFaces clone = AddSynth(patch.plugin, "Clone Synth", 0);
        CUG* trigger = Make("GenProg Trigger", "Trigger", patch.plugin);
        CUG* genprog = Make("GenProg", "Programmer", patch.plugin);
        Plug(genprog, "Mode")->SetValueText(mode);
        Wire(Plug(trigger, "MIDI Out(Original)"), original.midi_in);
        Wire(Plug(trigger, "MIDI Out(Clone)"), clone.midi_in);
        Wire(original.audio_out, Plug(genprog, "Original"));
        Wire(clone.audio_out, Plug(genprog, "Clone"));
        patch.WriteBeside(LibraryPath());
        return patch.Write();
    }
    CUG* Module(const std::string& name) { return FindModule(m_effect.App().GetDocument()->GetRoot(), name); }

    static inline AppTypes s_types;
    static inline int s_sleeps = 0;
    TempDir m_folder;
    platform::MessageRecorder m_messages;
    FakeEffect m_effect;
};

TEST_F(GenProgRender, ProgramModeScoresEachTestOnceAndTheBestNeverFalls) {
    WritePatch();
    ASSERT_TRUE(m_effect.Start(LibraryPath()));
    auto* ctl = dynamic_cast<Ctl_GenProg*>(Module("Programmer"));
    ASSERT_NE(ctl, nullptr);
    ctl->SetFixedSeed(7);
    m_effect.Resume();
    ASSERT_TRUE(m_effect.IsActive());
    auto* unit = dynamic_cast<ug_genprog*>(ctl->GetUnit());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(ctl->GetCloneSynth(), Module("Clone Synth"));
    ASSERT_EQ(ctl->GetParameterList().size(), static_cast<size_t>(kSliders));

    KvAudioMaster* master = m_effect.App().GetEngineMaster();
    float best = -1e9f;
    int installs_deferred = 0;
    int candidates_checked = 0;
    bool was_done = false;
    const int tests = 25;
    while (unit->FinishedCloneTests() < static_cast<uint32_t>(tests)) {
        m_effect.Block(64);
        // UI event 3 arrived in this block: every value of the candidate
        // reached its slider's unit before it.
        if (was_done && !unit->IsDone()) {
            const int current = ctl->GetCurrentCandidate();
            for (size_t p = 0; p < ctl->GetParameterList().size(); ++p) {
                auto* slider = dynamic_cast<CControl*>(ctl->GetParameterList()[p]);
                ASSERT_NE(slider, nullptr);
                auto* slider_unit = dynamic_cast<ug_slider*>(slider->GetUnit());
                ASSERT_NE(slider_unit, nullptr);
                const double volts = SnapToNearerEnd(ctl->GetValueSets()[p]->GetDouble(current), 0.0, 10.0);
                EXPECT_FLOAT_EQ(slider_unit->GetOutputValue(), static_cast<float>(volts * 0.1)) << p;
            }
            ++candidates_checked;
        }
        m_effect.App().OnIdle();
        installs_deferred += ctl->IsInstalling();
        was_done = unit->IsDone() && !ctl->IsInstalling();
        // Each finished clone test is scored, once.
        ASSERT_EQ(static_cast<uint32_t>(ctl->GetEvaluationCount()), unit->FinishedCloneTests());
        const float now = *std::max_element(ctl->Scores().begin(), ctl->Scores().end());
        if (ctl->GetEvaluationCount() > 0) {
            EXPECT_GE(now, best);
            best = now;
        }
    }
    EXPECT_EQ(candidates_checked, tests - 1);
    EXPECT_GT(installs_deferred, 0);        // ten values meet a seven-slot ring
    EXPECT_EQ(master->RingWaitCount(), 0u);  // so no request waited, none was dropped
    EXPECT_LT(s_sleeps, 10 * tests);         // the GUI answered within a block
    EXPECT_TRUE(m_messages.Texts().empty());
}

// Compare mode: no population; the clone is tested, the engine asked to
// stop, and tested again after silence while the sound runs on.
TEST_F(GenProgRender, CompareModeTestsWithoutAPopulation) {
    WritePatch("1");
    ASSERT_TRUE(m_effect.Start(LibraryPath()));
    auto* ctl = dynamic_cast<Ctl_GenProg*>(Module("Programmer"));
    m_effect.Resume();
    ASSERT_TRUE(m_effect.IsActive());
    EXPECT_TRUE(ctl->GetParameterList().empty());
    EXPECT_TRUE(ctl->Order().empty());
    for (int b = 0; b < 3 * 52000 / 64; ++b) {
        m_effect.Block(64);
        m_effect.App().OnIdle();
    }
    EXPECT_TRUE(m_effect.App().GetEngineMaster()->IsStopping());
    EXPECT_EQ(ctl->GetEvaluationCount(), 0);
    EXPECT_LT(ctl->Fitness(), 0.0f);  // the clone differs from the reference
    EXPECT_EQ(s_sleeps, 0);
}

TEST_F(GenProgRender, TheDocumentReadsAndWritesBackUnchanged) {
    const std::vector<uint8_t> bytes = WritePatch("1");
    CKorvaneDocVST document(nullptr);
    Archive ar(bytes, DocumentFileClasses());
    ASSERT_TRUE(document.ReadDocument(ar, false));
    EXPECT_EQ(document.WriteDocumentBytes(), bytes);
    // Loaded by the plug-in (which adds its host I/O), played in Compare
    // mode (which changes no value) and written: what it was before
    // playing. The population is never stored.
    ASSERT_TRUE(m_effect.Start(LibraryPath()));
    const std::vector<uint8_t> loaded = m_effect.App().GetDocument()->WriteDocumentBytes();
    m_effect.Resume();
    ASSERT_TRUE(m_effect.IsActive());
    for (int b = 0; b < 2000; ++b) {
        m_effect.Block(64);
        m_effect.App().OnIdle();
    }
    m_effect.Suspend();
    EXPECT_NE(dynamic_cast<Ctl_GenProg*>(Module("Programmer")), nullptr);
    EXPECT_EQ(m_effect.App().GetDocument()->WriteDocumentBytes(), loaded);
}

}  // namespace
}  // namespace kv::test
