// Undo and redo through snapshots of the whole graph: at most 20 kept, redo
// states dropped by a new edit, the menu texts, and the sound stopped and
// started around a restore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/file/command_mgr.h"
#include "document/file/korvane_doc_base.h"
#include "tests/document/file/doc_test_support.h"

namespace kv {
namespace {

// The manager is built with the application and finds the document through m_document, so that
// pointer is set before any checkpoint is taken. The constructor does not call Reset, so a test
// that needs the starting graph as a state to go back to calls it first; Reset records that graph
// as a checkpoint with an empty description.
class Undo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-undo-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    Undo() : m_doc(&m_app), m_mgr(&m_app) {
        m_app.m_document = &m_doc;
        m_doc.SetRoot(test::SamplePatch(s_types));
        m_mgr.SetMenuTextListener([this](const std::string& undo, const std::string& redo) {
            m_menu_updates.push_back(undo + "|" + redo);
        });
    }

    // An edit: a module of that name added to the root.
    void AddModule(const std::string& name) { m_doc.GetRoot()->AddChild(new CUG(s_types.source))->SetName(name); }
    bool Has(const std::string& name) {
        for (CUG* module : m_doc.GetRoot()->GetChildModules())
            if (module->GetName() == name) return true;
        return false;
    }

    static test::ContainerTypes s_types;
    // Declared ahead of the document and the manager, which take its address on construction;
    // members are destroyed in reverse order, so it also outlives them.
    test::TestApplication m_app;
    test::RecordingDoc m_doc;
    CommandMgr m_mgr;
    std::vector<std::string> m_menu_updates;
};

test::ContainerTypes Undo::s_types;

TEST_F(Undo, TwentyCheckpointsAreKeptAndTheOldestGoes) {
    for (int i = 1; i <= 21; ++i) {
        AddModule("M" + std::to_string(i));
        m_mgr.AddCheckpoint("Edit " + std::to_string(i));
    }
    const std::vector<std::string> kept = m_mgr.GetDescriptions();
    // Without a Reset the 21 edits are the only checkpoints, and the list, newest first, loses
    // "Edit 1".
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), "Edit 21");
    EXPECT_EQ(kept.back(), "Edit 2");

    int undone = 0;
    while (m_mgr.Undo()) ++undone;
    // Twenty states give nineteen steps, since the newest one is the current state. The walk ends
    // on the snapshot taken after "Edit 2", which holds M1 and M2 but not M3.
    EXPECT_EQ(undone, 19);
    EXPECT_TRUE(Has("M2"));
    EXPECT_FALSE(Has("M3"));
}

TEST_F(Undo, UndoAndRedoRestoreTheGraphAndANewEditDropsTheRedoStates) {
    m_mgr.Reset();
    AddModule("A");
    m_mgr.AddCheckpoint("Add A");
    AddModule("B");
    m_mgr.AddCheckpoint("Add B");
    EXPECT_EQ(m_mgr.GetUndoText(), "Undo Add B");
    EXPECT_EQ(m_mgr.GetRedoText(), "Redo");

    CContainer* before = m_doc.GetRoot();
    ASSERT_TRUE(m_mgr.Undo());
    // A restore puts a new root in place, so pointers into the old graph must not be used after
    // it; here only the addresses are compared.
    EXPECT_NE(m_doc.GetRoot(), before);
    EXPECT_EQ(m_doc.GetRoot()->GetDocument(), &m_doc);
    EXPECT_TRUE(Has("A"));
    EXPECT_FALSE(Has("B"));
    EXPECT_EQ(m_mgr.GetUndoText(), "Undo Add A");
    // The current state is now the one recorded as "Add A": the undo text names the edit that led
    // to it, the redo text the edit that follows it.
    EXPECT_EQ(m_mgr.GetRedoText(), "Redo Add B");

    ASSERT_TRUE(m_mgr.Redo());
    EXPECT_TRUE(Has("B"));
    EXPECT_EQ(m_mgr.GetRedoText(), "Redo");
    EXPECT_FALSE(m_mgr.Redo());

    ASSERT_TRUE(m_mgr.Undo());
    AddModule("C");
    m_mgr.AddCheckpoint("Add C");
    EXPECT_FALSE(m_mgr.CanRedo());
    EXPECT_EQ(m_mgr.GetRedoText(), "Redo");
    // "Add B" lay ahead of the current state when "Add C" was recorded, so it is gone. The empty
    // entry at the end is the one from Reset.
    EXPECT_EQ(m_mgr.GetDescriptions(), (std::vector<std::string>{"Add C", "Add A", ""}));
    ASSERT_TRUE(m_mgr.Undo());
    EXPECT_TRUE(Has("A"));
    EXPECT_FALSE(Has("C"));
}

TEST_F(Undo, UndoAtTheOldestChangesNothingButRefreshesTheTexts) {
    m_mgr.Reset();
    // The trailing blank is followed by the empty description of the Reset checkpoint; with no
    // checkpoint at all the whole text is empty.
    EXPECT_EQ(m_mgr.GetUndoText(), "Undo ");
    EXPECT_EQ(m_mgr.GetRedoText(), "Redo");
    CContainer* root = m_doc.GetRoot();
    m_menu_updates.clear();
    // With the sound running, a restore would leave a "stop" in m_calls, so an empty list shows
    // that none was tried.
    m_app.m_running = true;

    EXPECT_FALSE(m_mgr.Undo());
    EXPECT_EQ(m_doc.GetRoot(), root);
    EXPECT_EQ(m_menu_updates, (std::vector<std::string>{"Undo |Redo"}));
    EXPECT_TRUE(m_app.m_calls.empty());
}

TEST_F(Undo, BeforeAnyCheckpointThereIsNothingToUndo) {
    EXPECT_FALSE(m_mgr.Undo());
    EXPECT_EQ(m_mgr.GetUndoText(), "");
    EXPECT_EQ(m_mgr.GetRedoText(), "Redo");
    EXPECT_EQ(m_menu_updates.size(), 1u);
}

TEST_F(Undo, ARunningSoundIsStoppedForTheRestoreAndStartedAgain) {
    m_mgr.Reset();
    AddModule("A");
    m_mgr.AddCheckpoint("Add A");
    m_mgr.SetRestoreListener([this](CContainer* root) {
        // The new root is already in the document when the listener runs, and the sound is still
        // stopped at that point.
        EXPECT_EQ(root, m_doc.GetRoot());
        m_app.m_calls.push_back("restored");
    });

    m_app.m_running = true;
    ASSERT_TRUE(m_mgr.Undo());
    EXPECT_EQ(m_app.m_calls, (std::vector<std::string>{"stop", "restored", "start"}));

    m_app.m_calls.clear();
    m_app.m_running = false;
    ASSERT_TRUE(m_mgr.Redo());
    EXPECT_EQ(m_app.m_calls, (std::vector<std::string>{"restored"}));
}

TEST_F(Undo, OnlyDescribedEditsAddCheckpoints) {
    m_mgr.Reset();
    CUG* module = test::Child(m_doc.GetRoot(), "Source");
    m_mgr.DoCommandWithCheckpoint(module, VIEW_STRUCTURE, CMD_HELP, "");
    EXPECT_EQ(m_mgr.GetDescriptions().size(), 1u);

    int runs = 0;
    // An empty description suppresses the checkpoint but not the call, so runs still reaches 2.
    m_mgr.DoWithCheckpoint([&] { ++runs; }, "");
    m_mgr.DoWithCheckpoint([&] {
        ++runs;
        AddModule("D");
    }, "Insert Module");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(m_mgr.GetDescriptions(), (std::vector<std::string>{"Insert Module", ""}));
    EXPECT_EQ(m_mgr.GetUndoText(), "Undo Insert Module");
}

TEST_F(Undo, NothingIsRecordedWhileDisabled) {
    m_mgr.SetEnabled(false);
    m_mgr.AddCheckpoint("Edit");
    EXPECT_TRUE(m_mgr.GetDescriptions().empty());
    EXPECT_EQ(m_mgr.GetCurrentIndex(), -1);
}

}  // namespace
}  // namespace kv
