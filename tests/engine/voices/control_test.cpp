// The control unit base: program changes, panel notifications, MIDI
// controllers routed through the container from real MIDI words (the MIDI
// automator), values reported back out as MIDI (the automator's output
// unit), re-registration; and the control-plugs unit's measurements.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <thread>
#include <string>
#include <vector>

#include "base/refresh_queue.h"
#include "engine/voices/ug_control.h"
#include "engine/voices/ug_control_plugs.h"
#include "modules/midi/midi_word.h"
#include "modules/midi_automator/ug_midi_automator.h"
#include "modules/midi_automator/ug_midi_automator_out.h"
#include "tests/engine/voices/notes_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// A control whose stored per-program values are stand-ins: program n
// recalls kProgramValues[n % 4], the current program m_current.
class TestControl : public ug_control {
public:
    static constexpr float kProgramValues[4] = {0.125f, 0.25f, 0.5f, 1.0f};
    struct Recall {
        uint32_t time;
        int32_t program;
        int32_t report;
        bool operator==(const Recall&) const = default;
    };
    static ug_base* CreateInstance() { return new (std::nothrow) TestControl(); }
    ug_base* Create() override { return CreateInstance(); }
    void Open() override {
        m_recalls.reserve(32);
        m_values_set.reserve(32);
        ug_control::Open();
    }
    void RecallPatchValue(int32_t program, int32_t report) override {
        m_recalls.push_back({m_clock, program, report});
        m_value = program < 0 ? m_current : kProgramValues[program % 4];
    }
    bool SetNormalisedValue(float value) override {
        m_values_set.push_back({m_clock, value});
        const bool changed = value != m_value;
        m_value = value;
        return changed;
    }
    float GetNormalisedValue() override { return m_value; }

    float m_value = 0.0f;
    float m_current = 0.75f;
    std::vector<Recall> m_recalls;
    std::vector<std::pair<uint32_t, float>> m_values_set;
};

using Midi = std::vector<std::pair<uint32_t, int32_t>>;

// MIDI script -> automator; the container routes to the controls; their
// reports leave through the automator's output unit to a MIDI sink. The
// hidden connections order automator, controls, output unit.
struct ControlRig {
    ControlRig() : e(1) {
        midi = e.Add<MidiScript>();
        automator = e.Add<ug_midi_automator>();
        out = e.Add<ug_midi_automator_out>();
        sink = e.Add<MidiSink>();
        NotesEngine::Wire(midi, MidiScript::PN_MIDI_OUT, automator, ug_midi_automator::PN_MIDI_IN);
        NotesEngine::Wire(out, ug_midi_automator_out::PN_MIDI_OUT, sink, 0);
        out->SetAutomator(automator);
        e.root->SetMidiAutomator(automator, out);
        e.root->m_midi_automation = true;
        // Listens to every channel; sends on channel 1.
        automator->GetPlug(ug_midi_automator::PN_CHANNEL)->SetValueFromText("-1");
    }
    TestControl* Control(const std::string& id, const std::string& nrpn = "0", bool ignore_programs = false) {
        auto* c = e.Add<TestControl>();
        c->GetPlug(ug_control::PN_CONTROLLER_ID)->SetValueFromText(id);
        c->GetPlug(ug_control::PN_NRPN)->SetValueFromText(nrpn);
        if (ignore_programs) c->GetPlug(ug_control::PN_IGNORE_PROGRAM_CHANGE)->SetValueFromText("1");
        NotesEngine::Wire(automator, ug_midi_automator::PN_HIDDEN_OUTPUT, c, ug_control::PN_MIDI_IN);
        NotesEngine::Wire(c, ug_control::PN_MIDI_OUT, out, ug_midi_automator_out::PN_HIDDEN_INPUT);
        return c;
    }
    void Cc(uint32_t time, int controller, int value) { midi->Send(time, ControllerWord(0, controller, value)); }

    NotesEngine e;
    MidiScript* midi;
    ug_midi_automator* automator;
    ug_midi_automator_out* out;
    MidiSink* sink;
};

float Normalised(int value14) { return static_cast<float>(value14) / 16256.0f; }

// The messages of these controllers, in order.
Midi Only(const Midi& log, std::initializer_list<int> controllers) {
    Midi list;
    for (const auto& m : log)
        for (int c : controllers)
            if (MidiData1(m.second) == c) list.push_back(m);
    return list;
}

TEST(Control, RoutedControllersReachOnlyTheirControls) {
    ControlRig rig;
    TestControl* c7 = rig.Control("7");
    TestControl* c8 = rig.Control("8");
    TestControl* n300 = rig.Control("99", "300");
    TestControl* n301 = rig.Control("99", "301");
    TestControl* r5 = rig.Control("101", "5");
    rig.e.Start();
    rig.Cc(10, 7, 0x40);
    rig.Cc(20, 39, 0x7F);  // the low half of controller 7
    // NRPN 301 = 2 x 128 + 45, then its value on controller 9.
    rig.Cc(30, 99, 2);
    rig.Cc(31, 98, 45);
    rig.Cc(32, 9, 0x40);
    rig.Cc(33, 6, 0x40);  // data entry is routed as controller 6: no one listens
    // RPN 5.
    rig.Cc(40, 101, 0);
    rig.Cc(41, 100, 5);
    rig.Cc(42, 9, 0x7F);
    rig.Cc(50, 64, 0x7F);
    rig.e.RunTo(100);
    using Set = std::vector<std::pair<uint32_t, float>>;
    EXPECT_EQ(c7->m_values_set, (Set{{10, Normalised(64 * 128)}, {20, Normalised(64 * 128 + 127)}}));
    EXPECT_TRUE(c8->m_values_set.empty());
    EXPECT_TRUE(n300->m_values_set.empty());
    EXPECT_EQ(n301->m_values_set, (Set{{32, Normalised(64 * 128)}}));
    EXPECT_EQ(r5->m_values_set, (Set{{42, 1.0f}}));

    // With automation off nothing is routed.
    rig.e.root->m_midi_automation = false;
    rig.Cc(110, 7, 0x7F);
    rig.e.RunTo(200);
    EXPECT_EQ(c7->m_values_set.size(), 2u);
}

TEST(Control, ProgramChangeRecallsThatProgramAndReportsIt) {
    ControlRig rig;
    TestControl* c7 = rig.Control("7");
    TestControl* n301 = rig.Control("99", "301");
    TestControl* ignoring = rig.Control("20", "0", true);
    rig.e.Start();
    rig.e.RunTo(96);
    // The container's program change, as a patch select sends it.
    rig.e.root->SendProgramChange(rig.e.root.get(), 2);
    rig.e.RunTo(192);
    EXPECT_EQ(c7->m_recalls, (std::vector<TestControl::Recall>{{96, 2, 0}}));
    EXPECT_EQ(c7->m_value, 0.5f);
    EXPECT_EQ(n301->m_recalls.size(), 1u);
    EXPECT_TRUE(ignoring->m_recalls.empty());
    EXPECT_EQ(ignoring->m_value, 0.0f);
    // 0.5 is 8128 of 16256: 63 and 64 as halves; the NRPN control sends its
    // parameter number first. Nothing for the control that ignores program
    // changes.
    const int v = 8128;
    EXPECT_EQ(Only(rig.sink->m_log, {7, 39}),
              (Midi{{96, MakeMidiWord(0xB0, 7, v >> 7)}, {96, MakeMidiWord(0xB0, 39, v & 0x7F)}}));
    EXPECT_EQ(Only(rig.sink->m_log, {99, 98, 9, 41}), (Midi{{96, MakeMidiWord(0xB0, 99, 301 >> 7)},
                                                         {96, MakeMidiWord(0xB0, 98, 301 & 0x7F)},
                                                         {96, MakeMidiWord(0xB0, 9, v >> 7)},
                                                         {96, MakeMidiWord(0xB0, 41, v & 0x7F)}}));
    EXPECT_EQ(rig.sink->m_log.size(), 6u);
}

TEST(Control, PanelNotificationsRecallTheCurrentValue) {
    ControlRig rig;
    TestControl* c = rig.Control("7");
    rig.e.Start();
    rig.e.RunTo(96);
    c->SendUiNotify(1, 0);  // the panel changed the value
    rig.e.RunTo(192);
    EXPECT_EQ(c->m_recalls, (std::vector<TestControl::Recall>{{96, -1, 1}}));
    EXPECT_EQ(c->m_value, 0.75f);
    const int v = static_cast<int>(0.75f * 16256.0f + 0.5f);
    EXPECT_EQ(rig.sink->m_log, (Midi{{96, MakeMidiWord(0xB0, 7, v >> 7)}, {96, MakeMidiWord(0xB0, 39, v & 0x7F)}}));

    c->m_current = 0.25f;
    c->SendUiNotify(2, 0);  // the document's first value: recalled, not reported
    rig.e.RunTo(288);
    EXPECT_EQ(c->m_recalls.back(), (TestControl::Recall{192, -1, 0}));
    EXPECT_EQ(c->m_value, 0.25f);
    EXPECT_EQ(rig.sink->m_log.size(), 2u);
}

TEST(Control, NewControllerIdMovesTheControlToThatList) {
    ControlRig rig;
    TestControl* c = rig.Control("8");
    rig.e.Start();
    rig.e.RunTo(96);
    const ug_container& root = *rig.e.root;
    ASSERT_EQ(root.ControllerList(8), (std::vector<ug_control*>{c}));

    c->GetPlug(ug_control::PN_CONTROLLER_ID)->SetValueFromText("10");
    rig.Cc(200, 8, 0x7F);
    rig.Cc(201, 10, 0x7F);
    rig.e.RunTo(288);
    EXPECT_TRUE(root.ControllerList(8).empty());
    EXPECT_EQ(root.ControllerList(10), (std::vector<ug_control*>{c}));
    EXPECT_EQ(c->m_values_set, (std::vector<std::pair<uint32_t, float>>{{201, 1.0f}}));

    // Ids outside 0..127 (other than 99 and 101) are in no list.
    for (const char* id : {"200", "-1"}) {
        c->GetPlug(ug_control::PN_CONTROLLER_ID)->SetValueFromText(id);
        rig.e.RunTo(rig.e.Clock() + 96);
        for (int n = 0; n < ug_container::kControllerLists; ++n)
            EXPECT_TRUE(root.ControllerList(n).empty()) << id << " in list " << n;
    }
}

TEST(Control, PlaceholderPinsBelongToEachControl) {
    // Connections write into the variables of pins 0 and 1: no control (and
    // no other engine in the process) may share them.
    ControlRig rig;
    TestControl* a = rig.Control("7");
    TestControl* b = rig.Control("8");
    for (int pin : {ug_control::PN_CHANNEL, ug_control::PN_MIDI_IN})
        EXPECT_NE(a->GetPlug(pin)->m_variable, b->GetPlug(pin)->m_variable) << pin;
    a->GetPlug(ug_control::PN_CHANNEL)->SetValueFromText("5");
    EXPECT_EQ(*static_cast<int16_t*>(a->GetPlug(ug_control::PN_CHANNEL)->m_variable), 5);
    EXPECT_EQ(*static_cast<int16_t*>(b->GetPlug(ug_control::PN_CHANNEL)->m_variable), 0);
    // The automator's hidden output reaches each control's own reader.
    EXPECT_NE(a->GetPlug(ug_control::PN_MIDI_IN)->GetMidiReader()->GetSource(), nullptr);
}

TEST(Control, AutomatorListensAndSendsOnItsChannel) {
    ControlRig rig;
    rig.automator->GetPlug(ug_midi_automator::PN_CHANNEL)->SetValueFromText("1");  // MIDI channel 2
    TestControl* c7 = rig.Control("7");
    rig.e.Start();
    rig.midi->Send(10, ControllerWord(0, 7, 0x7F));  // channel 1: not the automator's
    rig.midi->Send(20, ControllerWord(1, 7, 0x7F));
    rig.e.RunTo(96);
    EXPECT_EQ(c7->m_values_set, (std::vector<std::pair<uint32_t, float>>{{20, 1.0f}}));
    rig.e.root->SendProgramChange(rig.e.root.get(), 0);
    rig.e.RunTo(192);
    const int v = 2032;  // program 0's 0.125 of 16256
    EXPECT_EQ(rig.sink->m_log, (Midi{{96, MakeMidiWord(0xB1, 7, v >> 7)}, {96, MakeMidiWord(0xB1, 39, v & 0x7F)}}));
}

TEST(AutomatorOutput, SendsNothingWithoutAConnectionAndDropsOlderChanges) {
    ControlRig rig;
    rig.e.Start();
    rig.e.RunTo(96);
    rig.out->SendController(120, 7, 0, 1.0f);
    rig.out->SendController(100, 7, 0, 0.0f);  // older than the previous change
    rig.out->SendController(120, -1, 0, 1.0f);  // no controller
    rig.out->SendController(130, 70, 0, 2.0f);  // beyond full scale: sent as 1.0, one message
    rig.e.RunTo(192);
    EXPECT_EQ(rig.sink->m_log, (Midi{{120, MakeMidiWord(0xB0, 7, 0x7F)},
                                    {120, MakeMidiWord(0xB0, 39, 0)},
                                    {130, MakeMidiWord(0xB0, 70, 0x7F)}}));

    NotesEngine e(1);
    auto* lonely = e.Add<ug_midi_automator_out>();
    e.Start();
    lonely->SendController(10, 7, 0, 1.0f);
    e.RunTo(96);
    EXPECT_EQ(lonely->GetPlug(ug_midi_automator_out::PN_MIDI_OUT)->GetMidiBuffer()->WriteIndex(), 0);
}

// ---- control plugs ------------------------------------------------------

struct CountingRefresh : Refreshable {
    void Refresh() override { ++count; }
    int count = 0;
};

struct TextTarget : ControlPlugsTarget {
    void SetEntryText(int plug_index, const std::string& text) override { texts.push_back({plug_index, text}); }
    std::vector<std::pair<int, std::string>> texts;
};

// A control-plugs unit with the plugs its document module makes: the hidden
// output, an audio input fed a constant, a text input.
struct PlugsRig {
    explicit PlugsRig(int host_block_size = 96, const std::string& level = "5") : e(1, host_block_size) {
        unit = static_cast<ug_control_plugs*>(ug_control_plugs::CreateInstance());
        unit->m_master = &e.master;
        unit->m_container = e.root.get();
        e.root->AddUnit(unit);
        unit->AddPlug(new UPlug(unit, DR_OUT, DT_AUDIO));
        unit->AddPlug(new UPlug(unit, DR_IN, DT_AUDIO));
        unit->AddPlug(new UPlug(unit, DR_IN, DT_TEXT));
        unit->SetupPlugs();
        unit->SetDocumentModule(nullptr, &refresh);
        unit->SetTarget(&target);
        unit->GetPlug(1)->SetValueFromText(level);
        unit->GetPlug(2)->SetValueFromText("hello");
    }
    NotesEngine e;
    ug_control_plugs* unit;
    CountingRefresh refresh;
    TextTarget target;
};

TEST(ControlPlugs, ConstantInputSettlesAndIsShownOnce) {
    PlugsRig rig;
    rig.e.Start();
    ASSERT_EQ(rig.unit->MeasurementCount(), 1);
    rig.e.RunTo(96);
    EXPECT_EQ(rig.target.texts, (std::vector<std::pair<int, std::string>>{{2, "hello"}}));
    // Checks every 4800 samples at 48 kHz. By the third check the average
    // of a constant 0.5 has settled.
    int shown_updates = 0;
    for (int check = 1; check <= 6; ++check) {
        rig.e.RunTo(static_cast<uint32_t>(check * 4800 + 1));
        rig.refresh.count = 0;
        rig.e.app.Idle();
        shown_updates += rig.refresh.count;
    }
    float value = 0.0f;
    EXPECT_NEAR(rig.unit->GetMeasurement(0).m_shown.load(), 0.5f, 0.00001f);
    // The first check shows the value on its way up, the next ones until it
    // settles; once settled, checks show nothing more.
    EXPECT_LE(shown_updates, 3);
    const float settled = rig.unit->GetMeasurement(0).m_shown.load();
    rig.e.RunTo(20 * 4800);
    rig.refresh.count = 0;
    rig.e.app.Idle();
    EXPECT_EQ(rig.refresh.count, 0);
    EXPECT_EQ(rig.unit->GetMeasurement(0).m_shown.load(), settled);
    EXPECT_TRUE(rig.unit->TakeChangedValue(1, value));
    EXPECT_EQ(value, settled);
    EXPECT_FALSE(rig.unit->TakeChangedValue(1, value));
}

TEST(ControlPlugs, SpansLongerThanTheAveragingLengthStayBounded) {
    // A prime host block size gives sub-blocks of that size.
    PlugsRig rig(4093, "5");
    ASSERT_EQ(rig.e.master.SubBlockSize(), 4093);
    rig.e.Start();
    for (int i = 0; i < 20; ++i) rig.e.Run(4093);
    EXPECT_NEAR(rig.unit->GetMeasurement(0).m_shown.load(), 0.5f, 0.00001f);
}

// Below ten samples a second a tenth of a second is no whole sample: the
// check still moves on by one sample each time, so a block ends.
TEST(ControlPlugs, AtARateOfAFewHertzTheChecksStillMoveOn) {
    for (const float rate : {1.0f, 5.0f, 9.0f}) {
        SCOPED_TRACE(rate);
        PlugsRig rig;
        rig.e.app.m_sample_rate = rate;
        rig.e.Start();
        // Without the bound a check re-queues itself at its own clock and
        // the block never ends: the test gives up rather than hang.
        std::packaged_task<void()> blocks([&rig] { rig.e.RunTo(192); });
        std::future<void> done = blocks.get_future();
        std::thread audio(std::move(blocks));
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            std::fprintf(stderr, "the engine at %g Hz never finished its blocks\n", static_cast<double>(rate));
            std::_Exit(1);
        }
        audio.join();
        rig.e.app.Idle();
        // Checked every sample: the average of the constant 0.5 is on its way.
        EXPECT_GT(rig.unit->GetMeasurement(0).m_shown.load(), 0.0f);
        EXPECT_GE(rig.refresh.count, 1);
    }
}

TEST(ControlPlugs, TextInputChangesReachThePanel) {
    PlugsRig rig;
    rig.e.Start();
    rig.e.RunTo(96);
    rig.refresh.count = 0;
    rig.e.app.Idle();
    rig.unit->GetPlug(2)->SetValueFromText("world");
    rig.e.RunTo(192);
    rig.e.app.Idle();
    EXPECT_EQ(rig.target.texts.back(), (std::pair<int, std::string>{2, "world"}));
    EXPECT_GE(rig.refresh.count, 1);
}

}  // namespace
