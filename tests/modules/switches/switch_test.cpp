// The switches and voltage to list: units through the master, and the
// switch's document module with its choice list.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/notifier.h"
#include "engine/core/uplug.h"
#include "modules/switches/switch_doc.h"
#include "modules/switches/ug_switch.h"
#include "modules/switches/ug_voltage_to_enum.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/modules/support/audio_test_support.h"

namespace kv {
namespace {

using test::PlugOf;
using test::Recorder;
using test::SignalSource;
using test::StateSeen;
using test::UnitRig;
using test::Wire;

// Hashes the clock into a repeatable sample, so a test can work out the expected value at a time
// again without storing the wave. The unsigned products wrap modulo 2^32. The result lies between
// about 0.1 (t = 0 gives x = 0, hence -0.4 + 0.5) and about 0.9. It is never 0, so a recorded 0
// can only mean that the input did not get through.
float SwitchNoise(uint32_t t) {
    uint32_t x = t * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<float>(0.4 * (static_cast<double>(x) / 4294967296.0 * 2.0 - 1.0)) + 0.5f;
}

// A switch with `count` wired outputs (or inputs), as the document makes
// them: plugs 2 and up.
template <class T>
struct SwitchRig {
    // The last argument is the plug the rig records. For ug_switch2 it is plug 1, read through
    // rig.Samples(). ug_switch passes -1 and gets one recorder per output in the body instead.
    explicit SwitchRig(int count) : rig(96, 44100.0f, T::PN_CHOICE == 0 && std::is_same_v<T, ug_switch2> ? 1 : -1) {
        for (int i = 0; i < count; ++i) {
            const int direction = std::is_same_v<T, ug_switch> ? DR_OUT : DR_IN;
            rig.unit->AddPlug(new UPlug(rig.unit, direction, DT_AUDIO));
        }
        // Runs once, after the last AddPlug and before the recorders are connected to the new
        // plugs.
        rig.unit->SetupPlugs();
        if constexpr (std::is_same_v<T, ug_switch>) {
            // outs[i] records plug 2 + i, so the tests can index outs by the choice number.
            for (int i = 0; i < count; ++i) {
                outs.push_back(rig.engine.template Add<Recorder>());
                ug_base::Connect(rig.unit->GetPlug(2 + i), outs.back()->GetPlug(Recorder::PN_IN));
            }
        }
    }
    // Heard at the next block, as a change the GUI makes.
    void Choose(int choice) { rig.unit->GetPlug(0)->SetValueFromText(std::to_string(choice)); }
    // The tests read this as awake or asleep: a unit that sleeps has left the master's active
    // list.
    bool Listed() const { return rig.engine.master.IsListed(rig.unit); }

    UnitRig<T> rig;
    // Stays empty for ug_switch2.
    std::vector<Recorder*> outs;
};

// ---- one to many ---------------------------------------------------------

TEST(Switch, ChoiceIsClampedToTheWiredOutputs) {
    // With three outputs the valid choices are 0 to 2, so 7 ends at 2 and -2 at 0; 1 and 0 are in
    // range and stay as they are.
    for (const auto& [choice, output] : std::vector<std::pair<int, int>>{{7, 2}, {-2, 0}, {1, 1}, {0, 0}}) {
        SCOPED_TRACE(choice);
        SwitchRig<ug_switch> s(3);
        // Set before the first Render, so the clamped choice must already hold at sample 0, which
        // the loop below checks.
        s.rig.Set(ug_switch::PN_CHOICE, std::to_string(choice));
        s.rig.Drive(ug_switch::PN_INPUT)->Stream(0, &SwitchNoise);
        s.rig.Render(300);
        EXPECT_EQ(s.rig.unit->CurrentOutput(), s.rig.unit->GetPlug(2 + output));
        for (int o = 0; o < 3; ++o)
            for (uint32_t t = 0; t < 300; t += 50) EXPECT_EQ(s.outs[o]->m_samples[t], o == output ? SwitchNoise(t) : 0.0f);
    }
}

// Switching while the input streams: the output left is written with zeros
// for the rest of the span and one sub-block and sends ST_ONE_OFF; the new
// one sends ST_RUN and carries the input from then on.
TEST(Switch, SwitchingAStreamSilencesTheOutputLeft) {
    // No choice is set, so the unit starts on output 0, and outs[0] is expected to carry the noise
    // from sample 0 on.
    SwitchRig<ug_switch> s(3);
    s.rig.Drive(ug_switch::PN_INPUT)->Stream(0, &SwitchNoise);
    s.rig.Render(500);
    s.Choose(1);
    s.rig.Render(1000);
    // Guards the back() call below, which is undefined on an empty vector.
    ASSERT_FALSE(s.outs[1]->m_states.empty());
    const StateSeen now_on = s.outs[1]->m_states.back();
    EXPECT_EQ(now_on.state, ST_RUN);
    // The switch time is read from the recorder because the choice takes effect at a block start,
    // not at the call. It can only be bounded from below, by the 500 samples already rendered.
    const uint32_t t_switch = now_on.time;
    EXPECT_GE(t_switch, 500u);
    EXPECT_EQ(s.outs[0]->m_states.back(), (StateSeen{t_switch, ST_ONE_OFF}));
    // The two renders add up to 1500 samples. Both outputs are compared at every one, so the
    // sample at t_switch must already belong to the new output, with no gap and no overlap.
    for (uint32_t t = 0; t < 1500; ++t) {
        ASSERT_EQ(s.outs[0]->m_samples[t], t < t_switch ? SwitchNoise(t) : 0.0f) << t;
        ASSERT_EQ(s.outs[1]->m_samples[t], t < t_switch ? 0.0f : SwitchNoise(t)) << t;
    }
    EXPECT_EQ(s.rig.unit->GetProcess(), static_cast<process_func>(&ug_switch::ProcessCopy));
    EXPECT_TRUE(s.Listed());
}

// The unit is already asleep when the choice changes, so the change itself has to wake it, move
// the held value across and let it sleep again.
TEST(Switch, AStaticInputMovesToTheNewOutputAndSleeps) {
    SwitchRig<ug_switch> s(2);
    s.rig.Drive(ug_switch::PN_INPUT)->Hold(0, 0.3f);
    s.rig.Render(500);
    EXPECT_FALSE(s.Listed());
    s.Choose(1);
    s.rig.Render(500);
    // Sample 999 is the last one of the two 500-sample renders.
    EXPECT_EQ(s.outs[0]->m_samples[999], 0.0f);
    EXPECT_EQ(s.outs[1]->m_samples[999], 0.3f);
    EXPECT_EQ(s.outs[1]->m_states.back().state, ST_ONE_OFF);
    EXPECT_FALSE(s.Listed());
}

// ---- many to one ---------------------------------------------------------

TEST(Switch2, OutputFollowsTheChosenInputsState) {
    SwitchRig<ug_switch2> s(2);
    // The inputs are wired by plug number: the fixed one on plug 2 is choice 0, the streaming one
    // on plug 3 is choice 1.
    auto* fixed = s.rig.engine.Add<SignalSource>();
    auto* stream = s.rig.engine.Add<SignalSource>();
    fixed->Hold(0, 0.2f);
    stream->Stream(0, &SwitchNoise);
    ug_base::Connect(fixed->GetPlug(0), s.rig.unit->GetPlug(2));
    ug_base::Connect(stream->GetPlug(0), s.rig.unit->GetPlug(3));
    s.rig.Render(500);
    EXPECT_EQ(s.rig.Samples()[400], 0.2f);
    // Plug 3 is streaming at this point, but it is not the chosen input, so it must not keep the
    // unit awake.
    EXPECT_FALSE(s.Listed());
    s.Choose(1);
    s.rig.Render(500);
    const StateSeen streaming = s.rig.recorder->m_states.back();
    EXPECT_EQ(streaming.state, ST_RUN);
    EXPECT_EQ(s.rig.Samples()[999], SwitchNoise(999));
    EXPECT_TRUE(s.Listed());
    s.Choose(0);
    s.rig.Render(500);
    const StateSeen back = s.rig.recorder->m_states.back();
    EXPECT_EQ(back.state, ST_ONE_OFF);
    EXPECT_GT(back.time, streaming.time);
    // From the reported switch time to the end of the third render the output must be the held
    // value, with no sample of the stream left over.
    for (uint32_t t = back.time; t < 1500; ++t) ASSERT_EQ(s.rig.Samples()[t], 0.2f) << t;
    EXPECT_FALSE(s.Listed());
}

// Built with a count of 0, so no plug 2 exists. CurrentOutput must then be null even though the
// input streams, and the many-to-one unit must give 0.
TEST(Switches, WithOnlyTheSpareNothingHappensAndTheUnitSleeps) {
    SwitchRig<ug_switch> one(0);
    one.rig.Drive(ug_switch::PN_INPUT)->Stream(0, &SwitchNoise);
    one.rig.Render(500);
    EXPECT_EQ(one.rig.unit->CurrentOutput(), nullptr);
    EXPECT_FALSE(one.Listed());
    SwitchRig<ug_switch2> many(0);
    many.rig.Render(500);
    EXPECT_FALSE(many.Listed());
    EXPECT_EQ(many.rig.Samples()[499], 0.0f);
}

// ---- voltage to list -----------------------------------------------------

// Logs the values a list output sends, with their times.
class EnumLog : public test::TestUnit {
public:
    EnumLog() { m_sort_order = test::kSinkOrder; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        // The pin is bound to m_value, so a received value is read from there when
        // InputStateChanged logs it.
        pins.emplace_back(&m_value, "In", DR_IN, DT_ENUM, "0", "", 0, "");
    }
    void Open() override {
        // The log is filled from InputStateChanged alone, so no work per sample is needed.
        SET_PROCESS(&ug_base::ProcessNothing);
        ug_base::Open();
    }
    void InputStateChanged(uint32_t time, plug_connection*, state_type) override { m_seen.push_back({time, m_value}); }
    // What arrived after the first change, which every input gets at open.
    std::vector<std::pair<uint32_t, int>> AfterOpen() const {
        // The empty case is handled apart because begin() + 1 would run past the end of an empty
        // vector.
        return m_seen.empty() ? m_seen : std::vector<std::pair<uint32_t, int>>(m_seen.begin() + 1, m_seen.end());
    }
    int16_t m_value = 0;
    std::vector<std::pair<uint32_t, int>> m_seen;
};

// Hands the item values to the unit directly, so the look-up can be tested without a document.
// VoltageToListReadsTheListItIsWiredTo covers the way the list arrives through the wiring.
struct ListRig {
    explicit ListRig(std::vector<int16_t> items) {
        rig.unit->SetItemValues(std::move(items));
        log = rig.engine.Add<EnumLog>();
        ug_base::Connect(rig.unit->GetPlug(ug_voltage_to_enum::PN_LIST_OUT), log->GetPlug(0));
    }
    UnitRig<ug_voltage_to_enum> rig;
    EnumLog* log;
};

TEST(VoltageToList, StaticInputsPickTheirItem) {
    struct Case {
        std::vector<int16_t> items;
        float input;
        int16_t value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An input of 0 to 1 spans the list and the nearest item wins. With five items, 0.37 * 4 =
    // 1.48 gives index 1 (11) and 0.38 * 4 = 1.52 gives index 2 (12). Inputs outside the range
    // take the end items, and NaN takes the first.
    const std::vector<Case> cases = {
        {{10, 11, 12, 13, 14}, 0.5f, 12},  {{10, 11, 12, 13, 14}, -0.3f, 10}, {{10, 11, 12, 13, 14}, 1.7f, 14},
        {{10, 11, 12, 13, 14}, 0.37f, 11}, {{10, 11, 12, 13, 14}, 0.38f, 12}, {{10, 11, 12, 13, 14}, nan, 10},
        {{7}, 0.9f, 7},                    {{}, 0.5f, 0},  // an empty list: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items.size()) + " items at " + std::to_string(c.input));
        ListRig l(c.items);
        l.rig.Drive(ug_voltage_to_enum::PN_SIGNAL_IN)->Hold(0, c.input);
        l.rig.Render(200);
        // Checks both the unit's own value and the one that reached the receiver.
        EXPECT_EQ(l.rig.unit->Value(), c.value);
        EXPECT_EQ(l.log->m_value, c.value);
        EXPECT_FALSE(l.rig.engine.master.IsListed(l.rig.unit));
    }
}

// A static NaN reads as 0 V; a stream that follows is still looked up.
TEST(VoltageToList, ANonFiniteInputReadsAsZeroVolts) {
    ListRig l({10, 11, 12, 13, 14});
    l.rig.Drive(ug_voltage_to_enum::PN_SIGNAL_IN)
        ->Hold(0, std::numeric_limits<float>::quiet_NaN())
        ->Stream(200, [](uint32_t) { return 0.9f; });
    l.rig.Render(400);
    // 0.9 * 4 = 3.6, which is nearest to index 4, hence 14. The change must carry time 200, the
    // exact sample at which the stream starts.
    EXPECT_EQ(l.log->AfterOpen(), (std::vector<std::pair<uint32_t, int>>{{0, 10}, {200, 14}}));
}

// Rising from 0 V the first item holds until past 1/3 (4/3 of a step);
// falling back, the first item returns below 0.125 (the usual boundary).
TEST(VoltageToList, AStreamingInputHasHysteresis) {
    // Each item equals its index, so the logged values can be read as positions in the list.
    ListRig l({0, 1, 2, 3, 4});
    std::vector<float> ramp;
    for (int i = 0; i <= 400; ++i) ramp.push_back(static_cast<float>(i) / 1000.0f);  // 0 .. 0.4
    for (int i = 400; i >= 0; --i) ramp.push_back(static_cast<float>(i) / 1000.0f);  // and back
    l.rig.Drive(ug_voltage_to_enum::PN_SIGNAL_IN)->StreamSamples(ramp);
    l.rig.Render(ramp.size());
    const auto sent = l.log->AfterOpen();
    // Exactly two changes are expected. At the top of the ramp 0.4 * 4 = 1.6 would be nearest to
    // item 2 for a static input, but hysteresis keeps the stream on item 1.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, 1);
    EXPECT_EQ(ramp[sent[0].first], 0.334f);  // first sample above 1/3
    EXPECT_EQ(sent[1].second, 0);
    EXPECT_LT(ramp[sent[1].first], 0.125f);
    // Together with the line above this pins the change to the very sample that crosses 0.125,
    // which is half of the 0.25 step between five items.
    EXPECT_GE(ramp[sent[1].first - 1], 0.125f);
    EXPECT_EQ(l.rig.unit->Value(), 0);
}

TEST(VoltageToList, EqualNeighboursSendNothingAndOneItemNeverChanges) {
    for (const std::vector<int16_t>& items : {std::vector<int16_t>{5, 5, 5}, std::vector<int16_t>{5}}) {
        SCOPED_TRACE(items.size());
        ListRig l(items);
        // Sweeps from -0.5 to just under 1.5 three times in 1200 samples, so the input passes over
        // the whole list and beyond both ends.
        l.rig.Drive(ug_voltage_to_enum::PN_SIGNAL_IN)->Stream(0, [](uint32_t t) { return (t % 400) / 200.0f - 0.5f; });
        l.rig.Render(1200);
        // The first look-up sets 5; moving over the list sends nothing more.
        EXPECT_EQ(l.log->AfterOpen(), (std::vector<std::pair<uint32_t, int>>{{0, 5}}));
        EXPECT_EQ(l.rig.unit->Value(), 5);
    }
}

// ---- the document module -------------------------------------------------

class SwitchDoc : public ::testing::Test {
protected:
    // The module types are attached once for the whole suite and shared by its tests through
    // s_types, which is static because this function runs without a fixture object.
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-switch-doc-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static CUG* Add(CContainer* container, Module_Info* type, const std::string& name) {
        return test::AddModuleOfType(container, type, name);
    }
    static test::ContainerTypes s_types;
};

test::ContainerTypes SwitchDoc::s_types;

// A list control stand-in: counts the requests to rebuild its choices.
struct ListControl : CUG {
    using CUG::CUG;
    // Other codes are ignored, and the base class handler is not called.
    void OnDownstreamNotify(CPlug2*, CPlug2*, int code) override {
        if (code == NC_SOURCE_CHOICES) ++rebuilds;
    }
    int rebuilds = 0;
};

TEST_F(SwitchDoc, ChoicesAreTheWiredNameablePlugs) {
    for (const char* type : {"Switch (1->Many)", "Switch (Many->1)"}) {
        SCOPED_TRACE(type);
        const bool one_to_many = std::string(type) == "Switch (1->Many)";
        const char* spare = one_to_many ? "Spare Output" : "Spare Input";
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        auto* sw = dynamic_cast<CSwitch*>(Add(root.get(), FindBuiltInType(type), "Switch"));
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(PlugOf(sw, "Choice")->GetEnumList(), "<none>");
        for (const char* name : {"A", "B"}) {
            CUG* other = Add(root.get(), one_to_many ? s_types.sink : s_types.source, name);
            // Looked up again on each pass: the plug wired in the pass before has been renamed, so
            // the spare's name now finds a different plug.
            CPlug2* plug = PlugOf(sw, spare);
            if (one_to_many)
                Wire(plug, PlugOf(other, "Audio In"));
            else
                Wire(PlugOf(other, "Audio Out"), plug);
            plug->SetName(name);
        }
        EXPECT_EQ(PlugOf(sw, "Choice")->GetEnumList(), "A,B");
        EXPECT_EQ(sw->ChoiceList(), "A,B");
    }
}

TEST_F(SwitchDoc, RenamingAWiredInputRebuildsTheListControlsChoices) {
    std::unique_ptr<CContainer> root(test::NewContainer(s_types));
    auto* sw = dynamic_cast<CSwitch*>(Add(root.get(), FindBuiltInType("Switch (Many->1)"), "Switch"));
    ASSERT_NE(sw, nullptr);
    // Built on the source type, which supplies the "List Out" plug that is wired to the switch
    // below.
    auto* control = root->AddChild(new ListControl(s_types.source));
    control->SetName("List");
    CUG* source = Add(root.get(), s_types.source, "Source");
    Wire(PlugOf(control, "List Out"), PlugOf(sw, "Choice"));
    CPlug2* input = PlugOf(sw, "Spare Input");
    Wire(PlugOf(source, "Audio Out"), input);
    // Counted after the wiring is finished, so only a rebuild caused by the rename can raise it.
    const int before = control->rebuilds;
    input->SetName("Guitar");
    EXPECT_GT(control->rebuilds, before);
    EXPECT_EQ(PlugOf(control, "List Out")->GetEnumList(), "Guitar");
    const int after_rename = control->rebuilds;
    sw->DeletePlug(input);
    EXPECT_GT(control->rebuilds, after_rename);
    EXPECT_EQ(PlugOf(control, "List Out")->GetEnumList(), "<none>");
}

// "Voltage To List" takes its list from what its output is wired to: here
// a switch with two wired outputs, so 10 V picks the second.
TEST_F(SwitchDoc, VoltageToListReadsTheListItIsWiredTo) {
    test::EngineDocument e;
    {
        // The raw module pointers stay inside this scope, because root is moved into the engine
        // document at its end. Later code finds the modules by name under e.root.
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        root->SetName("Main");
        CUG* list = Add(root.get(), FindBuiltInType("Voltage To List"), "List");
        auto* sw = Add(root.get(), FindBuiltInType("Switch (1->Many)"), "Switch");
        CUG* a = Add(root.get(), s_types.probe, "A");
        CUG* b = Add(root.get(), s_types.probe, "B");
        Wire(PlugOf(list, "List Out"), PlugOf(sw, "Choice"));
        Wire(PlugOf(sw, "Spare Output"), PlugOf(a, "In"));
        Wire(PlugOf(sw, "Spare Output"), PlugOf(b, "In"));
        // Texts are in volts and samples are volts x 0.1. The 10 V becomes 1.0, the top of the
        // two-item list and so index 1, and the 3 V input is heard as 0.3.
        PlugOf(list, "Signal in")->SetValueText("10");
        PlugOf(sw, "Input")->SetValueText("3");
        e.SetRoot(std::move(root));
    }
    e.Reload();
    ASSERT_NE(e.Build(), nullptr);
    e.Start();
    e.RunTo(500);
    // Reads sample 400, which lies inside the 500 samples run. The cast is unchecked, so this
    // works only for modules of the probe type.
    auto heard = [&](const char* name) {
        return static_cast<test::SharedSink*>(test::Child(e.root.get(), name)->GetUnit())->m_recorded.At(400);
    };
    EXPECT_EQ(static_cast<ug_voltage_to_enum*>(test::Child(e.root.get(), "List")->GetUnit())->Value(), 1);
    EXPECT_EQ(heard("A"), 0.0f);
    EXPECT_FLOAT_EQ(heard("B"), 0.3f);
}

}  // namespace
}  // namespace kv
