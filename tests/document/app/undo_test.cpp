// The application's undo: its command manager starts from the patch as the
// host first sees it (VST input and output wired in), a restore stops and
// restarts a running sound on the new root, the application's own pointer
// into the document follows the root, and a new document drops the
// snapshots of the old one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/file/command_mgr.h"
#include "platform/messages/message_sink.h"
#include "tests/document/app/app_fixture.h"

namespace kv {
namespace {

using test::FakeEffect;
using test::PatchBuilder;

class AppUndo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachAppTypes("/tmp/kv-undo-app-test-types/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    std::string LibraryPath() const { return m_folder.Path() + "/MySynth.so"; }
    // A relay from the host's first input to its first output.
    void WritePatch() {
        PatchBuilder patch(s_types);
        CUG* relay = patch.Add(s_types.relay, "Relay");
        patch.FromHost(relay, "In");
        patch.ToHost(relay, "Out");
        patch.WriteBeside(LibraryPath());
    }
    void Start() {
        WritePatch();
        ASSERT_TRUE(m_effect.Start(LibraryPath()));
    }
    CKorvaneAppVST& App() { return m_effect.App(); }
    CommandMgr& Undo() { return App().GetCommandMgr(); }
    CContainer* Root() { return App().GetDocument()->GetRoot(); }
    bool Has(const std::string& name) { return test::FindModule(Root(), name) != nullptr; }
    // An edit the way the panel makes one: stop, change, start again, and
    // a checkpoint.
    void InsertModule(const std::string& name) {
        Undo().DoWithCheckpoint([&] {
            const bool was_running = App().IsSoundRunning();
            App().StopSound();
            App().GetDocument()->GetRootContainer()->AddChild(new CUG(s_types.relay))->SetName(name);
            if (was_running) App().StartSound();
        }, "Insert Module");
    }
    // One block of host audio; true when it came out unchanged.
    bool PassesThrough() {
        std::vector<float> in(64), out(64, 9.0f);
        for (size_t i = 0; i < in.size(); ++i) in[i] = 0.01f * float(i) - 0.3f;
        m_effect.Block({in.data()}, {out.data()}, 64);
        return out == in;
    }

    static test::AppTypes s_types;
    test::TempDir m_folder;
    platform::MessageRecorder m_messages;
    FakeEffect m_effect;
};

test::AppTypes AppUndo::s_types;

TEST_F(AppUndo, TheLoadedDocumentIsTheFirstCheckpoint) {
    WritePatch();
    ASSERT_TRUE(App().InitInstance(LibraryPath()));
    EXPECT_EQ(Undo().GetDescriptions(), (std::vector<std::string>{""}));
    EXPECT_EQ(Undo().GetUndoText(), "Undo ");
    EXPECT_FALSE(Undo().CanUndo());
}

// Undo as far back as it goes still leaves the patch wired to the host.
TEST_F(AppUndo, UndoAndRedoRestartTheSoundOnTheRestoredRootWithTheHostsWiring) {
    Start();
    EXPECT_EQ(Undo().GetDescriptions(), (std::vector<std::string>{""}));
    m_effect.Resume();
    ASSERT_TRUE(PassesThrough());
    InsertModule("Extra");
    ASSERT_TRUE(Has("Extra"));

    const int suspends = m_effect.m_suspends;
    const int resumes = m_effect.m_resumes;
    CContainer* old_root = Root();
    ASSERT_TRUE(Undo().Undo());
    EXPECT_FALSE(Undo().CanUndo());
    EXPECT_NE(Root(), old_root);
    EXPECT_FALSE(Has("Extra"));
    EXPECT_EQ(m_effect.m_suspends, suspends + 1);
    EXPECT_EQ(m_effect.m_resumes, resumes + 1);
    ASSERT_TRUE(m_effect.IsActive());
    EXPECT_EQ(App().GetRunningContainer(), Root());
    EXPECT_TRUE(PassesThrough());

    ASSERT_TRUE(Undo().Redo());
    EXPECT_TRUE(Has("Extra"));
    ASSERT_TRUE(m_effect.IsActive());
    EXPECT_EQ(App().GetRunningContainer(), Root());
    EXPECT_TRUE(PassesThrough());
    EXPECT_TRUE(m_messages.Texts().empty());
}

// The container the sound last ran on was inside the old root: a restore
// while stopped must not leave the application pointing at it.
TEST_F(AppUndo, ARestoreWhileStoppedMovesTheRunningContainerToTheNewRoot) {
    Start();
    m_effect.Resume();
    m_effect.Suspend();
    InsertModule("Extra");

    CContainer* heard = nullptr;
    CContainer* running_when_heard = nullptr;
    App().SetRootRestoredListener([&](CContainer* root) {
        heard = root;
        running_when_heard = App().GetRunningContainer();
    });
    ASSERT_TRUE(Undo().Undo());
    EXPECT_FALSE(App().IsSoundRunning());
    EXPECT_EQ(heard, Root());
    EXPECT_EQ(running_when_heard, Root());
    EXPECT_EQ(App().GetRunningContainer(), Root());

    // A start on the running container builds the restored graph.
    ASSERT_TRUE(App().SoundStart());
    EXPECT_NE(Root()->GetUnit(), nullptr);
    App().DestroyEngine();
}

TEST_F(AppUndo, ANewDocumentDropsTheSnapshotsOfTheOld) {
    Start();
    InsertModule("One");
    InsertModule("Two");
    ASSERT_EQ(Undo().GetDescriptions().size(), 3u);

    ASSERT_TRUE(App().CreateDocument(LibraryPath()));
    EXPECT_EQ(Undo().GetDescriptions(), (std::vector<std::string>{""}));
    EXPECT_FALSE(Undo().Undo());
    EXPECT_FALSE(Has("One"));

    App().DeleteDocument();
    EXPECT_TRUE(Undo().GetDescriptions().empty());
    EXPECT_FALSE(Undo().Undo());
    EXPECT_FALSE(Undo().Redo());
}

}  // namespace
}  // namespace kv
