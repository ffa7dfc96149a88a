// The MIDI automator placed by its document module: a patch built with the
// document API, stored and read back, then run as sound start builds it.
// Controllers move the panel's sliders; the sliders' changes leave as MIDI.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/containers/control.h"
#include "engine/voices/ug_control.h"
#include "modules/midi_automator/midi_automator_doc.h"
#include "modules/midi_automator/ug_midi_automator.h"
#include "modules/midi_automator/ug_midi_automator_out.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/modules/midi/midi_units_fixture.h"

namespace kv {
namespace {

using test::EngineDocument;
using test::PlugOf;
using test::Wire;
using Words = std::vector<std::pair<uint32_t, int32_t>>;

// The divisor is 127 * 128, a controller's highest coarse value with a fine part of 0. Coarse 127
// thus gives exactly 1.0, and coarse 64 gives 8192 / 16256, about 0.504.
constexpr float Normalised(int value14) { return static_cast<float>(value14) / 16256.0f; }

// Each test calls Build first, since the helpers below it reach into m_e. Input is queued with Cc
// or set on a document module, RunTo moves the clock on, and only then are the sliders or the log
// read.
class MidiAutomatorDoc : public ::testing::Test {
protected:
    // Runs once for the suite: each Build reuses these types, and the module database is released
    // after the last test.
    static void SetUpTestSuite() {
        s_types = test::AttachContainerTypes("/tmp/kv-midi-automator-test/");
        s_log = test::AddUnitType("T MIDI Log", MTF_STRUCTURE, &test::MidiLog::CreateInstance);
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static CUG* Add(CContainer* container, Module_Info* type, const std::string& name) {
        return test::AddModuleOfType(container, type, name);
    }

    // Script -> "MIDI Automator" -> log; a slider on controller 7 and one on
    // NRPN 0x0205. Built, stored, read back and started.
    void Build(const char* automation, const char* channel = "0") {
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        root->SetName("Main");
        CUG* script = Add(root.get(), s_types.midi_script, "Script");
        CUG* automator = Add(root.get(), FindBuiltInType("MIDI Automator"), "Automator");
        CUG* log = Add(root.get(), s_log, "Log");
        CUG* volume = Add(root.get(), FindBuiltInType("Slider"), "Volume");
        CUG* nrpn = Add(root.get(), FindBuiltInType("Slider"), "Nrpn");
        Wire(PlugOf(script, "MIDI Out"), PlugOf(automator, "MIDI In"));
        Wire(PlugOf(automator, "MIDI Out"), PlugOf(log, "MIDI In"));
        PlugOf(automator, "Channel")->SetValueText(channel);
        PlugOf(volume, "MIDI Controller ID")->SetValueText("7");
        // With 99 (0x63) here the slider follows the NRPN number set below instead of one plain
        // controller.
        PlugOf(nrpn, "MIDI Controller ID")->SetValueText("99");
        // 517 is 4 * 128 + 5, so on the wire the number is controller 0x63 with 4, then 0x62 with
        // 5.
        PlugOf(nrpn, "MIDI NRPN")->SetValueText("517");
        PlugOf(root.get(), "MIDI Automation")->SetValueText(automation);
        // A test may call Build again: the new engine is constructed first, then the assignment
        // destroys the old one.
        m_e = std::make_unique<EngineDocument>();
        EngineDocument& e = *m_e;
        // The root is handed over here, so its plugs have to be set before this line.
        e.SetRoot(std::move(root));
        e.Reload();
        ASSERT_NE(e.Build(), nullptr);
        e.Start();
    }
    // Looks the module up by name in the current tree, because the pointers taken in Build date
    // from before the reload.
    CUG* Module(const std::string& name) { return test::Child(m_e->root.get(), name); }
    void RunTo(uint32_t time) { m_e->RunTo(time); }
    test::MidiScript* Script() { return static_cast<test::MidiScript*>(Module("Script")->GetUnit()); }
    test::MidiLog* Log() { return static_cast<test::MidiLog*>(Module("Log")->GetUnit()); }
    // The cast is unchecked, so the name has to be that of a slider.
    float SliderValue(const std::string& name) {
        return static_cast<ug_control*>(Module(name)->GetUnit())->GetNormalisedValue();
    }
    void Cc(uint32_t time, int controller, int value) {
        Script()->Send(time, test::ControllerWord(0, controller, value));
    }
    // Only the controller messages of the log (times dropped).
    std::vector<int32_t> Sent() {
        // Copies each word in arrival order, whatever its status; a caller that wants only later
        // messages skips the earlier ones by count.
        std::vector<int32_t> words;
        for (const test::MidiSeen& s : Log()->m_seen) words.push_back(s.word);
        return words;
    }

    std::unique_ptr<EngineDocument> m_e;
    static test::ContainerTypes s_types;
    static Module_Info* s_log;
};

test::ContainerTypes MidiAutomatorDoc::s_types;
Module_Info* MidiAutomatorDoc::s_log = nullptr;

TEST_F(MidiAutomatorDoc, TheModulePlacesBothUnitsInItsContainer) {
    Build("1");
    auto* module = dynamic_cast<CMidiAutomator*>(Module("Automator"));
    ASSERT_NE(module, nullptr) << "read back as its own class";
    auto* automator = dynamic_cast<ug_midi_automator*>(module->GetUnit());
    auto* out = dynamic_cast<ug_midi_automator_out*>(module->GetPartner());
    ASSERT_TRUE(automator && out);
    EXPECT_EQ(m_e->unit->m_midi_automator, automator);
    EXPECT_EQ(m_e->unit->m_midi_automator_out, static_cast<AutomatorOutput*>(out));
    // Wires from the module's "MIDI Out" start at the output unit.
    EXPECT_EQ(test::SourcesOf(Log()->GetPlug(0)), (std::vector<ug_base*>{out}));
    // The units must not be touched after this, but the module belongs to the document and can
    // still be asked for its partner.
    m_e->Teardown();
    EXPECT_EQ(module->GetPartner(), nullptr);
}

TEST_F(MidiAutomatorDoc, ControllersMoveTheirSliders) {
    Build("1");
    Cc(100, 7, 0x40);
    Cc(200, 0x63, 4);
    Cc(201, 0x62, 5);
    Cc(202, 6, 0x40);  // data entry: not the NRPN's value
    RunTo(300);
    EXPECT_EQ(SliderValue("Volume"), Normalised(64 * 128));
    EXPECT_EQ(SliderValue("Nrpn"), 0.0f);
    // The NRPN chosen at 200 and 201 is still selected in this later run, so controller 9 now
    // carries its value.
    Cc(300, 9, 0x40);
    RunTo(400);
    EXPECT_EQ(SliderValue("Nrpn"), Normalised(64 * 128));
}

TEST_F(MidiAutomatorDoc, SlidersSendTheirChangesAsControllers) {
    const struct {
        const char* channel;
        int status;
    } cases[] = {{"0", 0xB0}, {"-1", 0xB0}, {"4", 0xB4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        Build("1", c.channel);
        RunTo(192);
        // Whatever was logged during start-up is counted here and cut off below, so only the
        // sliders' own messages are compared.
        const size_t before = Log()->m_seen.size();
        // 10 is the top of the slider's range and leaves as coarse 0x7F, fine 0. The fine part
        // goes out on the controller 32 higher: 7 + 32 is 0x27, 9 + 32 is 0x29.
        static_cast<CControl*>(Module("Volume"))->SetValueText("10");
        // Running between the two changes fixes the order in which their messages reach the log.
        RunTo(384);
        static_cast<CControl*>(Module("Nrpn"))->SetValueText("10");
        RunTo(576);
        const std::vector<int32_t> all = Sent();
        const std::vector<int32_t> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        const int s = c.status;
        EXPECT_EQ(sent, (std::vector<int32_t>{test::MidiWord(s, 7, 0x7F), test::MidiWord(s, 0x27, 0),
                                              test::MidiWord(s, 0x63, 4), test::MidiWord(s, 0x62, 5),
                                              test::MidiWord(s, 9, 0x7F), test::MidiWord(s, 0x29, 0)}));
    }
}

TEST_F(MidiAutomatorDoc, WithAutomationOffNothingMovesAndNothingIsSent) {
    Build("0");
    Cc(100, 7, 0x7F);
    RunTo(192);
    // Moves the other slider, so this change cannot disturb the check that Volume stayed at 0.
    static_cast<CControl*>(Module("Nrpn"))->SetValueText("10");
    RunTo(384);
    EXPECT_EQ(SliderValue("Volume"), 0.0f);
    // Nothing is cut off here: the log must be empty from the start of the run.
    EXPECT_TRUE(Log()->m_seen.empty());
}

}  // namespace
}  // namespace kv
