// Undo and redo under a running effect. A snapshot restore replaces the
// document's root and deletes the old one, so everything the effect holds
// of the patch (plug-in container, host parameter records, editor) must move
// to the new root, and the sound must come back on it. The command manager
// is out of a host's reach, so the effect is built in this process from its
// static library and driven through its effect record the way a host does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/file/command_mgr.h"
#include "document/modules/cug.h"
#include "parameters/generic_parameter.h"
#include "platform/messages/message_sink.h"
#include "plugin/kv_vst.h"
#include "plugin/kv_vst_editor.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using namespace vst2;
using test::PluginPatch;

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;

// What the host heard from the effect.
struct HostLog {
    std::vector<int32_t> automated;  // parameter indices
    int display_updates = 0;
};
HostLog* g_log = nullptr;

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterAutomate:
            if (g_log) g_log->automated.push_back(index);
            return 1;
        case audioMasterUpdateDisplay:
            if (g_log) ++g_log->display_updates;
            return 1;
        default: return 0;
    }
}

class KvVstUndo : public ::testing::Test, protected test::InProcessEffect {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-vst-undo-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    KvVstUndo() { g_log = &m_log; }
    ~KvVstUndo() override {
        Close();
        g_log = nullptr;
    }

    // Sliders "Alpha" and "Beta", each to its own host output (and what
    // `more` adds), built into an effect the way the entry builds it, then
    // opened and set up.
    void Build(const std::function<void(PluginPatch&)>& more = {}) {
        OpenAlphaBeta(&HostCallback, m_dir, "Undoable", kRate, kBlock, more);
    }

    std::string ParamName(int32_t index) { return Text(effGetParamName, index); }

    CKorvaneAppVST& App() { return m_effect->GetApp(); }
    CommandMgr& Undo() { return App().GetCommandMgr(); }
    // A user's edit of the graph: the sound stops, the edit runs, the sound
    // starts again, and the edit becomes an undo step.
    void Edit(const std::string& description, const std::function<void()>& edit) {
        Undo().DoWithCheckpoint([&] {
            const bool was_running = App().IsSoundRunning();
            App().StopSound();
            edit();
            if (was_running) App().StartSound();
        }, description);
    }
    // The plug-in container is the document's, and the editor shows it.
    void ExpectBoundToTheDocument() {
        CContainer* plugin = App().GetDocument()->GetRootContainer();
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(m_effect->GetPluginContainer(), plugin);
        auto* editor = static_cast<kv_vst_editor*>(m_effect->getEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->GetDocumentObject(), plugin);
    }

    platform::MessageRecorder m_messages;
    HostLog m_log;
    test::TempDir m_dir;
};

TEST_F(KvVstUndo, TheFirstCheckpointIsThePatchAsTheHostFirstSeesIt) {
    Build();
    EXPECT_EQ(Undo().GetDescriptions(), (std::vector<std::string>{""}));
    EXPECT_FALSE(Undo().CanUndo());
    ExpectBoundToTheDocument();
}

TEST_F(KvVstUndo, UndoAndRedoUnderARunningSoundKeepTheHostsParametersWorking) {
    Build();
    Resume();
    SetParameter(0, 0.3f);
    SetParameter(1, 0.4f);
    EXPECT_NEAR(Settled()[0], 0.3f, 1e-6f);

    // Deleting "Beta" leaves host index 1 without a parameter.
    Edit("Delete Beta", [&] { Module("Beta")->Delete(); });
    ASSERT_EQ(Module("Beta"), nullptr);
    EXPECT_EQ(ParamName(1), "");
    std::vector<float> out = Settled();
    EXPECT_NEAR(out[0], 0.3f, 1e-6f);
    EXPECT_EQ(out[1], 0.0f);

    // Back to the patch as loaded: both sliders at 0, and the host reads
    // what the patch plays.
    CContainer* before = m_effect->GetPluginContainer();
    ASSERT_TRUE(Undo().Undo());
    EXPECT_TRUE(m_effect->IsActive());
    EXPECT_NE(m_effect->GetPluginContainer(), before);
    ExpectBoundToTheDocument();
    EXPECT_EQ(ParamName(0), "Alpha");
    EXPECT_EQ(ParamName(1), "Beta");
    EXPECT_EQ(GetParameter(0), 0.0f);
    EXPECT_EQ(GetParameter(1), 0.0f);
    out = Settled();
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 0.0f, 1e-6f);

    // Each host index reaches its own restored slider's unit.
    SetParameter(1, 0.6f);
    out = Settled();
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 0.6f, 1e-6f);
    SetParameter(0, 0.2f);
    EXPECT_NEAR(Settled()[0], 0.2f, 1e-6f);

    // Redo: "Beta" is gone again; "Alpha" has the value it had at the edit.
    ASSERT_TRUE(Undo().Redo());
    ExpectBoundToTheDocument();
    EXPECT_EQ(ParamName(0), "Alpha");
    EXPECT_EQ(ParamName(1), "");
    // The forgotten parameter answers empty texts and is not automatable;
    // its record keeps the last value.
    EXPECT_EQ(Text(vst2::effGetParamDisplay, 1), "");
    EXPECT_EQ(Text(vst2::effGetParamLabel, 1), "");
    EXPECT_EQ(Dispatch(vst2::effCanBeAutomated, 1), 0);
    EXPECT_TRUE(std::isfinite(GetParameter(1)));
    EXPECT_EQ(GetParameter(0), 0.3f);
    SetParameter(1, 0.9f);
    out = Settled();
    EXPECT_NEAR(out[0], 0.3f, 1e-6f);
    EXPECT_EQ(out[1], 0.0f);

    // Neither the restores nor the host's own values came back as automation.
    EXPECT_TRUE(m_log.automated.empty());
    EXPECT_GE(m_log.display_updates, 2);
    EXPECT_TRUE(m_messages.Texts().empty());
}

// The host's numbering is fixed when the effect is built; a restored patch
// whose names sort differently keeps it (index 0 stays the former "Alpha").
TEST_F(KvVstUndo, HostIndicesFollowTheParameterNotItsPlaceInTheSortedList) {
    Build();
    Edit("Rename", [&] { Module("Alpha")->SetName("Zeta"); });
    ASSERT_TRUE(Undo().Undo());
    EXPECT_EQ(ParamName(0), "Alpha");
    ASSERT_TRUE(Undo().Redo());
    ASSERT_EQ(m_effect->GetPluginContainer()->CollectParameters().front()->GetName(), "Beta");

    EXPECT_EQ(ParamName(0), "Zeta");
    EXPECT_EQ(ParamName(1), "Beta");
    Resume();
    SetParameter(0, 0.7f);
    std::vector<float> out = Settled();
    EXPECT_NEAR(out[0], 0.7f, 1e-6f);
    EXPECT_NEAR(out[1], 0.0f, 1e-6f);
}

// The current program is part of the patch: after a restore the host's
// program number is the restored container's.
TEST_F(KvVstUndo, TheHostsProgramFollowsTheRestoredContainer) {
    Build([](PluginPatch& patch) {
        patch.Add("Patch Select", "Programs");
        patch.Document().SetProgramCount(8);
        for (int i = 0; i < 8; ++i) patch.plugin->SetProgramNameAt(i, "Program " + std::to_string(i));
    });
    ASSERT_EQ(m_record->numPrograms, 8);
    Dispatch(effSetProgram, 0, 3);
    Edit("Rename", [&] { Module("Beta")->SetName("Gamma"); });

    ASSERT_TRUE(Undo().Undo());
    EXPECT_EQ(Dispatch(effGetProgram), 0);
    EXPECT_EQ(Text(effGetProgramName), "Program 0");
    ASSERT_TRUE(Undo().Redo());
    EXPECT_EQ(Dispatch(effGetProgram), 3);
    EXPECT_EQ(Text(effGetProgramName), "Program 3");
}

// Without a running sound the restore starts nothing; the next resume builds
// the engine from the restored root.
TEST_F(KvVstUndo, ARestoreWhileSuspendedLeavesTheNextResumeToTheNewRoot) {
    Build();
    Resume();
    Suspend();
    Edit("Delete Alpha", [&] { Module("Alpha")->Delete(); });
    EXPECT_FALSE(m_effect->IsActive());
    ASSERT_TRUE(Undo().Undo());
    EXPECT_FALSE(m_effect->IsActive());
    EXPECT_FALSE(App().IsSoundRunning());
    ExpectBoundToTheDocument();

    // No engine: the value goes to the restored parameter at once.
    SetParameter(0, 0.5f);
    generic_parameter* alpha = m_effect->GetPluginContainer()->CollectParameters().front();
    EXPECT_EQ(alpha->GetName(), "Alpha");
    EXPECT_FLOAT_EQ(alpha->GetNormalised(), 0.5f);

    Resume();
    ASSERT_TRUE(m_effect->IsActive());
    EXPECT_NEAR(Settled()[0], 0.5f, 1e-6f);
}

}  // namespace
}  // namespace kv
