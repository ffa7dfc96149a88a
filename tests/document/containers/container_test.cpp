// The container as a document object: its children and their order, the
// notifications of adding and removing, its IO module, wires, views and
// selection, its programs and its own parameters ("Skin", "Program",
// "Program Name").
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "document/containers/parameter_cug_xtra.h"
#include "document/modules/module_gui.h"
#include "tests/document/containers/container_fixture.h"

namespace kv {
namespace {

using test::PlugOf;

// Each test builds its own containers; what they share is the set of module types, attached once
// for the suite and released after its last test. A test can therefore use s_types freely but must
// leave global settings, such as the GUI or the skin provider, as it found them.
class Containers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-container-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static test::ContainerTypes s_types;
};

test::ContainerTypes Containers::s_types;

// Logs which object notified what.
struct Log : Notifiable {
    // The defaulted comparison lets a test compare the whole log with a list, which pins down the
    // number and order of the notices as well as their contents.
    struct Entry {
        Notifier* source;
        int code;
        intptr_t data;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    void OnNotify(Notifier* source, int code, intptr_t data) override { seen.push_back({source, code, data}); }
    // The notifier keeps the address of this log and these tests do not take it off again. A log
    // is therefore declared before the local objects it watches: locals are destroyed in reverse
    // order, so the watched object goes while the log still exists.
    void Watch(Notifier* n) { n->AddNotifiable(this); }
    std::vector<Entry> seen;
};

// A module that remembers the programs it was told of.
struct ProgramListener : CUG {
    using CUG::CUG;
    void OnProgramChange(int program) override { programs.push_back(program); }
    std::vector<int> programs;
};

// A child object that is a parameter, as control modules are.
struct ParameterChild : CDocOb, generic_parameter {
    explicit ParameterChild(std::string name) : m_name(std::move(name)) {}
    // The tests with this struct compare only the name; the other answers are neutral values that
    // fill in the interface.
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return {}; }
    void SetValueText(const std::string&) override {}
    std::string GetName() override { return m_name; }
    void SetName(const std::string&) override {}
    int GetDatatype() override { return DT_TEXT; }
    std::string GetEnumList() override { return {}; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    std::string m_name;
};

// The list is returned as a copy, so a result keeps the order it had at the call even if the
// container changes later.
std::vector<CDocOb*> Children(const CContainer& c) { return c.GetChildren(); }

// ---- construction and the child list --------------------------------------------

TEST_F(Containers, ANewContainerHoldsItsIoModuleAndTheDefaults) {
    // NewContainer yields a container that already holds its IO module. A CContainer built
    // directly from the type starts with no children, which is why most tests below use that form:
    // their expected lists then name only what they add.
    std::unique_ptr<CContainer> box(test::NewContainer(s_types));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetChildren().size(), 1u);
    CUG* io = box->GetIoModule();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io, box->GetChildren()[0]);
    EXPECT_EQ(io->GetType(), s_types.io);
    EXPECT_EQ(io->GetContainerOb(), box.get());
    // Moved by (20, 20) from its default rectangle.
    EXPECT_EQ(io->GetRect(VIEW_STRUCTURE), (Rect{20, 20, 40, 40}));
    // GetIoModule makes a module when it finds none, so a second call has to find the first one
    // and not add another.
    EXPECT_EQ(box->GetIoModule(), io);

    EXPECT_EQ(box->GetName(), "Container");
    // The rectangles are corner coordinates and not sizes: {30, 30, 530, 330} is 500 wide and 300
    // high.
    EXPECT_EQ(box->GetViewRect(VIEW_PANEL), (Rect{30, 30, 530, 330}));
    EXPECT_EQ(box->GetViewRect(VIEW_STRUCTURE), (Rect{0, 0, 500, 400}));
    EXPECT_EQ(box->GetSkinName(), "default");
    EXPECT_EQ(box->GetCurrentProgram(), 0);
    ASSERT_EQ(box->GetProgramNames().size(), 128u);
    // Programs are numbered from 0 but their default names count from 1, so index 127 is called
    // "Patch 128".
    EXPECT_EQ(box->GetProgramName(0), "Patch 1");
    EXPECT_EQ(box->GetProgramName(127), "Patch 128");
    EXPECT_EQ(box->GetFxId(), 0x4B566474);
    EXPECT_EQ(box->GetProgramCount(), 128);

    // The module's "Title", then the container's three.
    std::vector<std::string> names;
    for (generic_parameter* p : box->GetParameters()) names.push_back(p->GetName());
    // Later tests rely on this order, since they take "Skin", "Program" and "Program Name" from
    // GetParameters by the indexes 1, 2 and 3.
    EXPECT_EQ(names, (std::vector<std::string>{"Title", "Skin", "Program", "Program Name"}));

    // The archive's container: empty names, and its record sets the rest.
    CContainer blank;
    ASSERT_EQ(blank.GetProgramNames().size(), 128u);
    // Index 5 is inside the range, so the empty text is the stored name and not the answer given
    // for a number outside it.
    EXPECT_EQ(blank.GetProgramName(5), "");
    EXPECT_EQ(blank.GetParameters().size(), 4u);
}

// Objects are linked at the head, wires at the tail.
TEST_F(Containers, ModulesPrecedeWiresNewestFirst) {
    CContainer box(s_types.container);
    CUG* first = box.AddChild(new CUG(s_types.source));
    CUG* second = box.AddChild(new CUG(s_types.sink));
    CLine2* wire = box.Connect(PlugOf(first, "Audio Out"), PlugOf(second, "Audio In"));
    CUG* third = box.AddChild(new CUG(s_types.source));
    // The list grows as first; then second, first; then second, first, wire; and the last module
    // goes in front of all of them. A wire added earlier does not stop a later module from being
    // linked at the head.
    EXPECT_EQ(Children(box), (std::vector<CDocOb*>{third, second, first, wire}));
    EXPECT_EQ(wire->GetFrom(), PlugOf(first, "Audio Out"));
    EXPECT_EQ(wire->GetContainerOb(), &box);
    // The same order with the wire left out, so callers that want modules need not test the type
    // of each child.
    EXPECT_EQ(box.GetChildModules(), (std::vector<CUG*>{third, second, first}));

    // LinkChild: module, wire, module.
    CContainer other(s_types.container);
    CUG* m1 = new CUG(s_types.source);
    // A wire without plugs can be linked directly, whereas Connect is given both of its plugs. The
    // container takes over all three objects, so the test does not delete them.
    auto* unwired = new CLine2();
    CUG* m2 = new CUG(s_types.source);
    other.LinkChild(m1);
    other.LinkChild(unwired);
    other.LinkChild(m2);
    EXPECT_EQ(Children(other), (std::vector<CDocOb*>{m2, m1, unwired}));
    // Linking sets the parent even for a wire that joins nothing.
    EXPECT_EQ(unwired->GetContainerOb(), &other);
}

// it_doc_ob walks every direct child, modules and wires alike, in list
// order, and can be walked again; it never descends into a sub-container.
TEST_F(Containers, TheChildIteratorYieldsEveryDirectChildInListOrder) {
    // The iterator is taken by reference, so it is still past its end after a walk. The check with
    // the extra Next below depends on that.
    auto walk = [](it_doc_ob& it) {
        std::vector<CDocOb*> seen;
        for (it.First(); !it.IsDone(); it.Next()) seen.push_back(it.CurrentItem());
        return seen;
    };
    CContainer box(s_types.container);
    CUG* first = box.AddChild(new CUG(s_types.source));
    CUG* second = box.AddChild(new CUG(s_types.sink));
    CLine2* wire = box.Connect(PlugOf(first, "Audio Out"), PlugOf(second, "Audio In"));
    CContainer* inner = box.AddChild(test::NewContainer(s_types));
    // This module, and the IO module that NewContainer put inside, must not show up in the walk
    // over the outer container.
    inner->AddChild(new CUG(s_types.source));

    it_doc_ob children(&box);
    const std::vector<CDocOb*> expected{inner, second, first, wire};
    ASSERT_EQ(walk(children), expected);
    EXPECT_EQ(walk(children), expected);  // First starts over
    // Past the end it stays done and yields nothing.
    children.Next();
    EXPECT_TRUE(children.IsDone());
    EXPECT_EQ(children.CurrentItem(), nullptr);

    CContainer empty;
    it_doc_ob none(&empty);
    EXPECT_TRUE(walk(none).empty());
    // A null container is accepted and behaves like an empty one, so a caller may walk without
    // testing first.
    it_doc_ob no_container(nullptr);
    EXPECT_TRUE(walk(no_container).empty());
}

TEST_F(Containers, AddingAndRemovingNotifiesAndRemovingDeletesNothing) {
    // Observers outlive what they watch.
    Log root_log;
    Log box_log;
    test::TestDocumentWithApp doc;
    CContainer root(s_types.container);
    root.SetDocument(&doc.document);
    CContainer* box = root.AddChild(new CContainer(s_types.container));
    // The root is watched only after box was added, so its log starts empty and does not hold the
    // notice for box itself.
    root_log.Watch(&root);
    box_log.Watch(box);

    CUG* module = box->AddChild(new CUG(s_types.source));
    // The notice carries the child as a CDocOb pointer turned into a number. The cast matters
    // because a base subobject may lie at another address than the derived object, and the numbers
    // would then differ.
    EXPECT_EQ(box_log.seen, (std::vector<Log::Entry>{{box, NC_CHILD_ADDED, test::Data(static_cast<CDocOb*>(module))}}));
    box_log.seen.clear();
    box->RemoveChild(module);
    EXPECT_EQ(box_log.seen, (std::vector<Log::Entry>{{box, NC_CHILD_REMOVED, test::Data(static_cast<CDocOb*>(module))}}));
    EXPECT_TRUE(box->GetChildren().empty());
    // Neither deleted nor told.
    EXPECT_EQ(module->GetContainerOb(), box);
    EXPECT_TRUE(root_log.seen.empty());
    EXPECT_TRUE(doc.document.m_view_notices.empty());
    // The removed module now belongs to the test. Its stale parent pointer is cleared before the
    // delete, so that it no longer refers to a container that does not list it.
    module->SetContainer(nullptr);
    delete module;

    // A "Patch Select" module also tells the document's views and the
    // parent container, on the way in and on the way out.
    box_log.seen.clear();
    CUG* select = box->AddChild(new CUG(FindBuiltInType("Patch Select")));
    ASSERT_EQ(doc.document.m_view_notices.size(), 1u);
    EXPECT_EQ(doc.document.m_view_notices[0].code, NC_PATCH_SELECT_NOTICE);
    EXPECT_EQ(doc.document.m_view_notices[0].object, box);
    // The root reports that its child box changed; the module inside box is not named to the root.
    EXPECT_EQ(root_log.seen, (std::vector<Log::Entry>{{&root, NC_CHILD_CHANGED, test::Data(static_cast<CDocOb*>(box))}}));
    box->RemoveChild(select);
    EXPECT_EQ(doc.document.m_view_notices.size(), 2u);
    // Two in total, one from adding and one from removing the module. The plain module above
    // contributed none, although it also came and went.
    EXPECT_EQ(root_log.seen.size(), 2u);
    select->SetContainer(nullptr);
    delete select;
}

TEST_F(Containers, AContainerWithoutIoModuleMakesOneWhenAsked) {
    Log log;
    CContainer box(s_types.container);
    log.Watch(&box);
    CUG* io = box.GetIoModule();
    ASSERT_NE(io, nullptr);
    // Comparing the masked value with MTF_IO requires all bits of the flag to be set, not just one
    // of them.
    EXPECT_EQ(io->GetTypeFlags() & MTF_IO, MTF_IO);
    // Only the first notice is checked: the module made on demand is announced like a child that
    // was added from outside.
    EXPECT_EQ(log.seen.front().code, NC_CHILD_ADDED);
    EXPECT_EQ(io->GetRect(VIEW_STRUCTURE), (Rect{20, 20, 40, 40}));
    EXPECT_EQ(box.GetIoModule(), io);
    EXPECT_EQ(box.GetChildren().size(), 1u);
}

// Wires brought to the front are drawn last; only while editing is allowed.
TEST_F(Containers, BringingAWireToTheFrontNeedsAnEditableDocument) {
    test::TestDocumentWithApp doc;
    CContainer box(s_types.container);
    box.SetDocument(&doc.document);
    CUG* a = box.AddChild(new CUG(s_types.source));
    CUG* b = box.AddChild(new CUG(s_types.sink));
    CLine2* w1 = box.Connect(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
    CLine2* w2 = box.Connect(PlugOf(a, "MIDI Out"), PlugOf(b, "MIDI In"));
    ASSERT_EQ(Children(box), (std::vector<CDocOb*>{b, a, w1, w2}));

    doc.document.m_edit_allowed = false;
    EXPECT_FALSE(box.IsEditable());
    // When editing is not allowed the call does nothing and reports nothing, so the order of the
    // list is the only evidence.
    w1->BringToFront();
    EXPECT_EQ(Children(box), (std::vector<CDocOb*>{b, a, w1, w2}));

    doc.document.m_edit_allowed = true;
    EXPECT_TRUE(box.IsEditable());
    EXPECT_TRUE(w1->IsEditable());
    w1->BringToFront();
    // The front of the drawing is the end of the list. The wire moves only past other wires, and
    // the modules b and a keep their places at the head.
    EXPECT_EQ(Children(box), (std::vector<CDocOb*>{b, a, w2, w1}));
}

TEST_F(Containers, TheDocumentIsTheRootsAndIsToldFirstWhenTheRootGoes) {
    test::TestDocumentWithApp doc;
    auto root = std::make_unique<CContainer>(s_types.container);
    // This address is kept for comparison only, because the object is gone by the time the notices
    // are read.
    CContainer* raw_root = root.get();
    root->SetDocument(&doc.document);
    CContainer* box = root->AddChild(new CContainer(s_types.container));
    CUG* a = root->AddChild(new CUG(s_types.source));
    CUG* b = root->AddChild(new CUG(s_types.sink));
    CLine2* wire = root->Connect(PlugOf(a, "Audio Out"), PlugOf(b, "Audio In"));
    // Only the root was given the document. The sub-container and the modules find it through
    // their parents, so a container outside any tree, like the one below, has none and is not
    // editable.
    EXPECT_EQ(box->GetDocument(), &doc.document);
    EXPECT_EQ(b->GetDocument(), &doc.document);
    CContainer alone(s_types.container);
    EXPECT_EQ(alone.GetDocument(), nullptr);
    EXPECT_FALSE(alone.IsEditable());

    // The root lives in a unique_ptr so that it can be destroyed here, while the document is still
    // alive to record the notices.
    root.reset();
    // The root first, then the wire, then the other children oldest first.
    std::vector<CDocOb*> told;
    for (const auto& notice : doc.document.m_view_notices) {
        EXPECT_EQ(notice.code, NC_OBJECT_DELETED);
        told.push_back(notice.object);
    }
    // These are addresses of deleted objects, so they may be compared but not used. Before the end
    // the list was b, a, box, wire; the notices take the children from its tail, which puts the
    // wire before the two modules whose plugs it joins.
    EXPECT_EQ(told, (std::vector<CDocOb*>{raw_root, wire, box, a, b}));
}

TEST_F(Containers, ViewRectanglesAndScrollPositionsByKind) {
    CContainer box(s_types.container);
    box.SetViewRect(VIEW_PANEL, Rect{1, 2, 3, 4});
    box.SetViewRect(VIEW_PROPERTIES, Rect{5, 6, 7, 8});
    EXPECT_EQ(box.GetViewRect(VIEW_PANEL), (Rect{1, 2, 3, 4}));
    // Any kind but the panel sets the structure rectangle, but only 256 gets it.
    EXPECT_EQ(box.GetViewRect(VIEW_STRUCTURE), (Rect{5, 6, 7, 8}));
    // Reading is stricter than writing: the rectangle written under this kind can be read back
    // only as the structure rectangle, and asking for it by its own kind gives an empty one.
    EXPECT_EQ(box.GetViewRect(VIEW_PROPERTIES), Rect{});
    box.SetScrollPosition(VIEW_PANEL, 10, 11);
    box.SetScrollPosition(VIEW_PROPERTIES, 12, 13);
    EXPECT_EQ(box.GetScrollPosition(VIEW_PANEL), (Point{10, 11}));
    // Scroll positions follow the same rule as the rectangles, so the value set for the properties
    // kind is found under the structure kind.
    EXPECT_EQ(box.GetScrollPosition(VIEW_STRUCTURE), (Point{12, 13}));
    EXPECT_EQ(box.GetScrollPosition(VIEW_PROPERTIES), Point{});
    // The module rectangle is the one every module has.
    EXPECT_EQ(box.GetRect(VIEW_STRUCTURE), (Rect{0, 0, 20, 20}));
}

TEST_F(Containers, SelectionReachesTheChildrenAndTheCopySourceIsNeverSelected) {
    CContainer root(s_types.container);
    CContainer* box = root.AddChild(new CContainer(s_types.container));
    CUG* a = root.AddChild(new CUG(s_types.source));
    CUG* b = root.AddChild(new CUG(s_types.sink));
    CUG* inner = box->AddChild(new CUG(s_types.sink));

    // The second argument is the one child to leave out, so everything directly in the root is
    // selected but a.
    root.SelectChildren(true, a);
    EXPECT_FALSE(a->GetSelectedFlag());
    EXPECT_TRUE(b->GetSelectedFlag());
    EXPECT_TRUE(box->GetSelectedFlag());
    // IsSelected also looks at the containers around an object, while GetSelectedFlag reads only
    // the object's own mark. The module inside box has no mark of its own but counts as selected
    // because box is.
    EXPECT_TRUE(inner->IsSelected());
    EXPECT_FALSE(inner->GetSelectedFlag());

    // The copy source is static and shared by every container. While box is the source, both it
    // and what it holds answer that they are not selected, whatever was marked before.
    CContainer::SetCopySource(box);
    EXPECT_FALSE(box->IsSelected());
    EXPECT_FALSE(inner->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    b->SetSelected(true, true);
    // The own flag is checked here because IsSelected would answer false for the copy source even
    // if a mark were still on it.
    EXPECT_FALSE(box->GetSelectedFlag());
    EXPECT_TRUE(b->GetSelectedFlag());

    // The mark goes with its container.
    root.RemoveChild(box);
    box->SetContainer(nullptr);
    delete box;
    // Because the setting is static it would outlive this test, and a pointer to the deleted box
    // would remain in it if destruction did not clear it.
    EXPECT_EQ(CContainer::GetCopySource(), nullptr);
}

// Children that are parameters come first, then the module's plugs and its
// own parameters; sub-containers are not entered.
TEST_F(Containers, ParametersAreTheParameterChildrenThenPlugsThenOwn) {
    CContainer box(s_types.container);
    box.AddChild(new ParameterChild("Cutoff"));
    box.AddChild(new CUG(s_types.source));
    CContainer* sub = box.AddChild(new CContainer(s_types.container));
    sub->AddChild(new ParameterChild("Hidden"));
    box.AddChild(new ParameterChild("Attack"));
    std::vector<std::string> names;
    // The caller owns the iterator and has to delete it, which the unique_ptr does.
    std::unique_ptr<GenericIterator<generic_parameter>> it(box.CreateParameterIterator());
    for (it->First(); !it->IsDone(); it->Next()) names.push_back(it->CurrentItem()->GetName());
    // The container's IO plugs (the spare) are no parameters.
    EXPECT_EQ(names, (std::vector<std::string>{"Attack", "Cutoff", "Polyphony", "MIDI Automation", "Title", "Skin",
                                               "Program", "Program Name"}));
    // GetParameters lists only the container's own parameters without plugs or children, so
    // "Program" has index 2 there although it is seventh in the walk above.
    EXPECT_EQ(box.FindParameter("Program"), box.GetParameters()[2]);
}

TEST_F(Containers, OuterPlugCountsLeaveSparesOut) {
    CContainer root(s_types.container);
    CContainer* box = root.AddChild(test::NewContainer(s_types));
    CUG* source = root.AddChild(new CUG(s_types.source));
    CUG* sink = root.AddChild(new CUG(s_types.sink));
    // A new container has one spare IO plug, which takes part in no count and is not offered as a
    // MIDI plug.
    EXPECT_EQ(box->CountAudioPlugs(DR_IN), 0);
    EXPECT_EQ(box->FindMidiInPlug(), nullptr);

    // Connecting to the spare turns it into a real plug and leaves a new spare behind it. The last
    // plug must therefore be looked up again for each connection, and a pointer from an earlier
    // lookup would name a plug already in use.
    ASSERT_NE(PlugOf(source, "Audio Out")->ConnectTo(box->FindLastContainerIOPlug()), nullptr);
    ASSERT_NE(PlugOf(source, "MIDI Out")->ConnectTo(box->FindLastContainerIOPlug()), nullptr);
    // Here the spare is the starting end, so the same kind of plug becomes an audio output of the
    // container.
    ASSERT_NE(box->FindLastContainerIOPlug()->ConnectTo(PlugOf(sink, "Audio In")), nullptr);
    EXPECT_EQ(box->CountAudioPlugs(DR_IN), 1);
    EXPECT_EQ(box->CountAudioPlugs(DR_OUT), 1);
    CPlug2* midi_in = box->FindMidiInPlug();
    ASSERT_NE(midi_in, nullptr);
    EXPECT_EQ(midi_in->GetConnectedPlug(), PlugOf(source, "MIDI Out"));
    // The only MIDI connection leads into the container, so there is an input but no output.
    EXPECT_EQ(box->FindMidiOutPlug(), nullptr);
    // Three pairs and the spare on each face.
    EXPECT_TRUE(box->FindLastContainerIOPlug()->IsSpareAutoDuplicate());
    EXPECT_EQ(box->GetIoModule()->PlugCount(), 4);
}

TEST_F(Containers, VisitorSeesTheContainerThenItsChildren) {
    CContainer box(s_types.container);
    CUG* a = box.AddChild(new CUG(s_types.source));
    CUG* b = box.AddChild(new CUG(s_types.sink));
    std::vector<CDocOb*> seen;
    box.AcceptVisitor([&](CDocOb* o) { seen.push_back(o); });
    // The container comes first and then its children in list order, newest first.
    EXPECT_EQ(seen, (std::vector<CDocOb*>{&box, b, a}));
}

// ---- views -------------------------------------------------------------------------

// Stands in for the panel GUI: visuals are tokens that are never
// dereferenced; a visual's view kind is looked up in a table.
class FakeGui : public ModuleGui, public ContainerGui, public ProgramBoxGui {
public:
    // Each number gives a distinct address 16 bytes apart: 1 becomes 0x1010 and 2 becomes 0x1020.
    // Frames made by CreateModuleFrame start at number 100, which is 0x1640, and so do not collide
    // with the small numbers the tests choose.
    static CVisualOb* Token(int n) { return reinterpret_cast<CVisualOb*>(static_cast<intptr_t>(0x1000 + 16 * n)); }

    CVisualOb* CreateModuleFrame(CUG& module, int view_kind) override {
        // The size is read before the new entry is added, so the first frame gets number 100 and
        // the next 101.
        CVisualOb* frame = Token(static_cast<int>(frames_made.size()) + 100);
        frames_made.push_back({&module, view_kind});
        // The new frame is entered in the table too, so that GetViewKind can answer for it as for
        // the tokens a test registers by hand.
        kinds.push_back({frame, view_kind});
        return frame;
    }
    int GetViewKind(CVisualOb* visual) override {
        for (const auto& [v, kind] : kinds)
            if (v == visual) return kind;
        // A visual that nobody registered has kind 0, so a test must enter its tokens before it
        // builds anything on them.
        return 0;
    }
    void AddModuleTitle(CVisualOb*, CUG&, const ModuleTitle&) override { ++titles; }
    CVisualOb* CreatePlugVisual(CPlug2&) override { return nullptr; }
    CVisualOb* CreateWireVisual(CLine2&) override { return nullptr; }
    void AddOwnedChild(CVisualOb*, CVisualOb*) override {}
    void BuildContainerView(CVisualOb* target, CContainer& container, int view_kind,
                            const std::vector<CVisualOb*>& frames, bool has_patch_select) override {
        // The arguments are copied, including the list of frames, so they can be inspected after
        // the call that passed them has returned.
        views.push_back({target, &container, view_kind, frames, has_patch_select});
    }
    void AddProgramBox(CVisualOb*, CUG_with_patches& module) override { boxes.push_back(&module); }

    struct Made {
        CUG* module;
        int kind;
    };
    struct View {
        CVisualOb* target;
        CContainer* container;
        int kind;
        std::vector<CVisualOb*> frames;
        bool has_patch_select;
    };
    std::vector<std::pair<CVisualOb*, int>> kinds;
    std::vector<Made> frames_made;
    std::vector<View> views;
    std::vector<CUG_with_patches*> boxes;
    int titles = 0;
};

TEST_F(Containers, ViewsAreFilledWithTheFramesOfTheChildren) {
    FakeGui gui;
    SetModuleGui(&gui);
    SetContainerGui(&gui);
    SetProgramBoxGui(&gui);
    {
        // The inner block destroys the container while the fake GUI is still set and alive.
        CContainer box(s_types.container);
        CUG* panel_and_structure = box.AddChild(new CUG(s_types.source));
        box.AddChild(new CUG(s_types.sink));  // structure view only
        CVisualOb* panel = FakeGui::Token(1);
        CVisualOb* structure = FakeGui::Token(2);
        // The kind is not passed to BuildView but looked up from the visual, so both targets are
        // registered before the first call.
        gui.kinds = {{panel, VIEW_PANEL}, {structure, VIEW_STRUCTURE}};

        box.BuildView(panel);
        ASSERT_EQ(gui.views.size(), 1u);
        EXPECT_EQ(gui.views[0].target, panel);
        EXPECT_EQ(gui.views[0].container, &box);
        EXPECT_EQ(gui.views[0].kind, VIEW_PANEL);
        // The second module has no panel view, so only one frame is made for the panel; the
        // structure view further down gets two.
        ASSERT_EQ(gui.views[0].frames.size(), 1u);
        EXPECT_EQ(gui.frames_made[0].module, panel_and_structure);
        EXPECT_FALSE(gui.views[0].has_patch_select);
        // Open views are kept as one bit for each kind, 0x80 for the panel and 0x100 for the
        // structure. Both open give 0x180, and closing the structure view takes its bit away and
        // leaves 0x80.
        EXPECT_EQ(box.GetOpenViews(), 0x80);

        box.BuildView(structure);
        ASSERT_EQ(gui.views.size(), 2u);
        EXPECT_EQ(gui.views[1].frames.size(), 2u);
        EXPECT_EQ(box.GetOpenViews(), 0x180);
        box.OnViewClosed(VIEW_STRUCTURE);
        EXPECT_EQ(box.GetOpenViews(), 0x80);

        // Only with a "Patch Select" module inside: the program box.
        CVisualOb* frame = FakeGui::Token(3);
        gui.kinds.push_back({frame, VIEW_STRUCTURE});
        // BuildVisual fills the frame of the container as a module, unlike BuildView, which fills
        // a view with its children.
        box.BuildVisual(frame);
        EXPECT_TRUE(gui.boxes.empty());
        box.AddChild(new CUG(FindBuiltInType("Patch Select")));
        box.BuildVisual(frame);
        EXPECT_EQ(gui.boxes, (std::vector<CUG_with_patches*>{&box}));
        // Both calls of BuildVisual added a title, and only the second added a program box.
        EXPECT_EQ(gui.titles, 2);
        box.BuildView(panel);
        // The presence of the module is looked up at each build, so a view built again reports the
        // one added since.
        EXPECT_TRUE(gui.views.back().has_patch_select);
    }
    // These settings are global and the fake is a local object, so they are cleared before it goes
    // out of scope; otherwise later tests would reach a destroyed GUI.
    SetModuleGui(nullptr);
    SetContainerGui(nullptr);
    SetProgramBoxGui(nullptr);
}

// ---- programs ---------------------------------------------------------------------

TEST_F(Containers, SetCurrentProgramIgnoresTheCurrentOneAndNumbersOutsideTheRange) {
    Log log;
    CContainer box(s_types.container);
    auto* listener = box.AddChild(new ProgramListener(s_types.source));
    log.Watch(&box);
    for (generic_parameter* p : box.GetParameters()) log.Watch(p);

    // 0 is refused because it is current already, -1 and 128 lie just outside the range of 0 to
    // 127, and the others lie far outside it.
    for (int n : {0, -1, 128, 1000, INT_MIN}) {
        SCOPED_TRACE(n);
        box.SetCurrentProgram(n);
        EXPECT_EQ(box.GetCurrentProgram(), 0);
    }
    EXPECT_TRUE(log.seen.empty());
    // A refused number is silent in both directions: the observers get no notice and the modules
    // inside are not told.
    EXPECT_TRUE(listener->programs.empty());

    box.SetCurrentProgram(127);
    EXPECT_EQ(box.GetCurrentProgram(), 127);
    generic_parameter* program = box.GetParameters()[2];
    generic_parameter* name = box.GetParameters()[3];
    // The two program parameters report before the container asks for a redraw. "Title" and "Skin"
    // are watched as well and stay silent, since a change of program does not affect them.
    EXPECT_EQ(log.seen, (std::vector<Log::Entry>{{program, NC_VALUE_CHANGED, 0},
                                                 {name, NC_VALUE_CHANGED, 0},
                                                 {&box, NC_REDRAW, 0}}));
    EXPECT_EQ(listener->programs, (std::vector<int>{127}));
    // The parameter shows the number counted from 0, while the default name of the same program
    // counts from 1.
    EXPECT_EQ(program->GetValueText(), "127");
    EXPECT_EQ(name->GetValueText(), "Patch 128");
}

TEST_F(Containers, ProgramNamesOutsideTheRangeAreNeitherReadNorWritten) {
    Log log;
    Log box_log;
    CContainer box(s_types.container);
    // The program is chosen before the parameters are watched, so its notices do not reach the
    // log.
    box.SetCurrentProgram(4);
    for (generic_parameter* p : box.GetParameters()) log.Watch(p);
    const std::vector<std::string> before = box.GetProgramNames();
    for (int n : {-1, 128, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(box.GetProgramName(n), "");
        box.SetProgramNameAt(n, "x");
    }
    EXPECT_EQ(box.GetProgramNames(), before);
    EXPECT_TRUE(log.seen.empty());

    box.SetProgramNameAt(9, "Bass");
    EXPECT_EQ(box.GetProgramName(9), "Bass");
    // Program 9 is not the current one, and the parameters show only the current program, so
    // renaming it gives them nothing to report.
    EXPECT_TRUE(log.seen.empty());
    box.SetProgramNameAt(4, "Lead");
    EXPECT_EQ(box.GetProgramName(), "Lead");
    EXPECT_EQ(log.seen.size(), 2u);  // "Program" and "Program Name"

    box_log.Watch(&box);
    box.SetProgramName("Pad");
    EXPECT_EQ(box.GetProgramName(4), "Pad");
    // SetProgramName acts on the current program, here 4. The container itself is watched only
    // from this step on, so the log holds just the one redraw.
    EXPECT_EQ(box_log.seen, (std::vector<Log::Entry>{{&box, NC_REDRAW, 0}}));
}

TEST_F(Containers, CopyProgramNamesTheCopiesAfterTheCurrentProgram) {
    struct Case {
        int current;
        int first;
        int last;
        std::vector<std::pair<int, std::string>> expected;  // program, name; others unchanged
    };
    // Numbers below 0 are skipped and do not count as copies. With the range -5 to 1 and program 0
    // current, program 0 becomes "(Copy 1) Lead" first, and program 1 then copies that new name
    // and becomes "(Copy 2) (Copy 1) Lead". A range whose end comes before its start changes
    // nothing.
    const Case cases[] = {
        {0, 2, 4, {{2, "(Copy 1) Lead"}, {3, "(Copy 2) Lead"}, {4, "(Copy 3) Lead"}}},
        // The range holds the current program: later copies take its new name.
        {3, 2, 4, {{2, "(Copy 1) Lead"}, {3, "(Copy 2) Lead"}, {4, "(Copy 3) (Copy 2) Lead"}}},
        {0, 4, 2, {}},
        {0, -5, 1, {{0, "(Copy 1) Lead"}, {1, "(Copy 2) (Copy 1) Lead"}}},
        {0, 126, 500, {{126, "(Copy 1) Lead"}, {127, "(Copy 2) Lead"}}},
        {5, 128, INT_MAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        CContainer box(s_types.container);
        box.SetCurrentProgram(c.current);
        box.SetProgramName("Lead");
        // The expected list starts as the real one and only the named entries are replaced, so a
        // change to a program outside the range also fails the test.
        std::vector<std::string> expected = box.GetProgramNames();
        for (const auto& [n, name] : c.expected) expected[static_cast<size_t>(n)] = name;
        box.CopyProgram(c.first, c.last);
        EXPECT_EQ(box.GetProgramNames(), expected);
    }
    // The whole range of numbers finishes at once.
    CContainer box(s_types.container);
    box.CopyProgram(INT_MIN, INT_MAX);
    EXPECT_EQ(box.GetProgramName(0), "(Copy 1) Patch 1");
    // Program 0 is current and is renamed by the first copy. Program 127 is the 128th copy and
    // takes its text from that new name, which is why both marks appear.
    EXPECT_EQ(box.GetProgramName(127), "(Copy 128) (Copy 1) Patch 1");
}

// ---- the container's own parameters -----------------------------------------------

class TwoSkins : public SkinProvider {
public:
    // An unknown name leads to the first skin and not to null.
    SkinInfo* FindSkin(const std::string& name) override {
        for (int i = 0; i < 2; ++i)
            if (m_names[i] == name) return Skin(i);
        return Skin(0);
    }
    std::string GetSkinName(const SkinInfo* skin) override {
        const int i = GetSkinIndex(skin);
        return i >= 0 ? m_names[i] : std::string();
    }
    int GetSkinCount() override { return 2; }
    // Null marks an index without a skin, which is how a choice beyond the list can be told from a
    // real one.
    SkinInfo* GetSkinAt(int index) override { return index >= 0 && index < 2 ? Skin(index) : nullptr; }
    int GetSkinIndex(const SkinInfo* skin) override {
        for (int i = 0; i < 2; ++i)
            if (skin == Skin(i)) return i;
        return -1;
    }
    void OnSkinReplaced(SkinInfo* skin) override { replaced.push_back(GetSkinName(skin)); }

    std::vector<std::string> replaced;

private:
    // Distinct addresses that stand for skins; never dereferenced.
    SkinInfo* Skin(int i) { return reinterpret_cast<SkinInfo*>(&m_slots[i]); }
    const std::string m_names[2] = {"default", "Blue"};
    char m_slots[2] = {};
};

TEST_F(Containers, ProgramParametersReadAndSetTheCurrentProgram) {
    CContainer box(s_types.container);
    auto* program = static_cast<parameter_cug_xtra*>(box.GetParameters()[2]);
    auto* name = static_cast<parameter_cug_xtra*>(box.GetParameters()[3]);
    EXPECT_EQ(program->GetName(), "Program");
    EXPECT_EQ(name->GetName(), "Program Name");
    EXPECT_EQ(program->GetDatatype(), DT_TEXT);
    EXPECT_EQ(name->GetDatatype(), DT_TEXT);
    EXPECT_EQ(program->GetMaximum(), 127);
    EXPECT_EQ(name->GetMaximum(), 127);
    // "Program" offers no list although it has a maximum; the choice by name is left to "Program
    // Name" below.
    EXPECT_EQ(program->GetEnumList(), "");
    EXPECT_EQ(program->GetNormalised(), 0.0f);
    EXPECT_TRUE(program->IsEditable());
    EXPECT_FALSE(program->HasPatchValues());

    struct Case {
        const char* text;
        int current;
    };
    // The cases run in order on one container, so a refused text leaves the value of the case
    // before it. "12abc" is read up to its last digit and gives 12; "abc", "128", "-1" and the
    // empty text are refused and keep 12; a leading blank is skipped.
    const Case cases[] = {{"7", 7}, {"12abc", 12}, {"abc", 12}, {"128", 12}, {"-1", 12}, {"", 12}, {" 0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        program->SetValueText(c.text);
        EXPECT_EQ(box.GetCurrentProgram(), c.current);
    }

    box.SetCurrentProgram(3);
    name->SetValueText("Strings");
    EXPECT_EQ(box.GetProgramName(3), "Strings");
    EXPECT_EQ(name->GetValueText(), "Strings");
    // 128 items, the first with its value.
    const std::string list = name->GetEnumList();
    // rfind with position 0 tests only the start of the list. The fourth item is the renamed
    // program 3, and the first carries "=0" to fix where the numbering starts.
    EXPECT_EQ(list.rfind("Patch 1=0,Patch 2,Patch 3,Strings,Patch 5,", 0), 0u);
    EXPECT_EQ(std::count(list.begin(), list.end(), ','), 127);

    CContainer blank;
    // Even with empty names each program keeps its place in the list: "=0" for the first, then 127
    // commas that separate the remaining empty items.
    EXPECT_EQ(static_cast<parameter_cug_xtra*>(blank.GetParameters()[3])->GetEnumList(),
              "=0" + std::string(127, ','));

    // A number that belongs to none of the three parameters gives the text "error" instead of
    // failing.
    parameter_cug_xtra odd(&box, 3);
    EXPECT_EQ(odd.GetName(), "error");
    EXPECT_EQ(odd.GetValueText(), "error");
}

TEST_F(Containers, SkinParameterChoosesFromTheSkinList) {
    {
        // Without a skin list the container keeps the name of its one skin.
        CContainer box(s_types.container);
        auto* skin = static_cast<parameter_cug_xtra*>(box.GetParameters()[1]);
        EXPECT_EQ(skin->GetName(), "Skin");
        EXPECT_EQ(skin->GetDatatype(), DT_ENUM);
        EXPECT_EQ(skin->GetValueText(), "0");
        EXPECT_EQ(skin->GetEnumList(), "default");
        EXPECT_EQ(skin->GetMaximum(), 0);
        // The list has a single entry and its maximum is 0, so the choice of 1 has no effect.
        skin->SetValueText("1");
        EXPECT_EQ(box.GetSkinName(), "default");
    }
    TwoSkins skins;
    SetSkinProvider(&skins);
    Log log;
    CContainer box(s_types.container);
    auto* skin = static_cast<parameter_cug_xtra*>(box.GetParameters()[1]);
    EXPECT_EQ(box.GetSkin(), skins.FindSkin("default"));
    EXPECT_EQ(skin->GetEnumList(), "default,Blue");
    EXPECT_EQ(skin->GetMaximum(), 1);
    log.Watch(&box);
    skin->SetValueText("1");
    EXPECT_EQ(box.GetSkin(), skins.FindSkin("Blue"));
    EXPECT_EQ(box.GetSkinName(), "Blue");
    EXPECT_EQ(skin->GetValueText(), "1");
    // Choosing a skin causes one notice from the container.
    EXPECT_EQ(log.seen, (std::vector<Log::Entry>{{&box, NC_SKIN_CHANGED, 0}}));
    // The provider is told which skin was given up and not which one was chosen.
    EXPECT_EQ(skins.replaced, (std::vector<std::string>{"default"}));
    // No skin there: the default one.
    skin->SetValueText("9");
    EXPECT_EQ(box.GetSkinName(), "default");
    // The default skin is already in use here, so the check shows that text without a number
    // leaves it in place.
    skin->SetValueText("none");
    EXPECT_EQ(box.GetSkinName(), "default");
    // The provider setting is global and skins is a local object. It is cleared before the scope
    // ends, so box is destroyed with no provider set.
    SetSkinProvider(nullptr);
}

}  // namespace
}  // namespace kv
