// The engine graph built from a document: patches made through the
// document API, stored and read back, turned into units by the root
// container and run through the real master. Flat patches, plain
// sub-containers merged into the enclosing one, sub-containers with a note
// source that get their own voices, disabled subtrees, wires at container
// boundaries, and several copies of an auto-duplicating pin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/kv_exception.h"
#include "engine/voices/automator_output.h"
#include "engine/voices/ug_control.h"
#include "tests/document/containers/container_fixture.h"

namespace kv {
namespace {

using test::EngineDocument;
using test::PlugOf;
using test::SourcesOf;
using test::Wire;

constexpr double kRate = 48000.0;

class EngineBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-engine-build-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // A module of the type added to the container and named.
    static CUG* Add(CContainer* container, Module_Info* type, const std::string& name) {
        CUG* module = container->AddChild(new CUG(type));
        module->SetName(name);
        return module;
    }
    static CContainer* AddContainer(CContainer* container, const std::string& name) {
        CContainer* sub = container->AddChild(test::NewContainer(s_types));
        sub->SetName(name);
        return sub;
    }
    // A sine oscillator at the pitch (volts; 5 is 440 Hz).
    static CUG* AddSine(CContainer* container, const std::string& name, const std::string& pitch = "5") {
        CUG* osc = Add(container, s_types.oscillator, name);
        PlugOf(osc, "Waveform")->SetValueText("0");
        PlugOf(osc, "Pitch")->SetValueText(pitch);
        return osc;
    }
    static std::unique_ptr<CContainer> NewRoot() {
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        root->SetName("Main");
        return root;
    }
    // The spare on a container's inside face (its IO module) / outside face.
    static CPlug2* InnerSpare(CContainer* c) { return c->GetIoModule()->FindLastContainerIOPlug(); }
    static CPlug2* OuterSpare(CContainer* c) { return c->FindLastContainerIOPlug(); }

    static ug_base* UnitOf(const CContainer* container, const std::string& name) {
        CUG* module = test::Child(container, name);
        return module ? module->GetUnit() : nullptr;
    }
    static const test::Recording& Heard(const CContainer* container, const std::string& name) {
        return static_cast<test::SharedSink*>(UnitOf(container, name))->m_recorded;
    }

    static test::ContainerTypes s_types;
};

test::ContainerTypes EngineBuild::s_types;

TEST_F(EngineBuild, AFlatPatchBecomesUnitsOfTheRootAndPlays) {
    EngineDocument e;
    {
        std::unique_ptr<CContainer> root = NewRoot();
        CUG* osc = AddSine(root.get(), "Osc");
        CUG* probe = Add(root.get(), s_types.probe, "Probe");
        Wire(PlugOf(osc, "Audio Out"), PlugOf(probe, "In"));
        e.SetRoot(std::move(root));
    }
    e.Reload();
    ug_container* unit = e.Build();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(e.root->GetUnit(), unit);
    EXPECT_EQ(unit->m_cug, e.root.get());
    ug_base* osc = UnitOf(e.root.get(), "Osc");
    ug_base* probe = UnitOf(e.root.get(), "Probe");
    ASSERT_TRUE(osc && probe);
    EXPECT_EQ(unit->VoiceCount(), 1);
    EXPECT_TRUE(test::HoldsUnit(unit->GetVoice(0), osc));
    EXPECT_TRUE(test::HoldsUnit(unit->GetVoice(0), probe));
    EXPECT_TRUE(test::HoldsUnit(unit->GetVoice(0), e.root->GetIoModule()->GetUnit()));
    EXPECT_EQ(osc->m_container, unit);
    EXPECT_EQ(osc->m_master, &e.master);
    EXPECT_EQ(SourcesOf(probe->GetPlug(0)), (std::vector<ug_base*>{osc}));
    // The runner runs before the unit it feeds.
    EXPECT_GT(osc->m_sort_order, probe->m_sort_order);

    e.Start();
    e.RunTo(9600);
    const test::Recording& heard = Heard(e.root.get(), "Probe");
    EXPECT_NEAR(test::MeasuredFrequency(heard, 960, 9600, kRate), 440.0, 1.0);
    EXPECT_NEAR(test::PeakOf(heard, 960, 9600), 0.5f, 0.05f);

    e.Teardown();
    for (CUG* module : e.root->GetChildModules()) EXPECT_EQ(module->GetUnit(), nullptr);
    EXPECT_EQ(e.root->GetUnit(), nullptr);
}

// A container without a note source adds no voices of its own: its units,
// and those of a plain container inside it, run in the enclosing
// container's voices; the signal passes both boundaries.
TEST_F(EngineBuild, PlainSubContainersAreMergedIntoTheEnclosingOne) {
    EngineDocument e;
    {
        std::unique_ptr<CContainer> root = NewRoot();
        CContainer* a = AddContainer(root.get(), "A");
        CContainer* b = AddContainer(a, "B");
        CUG* osc = AddSine(b, "Osc");
        CUG* probe = Add(root.get(), s_types.probe, "Probe");
        Wire(PlugOf(osc, "Audio Out"), InnerSpare(b));
        Wire(b->GetPlug(0), InnerSpare(a));
        Wire(a->GetPlug(0), PlugOf(probe, "In"));
        e.SetRoot(std::move(root));
    }
    e.Reload();
    ug_container* unit = e.Build();
    ASSERT_NE(unit, nullptr);
    CContainer* a = test::SubContainer(e.root.get(), "A");
    CContainer* b = test::SubContainer(a, "B");
    ug_base* a_unit = a->GetUnit();
    ug_base* b_unit = b->GetUnit();
    ug_base* osc = UnitOf(b, "Osc");
    ug_base* probe = UnitOf(e.root.get(), "Probe");
    ASSERT_TRUE(a_unit && b_unit && osc && probe);
    EXPECT_EQ(unit->VoiceCount(), 1);
    for (ug_base* u : {a_unit, b_unit, osc, probe, a->GetIoModule()->GetUnit(), b->GetIoModule()->GetUnit()}) {
        EXPECT_TRUE(test::HoldsUnit(unit->GetVoice(0), u));
        EXPECT_EQ(u->m_voice_list, static_cast<VoiceList*>(unit));
    }
    // Each unit belongs to the container unit of its own document
    // container.
    EXPECT_EQ(osc->m_container, b_unit);
    EXPECT_EQ(b_unit->m_container, a_unit);
    EXPECT_EQ(a_unit->m_container, unit);
    // Inside a merged container's own unit only IO units run: they carry
    // the fixed values of the inputs of its modules.
    for (ug_base* u : static_cast<ug_container*>(b_unit)->GetVoice(0)->Units()) EXPECT_TRUE(u->m_flags & UGF_IO_UNIT);
    // The boundaries were joined: the oscillator feeds the probe directly.
    EXPECT_EQ(SourcesOf(probe->GetPlug(0)), (std::vector<ug_base*>{osc}));

    e.Start();
    e.RunTo(9600);
    EXPECT_NEAR(test::MeasuredFrequency(Heard(e.root.get(), "Probe"), 960, 9600, kRate), 440.0, 1.0);

    e.Teardown();
    EXPECT_EQ(test::Child(b, "Osc")->GetUnit(), nullptr);
    EXPECT_EQ(b->GetUnit(), nullptr);
}

// A sub-container holding a note source among its own modules is an engine
// container of its own, with its "Polyphony" voices; MIDI from outside
// reaches its note source and every voice reaches the shared probe outside.
TEST_F(EngineBuild, ANoteSourceContainerGetsItsOwnVoices) {
    EngineDocument e;
    {
        std::unique_ptr<CContainer> root = NewRoot();
        CUG* script = Add(root.get(), s_types.midi_script, "Script");
        CContainer* synth = AddContainer(root.get(), "Synth");
        CUG* probe = Add(root.get(), s_types.probe, "Probe");
        CUG* cv = Add(synth, s_types.midi_to_cv, "CV");
        CUG* osc = AddSine(synth, "Osc");
        CUG* vca = Add(synth, s_types.vca, "VCA");
        Wire(PlugOf(script, "MIDI Out"), OuterSpare(synth));
        Wire(synth->GetIoModule()->GetPlug(0), PlugOf(cv, "MIDI In"));
        Wire(PlugOf(cv, "Pitch"), PlugOf(osc, "Pitch"));
        Wire(PlugOf(cv, "Gate"), PlugOf(vca, "Volume"));
        Wire(PlugOf(osc, "Audio Out"), PlugOf(vca, "Signal"));
        Wire(PlugOf(vca, "Output"), InnerSpare(synth));
        Wire(synth->GetPlug(1), PlugOf(probe, "In"));
        PlugOf(synth, "Polyphony")->SetValueText("3");
        e.SetRoot(std::move(root));
    }
    e.Reload();
    ug_container* unit = e.Build();
    ASSERT_NE(unit, nullptr);
    CContainer* synth = test::SubContainer(e.root.get(), "Synth");
    auto* synth_unit = dynamic_cast<ug_container*>(synth->GetUnit());
    ug_base* cv = UnitOf(synth, "CV");
    ug_base* osc = UnitOf(synth, "Osc");
    ug_base* script = UnitOf(e.root.get(), "Script");
    ASSERT_TRUE(synth_unit && cv && osc && script);

    EXPECT_EQ(unit->VoiceCount(), 1);
    EXPECT_TRUE(test::HoldsUnit(unit->GetVoice(0), synth_unit));
    EXPECT_TRUE(test::HoldsUnit(unit->GetVoice(0), script));
    EXPECT_FALSE(test::HoldsUnit(unit->GetVoice(0), osc));
    EXPECT_EQ(synth_unit->m_container, unit);
    EXPECT_EQ(synth_unit->m_voice_list, static_cast<VoiceList*>(unit));
    EXPECT_EQ(osc->m_container, synth_unit);
    EXPECT_EQ(osc->m_voice_list, static_cast<VoiceList*>(synth_unit));
    EXPECT_TRUE(test::HoldsUnit(synth_unit->GetVoice(0), cv));
    EXPECT_TRUE(test::HoldsUnit(synth_unit->GetVoice(0), osc));
    EXPECT_TRUE(osc->m_flags & UGF_POLYPHONIC);
    ASSERT_EQ(synth_unit->VoiceCount(), 3);
    EXPECT_EQ(SourcesOf(cv->GetPlug(0)), (std::vector<ug_base*>{script}));

    auto* midi = static_cast<test::MidiScript*>(script);
    midi->Send(1000, test::NoteOnWord(0, 69, 100));
    midi->Send(5000, test::NoteOnWord(0, 81, 100));
    e.Start();
    e.RunTo(8000);
    const test::Recording& heard = Heard(e.root.get(), "Probe");
    EXPECT_EQ(test::PeakOf(heard, 0, 1000), 0.0f);
    EXPECT_NEAR(test::MeasuredFrequency(heard, 2000, 5000, kRate), 440.0, 1.0);
    EXPECT_GT(test::PeakOf(heard, 2000, 5000), 0.01f);
    // The second note has a voice of its own while the first one sounds.
    EXPECT_EQ(synth_unit->GetVoice(0)->Key(), 69);
    EXPECT_TRUE(synth_unit->GetVoice(0)->IsSounding());
    int second = -1;
    for (int v = 1; v < synth_unit->VoiceCount(); ++v)
        if (synth_unit->GetVoice(v)->Key() == 81 && synth_unit->GetVoice(v)->IsSounding()) second = v;
    EXPECT_GT(second, 0);
}

// A disabled module makes no unit; a disabled container none for itself or
// anything inside it, merged or with voices; wires from them carry nothing.
TEST_F(EngineBuild, DisabledSubtreesMakeNoUnits) {
    EngineDocument e;
    {
        std::unique_ptr<CContainer> root = NewRoot();
        CUG* osc = AddSine(root.get(), "Osc");
        CUG* heard = Add(root.get(), s_types.probe, "Heard");
        Wire(PlugOf(osc, "Audio Out"), PlugOf(heard, "In"));
        CUG* off = AddSine(root.get(), "Off");
        CUG* silent = Add(root.get(), s_types.probe, "Silent");
        Wire(PlugOf(off, "Audio Out"), PlugOf(silent, "In"));
        off->ToggleDisabled();
        CContainer* merged = AddContainer(root.get(), "Merged");
        Wire(PlugOf(AddSine(merged, "Inner Osc"), "Audio Out"), PlugOf(Add(merged, s_types.probe, "Inner"), "In"));
        merged->ToggleDisabled();
        CContainer* voiced = AddContainer(root.get(), "Voiced");
        Add(voiced, s_types.midi_to_cv, "CV");
        voiced->ToggleDisabled();
        e.SetRoot(std::move(root));
    }
    e.Reload();
    ASSERT_NE(e.Build(), nullptr);
    CContainer* merged = test::SubContainer(e.root.get(), "Merged");
    CContainer* voiced = test::SubContainer(e.root.get(), "Voiced");
    EXPECT_TRUE(merged->GetDisabledFlag());
    EXPECT_EQ(merged->GetUnit(), nullptr);
    for (CUG* module : merged->GetChildModules()) EXPECT_EQ(module->GetUnit(), nullptr) << module->GetName();
    EXPECT_EQ(voiced->GetUnit(), nullptr);
    for (CUG* module : voiced->GetChildModules()) EXPECT_EQ(module->GetUnit(), nullptr) << module->GetName();
    EXPECT_EQ(UnitOf(e.root.get(), "Off"), nullptr);
    ug_base* silent = UnitOf(e.root.get(), "Silent");
    ASSERT_NE(silent, nullptr);
    // Only its fixed value feeds it.
    EXPECT_FALSE(silent->GetPlug(0)->HasRealSource());

    e.Start();
    e.RunTo(4800);
    EXPECT_NEAR(test::MeasuredFrequency(Heard(e.root.get(), "Heard"), 480, 4800, kRate), 440.0, 2.0);
    EXPECT_EQ(test::PeakOf(Heard(e.root.get(), "Silent"), 0, 4800), 0.0f);
}

// A wire into a boundary plug is connected only when the plug's other face
// leads to an enabled module; a wire into an IO plug without a partner is
// connected like any other.
TEST_F(EngineBuild, WiresAtContainerBoundaries) {
    EngineDocument e;
    {
        std::unique_ptr<CContainer> root = NewRoot();
        CUG* dead_end = AddSine(root.get(), "Dead End");
        CContainer* box = AddContainer(root.get(), "Box");
        Wire(PlugOf(dead_end, "Audio Out"), OuterSpare(box));
        CUG* off = Add(box, s_types.probe, "Off");
        Wire(box->GetIoModule()->GetPlug(0), PlugOf(off, "In"));
        off->ToggleDisabled();

        // A boundary plug left without its partner, as a damaged document
        // may hold it.
        CUG* lone = AddSine(root.get(), "Lone");
        CContainer* loose = AddContainer(root.get(), "Loose");
        Wire(PlugOf(lone, "Audio Out"), OuterSpare(loose));
        static_cast<CPlugIO2*>(loose->GetPlug(0))->Unpair();
        e.SetRoot(std::move(root));
    }
    e.Reload();
    ASSERT_NE(e.Build(), nullptr);
    ug_base* dead_end = UnitOf(e.root.get(), "Dead End");
    ug_base* lone = UnitOf(e.root.get(), "Lone");
    ASSERT_TRUE(dead_end && lone);
    EXPECT_FALSE(dead_end->GetPlug(3)->IsConnected());  // "Audio Out"
    CPlug2* unpaired = test::SubContainer(e.root.get(), "Loose")->GetPlug(0);
    ASSERT_EQ(unpaired->GetPartner(), nullptr);
    ASSERT_EQ(unpaired->GetConnectedPlug(), PlugOf(test::Child(e.root.get(), "Lone"), "Audio Out"));
    UPlug* engine_plug = unpaired->GetUnitPlug();
    ASSERT_NE(engine_plug, nullptr);
    EXPECT_EQ(SourcesOf(engine_plug), (std::vector<ug_base*>{lone}));
}

// Copies of an auto-duplicating pin (here the IO pairs of one container)
// each reach their own engine plug: the engine plug is found by the plug's
// position among the module's plugs that have one, not by its pin.
TEST_F(EngineBuild, CopiesOfAnAutoDuplicatingPinReachTheirOwnEnginePlugs) {
    EngineDocument e;
    {
        std::unique_ptr<CContainer> root = NewRoot();
        CUG* low = AddSine(root.get(), "Low", "5");
        CUG* high = AddSine(root.get(), "High", "6");
        CContainer* box = AddContainer(root.get(), "Box");
        Wire(PlugOf(low, "Audio Out"), OuterSpare(box));
        Wire(PlugOf(high, "Audio Out"), OuterSpare(box));
        CUG* low_probe = Add(box, s_types.probe, "Low Probe");
        CUG* high_probe = Add(box, s_types.probe, "High Probe");
        Wire(box->GetIoModule()->GetPlug(0), PlugOf(low_probe, "In"));
        Wire(box->GetIoModule()->GetPlug(1), PlugOf(high_probe, "In"));
        e.SetRoot(std::move(root));
    }
    e.Reload();
    CContainer* box = test::SubContainer(e.root.get(), "Box");
    ASSERT_EQ(box->GetPlug(0)->GetConnectedPlug()->GetOwner()->GetName(), "Low");

    // Before the graph is set up: each outer plug is wired from its own
    // oscillator and linked to its own twin inside.
    e.unit = static_cast<ug_container*>(e.root->CreateUnitGenerator());
    ASSERT_NE(e.unit, nullptr);
    ug_base* box_unit = box->GetUnit();
    ug_base* io_unit = box->GetIoModule()->GetUnit();
    ASSERT_TRUE(box_unit && io_unit);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(box->GetPlug(k)->GetUnitPlug(), box_unit->GetPlug(k));
        EXPECT_EQ(box_unit->GetPlug(k)->GetLinkedPlug(), io_unit->GetPlug(k));
        EXPECT_EQ(io_unit->GetPlug(k)->GetLinkedPlug(), box_unit->GetPlug(k));
    }
    ug_base* low = UnitOf(e.root.get(), "Low");
    ug_base* high = UnitOf(e.root.get(), "High");
    EXPECT_EQ(SourcesOf(box_unit->GetPlug(0)), (std::vector<ug_base*>{low}));
    EXPECT_EQ(SourcesOf(box_unit->GetPlug(1)), (std::vector<ug_base*>{high}));

    e.root->PrepareEngine();
    EXPECT_EQ(SourcesOf(UnitOf(box, "Low Probe")->GetPlug(0)), (std::vector<ug_base*>{low}));
    EXPECT_EQ(SourcesOf(UnitOf(box, "High Probe")->GetPlug(0)), (std::vector<ug_base*>{high}));
    e.Start();
    e.RunTo(9600);
    EXPECT_NEAR(test::MeasuredFrequency(Heard(box, "Low Probe"), 960, 9600, kRate), 440.0, 1.0);
    EXPECT_NEAR(test::MeasuredFrequency(Heard(box, "High Probe"), 960, 9600, kRate), 880.0, 2.0);
}

// The root's own settings reach its unit; a feedback loop stops the set-up.
TEST_F(EngineBuild, TheRootTakesItsOwnPolyphonyAndAFeedbackLoopThrows) {
    EngineDocument e;
    {
        std::unique_ptr<CContainer> root = NewRoot();
        PlugOf(root.get(), "Polyphony")->SetValueText("2");
        Add(root.get(), s_types.midi_to_cv, "CV");
        CUG* first = Add(root.get(), s_types.vca, "First");
        CUG* second = Add(root.get(), s_types.vca, "Second");
        Wire(PlugOf(first, "Output"), PlugOf(second, "Signal"));
        Wire(PlugOf(second, "Output"), PlugOf(first, "Volume"));
        e.SetRoot(std::move(root));
    }
    e.Reload();
    e.unit = static_cast<ug_container*>(e.root->CreateUnitGenerator());
    ASSERT_NE(e.unit, nullptr);
    EXPECT_EQ(e.unit->m_polyphony, 2);
    try {
        e.root->PrepareEngine();
        ADD_FAILURE() << "no feedback found";
    } catch (const KvException& x) {
        EXPECT_EQ(x.m_code, KVE_FEEDBACK);
    }
}

// ---- MIDI automation ---------------------------------------------------------------

// A control's unit with a list output.
class TestControlUnit : public ug_control {
public:
    static ug_base* CreateInstance() { return new TestControlUnit(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        ug_control::ListInterface(pins);
        pins.emplace_back(&m_value, "Value", DR_OUT, DT_ENUM, "0", "a,b", 0, "");
    }
    int16_t m_value = 0;
};

// A control module: a module that is a parameter too.
struct TestControl : CUG, generic_parameter {
    TestControl(Module_Info* type, bool automatable) : CUG(type), m_automatable(automatable) {}
    bool IsAutomatable() override { return m_automatable; }
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return true; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return {}; }
    void SetValueText(const std::string&) override {}
    std::string GetName() override { return CUG::GetName(); }
    void SetName(const std::string& name) override { CUG::SetName(name); }
    int GetDatatype() override { return DT_ENUM; }
    std::string GetEnumList() override { return {}; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    bool m_automatable;
};

class TestAutomatorUnit : public ug_base {
public:
    static ug_base* CreateInstance() { return new TestAutomatorUnit(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", "a,b", 0, "");
        pins.emplace_back(&m_ring, "Hidden Output", DR_OUT, DT_MIDI, "", "", 0, "");
    }
    int16_t m_channel = 0;
    UMidiBuffer m_ring;
};

class TestAutomatorOut : public ug_base, public AutomatorOutput {
public:
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_in, "Hidden Input", DR_IN, DT_MIDI, "0", "", 0, "");
    }
    void SendController(uint32_t, int16_t, int32_t, float) override {}
    midi_input m_in;
};

// Registers its two units with the container unit that owns it, as the
// MIDI automator's module does.
struct TestAutomator : CUG {
    using CUG::CUG;
    void BuildEngineUnit(ug_container* context, ug_container* owner) override {
        CUG::BuildEngineUnit(context, owner);
        if (!GetUnit()) return;
        auto* out = new TestAutomatorOut();
        out->m_master = GetUnit()->m_master;
        out->SetupFromInterface();
        out->SetupPlugs();
        context->AddUnit(out);
        out->m_container = owner;
        owner->SetMidiAutomator(GetUnit(), out);
    }
};

// With a MIDI automator, every automatable control but the one that sets
// the automator's channel is wired to it both ways; that one answers to no
// controller.
TEST_F(EngineBuild, AMidiAutomatorIsWiredToTheAutomatableControls) {
    Module_Info* control_type = test::AddUnitType("T Control", MTF_PANEL, &TestControlUnit::CreateInstance);
    Module_Info* automator_type = test::AddUnitType("T Automator", MTF_STRUCTURE, &TestAutomatorUnit::CreateInstance);
    EngineDocument e;
    e.SetRoot(NewRoot());
    auto* automator = e.root->AddChild(new TestAutomator(automator_type));
    auto* channel = e.root->AddChild(new TestControl(control_type, true));
    auto* knob = e.root->AddChild(new TestControl(control_type, true));
    auto* fixed = e.root->AddChild(new TestControl(control_type, false));
    Wire(PlugOf(channel, "Value"), PlugOf(automator, "Channel"));
    for (CUG* control : {static_cast<CUG*>(channel), static_cast<CUG*>(knob)})
        PlugOf(control, "MIDI Controller ID")->SetValueText("7");

    e.unit = static_cast<ug_container*>(e.root->CreateUnitGenerator());
    ASSERT_NE(e.unit, nullptr);
    ASSERT_EQ(e.unit->m_midi_automator, automator->GetUnit());
    auto* out = dynamic_cast<TestAutomatorOut*>(e.unit->m_midi_automator_out);
    ASSERT_NE(out, nullptr);
    auto* channel_unit = static_cast<ug_control*>(channel->GetUnit());
    auto* knob_unit = static_cast<ug_control*>(knob->GetUnit());
    auto* fixed_unit = static_cast<ug_control*>(fixed->GetUnit());
    EXPECT_EQ(channel_unit->m_controller_id, -1);
    EXPECT_EQ(knob_unit->m_controller_id, 7);

    EXPECT_EQ(SourcesOf(knob_unit->GetPlug(ug_control::PN_MIDI_IN)), (std::vector<ug_base*>{automator->GetUnit()}));
    EXPECT_EQ(SourcesOf(out->GetPlug(0)), (std::vector<ug_base*>{knob_unit}));
    for (ug_control* unit : {channel_unit, fixed_unit}) {
        EXPECT_FALSE(unit->GetPlug(ug_control::PN_MIDI_IN)->IsConnected());
        EXPECT_FALSE(unit->GetPlug(ug_control::PN_MIDI_OUT)->IsConnected());
    }
}

}  // namespace
}  // namespace kv
