// Once warmed up, host blocks through the application make no heap
// allocation and take no lock: host audio and MIDI through a patch read from a document,
// with the host-parameter hook reaching the effect every block; and a
// unit flooding the GUI with messages and refreshes in one block.
#include <gtest/gtest.h>

#include "tests/engine/support/alloc_counter.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/refresh_queue.h"
#include "platform/messages/message_sink.h"
#include "tests/document/app/app_fixture.h"

namespace kv::test {
namespace {

// Zero lock calls in the tests below mean something only if the counter notices a lock, so that is
// checked first.
TEST(AppSteadyState, TheCounterSeesLockCalls) { ASSERT_EQ(ProbeLockCount(), 1); }

struct CountingTarget : Refreshable {
    void Refresh() override { ++refreshes; }
    int refreshes = 0;  // GUI thread
};

// Asks for a refresh of its module every span; in the span after a test
// armed it, sends kCount messages and asks for kCount refreshes of as many
// objects (audio thread).
class Chatter : public ug_base {
public:
    // Must be larger than kMaxQueuedMessages, because the test expects some of the messages to be
    // dropped.
    static constexpr int kCount = 1000;
    static ug_base* CreateInstance() { return new (std::nothrow) Chatter(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "");
    }
    void Open() override {
        SET_PROCESS(&Chatter::ProcessTick);
        ug_base::Open();
    }
    void ProcessTick(int, int) {
        QueueGuiUpdate();
        // exchange takes the request, so one arming gives one flood even if the block is processed
        // in several spans.
        if (!s_armed.exchange(false)) return;
        RefreshQueue& queue = m_master->App()->GetRefreshQueue();
        // On the stack and reused for every message, so the text has to be copied on sending; the
        // test later finds each kept message with its own number.
        char text[32];
        for (int i = 0; i < kCount; ++i) {
            std::snprintf(text, sizeof text, "chatter %d", i);
            m_master->SendMessageToGui(text);
            queue.PushOnce(&s_targets[i]);
        }
    }
    static inline std::atomic<bool> s_armed{false};
    // Static because units are made through CreateInstance, which takes no arguments. It must
    // point to kCount objects before s_armed is set, as ProcessTick then indexes it.
    static inline CountingTarget* s_targets = nullptr;
};

TEST(AppSteadyState, ABlockFloodingTheGuiAllocatesAndPrintsNothing) {
    const AppTypes types = AttachAppTypes("/tmp/kv-app-alloc-test-types/");
    Module_Info* chatter = AddUnitType("T Chatter", MTF_STRUCTURE, &Chatter::CreateInstance);
    {
        platform::MessageRecorder messages;
        TempDir folder;
        const std::string library = folder.Path() + "/MySynth.so";
        {
            PatchBuilder patch(types);
            patch.Add(chatter, "Chatter");
            patch.WriteBeside(library);
        }
        FakeEffect effect;
        ASSERT_TRUE(effect.Start(library));
        // Set before Resume, which starts the engine.
        effect.m_block_size = 256;
        effect.Resume();
        ASSERT_TRUE(effect.IsActive());
        std::vector<CountingTarget> targets(Chatter::kCount);
        Chatter::s_targets = targets.data();
        // Warm-up: work done only in the first blocks happens here, outside the counted part, and
        // OnIdle empties the queues.
        for (int i = 0; i < 8; ++i) {
            effect.Block(256);
            effect.App().OnIdle();
        }
        ASSERT_TRUE(messages.Texts().empty());

        Chatter::s_armed = true;
        ::testing::internal::CaptureStderr();
        // Reset after the stderr capture has begun, and the capture is read only after counting
        // stops, so its own allocations are not counted.
        g_allocations = 0;
        g_lock_calls = 0;
        g_counting = true;
        effect.Block(256);
        g_counting = false;
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // Proves that the flood ran inside the counted block; without it the zeros below would say
        // nothing.
        ASSERT_FALSE(Chatter::s_armed.load());
        EXPECT_EQ(g_allocations.load(), 0);
        EXPECT_EQ(g_lock_calls.load(), 0);
        EXPECT_EQ(printed, "");
        // The block only queues messages; they reach the recorder in OnIdle.
        EXPECT_TRUE(messages.Texts().empty());

        effect.App().OnIdle();
        const std::vector<std::string> shown = messages.Texts();
        const size_t kept = CKorvaneAppBase::kMaxQueuedMessages;
        // The first kept messages arrive in order, and the extra one tells how many were dropped,
        // which is kCount - kept.
        ASSERT_EQ(shown.size(), kept + 1);
        for (size_t i = 0; i < kept; ++i) EXPECT_EQ(shown[i], "chatter " + std::to_string(i));
        EXPECT_EQ(shown.back(), CKorvaneAppBase::DroppedMessagesText(Chatter::kCount - kept));
        // Unlike messages, refreshes are not dropped: each of the kCount objects gets exactly one.
        for (const CountingTarget& t : targets) ASSERT_EQ(t.refreshes, 1);
        effect.Suspend();
        // The static outlives targets, so it is cleared once Suspend has stopped the engine and no
        // further block can read it.
        Chatter::s_targets = nullptr;
    }
    // Comes after the inner scope, so the effect and its document are gone before the module types
    // are released.
    ReleaseModuleDatabase();
}

TEST(AppSteadyState, HostBlocksDoNotAllocate) {
    const AppTypes types = AttachAppTypes("/tmp/kv-app-alloc-test-types/");
    {
        platform::MessageRecorder messages;
        TempDir folder;
        const std::string library = folder.Path() + "/MySynth.so";
        {
            PatchBuilder patch(types);
            CUG* left = patch.Add(types.relay, "Left");
            CUG* midi = patch.Add(types.midi_relay, "Midi");
            patch.FromHost(left, "In");
            patch.FromHost(midi, "MIDI In");
            patch.ToHost(left, "Out");
            patch.ToHost(midi, "MIDI Out");
            patch.WriteBeside(library);
        }
        FakeEffect effect;
        ASSERT_TRUE(effect.Start(library));
        effect.m_block_size = 256;
        effect.Resume();
        ASSERT_TRUE(effect.IsActive());

        std::vector<float> in(256, 0.5f);
        std::vector<float> out(256, 0.0f);
        // Built once outside run, so that passing the channels allocates nothing while counting.
        const std::vector<const float*> ins{in.data()};
        const std::vector<float*> outs{out.data()};
        std::vector<HostMidiEvent> events;
        // Note-ons with the status in the lowest byte, then note i and velocity 100. The last one
        // is at frame 19 * 11 = 209, inside the 256-frame block.
        for (int i = 0; i < 20; ++i) events.push_back({i * 11, (0x90 | (i << 8) | (100 << 16))});
        auto run = [&](int blocks) {
            for (int b = 0; b < blocks; ++b) {
                effect.App().GetEngineMaster()->RequestHostParameterHook();
                effect.Block(ins, outs, 256, events);
                // clear keeps the capacity reserved by the effect, so collecting the next block's
                // MIDI does not allocate.
                effect.m_sent.clear();
            }
        };
        run(8);
        g_allocations = 0;
        g_lock_calls = 0;
        g_counting = true;
        run(64);
        g_counting = false;
        EXPECT_EQ(g_allocations.load(), 0);
        EXPECT_EQ(g_lock_calls.load(), 0);
        // The input level came out again, so the counted blocks really carried audio through the
        // patch.
        EXPECT_EQ(out[17], 0.5f);
        // One hook call for each request: 8 warm-up blocks plus 64 counted ones.
        EXPECT_EQ(effect.m_parameter_applies.load(), 72);
    }
    ReleaseModuleDatabase();
}

}  // namespace
}  // namespace kv::test
