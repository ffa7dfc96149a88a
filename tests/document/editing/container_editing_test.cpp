// Editing inside containers: insert (types, found files, prefabs), copy,
// cut, paste, make-container, group, ungroup and delete; each command run
// through the command manager undoes to the bytes it started from.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/containers/control_ob.h"
#include "document/containers/panel_objects.h"
#include "document/app/insert_menu.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "tests/document/editing/editing_fixture.h"

namespace kv {
namespace {

using test::EditingTest;
using test::PlugOf;

// Builds a 40 by 40 square with its top left corner at (x, y). Rect holds left, top, right and
// bottom, so At(60, 10) is {60, 10, 100, 50}.
Rect At(int x, int y) { return Rect{x, y, x + 40, y + 40}; }

// Adds three helpers to the shared editing fixture: one writes a prefab to disk, one turns a found
// file into an insert index, and one checks that a command can be undone. Tests reach the document
// through Root(), m_doc and the command manager m_mgr.
class Editing : public EditingTest {
protected:
    // A prefab file under the install folder's "prefabs/": a root (with its
    // IO module) holding P1 at (0, 0) wired to P2 at (100, 40).
    std::string WritePrefab(const std::string& relative) {
        // The prefab is built in a document local to this helper, so writing it leaves the test's
        // own document untouched.
        CKorvaneDocBase doc(nullptr);
        CContainer* root = test::NewContainer(s_types.base);
        root->SetName("Main");
        doc.SetRoot(root);
        CUG* p1 = AddModule(s_types.base.source, "P1", 0, 0, root);
        CUG* p2 = AddModule(s_types.base.sink, "P2", 100, 40, root);
        // Checks here are EXPECT and not ASSERT because a fatal gtest assertion returns without a
        // value, which a function returning a string can't do.
        EXPECT_NE(PlugOf(p1, "Audio Out")->ConnectTo(PlugOf(p2, "Audio In")), nullptr);
        const std::string path = m_folder.Path() + "/prefabs/" + relative;
        // `relative` may name a sub-folder: "Leads/Fat_Lead.kv1" needs prefabs/Leads to exist
        // before the file can be written. Folders already there are no error.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(test::WriteBytes(path, doc.WriteDocumentBytes()));
        return path;
    }
    // The insert-menu index of a found file, registering it when new.
    int FoundFileIndex(const std::string& folder, const std::string& file) {
        Module_Info_List* database = GetModuleDatabase();
        // Found files are matched as "folder/file". An empty folder still gets the slash, so a
        // file directly in the plug-in folder is looked up as "/Verb.dll".
        const std::string entry = folder + "/" + file;
        std::vector<std::string> files = database->GetFoundFiles();
        auto it = std::find(files.begin(), files.end(), entry);
        if (it == files.end()) {
            // The registered path leads nowhere on purpose: a test that then loads the file shows
            // that it was located from its folder and name, not from this path.
            database->RegisterFile(folder, file, "/nowhere/" + file);
            // The list is read and searched again because the new entry's position isn't known
            // beforehand, and assigning to `files` invalidates the old iterator.
            files = database->GetFoundFiles();
            it = std::find(files.begin(), files.end(), entry);
        }
        // Types take the indexes 0 to TypeCount() - 1, TypeCount() itself names nothing, and found
        // files follow. With 100 types, the third found file has index 100 + 1 + 2 = 103.
        return database->TypeCount() + 1 + static_cast<int>(it - files.begin());
    }
    // Runs the command through the command manager, then undoes it: the
    // saved document must come back byte for byte, children in their order.
    void ExpectUndoRestores(const std::function<void()>& prepare, int command, int view_kind = VIEW_STRUCTURE) {
        prepare();
        // The history is reset after the preparation, so the prepared document is the state that
        // undo must return to and the command is the only step on record.
        m_mgr.Reset();
        const std::vector<std::uint8_t> before = m_doc.WriteDocumentBytes();
        m_mgr.DoCommandWithCheckpoint(Root(), view_kind, command, "Edit");
        // Without this check a command that had no effect would satisfy the byte comparisons below
        // without proving anything about undo.
        EXPECT_NE(m_doc.WriteDocumentBytes(), before) << "the command changed nothing";
        ASSERT_TRUE(m_mgr.Undo());
        EXPECT_EQ(m_doc.WriteDocumentBytes(), before);
        // And back again: redo gives the edited document, undo the first.
        ASSERT_TRUE(m_mgr.Redo());
        // This undo succeeds only if the redo made the step undoable again, so it tests the way
        // back as well as the way forward.
        ASSERT_TRUE(m_mgr.Undo());
        EXPECT_EQ(m_doc.WriteDocumentBytes(), before);
    }
};

// ---- insert ---------------------------------------------------------------------------

TEST_F(Editing, AnInsertedModuleLandsWhereAskedAndIsTheOnlySelection) {
    // Another module is selected first, so that the insertion has a selection to clear. Otherwise
    // the check for a single selected child would prove little.
    AddModule(s_types.base.sink, "Old")->SetSelected(true, false);
    CDocOb* made = Root()->InsertModule(VIEW_STRUCTURE, s_types.base.oscillator->GetTypeIndex(), 40, 50);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetContainerOb(), Root());
    EXPECT_EQ(made->GetRect(VIEW_STRUCTURE).left, 40);
    EXPECT_EQ(made->GetRect(VIEW_STRUCTURE).top, 50);
    EXPECT_EQ(SelectedChildren(Root()), (std::vector<CDocOb*>{made}));
    // back() on an empty vector is undefined, so the test makes sure that a call was recorded
    // before looking at the last one, which must report the document as modified.
    ASSERT_FALSE(m_doc.modified_calls.empty());
    EXPECT_TRUE(m_doc.modified_calls.back());
}

TEST_F(Editing, TheDefaultInsertPositionIsTheMiddleOfTheVisibleAreaWithAJitter) {
    // The rectangle's far edges are odd numbers, so the halving rounds down: 601 / 2 is 300 and
    // 501 / 2 is 250. Taking off the near edges leaves 200 both ways, to which the scroll position
    // is then added.
    Root()->SetViewRect(VIEW_STRUCTURE, Rect{100, 50, 501, 451});
    Root()->SetScrollPosition(VIEW_STRUCTURE, 10, 20);
    // Only the low four bits matter in these two draws: they are 0 in the first and 15 in the
    // second. Less 7, that gives -7 and +8, the two ends of the jitter.
    std::vector<int> draws = {0x7FF0, 0x000F};  // x: 0 - 7, y: 15 - 7
    // Each call hands out the next value and drops it, so the order of the draws counts: x takes
    // the first and y the second. There is no third value to give.
    CContainer::SetInsertRandomSource([&draws] {
        const int v = draws.front();
        draws.erase(draws.begin());
        return v;
    });
    // (100 + 501) / 2 - 100 = 200; (50 + 451) / 2 - 50 = 200.
    EXPECT_EQ(Root()->GetDefaultInsertPosition(VIEW_STRUCTURE), (Point{200 + 10 - 7, 200 + 20 + 8}));
}

TEST_F(Editing, AnIoModuleIsRefusedAtTheRootButTakenInsideAContainer) {
    // The same type index is used for both insertions below, so the differing results can only
    // come from where the module is put.
    const int io = TypeIndex("IO Mod");
    const std::size_t children = Root()->GetChildren().size();
    // A refusal shows in three ways: a null result, exactly one message, and a child count that
    // stays as it was.
    EXPECT_EQ(Root()->InsertModule(VIEW_STRUCTURE, io, 10, 10), nullptr);
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"IO Modules can only be put inside a Container"}));
    EXPECT_EQ(Root()->GetChildren().size(), children);

    CContainer* sub = Root()->AddChild(test::NewContainer(s_types.base));
    EXPECT_NE(sub->InsertModule(VIEW_STRUCTURE, io, 10, 10), nullptr);
}

TEST_F(Editing, IndexesPastTheTypesNameFoundFilesAndTheOneBetweenNothing) {
    Module_Info_List* database = GetModuleDatabase();
    // Three indexes that name nothing: the gap between types and found files, one far past the
    // files, and a negative one. The second holds while fewer than 1000 files are registered, as
    // it asks for file position 999. Unlike the refused IO module, these give null without a
    // message.
    EXPECT_EQ(Root()->InsertModule(VIEW_STRUCTURE, database->TypeCount(), 0, 0), nullptr);
    EXPECT_EQ(Root()->InsertModule(VIEW_STRUCTURE, database->TypeCount() + 1000, 0, 0), nullptr);
    EXPECT_EQ(Root()->InsertModule(VIEW_STRUCTURE, -1, 0, 0), nullptr);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(Editing, AFoundPrefabComesFromTheInstallFoldersPrefabsFolder) {
    WritePrefab("Leads/Fat_Lead.kv1");
    const int index = FoundFileIndex("Leads", "Fat_Lead.kv1");
    // Null is no sign of failure for a prefab, which brings in several objects. Success is judged
    // by the absence of messages and by the modules found afterwards.
    EXPECT_EQ(Root()->InsertModule(VIEW_STRUCTURE, index, 250, 300), nullptr);
    // The streamed text is evaluated only when the check fails, and then there is at least one
    // message, so front() has something to return.
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts().front();
    const std::vector<CUG*> p1 = Named(Root(), "P1");
    const std::vector<CUG*> p2 = Named(Root(), "P2");
    ASSERT_EQ(p1.size(), 1u);
    ASSERT_EQ(p2.size(), 1u);
    // The pair keeps its layout; its mean corner (50, 20) lands on the target.
    EXPECT_EQ(p1[0]->GetRect(VIEW_STRUCTURE).left, 200);
    // Both modules move by the same amount, (250 - 50, 300 - 20) = (200, 280). P1 goes from (0, 0)
    // to (200, 280) and P2 from (100, 40) to (300, 320).
    EXPECT_EQ(p1[0]->GetRect(VIEW_STRUCTURE).top, 280);
    EXPECT_EQ(p2[0]->GetRect(VIEW_STRUCTURE).left, 300);
    EXPECT_EQ(p2[0]->GetRect(VIEW_STRUCTURE).top, 320);
    EXPECT_TRUE(PlugOf(p1[0], "Audio Out")->IsConnectedTo(PlugOf(p2[0], "Audio In")));
    // The root's own IO module stays the only one; the document's header
    // is untouched.
    int io_modules = 0;
    // The prefab's root was saved with an IO module of its own. Had it been inserted along with P1
    // and P2, this count would be 2.
    for (CUG* module : Root()->GetChildModules()) io_modules += (module->GetTypeFlags() & MTF_IO) != 0;
    EXPECT_EQ(io_modules, 1);
}

// A found library is a VST plug-in: a "VST Plugin" module that loads it,
// directly in the plug-in folder or in a sub-folder of it.
TEST_F(Editing, AFoundLibraryBecomesAVstPluginModuleWithThePluginLoaded) {
    const char* const freeverb = "/usr/lib/vst/MaFreeverb-vst.so";
    // The test needs a real plug-in installed on the machine and stops here when there is none,
    // since all the later checks depend on loading it.
    ASSERT_TRUE(std::filesystem::exists(freeverb)) << "dpf-plugins-vst is not installed";
    // Sub-folder and file names are appended to this folder without a separator in between, so it
    // has to end with a slash.
    const std::string folder = GetModuleDatabase()->GetFileTypeByExtension("dll").m_folder;
    for (const auto& [sub, name] : {std::pair<std::string, std::string>{"", "Verb.dll"}, {"Effects/Rooms", "Hall.dll"}}) {
        SCOPED_TRACE(name);
        const std::string dir = sub.empty() ? folder : folder + sub + "/";
        std::filesystem::create_directories(dir);
        // The library is copied under a .dll name so that it counts as a found library of that
        // file type. Overwriting lets the copy succeed when a file of that name is already there.
        std::filesystem::copy_file(freeverb, dir + name, std::filesystem::copy_options::overwrite_existing);
        const int index = FoundFileIndex(sub, name);
        // Unlike a prefab, a library yields a single module, which is returned. The cast gives
        // null both for a failed insertion and for a module of another class.
        auto* module = dynamic_cast<Ctl_VST_Plugin*>(Root()->InsertModule(VIEW_STRUCTURE, index, 30, 40));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->GetType(), FindBuiltInType("VST Plugin"));
        EXPECT_TRUE(module->IsLoaded());
        // The module keeps the bare file name, also in the second round, where the file lies in
        // Effects/Rooms.
        EXPECT_EQ(module->GetFileName(), name);
        EXPECT_GT(module->PlugCount(), 0);
        EXPECT_EQ(module->GetRect(VIEW_STRUCTURE).left, 30);
        // In the second round the module from the first is still in the root, so this also shows
        // that a new insertion takes the selection away from it.
        EXPECT_EQ(SelectedChildren(Root()), (std::vector<CDocOb*>{module}));
    }
}

TEST_F(Editing, AnUnreadablePrefabShowsWhyAndChangesNothing) {
    const std::string path = m_folder.File("broken.kv1");
    // Three bytes are too few for a document, so this file exists but can't be read. The other
    // path in the loop is never written, which covers a file that can't be opened.
    ASSERT_TRUE(test::WriteBytes(path, {1, 2, 3}));
    const std::vector<std::uint8_t> before = Snapshot();
    for (const std::string& file : {path, m_folder.File("missing.kv1")}) {
        // Messages are cleared each round, so that exactly one must come from each file. That
        // count also guards the access to the first text below.
        m_messages.Clear();
        Root()->InsertFromFile(VIEW_STRUCTURE, file, 10, 10);
        ASSERT_EQ(m_messages.Texts().size(), 1u);
        EXPECT_NE(m_messages.Texts()[0].find(file), std::string::npos) << m_messages.Texts()[0];
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(Editing, ThePrefabCommandAsksForAFileAndInsertsIt) {
    const std::string path = WritePrefab("Pads/Soft.kv1");
    // The prompt is answered in advance: the app will report that the user accepted and chose this
    // path.
    m_app.m_prompt_answer = true;
    m_app.m_prompt_path = path;
    m_mgr.Reset();
    const std::vector<std::uint8_t> before = Snapshot();
    // The command runs through the command manager, not directly on the container, because the
    // test also checks that a prefab insertion can be undone.
    m_mgr.DoCommandWithCheckpoint(Root(), VIEW_STRUCTURE, CContainer::CMD_INSERT_PREFAB, "Insert Prefab");
    ASSERT_EQ(m_app.m_prompts.size(), 1u);
    // The prompt is asked for the extension without its dot.
    EXPECT_EQ(m_app.m_prompts[0].extension, "kv1");
    EXPECT_EQ(Named(Root(), "P1").size(), 1u);
    ASSERT_TRUE(m_mgr.Undo());
    EXPECT_EQ(Snapshot(), before);
}

// ---- copy, cut, paste ------------------------------------------------------------------

TEST_F(Editing, PastingWithNothingCopiedDoesNothing) {
    // The copied selection belongs to the class and not to one container, so this test relies on
    // starting with nothing copied.
    const std::vector<std::uint8_t> before = Snapshot();
    Root()->Paste(10, 10, VIEW_STRUCTURE);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Editing, ACopiedModuleKeepsOnlyTheWiresWhoseBothEndsAreCopied) {
    CUG* a = AddModule(s_types.base.source, "A", 0, 0);
    CUG* b = AddModule(s_types.base.sink, "B", 100, 0);
    CUG* c = AddModule(s_types.base.sink, "C", 200, 0);
    // A gets one wire to each side of the selection: B will be copied with it, C will not. That
    // makes one wire that must be copied and one that must not.
    test::Wire(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
    test::Wire(PlugOf(a, "Double Out"), PlugOf(c, "Double In"));
    a->SetSelected(true, false);
    b->SetSelected(true, false);
    ASSERT_TRUE(Root()->CopySelection());
    EXPECT_TRUE(Root()->IsSelected() == false);
    Root()->Paste(500, 500, VIEW_STRUCTURE);
    ASSERT_EQ(Named(Root(), "A").size(), 2u);
    // The copy is whichever of the two isn't the original, so this test doesn't depend on the
    // order of the children.
    CUG* a2 = Named(Root(), "A")[0] == a ? Named(Root(), "A")[1] : Named(Root(), "A")[0];
    CUG* b2 = Named(Root(), "B")[0] == b ? Named(Root(), "B")[1] : Named(Root(), "B")[0];
    EXPECT_TRUE(PlugOf(a2, "Audio Out")->IsConnectedTo(PlugOf(b2, "Audio In")));
    EXPECT_TRUE(PlugOf(a2, "Double Out")->GetWires().empty());
    EXPECT_EQ(PlugOf(c, "Double In")->GetWires().size(), 1u);
    // The originals are as they were, and only the copies are selected.
    EXPECT_EQ(CountWires(Root()), 3);
    // A wire is a child of the container like a module and carries its own selection, so the
    // pasted one counts here.
    EXPECT_EQ(SelectedChildren(Root()).size(), 3u);  // A', B' and their wire
    EXPECT_FALSE(a->GetSelectedFlag());
}

TEST_F(Editing, PastingTwiceMakesTwoIndependentCopiesCentredOnTheTarget) {
    CUG* a = AddModule(s_types.base.source, "A", 0, 0);
    CUG* b = AddModule(s_types.base.sink, "B", 100, 60);
    test::Wire(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
    a->SetSelected(true, false);
    b->SetSelected(true, false);
    ASSERT_TRUE(Root()->CopySelection());
    // The copied pair has its mean corner at (50, 30). This paste moves it by (250, 270), putting
    // A at (250, 270) and B at (350, 330); the next moves it by (550, 70), to (550, 70) and (650,
    // 130).
    Root()->Paste(300, 300, VIEW_STRUCTURE);
    Root()->Paste(600, 100, VIEW_STRUCTURE);
    const std::vector<CUG*> as = Named(Root(), "A");
    const std::vector<CUG*> bs = Named(Root(), "B");
    ASSERT_EQ(as.size(), 3u);
    ASSERT_EQ(bs.size(), 3u);
    // Newest first: the second paste, then the first, then the originals.
    const Point mean_second{(as[0]->GetRect(VIEW_STRUCTURE).left + bs[0]->GetRect(VIEW_STRUCTURE).left) / 2,
                            (as[0]->GetRect(VIEW_STRUCTURE).top + bs[0]->GetRect(VIEW_STRUCTURE).top) / 2};
    const Point mean_first{(as[1]->GetRect(VIEW_STRUCTURE).left + bs[1]->GetRect(VIEW_STRUCTURE).left) / 2,
                           (as[1]->GetRect(VIEW_STRUCTURE).top + bs[1]->GetRect(VIEW_STRUCTURE).top) / 2};
    EXPECT_EQ(mean_second, (Point{600, 100}));
    EXPECT_EQ(mean_first, (Point{300, 300}));
    // The means alone would also fit a pair drawn together or apart, so the distance between the
    // two is checked as well.
    EXPECT_EQ(bs[0]->GetRect(VIEW_STRUCTURE).left - as[0]->GetRect(VIEW_STRUCTURE).left, 100);
    // Each copy is wired only to its own partner.
    for (int i = 0; i < 3; ++i) {
        // Exactly one wire on each output, together with the connection to the partner of the same
        // index, rules out wires between different copies.
        ASSERT_EQ(PlugOf(as[i], "Audio Out")->GetWires().size(), 1u) << i;
        EXPECT_TRUE(PlugOf(as[i], "Audio Out")->IsConnectedTo(PlugOf(bs[i], "Audio In"))) << i;
    }
    EXPECT_EQ(CountWires(Root()), 3);
}

TEST_F(Editing, APasteKeepsOneSparePerAutoDuplicatingPinTheLast) {
    CUG* adder = AddModule(s_types.adder, "Adder");
    CUG* s1 = AddModule(s_types.base.source, "S1");
    CUG* s2 = AddModule(s_types.base.source, "S2");
    // The order matters: wiring the spare input brings up a new spare behind it, and only then is
    // plug 2 an input that the second source can use.
    test::Wire(PlugOf(s1, "Audio Out"), adder->GetPlug(1));
    test::Wire(PlugOf(s2, "Audio Out"), adder->GetPlug(2));
    ASSERT_EQ(adder->PlugCount(), 5);  // Level, Input, Input, spare Input, Out
    adder->SetSelected(true, false);
    ASSERT_TRUE(Root()->CopySelection());
    Root()->Paste(10, 10, VIEW_STRUCTURE);
    // The newest child comes first, so the copy is at index 0. The next check makes sure of that
    // before the plugs are examined.
    CUG* copy = Named(Root(), "Adder")[0];
    ASSERT_NE(copy, adder);
    // The copied inputs lost their wires; one spare stays, the last: the
    // wired copies carry their source's name, the last spare the pin's.
    ASSERT_EQ(copy->PlugCount(), 3);
    // Of the original's five plugs, the two inputs that were wired are gone, leaving Level, one
    // Input and Out.
    EXPECT_EQ(copy->GetPlug(0)->GetName(), "Level");
    EXPECT_TRUE(copy->GetPlug(1)->IsSpareAutoDuplicate());
    // The name tells which input was kept: a leftover of a wired one would be called after its
    // source.
    EXPECT_EQ(copy->GetPlug(1)->GetName(), "Input");
    EXPECT_EQ(copy->GetPlug(2)->GetName(), "Out");
}

TEST_F(Editing, CopyAndCutRefuseASelectionHoldingAnIoModuleAndDeleteNothing) {
    CContainer* sub = Root()->AddChild(test::NewContainer(s_types.base));
    CUG* inner = AddModule(s_types.base.sink, "Inner", 0, 0, sub);
    inner->SetSelected(true, false);
    // An ordinary module is selected beside the IO module, to show that the refusal covers the
    // whole selection and not just the IO module.
    sub->GetIoModule()->SetSelected(true, false);
    // The snapshot is taken after the selecting, so that the comparison below sees only what the
    // cut did.
    const std::vector<std::uint8_t> before = Snapshot();
    // A cut is a copy followed by a delete. The delete must depend on the copy having worked, or
    // the refused selection would be lost without a way to paste it back.
    sub->OnCommand(VIEW_STRUCTURE, CContainer::CMD_CUT);
    EXPECT_EQ(m_messages.Texts(),
              (std::vector<std::string>{"Can't Copy (or Cut) an 'IO Module'. Please un-select it and try again"}));
    EXPECT_EQ(m_messages.Messages()[0].icon, platform::MsgIcon::Warning);
    EXPECT_FALSE(CContainer::HasCopiedSelection());
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Editing, CutDeletesTheSelectionAndPasteBringsItBack) {
    CUG* a = AddModule(s_types.base.source, "A", 30, 30);
    a->SetSelected(true, false);
    Root()->OnCommand(VIEW_STRUCTURE, CContainer::CMD_CUT);
    // From here on the module is looked up by name, because the cut deletes the object that `a`
    // points to.
    EXPECT_TRUE(Named(Root(), "A").empty());
    Root()->OnCommand(VIEW_STRUCTURE, CContainer::CMD_PASTE);
    EXPECT_EQ(Named(Root(), "A").size(), 1u);
}

TEST_F(Editing, PasteStopsARunningSoundAndStartsItAgain) {
    AddModule(s_types.base.source, "A")->SetSelected(true, false);
    ASSERT_TRUE(Root()->CopySelection());
    // The sound is set running only after the copy, so the recorded stop and start can come from
    // the paste alone.
    m_app.m_running = true;
    Root()->Paste(-1, -1, VIEW_STRUCTURE);
    EXPECT_EQ(m_app.m_calls, (std::vector<std::string>{"stop", "start"}));
}

// ---- make container ----------------------------------------------------------------------

TEST_F(Editing, MakingAContainerRoutesTheCrossingWireThroughOneIoPair) {
    CUG* a = AddModule(s_types.base.source, "A", 100, 100);
    CUG* b = AddModule(s_types.base.sink, "B", 200, 100);
    CUG* c = AddModule(s_types.base.sink, "C", 400, 100);
    test::Wire(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
    test::Wire(PlugOf(a, "Double Out"), PlugOf(c, "Double In"));
    a->SetSelected(true, false);
    b->SetSelected(true, false);
    // The area is recorded before the command, which gives A and B new positions inside the new
    // container.
    const Rect took = UnionRect(a->GetRect(VIEW_STRUCTURE), b->GetRect(VIEW_STRUCTURE));
    m_app.m_running = true;
    CContainer* made = Root()->MakeContainerFromSelection();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(m_app.m_calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(a->GetContainerOb(), made);
    EXPECT_EQ(b->GetContainerOb(), made);
    EXPECT_EQ(c->GetContainerOb(), Root());
    // Inside: A -> B moved, A -> IO plug; outside: the IO plug's partner
    // on the new container -> C.
    EXPECT_EQ(CountWires(made), 2);
    // Making the container turns one crossing wire into two: A to the IO plug inside, and the
    // container's own plug to C outside. The wire from A to B merely moves, which gives 2 and 1.
    EXPECT_EQ(CountWires(Root()), 1);
    CPlug2* a_out = PlugOf(a, "Double Out");
    ASSERT_EQ(a_out->GetWires().size(), 1u);
    // The checks follow the signal outwards: from A's output over the wire to the plug on the IO
    // module, from there to its partner on the container, and on to C.
    CPlug2* io_plug = a_out->GetWires()[0]->OtherEnd(a_out);
    ASSERT_NE(io_plug, nullptr);
    EXPECT_EQ(io_plug->GetOwner(), made->GetIoModule());
    CPlug2* outer = io_plug->GetPartner();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetOwner(), made);
    EXPECT_TRUE(outer->IsConnectedTo(PlugOf(c, "Double In")));
    EXPECT_TRUE(PlugOf(a, "Audio Out")->IsConnectedTo(PlugOf(b, "Audio In")));
    // The moved modules keep their layout, from (20, 80).
    EXPECT_EQ(a->GetRect(VIEW_STRUCTURE).left, 20);
    EXPECT_EQ(a->GetRect(VIEW_STRUCTURE).top, 80);
    // Both modules moved by (-80, -20): A from (100, 100) to (20, 80), and B from x = 200 to 120,
    // still 100 to the right of A.
    EXPECT_EQ(b->GetRect(VIEW_STRUCTURE).left, 120);
    // The new container sits on the centre of what it took.
    const Rect own = made->GetRect(VIEW_STRUCTURE);
    EXPECT_EQ(own.left, (took.left + took.right) / 2 - own.Width() / 2);
    EXPECT_EQ(own.top, (took.top + took.bottom) / 2 - own.Height() / 2);
}

// ---- group, ungroup, delete ----------------------------------------------------------------

TEST_F(Editing, GroupingAndUngroupingFreeControlsKeepsTheirPanelRectangles) {
    auto* first = dynamic_cast<control_ob*>(CDocOb::CreateFromTypeName("Free Control"));
    auto* second = dynamic_cast<control_ob*>(CDocOb::CreateFromTypeName("Free Control"));
    ASSERT_TRUE(first && second);
    Root()->AddChild(first)->SetRect(VIEW_PANEL, At(10, 10));
    Root()->AddChild(second)->SetRect(VIEW_PANEL, At(60, 10));
    CUG* module = AddModule(s_types.base.source, "Module");
    first->SetSelected(true, false);
    second->SetSelected(true, false);
    // The module is selected as well, so that the grouping has something it must leave out.
    module->SetSelected(true, false);
    Root()->GroupSelected();
    auto* group = dynamic_cast<control_group_ob*>(Root()->GetChildren().front());
    ASSERT_NE(group, nullptr);
    // This is the union of the two squares {10, 10, 50, 50} and {60, 10, 100, 50}.
    EXPECT_EQ(group->GetStoredRect(), (Rect{10, 10, 100, 50}));
    EXPECT_TRUE(group->GetSelectedFlag());
    ASSERT_EQ(group->GetChildren().size(), 2u);
    // Inside a group the rectangles are stored relative to the group's corner at (10, 10), so the
    // second control's left edge goes from 60 to 50.
    EXPECT_EQ(first->GetStoredRect(), (Rect{0, 0, 40, 40}));
    EXPECT_EQ(second->GetStoredRect(), (Rect{50, 0, 90, 40}));
    // The group doesn't count as the control's container: GetContainerOb still gives the root.
    EXPECT_EQ(first->GetContainerOb(), Root());
    // Only free controls go into a group.
    EXPECT_EQ(module->GetContainerOb(), Root());

    // Ungrouping works on the selected group, which the grouping left selected. The controls
    // themselves are kept, so `first` and `second` stay usable, while `group` is not used again.
    Root()->UngroupSelected();
    EXPECT_EQ(first->GetContainerOb(), Root());
    EXPECT_EQ(first->GetStoredRect(), At(10, 10));
    EXPECT_EQ(second->GetStoredRect(), At(60, 10));
    EXPECT_TRUE(first->GetSelectedFlag());
    for (CDocOb* child : Root()->GetChildren()) EXPECT_EQ(dynamic_cast<control_group_ob*>(child), nullptr);
}

TEST_F(Editing, DeleteRemovesTheSelectionOnlyWhileEditableAroundAStoppedSound) {
    CUG* a = AddModule(s_types.base.source, "A");
    CUG* b = AddModule(s_types.base.sink, "B");
    test::Wire(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
    a->SetSelected(true, false);
    // With editing off the delete must do nothing, not even drop the selection: the second delete
    // below works on A without selecting it again.
    m_doc.SetEditAllowed(false);
    Root()->DeleteSelected();
    EXPECT_EQ(Named(Root(), "A").size(), 1u);
    m_doc.SetEditAllowed(true);
    m_app.m_running = true;
    Root()->DeleteSelected();
    EXPECT_TRUE(Named(Root(), "A").empty());
    // Only A was selected, but its wire can't stay with one end missing, so it goes too and B's
    // input forgets it.
    EXPECT_EQ(CountWires(Root()), 0);
    EXPECT_TRUE(PlugOf(b, "Audio In")->GetWires().empty());
    EXPECT_EQ(m_app.m_calls, (std::vector<std::string>{"stop", "start"}));
}

TEST_F(Editing, AnObjectLeavingItsContainerLeavesNoTabTagBehind) {
    auto* tabs = dynamic_cast<CTabBox*>(CDocOb::CreateFromTypeName("Tabbed Box"));
    ASSERT_NE(tabs, nullptr);
    Root()->AddChild(tabs);
    CUG* a = AddModule(s_types.base.source, "A");
    CUG* b = AddModule(s_types.base.source, "B");
    tabs->AddTag(a, 0);
    tabs->AddTag(b, 1);
    a->SetSelected(true, false);
    Root()->DeleteSelected();
    ASSERT_EQ(tabs->GetTags().size(), 1u);
    EXPECT_EQ(tabs->GetTags()[0].object, b);
    // A stored document with the tab box reads back whole.
    const std::vector<std::uint8_t> bytes = Snapshot();
    // After the read the tab box is looked up again and its tagged object compared by name, since
    // pointers taken before need not belong to the document any more.
    m_doc.ReadSnapshot(bytes);
    EXPECT_EQ(Snapshot(), bytes);
    CTabBox* read = nullptr;
    for (CDocOb* child : Root()->GetChildren())
        if (auto* box = dynamic_cast<CTabBox*>(child)) read = box;
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetTags().size(), 1u);
    EXPECT_EQ(read->GetTags()[0].object->GetName(), "B");
    EXPECT_EQ(read->GetTags()[0].tab, 1);
}

TEST_F(Editing, RemovingOneChildDropsItsTagsFromEveryTabBoxAndNoOtherTag) {
    auto* first = dynamic_cast<CTabBox*>(CDocOb::CreateFromTypeName("Tabbed Box"));
    auto* second = dynamic_cast<CTabBox*>(CDocOb::CreateFromTypeName("Tabbed Box"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Root()->AddChild(first);
    CUG* a = AddModule(s_types.base.source, "A");
    Root()->AddChild(second);
    CUG* b = AddModule(s_types.base.source, "B");
    // A is tagged first in one box and second in the other, and one box comes before it among the
    // children and one after. Removing A therefore has to work from either position without taking
    // B's tag along.
    first->AddTag(a, 0);
    first->AddTag(b, 1);
    second->AddTag(b, 0);
    second->AddTag(a, 1);
    Root()->RemoveChild(a);
    ASSERT_EQ(first->GetTags().size(), 1u);
    EXPECT_EQ(first->GetTags()[0].object, b);
    ASSERT_EQ(second->GetTags().size(), 1u);
    EXPECT_EQ(second->GetTags()[0].object, b);
    // RemoveChild takes A out without deleting it, so the test has to. The link to the container
    // is cleared first, so that A is destroyed with no tie to the root.
    a->SetContainer(nullptr);
    delete a;
}

// Closing deletes wires (which leave their container on the way), tagged
// modules, tab boxes and a nested container with its own tab box in one
// pass; run under the address sanitizer this shows that no tab box is
// reached after it is gone and no child is deleted twice.
TEST_F(Editing, ClosingAContainerWithTabBoxesTagsAndWiresDeletesEachChildOnce) {
    // This container is held apart from the test's document, so that it can be closed at a chosen
    // moment while the document stays alive.
    std::unique_ptr<CContainer> root(test::NewContainer(s_types.base));
    ASSERT_NE(root, nullptr);
    auto* tabs = dynamic_cast<CTabBox*>(CDocOb::CreateFromTypeName("Tabbed Box"));
    ASSERT_NE(tabs, nullptr);
    CUG* a = AddModule(s_types.base.source, "A", 0, 0, root.get());
    root->AddChild(tabs);
    CUG* b = AddModule(s_types.base.sink, "B", 100, 0, root.get());
    CContainer* inner = test::NewContainer(s_types.base);
    root->AddChild(inner);
    auto* inner_tabs = dynamic_cast<CTabBox*>(CDocOb::CreateFromTypeName("Tabbed Box"));
    ASSERT_NE(inner_tabs, nullptr);
    inner->AddChild(inner_tabs);
    CUG* c = AddModule(s_types.base.source, "C", 0, 0, inner);
    CUG* d = AddModule(s_types.base.sink, "D", 100, 0, inner);
    test::Wire(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
    test::Wire(PlugOf(c, "Audio Out"), PlugOf(d, "Audio In"));
    tabs->AddTag(a, 0);
    tabs->AddTag(b, 1);
    tabs->AddTag(inner, 0);
    // The wires are children of the root as well, so they can be tagged like modules. The tab box
    // then refers to objects that vanish during the closing.
    for (CDocOb* wire : root->GetChildren())
        if (dynamic_cast<CLine2*>(wire)) tabs->AddTag(wire, 1);
    inner_tabs->AddTag(c, 0);
    inner_tabs->AddTag(d, 1);
    root.reset();
}

TEST_F(Editing, ViewAndSelectAllCommands) {
    CUG* a = AddModule(s_types.base.source, "A");
    Root()->OnCommand(VIEW_STRUCTURE, CContainer::CMD_SELECT_ALL);
    EXPECT_TRUE(a->GetSelectedFlag());
    Root()->OnCommand(VIEW_PANEL, CContainer::CMD_OPEN_STRUCTURE);
    Root()->OnCommand(VIEW_STRUCTURE, CContainer::CMD_OPEN_PANEL);
    // Each command is sent from the opposite view, so the view that opens is decided by the
    // command and not by the view it came from.
    EXPECT_EQ(m_doc.opened_views, (std::vector<std::pair<CDocOb*, int>>{{Root(), VIEW_STRUCTURE}, {Root(), VIEW_PANEL}}));
}

TEST_F(Editing, TheContextMenuOfAnEditableContainerOffersInsertAndTheEditCommands) {
    MenuNode menu;
    ASSERT_TRUE(BuildContainerEditMenu(menu, *Root(), VIEW_STRUCTURE));
    // The six entries are Insert, a separator, Cut, Copy, Paste and Delete.
    ASSERT_EQ(menu.children.size(), 6u);
    EXPECT_EQ(menu.children[0].text, "&Insert");
    EXPECT_TRUE(menu.children[0].popup);
    EXPECT_FALSE(menu.children[0].children.empty());
    const std::string listing = DescribeMenu(menu);
    EXPECT_NE(listing.find("\n-\nCu&t = 57635\n&Copy = 57634\n&Paste = 57637\n&Delete = 32794\n"), std::string::npos)
        << listing;
    // Every command it sends is one the container handles: an inserted
    // module's command maps back to its type.
    const int oscillator = s_types.base.oscillator->GetTypeIndex();
    // The number is searched with the text before it and the line end after it, so that it can't
    // match as part of a longer number.
    EXPECT_NE(listing.find(" = " + std::to_string(kInsertMenuFirstCommand + oscillator) + "\n"), std::string::npos);

    m_doc.SetEditAllowed(false);
    MenuNode locked;
    EXPECT_FALSE(BuildContainerEditMenu(locked, *Root(), VIEW_STRUCTURE));
    EXPECT_TRUE(locked.children.empty());
}

// ---- every command undoes to the bytes it started from -----------------------------------

TEST_F(Editing, EveryEditingCommandUndoesToTheDocumentItStartedFrom) {
    // The preparations are stored as functions because each must run on the fresh root of its own
    // case. C stays unselected, so cut, delete and make container also have to restore a wire that
    // crosses the edge of the selection.
    auto two_wired_selected = [this] {
        CUG* a = AddModule(s_types.base.source, "A", 10, 10);
        CUG* b = AddModule(s_types.base.sink, "B", 90, 10);
        CUG* c = AddModule(s_types.base.sink, "C", 190, 10);
        test::Wire(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
        test::Wire(PlugOf(a, "Double Out"), PlugOf(c, "Double In"));
        a->SetSelected(true, false);
        b->SetSelected(true, false);
    };
    auto two_free_controls_selected = [this] {
        for (int x : {10, 60}) {
            CDocOb* control = Root()->AddChild(CDocOb::CreateFromTypeName("Free Control"));
            control->SetRect(VIEW_PANEL, At(x, 10));
            control->SetSelected(true, false);
        }
    };
    struct Case {
        const char* name;
        int command;
        // Runs before the history is reset and must leave selected, or copied, whatever the
        // command works on.
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"insert", kInsertMenuFirstCommand + s_types.base.oscillator->GetTypeIndex(), two_wired_selected},
        {"cut", CContainer::CMD_CUT, two_wired_selected},
        {"delete", CContainer::CMD_DELETE, two_wired_selected},
        {"make container", CContainer::CMD_MAKE_CONTAINER, two_wired_selected},
        {"paste", CContainer::CMD_PASTE,
         [&] {
             two_wired_selected();
             ASSERT_TRUE(Root()->CopySelection());
         }},
        {"group", CContainer::CMD_GROUP, two_free_controls_selected},
        {"ungroup", CContainer::CMD_UNGROUP,
         [&] {
             two_free_controls_selected();
             Root()->GroupSelected();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new root, so nothing that an earlier case left behind can affect
        // its bytes.
        m_doc.SetRoot(test::NewContainer(s_types.base));
        ExpectUndoRestores(c.prepare, c.command);
    }
}

// A command that changes nothing is no undo step: undo after a copy undoes
// the edit before it, and the redo states survive a copy.
TEST_F(Editing, CopyMakesNoUndoStep) {
    CUG* a = AddModule(s_types.base.source, "A", 10, 10);
    CUG* b = AddModule(s_types.base.sink, "B", 90, 10);
    test::Wire(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
    a->SetSelected(true, false);
    m_mgr.Reset();
    const std::vector<std::uint8_t> first = m_doc.WriteDocumentBytes();
    // This insertion gives the copies below a real step to leave alone: first as the step to undo,
    // then as the step to redo.
    m_mgr.DoWithCheckpoint([&] { AddModule(s_types.base.sink, "C", 190, 10); }, "Insert Module");
    const std::vector<std::uint8_t> inserted = m_doc.WriteDocumentBytes();

    m_mgr.DoCommandWithCheckpoint(Root(), VIEW_STRUCTURE, CContainer::CMD_COPY, "Copy");
    EXPECT_TRUE(CContainer::HasCopiedSelection());
    // There is one description per state: the first names the edit that led away from it, and the
    // current state has none yet. A copy recorded as a step would add a third.
    EXPECT_EQ(m_mgr.GetDescriptions(), (std::vector<std::string>{"Insert Module", ""}));
    EXPECT_EQ(m_mgr.GetUndoText(), "Undo Insert Module");
    EXPECT_EQ(m_doc.WriteDocumentBytes(), inserted);

    ASSERT_TRUE(m_mgr.Undo());
    EXPECT_EQ(m_doc.WriteDocumentBytes(), first);
    // After the undo the insertion is waiting to be redone. A recorded step would discard it, so
    // this copy must leave it in place for the redo that follows.
    m_mgr.DoCommandWithCheckpoint(Root(), VIEW_STRUCTURE, CContainer::CMD_COPY, "Copy");
    EXPECT_TRUE(m_mgr.CanRedo());
    ASSERT_TRUE(m_mgr.Redo());
    EXPECT_EQ(m_doc.WriteDocumentBytes(), inserted);
}

}  // namespace
}  // namespace kv
