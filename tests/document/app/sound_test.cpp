// Sound start and stop through the application and a fake effect: resume
// builds and starts the engine from the document, suspend tears it down,
// edits stop and restart it, a feedback path is refused with its message
// and red wires, messages of the last block are shown at the teardown, and
// host audio and MIDI pass through a patch by way of the VST input and
// output units.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/graph/kv_exception.h"
#include "engine/graph/ug_container.h"
#include "platform/messages/message_sink.h"
#include "tests/document/app/app_fixture.h"

namespace kv {
namespace {

using platform::MessageRecorder;
using test::FakeEffect;
using test::HostMidiEvent;
using test::PatchBuilder;

int32_t Midi(int status, int data1, int data2) { return status | (data1 << 8) | (data2 << 16); }

class Sound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachAppTypes("/tmp/kv-sound-test-types/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    void SetUp() override { test::Messenger::s_send = false; }

    std::string LibraryPath() const { return m_folder.Path() + "/MySynth.so"; }
    // Writes the patch and starts the effect on it.
    void StartOn(PatchBuilder& patch) {
        patch.WriteBeside(LibraryPath());
        ASSERT_TRUE(m_effect.Start(LibraryPath()));
    }
    CKorvaneAppVST& App() { return m_effect.App(); }
    CContainer* Plugin() { return App().GetDocument()->GetRootContainer(); }
    CUG* Module(const std::string& name) {
        CUG* module = test::FindModule(App().GetDocument()->GetRoot(), name);
        EXPECT_NE(module, nullptr) << name;
        return module;
    }
    uint32_t Clock() { return App().GetEngineMaster()->SampleClock(); }

    static test::AppTypes s_types;
    test::TempDir m_folder;
    MessageRecorder m_messages;
    FakeEffect m_effect;
};

test::AppTypes Sound::s_types;

TEST_F(Sound, ResumeBuildsTheEngineAndSuspendTearsItDown) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.relay, "Relay");
        StartOn(patch);
    }
    EXPECT_FALSE(App().IsSoundRunning());
    EXPECT_EQ(App().GetEngineMaster(), nullptr);

    m_effect.m_block_size = 192;
    m_effect.Resume();
    ASSERT_TRUE(m_effect.IsActive());
    ASSERT_TRUE(App().IsSoundRunning());
    EXPECT_EQ(App().GetRunningContainer(), App().GetDocument()->GetRoot());
    EXPECT_EQ(App().GetEngineMaster()->SubBlockSize(), 96);  // from the host's block size
    EXPECT_EQ(App().GetEngineMaster()->SampleRate(), 48000.0f);
    EXPECT_NE(dynamic_cast<ug_container*>(App().GetDocument()->GetRoot()->GetUnit()), nullptr);
    EXPECT_NE(Module("Relay")->GetUnit(), nullptr);
    EXPECT_TRUE(m_effect.m_in && m_effect.m_out);  // the VST units opened
    m_effect.Block(192);
    EXPECT_EQ(Clock(), 192u);

    m_effect.Suspend();
    EXPECT_FALSE(App().IsSoundRunning());
    EXPECT_EQ(App().GetEngineMaster(), nullptr);
    EXPECT_EQ(Module("Relay")->GetUnit(), nullptr);
    EXPECT_EQ(App().GetDocument()->GetRoot()->GetUnit(), nullptr);
    EXPECT_FALSE(m_effect.m_in || m_effect.m_out);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(Sound, StopWhileStoppedDoesNothingAndToggleStarts) {
    {
        PatchBuilder patch(s_types);
        StartOn(patch);
    }
    App().StopSound();
    App().StopEngine();
    EXPECT_EQ(m_effect.m_suspends, 0);

    App().ToggleSound();
    EXPECT_EQ(m_effect.m_resumes, 1);
    EXPECT_TRUE(App().IsSoundRunning());
    EXPECT_TRUE(m_effect.IsActive());
    App().ToggleSound();
    EXPECT_EQ(m_effect.m_suspends, 1);
    EXPECT_FALSE(App().IsSoundRunning());
    EXPECT_FALSE(m_effect.IsActive());
}

TEST_F(Sound, WithoutAnEffectTheSoundStartsAndStopsDirectly) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.relay, "Relay");
        patch.WriteBeside(LibraryPath());
    }
    CKorvaneAppVST app;
    app.StartSound();  // no document yet: nothing
    EXPECT_FALSE(app.IsSoundRunning());
    ASSERT_TRUE(app.InitInstance(LibraryPath()));
    app.StartSound();
    ASSERT_TRUE(app.IsSoundRunning());
    app.GetEngineMaster()->Process(64);
    app.StopSound();
    EXPECT_FALSE(app.IsSoundRunning());
    EXPECT_EQ(app.GetEngineMaster(), nullptr);
}

TEST_F(Sound, TwoResumesWithoutASuspendBuildANewEngine) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.relay, "Relay");
        StartOn(patch);
    }
    m_effect.Resume();
    for (int i = 0; i < 10; ++i) m_effect.Block(64);
    ASSERT_EQ(Clock(), 640u);
    m_effect.Resume();
    ASSERT_TRUE(App().IsSoundRunning());
    EXPECT_EQ(Clock(), 0u);
    EXPECT_TRUE(m_effect.m_in && m_effect.m_out);
    m_effect.Block(64);
    EXPECT_EQ(Clock(), 64u);
}

TEST_F(Sound, ConnectingWhileRunningStopsWiresAndRestarts) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.relay, "Source");
        patch.Add(s_types.messenger, "Listener");
        StartOn(patch);
    }
    m_effect.Resume();
    for (int i = 0; i < 4; ++i) m_effect.Block(64);
    ASSERT_EQ(Clock(), 256u);

    CUG* source = Module("Source");
    CUG* listener = Module("Listener");
    CLine2* wire = test::PlugOf(source, "Out")->ConnectTo(test::PlugOf(listener, "In"));
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(m_effect.m_suspends, 1);
    EXPECT_EQ(m_effect.m_resumes, 2);
    ASSERT_TRUE(App().IsSoundRunning());
    EXPECT_TRUE(m_effect.IsActive());
    EXPECT_EQ(Clock(), 0u);
    // The new engine has the wire.
    ASSERT_NE(listener->GetUnit(), nullptr);
    EXPECT_TRUE(listener->GetUnit()->GetPlug(0)->IsConnected());
    m_effect.Block(64);
    EXPECT_EQ(Clock(), 64u);
}

// Two modules that feed each other without a feedback delay; a third feeds
// one of them from outside the loop.
TEST_F(Sound, AFeedbackPathIsRefusedWithItsMessageAndRedWires) {
    {
        PatchBuilder patch(s_types);
        CUG* first = patch.Add(s_types.vca, "First");
        CUG* second = patch.Add(s_types.vca, "Second");
        CUG* outside = patch.Add(s_types.relay, "Outside");
        test::Wire(test::PlugOf(first, "Output"), test::PlugOf(second, "Signal"));
        test::Wire(test::PlugOf(second, "Output"), test::PlugOf(first, "Volume"));
        test::Wire(test::PlugOf(outside, "Out"), test::PlugOf(second, "Volume"));
        StartOn(patch);
    }
    const std::vector<platform::MessageRequest> before = m_messages.Messages();
    ASSERT_TRUE(before.empty());

    m_effect.Resume();
    std::vector<platform::MessageRequest> shown = m_messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "This patch contains a FEEDBACK path, (not supported at present).\n Please remove them before "
              "continuing.\n(They are highlighed in red)");
    EXPECT_EQ(shown[0].buttons, platform::MsgButtons::Ok);
    EXPECT_EQ(App().GetEngineMaster(), nullptr);
    EXPECT_FALSE(App().IsSoundRunning());
    EXPECT_FALSE(m_effect.IsActive());
    for (CUG* module : Plugin()->GetChildModules()) EXPECT_EQ(module->GetUnit(), nullptr);

    // Only wires of the loop are red, and at least one of them.
    CUG* first = Module("First");
    CUG* second = Module("Second");
    int red = 0;
    for (CLine2* wire : test::WiresOf(Plugin())) {
        const CUG* from = wire->GetFrom()->GetOwner();
        const CUG* to = wire->GetTo()->GetOwner();
        const bool in_loop = (from == first && to == second) || (from == second && to == first);
        if (wire->IsFeedback()) {
            ++red;
            EXPECT_TRUE(in_loop) << from->GetName() << " -> " << to->GetName();
        }
    }
    EXPECT_GE(red, 1);

    // A block while the effect is inactive reaches nothing.
    m_effect.Block(64);
    // Every attempt shows the message once.
    m_effect.Resume();
    EXPECT_EQ(m_messages.Messages().size(), 2u);
    EXPECT_EQ(App().GetEngineMaster(), nullptr);

    // With the loop broken, the next start succeeds from clock 0 and shows
    // nothing more.
    test::PlugOf(first, "Volume")->DeleteWires();
    m_effect.Resume();
    EXPECT_EQ(m_messages.Messages().size(), 2u);
    ASSERT_TRUE(App().IsSoundRunning());
    EXPECT_TRUE(m_effect.IsActive());
    ASSERT_NE(App().GetEngineMaster(), nullptr);
    EXPECT_EQ(Clock(), 0u);
    m_effect.Block(64);
    EXPECT_EQ(Clock(), 64u);
}

// The loop closes through an input fed by two wires, which the engine feeds
// through an adder that has no document module of its own; the adder may
// be either unit the engine names. The wire from outside the loop is never
// red.
TEST_F(Sound, AFeedbackPathThroughAnAdderIsRefusedOnce) {
    for (const bool adder_before_b : {true, false}) {
        SCOPED_TRACE(adder_before_b ? "adder before B" : "adder before A");
        m_messages.Clear();
        {
            PatchBuilder patch(s_types);
            CUG* a = patch.Add(s_types.relay, "A");
            CUG* b = patch.Add(s_types.relay, "B");
            CUG* c = patch.Add(s_types.relay, "C");
            test::Wire(test::PlugOf(a, "Out"), test::PlugOf(b, "In"));
            test::Wire(test::PlugOf(b, "Out"), test::PlugOf(a, "In"));
            test::Wire(test::PlugOf(c, "Out"), test::PlugOf(adder_before_b ? b : a, "In"));
            StartOn(patch);
        }
        m_effect.Resume();
        ASSERT_EQ(m_messages.Texts().size(), 1u);
        EXPECT_EQ(m_messages.Texts()[0], kMsgFeedbackPath);
        EXPECT_EQ(App().GetEngineMaster(), nullptr);
        CUG* c = Module("C");
        int red = 0;
        for (CLine2* wire : test::WiresOf(Plugin())) {
            if (!wire->IsFeedback()) continue;
            ++red;
            EXPECT_NE(wire->GetFrom()->GetOwner(), c);
        }
        EXPECT_GE(red, 1);
        m_effect.Suspend();
        App().DeleteDocument();
    }
}

// The engine names the two units where it found the loop; either may be an
// adder or other unit of its own, without a document module.
TEST_F(Sound, AFeedbackReportFindsModulesDownstreamOfUnitsWithoutOne) {
    {
        PatchBuilder patch(s_types);
        CUG* a = patch.Add(s_types.relay, "A");
        CUG* b = patch.Add(s_types.relay, "B");
        CUG* c = patch.Add(s_types.relay, "C");
        test::Wire(test::PlugOf(a, "Out"), test::PlugOf(b, "In"));
        test::Wire(test::PlugOf(c, "Out"), test::PlugOf(b, "In"));
        StartOn(patch);
    }
    m_effect.Resume();
    ASSERT_TRUE(App().IsSoundRunning());
    ug_base* a = Module("A")->GetUnit();
    ug_base* b = Module("B")->GetUnit();
    ASSERT_TRUE(a && b);
    // B's input is fed through the adder of its two wires.
    ug_base* adder = nullptr;
    for (const plug_connection* connection : b->GetPlug(0)->m_connections)
        if (connection->m_target == b->GetPlug(0)) adder = connection->m_source->m_owner;
    ASSERT_NE(adder, nullptr);
    ASSERT_EQ(adder->m_cug, nullptr);
    test::Relay lone(IOF_NO_POLY);  // no module, feeds nothing

    auto red_wires = [&] {
        std::vector<std::string> red;
        for (CLine2* wire : test::WiresOf(Plugin())) {
            if (!wire->IsFeedback()) continue;
            red.push_back(wire->GetFrom()->GetOwner()->GetName() + ">" + wire->GetTo()->GetOwner()->GetName());
        }
        return red;
    };
    App().ReportFeedbackPath(KvException{KVE_FEEDBACK, a, &lone}, true);
    EXPECT_TRUE(red_wires().empty());
    App().ReportFeedbackPath(KvException{KVE_FEEDBACK, &lone, b}, true);
    EXPECT_TRUE(red_wires().empty());
    App().ReportFeedbackPath(KvException{KVE_FEEDBACK, a, adder}, true);
    EXPECT_EQ(red_wires(), (std::vector<std::string>{"A>B"}));
    // Units already deleted are never looked at.
    App().ReportFeedbackPath(KvException{KVE_FEEDBACK, nullptr, nullptr}, false);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>(4, kMsgFeedbackPath));
}

TEST_F(Sound, AMasterLeftBehindNeverBlocksTheNextStart) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.relay, "Relay");
        StartOn(patch);
    }
    m_effect.Resume();
    m_effect.Suspend();
    // A build that was never started: a master exists but does not run.
    ASSERT_TRUE(App().SoundStart());
    ASSERT_NE(App().GetEngineMaster(), nullptr);
    ASSERT_FALSE(App().IsSoundRunning());

    m_effect.Resume();
    EXPECT_TRUE(App().IsSoundRunning());
    EXPECT_TRUE(m_effect.IsActive());
    EXPECT_EQ(Clock(), 0u);
}

TEST_F(Sound, AMessageOfTheLastBlockIsShownAtTheTeardown) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.messenger, "Talker");
        StartOn(patch);
    }
    m_effect.Resume();
    m_effect.Block(64);
    test::Messenger::s_send = true;
    m_effect.Block(64);
    EXPECT_TRUE(m_messages.Texts().empty());  // no idle came
    m_effect.Suspend();
    const std::vector<platform::MessageRequest> shown = m_messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Talker : last words");  // the module's name, not the unit's class
    EXPECT_EQ(shown[0].buttons, platform::MsgButtons::Ok);
    EXPECT_EQ(shown[0].icon, platform::MsgIcon::None);
    App().OnIdle();
    EXPECT_EQ(m_messages.Texts().size(), 1u);
}

TEST_F(Sound, ModulesAskForRefreshesAgainAfterARestart) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.messenger, "Talker");
        StartOn(patch);
    }
    RefreshQueue& queue = App().GetRefreshQueue();
    m_effect.Resume();
    m_effect.Block(64);
    EXPECT_FALSE(queue.Empty());
    // The teardown drops the queued refresh before the unit goes.
    m_effect.Suspend();
    EXPECT_TRUE(queue.Empty());
    m_effect.Resume();
    m_effect.Block(64);
    EXPECT_FALSE(queue.Empty());
    App().OnIdle();
    EXPECT_TRUE(queue.Empty());
    m_effect.Block(64);
    EXPECT_FALSE(queue.Empty());
}

TEST_F(Sound, DeletingTheDocumentTearsTheEngineDownFirst) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.relay, "Relay");
        StartOn(patch);
    }
    m_effect.Resume();
    m_effect.Block(64);
    m_effect.Suspend();  // as the effect's destructor does
    m_effect.Resume();
    App().DeleteDocument();
    EXPECT_EQ(App().GetEngineMaster(), nullptr);
    EXPECT_EQ(App().GetDocument(), nullptr);
    EXPECT_FALSE(m_effect.m_in || m_effect.m_out);
    App().StartSound();  // no document: nothing
    EXPECT_FALSE(App().IsSoundRunning());
}

// ---- host audio and MIDI through the patch --------------------------------------

TEST_F(Sound, HostAudioAndMidiPassThroughThePatchExactly) {
    {
        PatchBuilder patch(s_types);
        const PatchBuilder::HostRelays relays = patch.AddHostRelays();
        patch.ToHost(relays.left, "Out");
        patch.ToHost(relays.right, "Out");
        patch.ToHost(relays.midi, "MIDI Out");
        StartOn(patch);
    }
    EXPECT_EQ(Plugin()->CountAudioPlugs(DR_IN), 2);
    EXPECT_EQ(Plugin()->CountAudioPlugs(DR_OUT), 2);
    m_effect.Resume();
    ASSERT_TRUE(m_effect.IsActive());
    ASSERT_TRUE(m_effect.m_in && m_effect.m_out);
    EXPECT_EQ(m_effect.m_in->ChannelCount(), 2);
    EXPECT_EQ(m_effect.m_out->ChannelCount(), 2);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int frames : {64, 100, 37, 1, 200, 64}) {
        SCOPED_TRACE(frames);
        std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(frames)));
        for (auto& channel : in)
            for (float& v : channel) v = value(random);
        std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(frames), 7.0f));
        m_effect.Block({in[0].data(), in[1].data()}, {out[0].data(), out[1].data()}, frames);
        EXPECT_EQ(out[0], in[0]);
        EXPECT_EQ(out[1], in[1]);
    }

    // MIDI: each entry leaves at its offset in the block it came in (an
    // offset before the block counts as its first sample).
    const HostMidiEvent events[] = {
        {-5, Midi(0x90, 60, 100)}, {10, Midi(0x90, 64, 90)}, {10, Midi(0xB0, 7, 80)}, {63, Midi(0x80, 60, 0)}};
    m_effect.Block({nullptr, nullptr}, {nullptr, nullptr}, 64, events);
    ASSERT_EQ(m_effect.m_sent.size(), 4u);
    const int32_t expected_offsets[] = {0, 10, 10, 63};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_effect.m_sent[i].delta_frames, expected_offsets[i]) << i;
        EXPECT_EQ(m_effect.m_sent[i].message, events[i].message) << i;
    }

    // Host parameters reach the effect on the audio thread, at the next block.
    App().GetEngineMaster()->RequestHostParameterHook();
    EXPECT_EQ(m_effect.m_parameter_applies.load(), 0);
    m_effect.Block(64);
    EXPECT_EQ(m_effect.m_parameter_applies.load(), 1);
}

}  // namespace
}  // namespace kv
