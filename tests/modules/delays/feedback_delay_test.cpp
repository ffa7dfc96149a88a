// The feedback delay pair: its units on their own, and placed by its
// document module in a patch built with the document API, stored, read back
// and run as sound start builds it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/voices/voice_list.h"
#include "modules/delays/feedback_delay_doc.h"
#include "modules/delays/ug_delay.h"
#include "modules/delays/ug_feedback_delay.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/modules/support/audio_test_support.h"

namespace kv {
namespace {

using test::EngineDocument;
using test::PlugOf;
using test::Wire;

// Streams 0 with a 1 at one clock time.
class ImpulseUnit : public ug_base {
public:
    // The expected arrival times in the loop test are counted from this clock time.
    static constexpr uint32_t kAt = 100;
    static ug_base* CreateInstance() { return new (std::nothrow) ImpulseUnit(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&ImpulseUnit::Write);
        ug_base::Open();
        // Announced as running from the start, because the 1 arrives later without a state change
        // of its own to tell receivers that the signal moved.
        GetPlug(0)->TransmitState(m_clock, ST_RUN);
    }
    // m_clock is the time of the sample at offset, not of the buffer's start. If a call begins at
    // clock 96, the 1 lands at offset + 4. The other samples are written as 0, so nothing old
    // stays in the buffer.
    void Write(int offset, int n) {
        float* out = GetPlug(0)->GetSamplePtr();
        for (int i = 0; i < n; ++i) out[offset + i] = m_clock + static_cast<uint32_t>(i) == kAt ? 1.0f : 0.0f;
    }
};

// ---- the units on their own --------------------------------------------

struct PairRig {
    // The rig is built around the return unit with sub-blocks of 96 samples at 48 kHz, and its own
    // recorder listens to the delay time output. The audio output therefore needs the second
    // recorder added below.
    PairRig() : rig(96, 48000.0f, ug_feedback_delay_out::PN_DELAY_TIME_OUT) {
        back = rig.unit;
        send = rig.AddUnit<ug_feedback_delay>();
        send->m_sort_order = test::kSinkOrder - 1;  // last, as at the end of a loop
        // The two units share no wire; this link is what takes the audio from the send unit to the
        // return unit, so it has to be made before anything is rendered.
        ug_feedback_delay::LinkPartners(send, back);
        audio = rig.engine.Add<test::Recorder>();
        ug_base::Connect(back->GetPlug(ug_feedback_delay_out::PN_AUDIO_OUT), audio->GetPlug(test::Recorder::PN_IN));
    }
    test::UnitRig<ug_feedback_delay_out> rig;
    ug_feedback_delay_out* back;
    ug_feedback_delay* send;
    test::Recorder* audio;
};

TEST(FeedbackDelayUnits, DelayTimeOutCarriesOneSubBlockInMilliseconds) {
    PairRig pair;
    const std::vector<float>& out = pair.rig.Render(1000);
    // One volt stands for a millisecond and a sample holds volts x 0.1, so 96 / 48000 s = 2 ms
    // reads as 0.2.
    EXPECT_FLOAT_EQ(out[0], 0.2f);  // 96 samples at 48 kHz: 2 ms
    EXPECT_FLOAT_EQ(out[999], 0.2f);
    // The last state seen is still the one from time 0: the value is constant, so it is announced
    // once and the unit can leave the master's list.
    EXPECT_EQ(pair.rig.recorder->m_states.back(), (test::StateSeen{0, ST_ONE_OFF}));
    EXPECT_FALSE(pair.rig.engine.master.IsListed(pair.back)) << "asleep once written";
}

// A static input: the return output holds the copied value, and its state
// changes one sub-block after the input's.
TEST(FeedbackDelayUnits, AStaticInputsStateReachesTheLoopOneSubBlockLater) {
    PairRig pair;
    auto* source = pair.rig.engine.Add<test::SignalSource>();
    ug_base::Connect(source->GetPlug(0), pair.send->GetPlug(ug_feedback_delay::PN_AUDIO_IN));
    // Two held values, then a signal that changes from sample to sample. The stream's values are
    // not checked, only that its running state comes through.
    source->Hold(0, 0.3f)->Hold(500, 0.7f)->Stream(1000, [](uint32_t t) { return 0.001f * static_cast<float>(t % 7); });
    pair.rig.Render(1500);
    const std::vector<test::StateSeen> states = pair.audio->StatesAfterOpen();
    // Needed before the indexing below: n is unsigned, so n - 3 would wrap around on a shorter
    // list. Only the last three states are compared, whatever came before them.
    ASSERT_GE(states.size(), 3u);
    const size_t n = states.size();
    // Each change arrives 96 samples late: 0 becomes 96, 500 becomes 596 and 1000 becomes 1096.
    // The two samples checked afterwards, 400 and 900, lie well inside the stretches where 0.3 and
    // 0.7 are held.
    EXPECT_EQ(states[n - 3], (test::StateSeen{96, ST_ONE_OFF}));
    EXPECT_EQ(states[n - 2], (test::StateSeen{596, ST_ONE_OFF}));
    EXPECT_EQ(states[n - 1], (test::StateSeen{1096, ST_RUN}));
    EXPECT_FLOAT_EQ(pair.audio->m_samples[400], 0.3f);
    EXPECT_FLOAT_EQ(pair.audio->m_samples[900], 0.7f);
}

// ---- placed by the document --------------------------------------------

class FeedbackDelayDoc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_types = test::AttachContainerTypes("/tmp/kv-feedback-delay-test/");
        s_impulse = test::AddUnitType("T Impulse", MTF_STRUCTURE, &ImpulseUnit::CreateInstance);
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static CUG* Add(CContainer* container, Module_Info* type, const std::string& name) {
        return test::AddModuleOfType(container, type, name);
    }
    // The casts are unchecked, so the name must be that of a probe, and the engine must have been
    // built. The recording is a member of the probe's unit, so read it before Teardown.
    static const test::Recording& Heard(const CContainer* container, const std::string& name) {
        return static_cast<test::SharedSink*>(test::Child(container, name)->GetUnit())->m_recorded;
    }

    // Impulse -> "Feedback Delay" -> "Delay" (1 ms) -> back into the
    // feedback delay; a probe hears the line's output, another the
    // feedback delay's "Delay Time Out".
    void BuildLoop(bool disabled = false) {
        // The module pointers taken here belong to the document as first built. Reload stores it
        // and reads it back, so tests look the modules up again by name through Module().
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        root->SetName("Main");
        CUG* impulse = Add(root.get(), s_impulse, "Impulse");
        CUG* feedback = Add(root.get(), FindBuiltInType("Feedback Delay"), "Feedback");
        CUG* line = Add(root.get(), FindBuiltInType("Delay"), "Line");
        CUG* probe = Add(root.get(), s_types.probe, "Probe");
        CUG* time_probe = Add(root.get(), s_types.probe, "Time");
        Wire(PlugOf(impulse, "Out"), PlugOf(feedback, "Audio In"));
        Wire(PlugOf(feedback, "Audio Out"), PlugOf(line, "Signal In"));
        // The second wire into "Audio In" closes the loop; the impulse and the returning signal
        // share that input.
        Wire(PlugOf(line, "Signal Out"), PlugOf(feedback, "Audio In"));
        Wire(PlugOf(line, "Signal Out"), PlugOf(probe, "In"));
        Wire(PlugOf(feedback, "Delay Time Out"), PlugOf(time_probe, "In"));
        PlugOf(line, "Delay Time (secs)")->SetValueText("0.001");
        PlugOf(line, "Modulation")->SetValueText("5");
        // Switched off before Reload, so the disabled state also has to survive being stored and
        // read back.
        if (disabled) feedback->ToggleDisabled();
        m_e = std::make_unique<EngineDocument>();
        m_e->SetRoot(std::move(root));
        m_e->Reload();
        // ASSERT_NE leaves by a plain return, so this helper has to stay void.
        ASSERT_NE(m_e->Build(), nullptr);
        m_e->Start();
    }
    CUG* Module(const std::string& name) { return test::Child(m_e->root.get(), name); }

    std::unique_ptr<EngineDocument> m_e;
    static test::ContainerTypes s_types;
    static Module_Info* s_impulse;
};

test::ContainerTypes FeedbackDelayDoc::s_types;
Module_Info* FeedbackDelayDoc::s_impulse = nullptr;

TEST_F(FeedbackDelayDoc, ALoopThroughTheModuleStartsAndCirculatesWithOneSubBlockMore) {
    BuildLoop();
    // The cast succeeds only if reading back created the module's own class and not a general one.
    auto* module = dynamic_cast<CFeedbackDelay*>(Module("Feedback"));
    ASSERT_NE(module, nullptr) << "read back as its own class";
    // The module owns two units' worth of links: GetUnit() gives the sending half and GetPartner()
    // the returning half. The checks below want the two to point at each other and the return unit
    // to sit in the root's container.
    auto* send = dynamic_cast<ug_feedback_delay*>(module->GetUnit());
    auto* back = dynamic_cast<ug_feedback_delay_out*>(module->GetPartner());
    ASSERT_TRUE(send && back);
    EXPECT_EQ(send->GetPartner(), back);
    EXPECT_EQ(back->GetPartner(), send);
    EXPECT_EQ(back->m_container, m_e->unit);
    // Wires from the module's outputs start at the return unit.
    EXPECT_EQ(test::SourcesOf(Module("Line")->GetUnit()->GetPlug(ug_delay::PN_SIGNAL_IN)),
              (std::vector<ug_base*>{back}));

    const uint32_t sub_block = static_cast<uint32_t>(m_e->master.SubBlockSize());
    const auto* line = static_cast<ug_delay*>(Module("Line")->GetUnit());
    // One trip round the loop is the line's length plus the sub-block the pair adds. The length is
    // read from the unit, so the test does not depend on how the line rounds its delay time.
    const uint32_t period = static_cast<uint32_t>(line->Length()) + sub_block;
    // The fourth arrival falls at kAt + 4 * period, so ten more samples are enough to include it.
    // With a line of 48 samples and a sub-block of 96, the period is 144, the arrivals are at 244,
    // 388, 532 and 676, and the run ends at 686.
    const uint32_t end = ImpulseUnit::kAt + 4 * period + 10;
    m_e->RunTo(end);
    const test::Recording& heard = Heard(m_e->root.get(), "Probe");
    std::vector<uint32_t> times;
    for (uint32_t t = 0; t < end; ++t) {
        if (heard.At(t) != 0.0f) {
            times.push_back(t);
            // Nothing in the loop scales the signal, so each pass must return exactly 1, and any
            // other nonzero sample would show up as an extra time.
            EXPECT_EQ(heard.At(t), 1.0f) << t;
        }
    }
    std::vector<uint32_t> expected;
    for (uint32_t k = 0; k < 4; ++k) expected.push_back(ImpulseUnit::kAt + line->Length() + k * period);
    // The impulse enters the line through the feedback delay: one sub-block
    // before it first reaches the line, then once per period.
    for (uint32_t& t : expected) t += sub_block;
    EXPECT_EQ(times, expected);
    // Seconds x 1000 gives milliseconds, and x 0.1 gives the sample value for that many volts,
    // hence the factor 100.
    const float delay_ms_volts = static_cast<float>(sub_block) / m_e->engine_app.m_sample_rate * 100.0f;
    EXPECT_FLOAT_EQ(Heard(m_e->root.get(), "Time").At(end - 1), delay_ms_volts);
    m_e->Teardown();
    // The document module is still there after Teardown while its units are not, so it must have
    // dropped its pointer to the return unit.
    EXPECT_EQ(module->GetPartner(), nullptr);
}

TEST_F(FeedbackDelayDoc, ADisabledModuleGetsNoUnitAndNoPartner) {
    BuildLoop(true);
    auto* module = dynamic_cast<CFeedbackDelay*>(Module("Feedback"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetUnit(), nullptr);
    EXPECT_EQ(module->GetPartner(), nullptr);
    // Running is a check in itself: the line and the time probe are wired to a module that has no
    // units, and the engine has to get through its blocks all the same.
    m_e->RunTo(2000);
}

// In a polyphonic container the pair is cloned per voice, and each voice's
// send unit feeds that voice's return unit: a voice's gate comes back on
// its own voice only.
TEST_F(FeedbackDelayDoc, EachVoicesSendCloneFeedsItsOwnReturnClone) {
    EngineDocument e;
    {
        // The inner scope ends the life of these module pointers before Reload; what is needed
        // afterwards is fetched by name from the new root.
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        root->SetName("Main");
        CUG* script = Add(root.get(), s_types.midi_script, "Script");
        CContainer* synth = root->AddChild(test::NewContainer(s_types));
        synth->SetName("Synth");
        CUG* probe = Add(root.get(), s_types.probe, "Probe");
        CUG* cv = Add(synth, s_types.midi_to_cv, "CV");
        CUG* feedback = Add(synth, FindBuiltInType("Feedback Delay"), "Feedback");
        CUG* vca = Add(synth, s_types.vca, "VCA");
        // Wiring to the container's last plug gives it a new one, so the order counts: MIDI comes
        // first and becomes plug 0, the VCA's output later becomes plug 1, which feeds the probe.
        Wire(PlugOf(script, "MIDI Out"), synth->FindLastContainerIOPlug());
        Wire(synth->GetIoModule()->GetPlug(0), PlugOf(cv, "MIDI In"));
        Wire(PlugOf(cv, "Gate"), PlugOf(feedback, "Audio In"));
        // The VCA multiplies a voice's direct gate by the gate that came through the delay pair.
        // If the delayed gate returned on another voice, one factor would be 0 in each and the
        // probe would stay silent.
        Wire(PlugOf(feedback, "Audio Out"), PlugOf(vca, "Volume"));
        Wire(PlugOf(cv, "Gate"), PlugOf(vca, "Signal"));
        Wire(PlugOf(vca, "Output"), synth->GetIoModule()->FindLastContainerIOPlug());
        Wire(synth->GetPlug(1), PlugOf(probe, "In"));
        PlugOf(synth, "Polyphony")->SetValueText("3");
        PlugOf(vca, "Response Curve")->SetValueText("2");
        e.SetRoot(std::move(root));
    }
    e.Reload();
    ASSERT_NE(e.Build(), nullptr);
    CContainer* synth = test::SubContainer(e.root.get(), "Synth");
    auto* synth_unit = dynamic_cast<ug_container*>(synth->GetUnit());
    ASSERT_TRUE(synth_unit);
    ASSERT_EQ(synth_unit->VoiceCount(), 3);
    std::vector<ug_base*> sends, backs;
    for (int v = 0; v < synth_unit->VoiceCount(); ++v) {
        SCOPED_TRACE(v);
        ug_feedback_delay* send = nullptr;
        ug_feedback_delay_out* back = nullptr;
        // The voice's units come in no order the test relies on, so the two halves are picked out
        // by type.
        for (ug_base* u : synth_unit->GetVoice(v)->Units()) {
            if (auto* s = dynamic_cast<ug_feedback_delay*>(u)) send = s;
            if (auto* b = dynamic_cast<ug_feedback_delay_out*>(u)) back = b;
        }
        ASSERT_TRUE(send && back);
        EXPECT_TRUE(send->m_flags & UGF_POLYPHONIC);
        EXPECT_TRUE(back->m_flags & UGF_POLYPHONIC);
        // Cloning has to relink the pair inside each voice. A clone that kept the partner of the
        // unit it was copied from would send its audio into another voice.
        EXPECT_EQ(send->GetPartner(), back);
        EXPECT_EQ(back->GetPartner(), send);
        sends.push_back(send);
        backs.push_back(back);
    }
    // Separate objects for separate voices; with a shared unit the partner checks above could pass
    // for all three.
    EXPECT_NE(sends[0], sends[1]);
    EXPECT_NE(backs[1], backs[2]);

    // One note: its gate (times the gate that came round) reaches the probe.
    auto* midi = static_cast<test::MidiScript*>(test::Child(e.root.get(), "Script")->GetUnit());
    midi->Send(1000, test::NoteOnWord(0, 69, 100));
    e.Start();
    e.RunTo(3000);
    const test::Recording& heard = Heard(e.root.get(), "Probe");
    // Sample 900 lies before the note at 1000, so it must be silent; 2500 leaves time for the gate
    // to pass through the pair.
    EXPECT_EQ(heard.At(900), 0.0f);
    EXPECT_GT(heard.At(2500), 0.0f);
}

}  // namespace
}  // namespace kv
