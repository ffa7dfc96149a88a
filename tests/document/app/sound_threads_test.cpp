// The host keeps calling the effect from its audio thread while the GUI
// side stops, edits and restarts the sound and polls the idle list, and a
// third thread hands idle-list changes over. The effect's handshake keeps
// the audio thread off the engine while it is rebuilt.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/message_sink.h"
#include "tests/document/app/app_fixture.h"

namespace kv {
namespace {

using test::PatchBuilder;

class PolledObject : public CDocOb {
public:
    bool IdleUpdate() override {
        m_polls.fetch_add(1);
        return true;
    }
    std::atomic<int> m_polls{0};
};

TEST(SoundThreads, RestartsWhileTheHostProcessesAndIdleAddsFromAnotherThread) {
    const test::AppTypes types = test::AttachAppTypes("/tmp/kv-sound-threads-test-types/");
    {
        platform::MessageRecorder messages;
        test::TempDir folder;
        const std::string library = folder.Path() + "/MySynth.so";
        {
            PatchBuilder patch(types);
            CUG* left = patch.Add(types.relay, "Left");
            patch.Add(types.messenger, "Talker");
            patch.FromHost(left, "In");
            patch.ToHost(left, "Out");
            patch.WriteBeside(library);
        }
        test::FakeEffect effect;
        ASSERT_TRUE(effect.Start(library));
        CKorvaneAppVST& app = effect.App();
        effect.Resume();
        ASSERT_TRUE(effect.IsActive());

        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            std::vector<float> in(64, 0.25f);
            std::vector<float> out(64, 0.0f);
            while (!stop.load()) {
                effect.Block({in.data()}, {out.data()}, 64);
                blocks.fetch_add(1);
                std::this_thread::yield();
            }
        });

        std::vector<PolledObject> objects(8);
        std::thread other([&] {
            for (PolledObject& object : objects) app.AddIdleObject(&object);
        });

        CUG* talker = test::FindModule(app.GetDocument()->GetRoot(), "Talker");
        CUG* left = test::FindModule(app.GetDocument()->GetRoot(), "Left");
        ASSERT_TRUE(talker && left);
        for (int i = 0; i < 20; ++i) {
            if (i == 5) {
                // An edit of the signal graph: stop, wire, start.
                ASSERT_NE(test::PlugOf(left, "Out")->ConnectTo(test::PlugOf(talker, "In")), nullptr);
            }
            app.ToggleSound();
            app.OnIdle();
            app.ToggleSound();
            app.OnIdle();
            std::this_thread::yield();
        }
        other.join();
        app.OnIdle();
        // On a loaded machine the audio thread may not have run yet: let it
        // process at least one block with the final engine before stopping.
        const int seen = blocks.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blocks.load() <= seen && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        stop.store(true);
        audio.join();

        EXPECT_TRUE(app.IsSoundRunning());
        EXPECT_GT(blocks.load(), 0);
        EXPECT_EQ(app.GetIdleList().size(), objects.size());
        for (PolledObject& object : objects) EXPECT_GE(object.m_polls.load(), 1);
        EXPECT_TRUE(messages.Texts().empty());
        // The objects leave before they go.
        for (PolledObject& object : objects) app.RemoveIdleObject(&object);
    }
    ReleaseModuleDatabase();
}

}  // namespace
}  // namespace kv
