// The panel-only objects: tab boxes (tab records from the tab list, tags),
// sub panels (choices among the sibling containers and hosted plug-ins,
// the target), panel groups, free controls; their records and the version
// gates of old documents.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/containers/control_ob.h"
#include "document/containers/panel_objects.h"
#include "document/modules/hosted_plugin_module.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "tests/document/editing/editing_fixture.h"
#include "tests/document/support/old_records.h"

namespace kv {
namespace {

using test::EditingTest;

// Every character 8 pixels wide.
class FixedAdvance : public TabTextMeasure {
public:
    // Makes tab widths plain arithmetic, independent of installed fonts and of the skin.
    int TextWidth(SkinInfo*, const std::string& text) override { return 8 * static_cast<int>(text.size()); }
};

// A module that hosts a plug-in, as the Sub Panel sees one.
class FakeHostedPlugin : public CUG, public HostedPluginModule {
public:
    // The tests pass the same module type as for the plain module "Plain", so only the second base
    // class sets this one apart as a host.
    explicit FakeHostedPlugin(Module_Info* type) : CUG(type) {}
    void SetPluginFile(const std::string& path) override { file = path; }
    void ApplyCompatibilityFixes() override {}
    std::string file;
};

class PanelObjects : public EditingTest {
protected:
    // Installs a pointer to a member of the fixture. The destructor body takes it back while
    // m_measure is still alive, so no pointer to a destroyed object stays behind for the next
    // test.
    PanelObjects() { SetTabTextMeasure(&m_measure); }
    ~PanelObjects() override { SetTabTextMeasure(nullptr); }

    // Creates an object by its type name and hands it to the root, so tests keep plain pointers
    // and delete nothing. An unknown name or a wrong class records a failure and gives null.
    template <class T>
    T* Make(const char* type_name) {
        auto* object = dynamic_cast<T*>(CDocOb::CreateFromTypeName(type_name));
        EXPECT_NE(object, nullptr) << type_name;
        return object ? Root()->AddChild(object) : nullptr;
    }
    // Reads one object as if from a document of the given version. The version must be set before
    // ReadObject, because the record layout depends on it. The check for leftover bytes catches a
    // reader that skips a field which that version does store.
    template <class T>
    std::unique_ptr<T> ReadAt(const std::vector<std::uint8_t>& bytes, int version) {
        Archive reader(bytes, DocumentClasses());
        reader.SetFileVersion(version);
        std::unique_ptr<T> object(dynamic_cast<T*>(reader.ReadObject()));
        EXPECT_EQ(reader.BytesLeft(), 0u);
        return object;
    }

    FixedAdvance m_measure;
};

TEST_F(PanelObjects, ANewTabBoxHasTwoTabsMeasuredInItsFont) {
    auto* tabs = Make<CTabBox>("Tabbed Box");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetTabs().size(), 2u);
    EXPECT_EQ(tabs->GetTabs()[0].text, "TAB1");
    // Four characters of 8 pixels and 6 pixels added: 38.
    EXPECT_EQ(tabs->GetTabs()[0].width, 4 * 8 + 6);
    EXPECT_EQ(tabs->GetTabs()[1].text, "TAB2");
    EXPECT_TRUE(tabs->GetTags().empty());
    EXPECT_EQ(tabs->GetRect(VIEW_PANEL), (Rect{0, 0, 200, 150}));
}

TEST_F(PanelObjects, ShorteningTheTabListMovesTagsOntoTheLastTab) {
    auto* tabs = Make<CTabBox>("Tabbed Box");
    CUG* a = AddModule(s_types.base.source, "A");
    CUG* b = AddModule(s_types.base.source, "B");
    tabs->AddTag(a, 0);
    tabs->AddTag(b, 1);
    test::NoticeRecorder container_notices;
    // Attached after the tags are set, so only notices caused by the list changes are counted.
    Root()->AddNotifiable(&container_notices);
    generic_parameter* list = tabs->FindParameter("Tab List");
    ASSERT_NE(list, nullptr);
    list->SetValueText("Only one");
    EXPECT_EQ(tabs->GetTabList(), "Only one");
    ASSERT_EQ(tabs->GetTabs().size(), 1u);
    EXPECT_EQ(tabs->GetTabs()[0].width, 8 * 8 + 6);
    EXPECT_EQ(tabs->FindTag(a)->tab, 0);
    // B pointed at tab 1, which is gone, and moves to the last one left, 0. A was at 0 and stays.
    EXPECT_EQ(tabs->FindTag(b)->tab, 0);
    // One notice for the whole change, not one per moved tag.
    EXPECT_EQ(container_notices.Count(NC_CHILD_CHANGED), 1);

    list->SetValueText("");
    EXPECT_TRUE(tabs->GetTabs().empty());
    // With no tabs the last index is 0 - 1 = -1. The tags are kept in this state, not dropped:
    // removing A's below still leaves one.
    EXPECT_EQ(tabs->FindTag(a)->tab, -1);
    EXPECT_EQ(tabs->FindTag(b)->tab, -1);
    // The root outlives the local recorder, so it must let go of it before the test returns.
    Root()->RemoveNotifiable(&container_notices);

    tabs->RemoveTag(a);
    EXPECT_EQ(tabs->FindTag(a), nullptr);
    tabs->RemoveTag(a);  // none left: nothing
    EXPECT_EQ(tabs->GetTags().size(), 1u);
}

TEST_F(PanelObjects, TheSubPanelOffersContainersAndHostedPluginsInChildOrder) {
    // Created first, so it ends up last in the child list, behind its later targets.
    auto* portal = Make<CPortal>("Sub Panel");
    CContainer* x = Root()->AddChild(test::NewContainer(s_types.base));
    x->SetName("X");
    AddModule(s_types.base.source, "Plain");
    auto* hosted = Root()->AddChild(new FakeHostedPlugin(s_types.base.source));
    hosted->SetName("Synth");
    CContainer* y = Root()->AddChild(test::NewContainer(s_types.base));
    y->SetName("Y");
    // The hosted plug-in module itself, empty.
    auto* vst = dynamic_cast<Ctl_VST_Plugin*>(CDocOb::CreateFromTypeName("VST Plugin"));
    ASSERT_NE(vst, nullptr);
    Root()->AddChild(vst)->SetName("Empty VST");
    // Children newest first: the VST, Y, Synth, Plain, X, the sub panel.
    EXPECT_EQ(portal->GetChoices(), "<none>,Empty VST,Y,Synth,X");
    EXPECT_EQ(portal->GetChoice(), 0);
    EXPECT_EQ(portal->FindTarget(), nullptr);

    test::NoticeRecorder own;
    portal->AddNotifiable(&own);
    generic_parameter* choice = portal->FindParameter("Sub Panel");
    ASSERT_NE(choice, nullptr);
    choice->SetValueText("4");
    EXPECT_EQ(portal->GetName(), "X");
    EXPECT_EQ(portal->GetChoice(), 4);
    // The sub panel sits after its target in the child list and still
    // finds it.
    EXPECT_EQ(portal->FindTarget(), x);
    EXPECT_EQ(own.Count(NC_PORTAL_CHANGED), 1);

    // The link is a name, not a pointer. Once nothing is called "X", the target is lost and the
    // choice reads 0; the sub panel does not follow the rename.
    x->SetName("Renamed");
    EXPECT_EQ(portal->FindTarget(), nullptr);
    EXPECT_EQ(portal->GetChoice(), 0);
    // Counted in the list as it is now: Empty VST 1, Y 2, Synth 3, Renamed 4.
    portal->SetChoice(3);
    EXPECT_EQ(portal->FindTarget(), hosted);
    portal->SetChoice(1);
    EXPECT_EQ(portal->FindTarget(), vst);
    portal->SetChoice(0);
    EXPECT_EQ(portal->GetName(), "<none>");
    EXPECT_EQ(portal->FindTarget(), nullptr);
    portal->SetChoice(9);  // no such choice: nothing
    EXPECT_EQ(portal->GetName(), "<none>");
    portal->RemoveNotifiable(&own);
}

TEST_F(PanelObjects, ThePanelObjectsHaveARectangleForThePanelOnly) {
    for (const char* name : {"Panel Group", "Sub Panel", "Tabbed Box"}) {
        SCOPED_TRACE(name);
        CDocOb* object = Make<CDocOb>(name);
        test::NoticeRecorder notices;
        object->AddNotifiable(&notices);
        // Ignored without a notice: the structure rectangle still reads as empty and the panel one
        // keeps its default.
        object->SetRect(VIEW_STRUCTURE, Rect{5, 5, 50, 50});
        EXPECT_EQ(object->GetRect(VIEW_STRUCTURE), Rect{});
        EXPECT_EQ(object->GetRect(VIEW_PANEL), (Rect{0, 0, 200, 150}));
        object->SetRect(VIEW_PANEL, Rect{5, 5, 50, 50});
        object->SetRect(VIEW_PANEL, Rect{5, 5, 50, 50});
        EXPECT_EQ(object->GetRect(VIEW_PANEL), (Rect{5, 5, 50, 50}));
        // The exact list shows that, of the three SetRect calls, only the first panel one is
        // reported. Setting an equal rectangle again stays silent.
        EXPECT_EQ(notices.seen, (std::vector<test::Notice>{{NC_RECT_CHANGED, VIEW_PANEL}}));
        object->RemoveNotifiable(&notices);
    }
}

TEST_F(PanelObjects, DeletingASubPanelOrTabBoxTellsItsObserversFirst) {
    auto* portal = Make<CPortal>("Sub Panel");
    auto* tabs = Make<CTabBox>("Tabbed Box");
    // Ties the two together, so that deleting the sub panel must also clean up the tab box.
    tabs->AddTag(portal, 0);
    test::NoticeRecorder portal_notices, tab_notices, container_notices;
    portal->AddNotifiable(&portal_notices);
    tabs->AddNotifiable(&tab_notices);
    Root()->AddNotifiable(&container_notices);
    portal->Delete();
    EXPECT_EQ(portal_notices.Count(NC_OBJECT_DELETED), 1);
    EXPECT_TRUE(tabs->GetTags().empty());  // it left the container
    tabs->Delete();
    // Counted over both deletions, the loss of the tag and the tab box's own.
    EXPECT_EQ(tab_notices.Count(NC_TABS_CHANGED), 1);
    EXPECT_EQ(container_notices.Count(NC_CHILD_REMOVED), 4);  // each as it leaves and as it goes
    // Only the root needs this; the other two recorders were attached to objects that have been
    // deleted.
    Root()->RemoveNotifiable(&container_notices);
    for (CDocOb* child : Root()->GetChildren()) EXPECT_EQ(dynamic_cast<CPanelObject*>(child), nullptr);
}

TEST_F(PanelObjects, RecordsRoundTripAtTheCurrentVersion) {
    auto* group = Make<CPanelBox2>("Panel Group");
    group->FindParameter("Title")->SetValueText("Filters");
    group->SetRect(VIEW_PANEL, Rect{1, 2, 3, 4});
    auto* portal = Make<CPortal>("Sub Panel");
    portal->SetScrollBars(2);
    auto* tabs = Make<CTabBox>("Tabbed Box");
    tabs->SetTabList("A,B,C");
    tabs->AddTag(group, 2);
    tabs->AddTag(portal, 1);
    auto* control = Make<control_ob>("Free Control");
    CUG* target = AddModule(s_types.base.source, "Target");
    control->AddBinding(3, target, 1, 0);
    control->AddBinding(4, target, 2, 1);
    // The same control id takes one binding only. The old entry is removed and the new one added
    // at the end, so the order becomes control 4, then control 3 with feature 5. The reloaded
    // control must show this order too.
    control->AddBinding(3, target, 5, 0);  // replaces the first
    ASSERT_EQ(control->GetBindings().size(), 2u);
    EXPECT_EQ(control->GetBindings()[1].feature_id, 5);

    const std::vector<std::uint8_t> bytes = test::Store(Root());
    std::unique_ptr<CContainer> read = test::LoadRoot(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(test::Store(read.get()).size(), bytes.size());
    CPanelBox2* group2 = nullptr;
    CPortal* portal2 = nullptr;
    CTabBox* tabs2 = nullptr;
    control_ob* control2 = nullptr;
    // The loaded children are told apart by class, so the test doesn't depend on their order.
    for (CDocOb* child : read->GetChildren()) {
        if (auto* p = dynamic_cast<CPanelBox2*>(child)) group2 = p;
        if (auto* p = dynamic_cast<CPortal*>(child)) portal2 = p;
        if (auto* p = dynamic_cast<CTabBox*>(child)) tabs2 = p;
        if (auto* p = dynamic_cast<control_ob*>(child)) control2 = p;
    }
    ASSERT_TRUE(group2 && portal2 && tabs2 && control2);
    EXPECT_EQ(group2->GetName(), "Filters");
    EXPECT_EQ(group2->GetType(), FindBuiltInType("Panel Group"));
    EXPECT_EQ(group2->GetRect(VIEW_PANEL), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(portal2->GetScrollBars(), 2);
    EXPECT_EQ(tabs2->GetTabs().size(), 3u);
    ASSERT_EQ(tabs2->GetTags().size(), 2u);
    // Looked up with the loaded objects: the tags must point to the new panel group and sub panel,
    // not to those they were stored from.
    EXPECT_EQ(tabs2->FindTag(group2)->tab, 2);
    EXPECT_EQ(tabs2->FindTag(portal2)->tab, 1);
    ASSERT_NE(control2->GetLinkedObject(), nullptr);
    EXPECT_EQ(control2->GetLinkedObject()->GetName(), "Target");
    ASSERT_EQ(control2->GetBindings().size(), 2u);
    EXPECT_EQ(control2->GetBindings()[0].control_id, 4);
    EXPECT_EQ(control2->GetBindings()[0].mapper_kind, 1);
    EXPECT_EQ(control2->GetBindings()[1].feature_id, 5);
}

TEST_F(PanelObjects, AVersion40PanelGroupHasNoDocObRecordAndTakesItsTypeByName) {
    for (int version : {40, 41}) {
        SCOPED_TRACE(version);
        Archive ar;
        test::WriteNewClassTag(ar, "CPanelBox2", 1);
        // The two versions sit on either side of the gate. A reader that expects this record at 40
        // would take the title for it, and one that skips it at 41 would read the title from the
        // wrong place.
        if (version > 40) test::WriteDocObRecord(ar, version, 35, "");
        ar.WriteString("Old Title");
        WriteRect(ar, Rect{10, 20, 30, 40});
        std::unique_ptr<CPanelBox2> group = ReadAt<CPanelBox2>(ar.TakeBytes(), version);
        ASSERT_NE(group, nullptr);
        // At version 40 the bytes hold no type at all, so it can only come from the class itself.
        EXPECT_EQ(group->GetType(), FindBuiltInType("Panel Group"));
        EXPECT_EQ(group->GetName(), "Old Title");
        EXPECT_EQ(group->GetRect(VIEW_PANEL), (Rect{10, 20, 30, 40}));
    }
}

TEST_F(PanelObjects, AVersion40TabBoxHasNoDocObRecordEither) {
    Archive ar;
    test::WriteNewClassTag(ar, "CTabBox", 1);
    ar.WriteString("P,Q,R");
    WriteRect(ar, Rect{0, 0, 10, 10});
    // A null reference takes the place of the first tag and ends the record.
    test::WriteObjectReference(ar, 0);  // no tags
    std::unique_ptr<CTabBox> tabs = ReadAt<CTabBox>(ar.TakeBytes(), 40);
    ASSERT_NE(tabs, nullptr);
    // Called by hand, because ReadAt only reads the object and does none of the steps that follow
    // a document load.
    tabs->OnLoaded();
    EXPECT_EQ(tabs->GetType(), FindBuiltInType("Tabbed Box"));
    EXPECT_EQ(tabs->GetTabs().size(), 3u);
    EXPECT_TRUE(tabs->GetTags().empty());
}

TEST_F(PanelObjects, SubPanelScrollBarsAreStoredFromVersion68) {
    for (int version : {67, 68}) {
        SCOPED_TRACE(version);
        Archive ar;
        test::WriteNewClassTag(ar, "CPortal", 1);
        test::WriteDocObRecord(ar, version, 102, "");
        ar.WriteString("Inner");
        WriteRect(ar, Rect{0, 0, 100, 100});
        // The value 1 differs from 3, which a sub panel gets when its record has none, so a stored
        // value can't be mistaken for the default.
        if (version >= 68) ar.WriteInt32(1);
        std::unique_ptr<CPortal> portal = ReadAt<CPortal>(ar.TakeBytes(), version);
        ASSERT_NE(portal, nullptr);
        EXPECT_EQ(portal->GetName(), "Inner");
        EXPECT_EQ(portal->GetScrollBars(), version >= 68 ? 1 : 3);
    }
}

TEST_F(PanelObjects, ASelectedFreeControlShowsAMarginAndStoresTheInnerRectangle) {
    auto* control = Make<control_ob>("Free Control");
    // Set before selecting, so it is stored as given.
    control->SetRect(VIEW_PANEL, Rect{10, 10, 50, 50});
    control->SetSelected(true, false);
    // The margin is 8 pixels on each side: 10 - 8 = 2 and 50 + 8 = 58.
    EXPECT_EQ(control->GetRect(VIEW_PANEL), (Rect{2, 2, 58, 58}));
    // While selected, the rectangle passed in includes the margin, and it is taken off before
    // storing: 12 + 8 = 20, 2 + 8 = 10, 68 - 8 = 60, 58 - 8 = 50. Without that step, each move of
    // a selected control would make it grow.
    control->SetRect(VIEW_PANEL, Rect{12, 2, 68, 58});
    EXPECT_EQ(control->GetStoredRect(), (Rect{20, 10, 60, 50}));
    EXPECT_EQ(control->GetRect(VIEW_STRUCTURE), Rect{});
    // "Object Type" is its only parameter.
    std::unique_ptr<GenericIterator<generic_parameter>> it(control->CreateParameterIterator());
    it->First();
    ASSERT_FALSE(it->IsDone());
    EXPECT_EQ(it->CurrentItem()->GetName(), "Object Type");
    EXPECT_EQ(it->CurrentItem()->GetEnumList(), "Bitmap,Button,Bitmap (Tinted)");
    it->Next();
    EXPECT_TRUE(it->IsDone());
}

TEST_F(PanelObjects, AFreeControlCopiedWithoutItsTargetPastesWithoutALink) {
    auto* control = Make<control_ob>("Free Control");
    control->SetRect(VIEW_PANEL, Rect{10, 10, 50, 50});
    CUG* target = AddModule(s_types.base.source, "Target");
    control->AddBinding(1, target, 0, 0);
    // Selects the control alone, so its target stays out of the copy.
    control->SetSelected(true, false);
    ASSERT_TRUE(Root()->CopySelection());
    Root()->Paste(100, 100, VIEW_PANEL);
    control_ob* copy = nullptr;
    for (CDocOb* child : Root()->GetChildren())
        if (auto* c = dynamic_cast<control_ob*>(child); c && c != control) copy = c;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLinkedObject(), nullptr);
    // The binding itself survives; only the object it refers to is gone.
    EXPECT_EQ(copy->GetBindings().size(), 1u);
    // The pasted corner is at 100, 100 and the size stays 40 by 40. The stored rectangle is
    // compared because the shown one would include the margin if the copy is selected.
    EXPECT_EQ(copy->GetStoredRect(), (Rect{100, 100, 140, 140}));
    // Pasting must not bring a second target along with the control.
    EXPECT_EQ(Named(Root(), "Target").size(), 1u);
}

}  // namespace
}  // namespace kv
