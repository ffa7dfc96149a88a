// The container record: a patch stored and read back, the version gates of
// older files (old object lists with their old wires and panel boxes), the
// program names and current program taken from a file, and damaged
// streams.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "tests/document/containers/container_fixture.h"
#include "tests/document/support/old_records.h"

namespace kv {
namespace {

using test::Bytes;
using test::PlugOf;

// One set of module types serves the whole suite: it is attached before the first test and the
// module database is released after the last. Types taken from s_types are therefore usable only
// inside a test, not during static initialisation, when the member is still default-constructed.
class ContainerRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-container-records-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static test::ContainerTypes s_types;
};

test::ContainerTypes ContainerRecords::s_types;

// Names come in child order and duplicates are kept, so comparing two results checks the order and
// the number of children as well as the names.
std::vector<std::string> ChildNames(const CContainer& c) {
    std::vector<std::string> names;
    for (CDocOb* child : c.GetChildren()) names.push_back(child->GetName());
    return names;
}

// Each cast that succeeds adds 1. Only direct children are visited, so a wire inside a
// sub-container counts for that sub-container and not for its parent.
int CountWires(const CContainer& c) {
    int n = 0;
    for (CDocOb* child : c.GetChildren()) n += dynamic_cast<CLine2*>(child) != nullptr;
    return n;
}

// A root with its IO module, a sub-container fed from outside and feeding a
// module inside, two plain modules wired together, and settings that
// differ from the defaults.
std::unique_ptr<CContainer> SamplePatch(const test::ContainerTypes& t) {
    std::unique_ptr<CContainer> root(test::NewContainer(t));
    root->SetName("Main");
    // The order of these additions matters: a new child goes in front of the earlier ones. Adding
    // Box, Source and Sink gives Sink, Source, Box, IO Mod, which is the list the round-trip test
    // spells out.
    CContainer* box = root->AddChild(test::NewContainer(t));
    box->SetName("Box");
    CUG* source = root->AddChild(new CUG(t.source));
    source->SetName("Source");
    CUG* sink = root->AddChild(new CUG(t.sink));
    sink->SetName("Sink");
    CUG* inner = box->AddChild(new CUG(t.sink));
    inner->SetName("Inner");
    // The checks here are EXPECT and not ASSERT because gtest's fatal assertions need a function
    // that returns void, and this one returns the patch.
    EXPECT_NE(PlugOf(source, "Audio Out")->ConnectTo(box->FindLastContainerIOPlug()), nullptr);
    // Plug 0 of the IO module is the inner side of the plug on the box that Source was just
    // connected to. This wire carries the signal on to Inner and is a child of the box, not of the
    // root.
    EXPECT_NE(box->GetIoModule()->GetPlug(0)->ConnectTo(PlugOf(inner, "Audio In")), nullptr);
    EXPECT_NE(PlugOf(source, "Double Out")->ConnectTo(PlugOf(sink, "Double In")), nullptr);
    // Program 3 is both named and made current, so that GetProgramName() without an argument has
    // something other than an empty name to return.
    root->SetProgramNameAt(3, "Lead");
    root->SetCurrentProgram(3);
    // Index 127 is the last of the 128 programs, and it is set on the nested container, so a list
    // cut short in a child's record would show.
    box->SetProgramNameAt(127, "Last");
    // The numbers 1 to 12 are all different, so a swap between the two views, or between a
    // rectangle and a scroll position, cannot go unnoticed.
    root->SetViewRect(VIEW_PANEL, Rect{1, 2, 3, 4});
    root->SetViewRect(VIEW_STRUCTURE, Rect{5, 6, 7, 8});
    root->SetScrollPosition(VIEW_PANEL, 9, 10);
    root->SetScrollPosition(VIEW_STRUCTURE, 11, 12);
    // No skin list is installed: the name is kept as it is.
    root->SetSkinByName("Blue");
    return root;
}

// Reading keeps the children in their stored order (wires last), so the
// copy stores to the very bytes it was read from.
TEST_F(ContainerRecords, APatchReadsBackToTheSameBytes) {
    std::unique_ptr<CContainer> original = SamplePatch(s_types);
    const Bytes bytes = test::Store(original.get());
    std::unique_ptr<CContainer> copy = test::LoadRoot(bytes);
    ASSERT_NE(copy, nullptr);

    // The two lines are Source to Box and Source to Sink. The third wire, to Inner, is missing
    // here because it lies inside the box.
    EXPECT_EQ(ChildNames(*original), (std::vector<std::string>{"Sink", "Source", "Box", "IO Mod", "Line", "Line"}));
    EXPECT_EQ(ChildNames(*copy), ChildNames(*original));
    // Comparing bytes also covers stored state that has no getter check below, and it holds only
    // if the children are written in the same order again.
    EXPECT_EQ(test::Store(copy.get()), bytes);
    EXPECT_EQ(copy->GetName(), "Main");
    EXPECT_EQ(copy->GetType(), s_types.container);
    EXPECT_EQ(copy->GetCurrentProgram(), 3);
    EXPECT_EQ(copy->GetProgramNames(), original->GetProgramNames());
    EXPECT_EQ(copy->GetProgramName(), "Lead");
    EXPECT_EQ(copy->GetViewRect(VIEW_PANEL), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(copy->GetViewRect(VIEW_STRUCTURE), (Rect{5, 6, 7, 8}));
    EXPECT_EQ(copy->GetScrollPosition(VIEW_PANEL), (Point{9, 10}));
    EXPECT_EQ(copy->GetScrollPosition(VIEW_STRUCTURE), (Point{11, 12}));
    EXPECT_EQ(copy->GetSkinName(), "Blue");
    EXPECT_EQ(copy->GetParameters().size(), 4u);

    CContainer* box = test::SubContainer(copy.get(), "Box");
    CUG* source = test::Child(copy.get(), "Source");
    CUG* sink = test::Child(copy.get(), "Sink");
    ASSERT_TRUE(box && source && sink);
    EXPECT_EQ(box->GetProgramName(127), "Last");
    EXPECT_EQ(box->GetContainerOb(), copy.get());
    EXPECT_EQ(CountWires(*copy), 2);
    EXPECT_EQ(CountWires(*box), 1);
    // Follows the signal through the box border: Source's output leads to a plug owned by the box,
    // its partner is owned by the box's IO module, and that partner is wired to Inner's input.
    CPlug2* outer = PlugOf(source, "Audio Out")->GetConnectedPlug();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetOwner(), box);
    ASSERT_NE(outer->GetPartner(), nullptr);
    EXPECT_EQ(outer->GetPartner()->GetOwner(), box->GetIoModule());
    EXPECT_EQ(outer->GetPartner()->GetConnectedPlug(), PlugOf(test::Child(box, "Inner"), "Audio In"));
    EXPECT_EQ(PlugOf(sink, "Double In")->GetConnectedPlug(), PlugOf(source, "Double Out"));
    // The parent must be the copy itself, at the top level for modules and wires alike.
    for (CDocOb* child : copy->GetChildren()) EXPECT_EQ(child->GetContainerOb(), copy.get());

    std::unique_ptr<CContainer> again = test::LoadRoot(test::Store(copy.get()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::Store(again.get()), bytes);
}

// The container record of an older file, without plugs or children.
Bytes OldContainer(int version, const test::OldContainerFields& fields, int32_t child_count = 0) {
    Archive ar;
    // The schema 95 lands in byte 2 of the stream, and the schema test below relies on that
    // position.
    test::WriteNewClassTag(ar, "CContainer", 95);
    test::WriteCugRecordStart(ar, version, 3, "BI3");
    ar.WriteCount(0);
    test::WriteCugRecordEnd(ar, version, "Box", 3, false, Rect{0, 0, 20, 20});
    // The width of the count depends on the version: WriteCount below 10, an int32 from 10 on. No
    // children are written after it, so any child_count other than 0 makes a record that promises
    // more than it holds.
    if (version < 10)
        ar.WriteCount(static_cast<uint32_t>(child_count));
    else
        ar.WriteInt32(child_count);
    test::WriteContainerRecordEnd(ar, version, fields);
    return ar.TakeBytes();
}

// Every value differs from what the reader falls back to, so a field that was read can be told
// from one that was left alone. In open_views, 0x80 stands for the panel view and 0x100 for the
// structure view, so 0x180 means both are open.
test::OldContainerFields SampleFields() {
    test::OldContainerFields f;
    f.panel_rect = Rect{1, 2, 3, 4};
    f.structure_rect = Rect{5, 6, 7, 8};
    f.panel_scroll = Point{9, 10};
    f.structure_scroll = Point{11, 12};
    f.open_views = 0x180;
    f.skin_name = "Blue";
    f.program_names = {"A", "B"};
    f.current_program = 1;
    return f;
}

TEST_F(ContainerRecords, FieldsAreReadFromTheVersionsThatStoreThem) {
    // The versions sit on both sides of each gate: 8 and 9 for the open views, 9 and 10 for the
    // child count, 27 and 28 for scrolling, 47 and 48 for the skin, 49 and 50 for the programs.
    // Version 28, for instance, yields scroll position 9, 10 and open views 0x180, but still the
    // skin "default" and program 0.
    for (int version : {7, 8, 9, 10, 27, 28, 47, 48, 49, 50, kCurrentFileVersion}) {
        SCOPED_TRACE(version);
        const Bytes bytes = OldContainer(version, SampleFields());
        std::unique_ptr<CContainer> box = test::LoadRoot(bytes, nullptr, version);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetName(), "Box");
        EXPECT_EQ(box->GetViewRect(VIEW_PANEL), (Rect{1, 2, 3, 4}));
        EXPECT_EQ(box->GetViewRect(VIEW_STRUCTURE), (Rect{5, 6, 7, 8}));
        EXPECT_EQ(box->GetScrollPosition(VIEW_PANEL), version > 27 ? (Point{9, 10}) : Point{});
        EXPECT_EQ(box->GetScrollPosition(VIEW_STRUCTURE), version > 27 ? (Point{11, 12}) : Point{});
        EXPECT_EQ(box->GetOpenViews(), version > 8 ? 0x180 : 0);
        EXPECT_EQ(box->GetSkinName(), version >= 48 ? "Blue" : "default");
        // The list has 128 entries even when the version stores no names; they are then all empty.
        ASSERT_EQ(box->GetProgramNames().size(), 128u);
        EXPECT_EQ(box->GetProgramName(0), version >= 50 ? "A" : "");
        EXPECT_EQ(box->GetProgramName(1), version >= 50 ? "B" : "");
        EXPECT_EQ(box->GetProgramName(2), "");
        EXPECT_EQ(box->GetCurrentProgram(), version >= 50 ? 1 : 0);
    }
}

TEST_F(ContainerRecords, OpenViewsAreReopenedAndClosed) {
    // Declared before the container, so it is destroyed after it and outlives the object that was
    // loaded into it.
    test::TestDocumentWithApp doc;
    const Bytes bytes = OldContainer(kCurrentFileVersion, SampleFields());
    std::unique_ptr<CContainer> box = test::LoadRoot(bytes, &doc.document);
    ASSERT_NE(box, nullptr);
    box->ReopenViews();
    // Fatal, because the lines below index both entries. Reopening asks for the structure view
    // first and the panel view second.
    ASSERT_EQ(doc.document.m_view_requests.size(), 2u);
    EXPECT_EQ(doc.document.m_view_requests[0].view_kind, VIEW_STRUCTURE);
    EXPECT_EQ(doc.document.m_view_requests[1].view_kind, VIEW_PANEL);
    EXPECT_EQ(doc.document.m_view_requests[1].title, "Box");
    EXPECT_EQ(doc.document.m_view_requests[1].object, box.get());
    box->OnViewClosed(VIEW_PANEL);
    // Closing the panel clears only its own bit: 0x180 without 0x80 leaves 0x100, the structure
    // view still open.
    EXPECT_EQ(box->GetOpenViews(), 0x100);
}

// Everything else counts on 128 programs and a current one among them.
TEST_F(ContainerRecords, ProgramNamesAreMadeOneHundredTwentyEightAndTheCurrentOneValid) {
    struct Case {
        int names;
        int32_t stored_current;
        int current;
    };
    // A stored current program outside 0 to 127 becomes 0 and is not clamped to the nearest end:
    // 128, -1, 1000 and INT_MIN all give 0, while 127 stays. Of 200 names the first 128 are kept,
    // and shorter lists are filled up.
    const Case cases[] = {{0, 0, 0},       {3, 2, 2},     {128, 127, 127}, {200, 5, 5},
                          {128, 128, 0},   {128, -1, 0},  {3, 1000, 0},    {3, INT_MIN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.names << " names, current " << c.stored_current);
        test::OldContainerFields f = SampleFields();
        f.program_names.clear();
        for (int i = 0; i < c.names; ++i) f.program_names.push_back("P" + std::to_string(i));
        f.current_program = c.stored_current;
        std::unique_ptr<CContainer> box = test::LoadRoot(OldContainer(kCurrentFileVersion, f));
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->GetProgramNames().size(), 128u);
        EXPECT_EQ(box->GetCurrentProgram(), c.current);
        for (int i = 0; i < 128; ++i) {
            // With 3 names, entries 0 to 2 are P0 to P2 and entries 3 to 127 are empty; with 200
            // names, all 128 entries are filled.
            const std::string expected = i < c.names ? "P" + std::to_string(i) : "";
            ASSERT_EQ(box->GetProgramName(i), expected) << i;
        }
    }
}

// A version-9 file: the children are an old object list in which an old
// wire becomes a CLine2 and an old panel box a "Panel Group" module (when
// that module can be made; otherwise it is dropped).
Bytes Version9WithOldObjects() {
    const int v = 9;
    Archive ar;
    // The numbers in the comments are the archive's running object numbers. A new class tag uses
    // two, one for the class and one for the object, while a class reference uses one for the
    // object alone. Adding or moving an object shifts all later numbers, and the references to 3,
    // 5, 6 and 8 must follow.
    test::WriteNewClassTag(ar, "CContainer", 95);  // 1, the container 2
    ar.WriteCount(0);                              // its plugs
    test::WriteCugRecordEnd(ar, v, "Main", 3, false, Rect{});
    // Two modules, one wire and one panel box; the count must match the objects written below.
    ar.WriteCount(4);
    test::WriteNewClassTag(ar, "CUG", 1);  // 3, module A 4
    ar.WriteCount(1);
    test::WriteNewClassTag(ar, "CPlug2", 2);  // 5, plug 6
    test::WritePlugRecord(ar, 0, "1");
    test::WriteCugRecordEnd(ar, v, "A", 0, false, Rect{});
    test::WriteClassReference(ar, 3);  // module B 7
    ar.WriteCount(1);
    test::WriteClassReference(ar, 5);  // plug 8
    test::WritePlugRecord(ar, 0, "2");
    test::WriteCugRecordEnd(ar, v, "B", 0, false, Rect{});
    test::WriteNewClassTag(ar, "CLine", 1);  // 9, wire 10
    test::WriteGraphicObjectRecord(ar, v, 42, Rect{});
    // The source end comes first: 6 is the plug of A and 8 the plug of B, which the test expects
    // as GetFrom and GetTo.
    test::WriteObjectReference(ar, 6);
    test::WriteObjectReference(ar, 8);
    test::WriteNewClassTag(ar, "CPanelBox", 1);  // 11, box 12
    test::WriteGraphicObjectRecord(ar, v, 43, Rect{10, 20, 110, 70});
    ar.WriteString("Group");
    test::WriteContainerRecordEnd(ar, v, SampleFields());
    return ar.TakeBytes();
}

// Finds out by making one, which is freed again on return. The conversion test needs the answer
// because the expected children depend on it.
bool PanelGroupsCanBeMade() {
    std::unique_ptr<CDocOb> group(CDocOb::CreateFromTypeName("Panel Group"));
    return group != nullptr;
}

TEST_F(ContainerRecords, AVersion9FileConvertsItsOldWiresAndPanelBoxes) {
    std::unique_ptr<CContainer> root = test::LoadRoot(Version9WithOldObjects(), nullptr, 9);
    ASSERT_NE(root, nullptr);
    const std::vector<CUG*> modules = root->GetChildModules();
    CUG* a = test::Child(root.get(), "A");
    CUG* b = test::Child(root.get(), "B");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(CountWires(*root), 1);
    // The wire is the last child although the stream holds it before the panel box, since wires
    // are placed after all other children.
    auto* wire = dynamic_cast<CLine2*>(root->GetChildren().back());
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->GetFrom(), a->GetPlug(0));
    EXPECT_EQ(wire->GetTo(), b->GetPlug(0));
    EXPECT_EQ(wire->GetType(), FindBuiltInType("Line"));
    EXPECT_EQ(wire->GetContainerOb(), root.get());
    // The plugs of such old files list no wires; reading listed it.
    EXPECT_EQ(a->GetPlug(0)->GetWires(), (std::vector<CLine2*>{wire}));
    EXPECT_EQ(b->GetPlug(0)->GetWires(), (std::vector<CLine2*>{wire}));

    if (PanelGroupsCanBeMade()) {
        ASSERT_EQ(modules.size(), 2u);
        // A, B, the group and the wire. The group is a child but is not counted among the child
        // modules, which stay at two.
        ASSERT_EQ(root->GetChildren().size(), 4u);
        // In the stored order, before the wire.
        CDocOb* group = root->GetChildren()[2];
        EXPECT_EQ(group->GetType(), FindBuiltInType("Panel Group"));
        EXPECT_EQ(group->GetName(), "Group");
        EXPECT_EQ(group->GetRect(VIEW_PANEL), (Rect{10, 20, 110, 70}));
    } else {
        EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"A", "B", "Line"}));
    }
}

// From version 10 the children are an int32 count and references; old
// wires are converted below 45 only; old panel boxes are dropped.
Bytes ListWithOldWire(int version, const test::ContainerTypes& t) {
    const int32_t type = t.source->GetTypeIndex();
    Archive ar;
    test::WriteNewClassTag(ar, "CContainer", 95);  // 1, the container 2
    test::WriteCugRecordStart(ar, version, 3, "BI3");
    ar.WriteCount(0);
    test::WriteCugRecordEnd(ar, version, "Main", 3, false, Rect{});
    ar.WriteInt32(4);
    // The first pass introduces the classes CUG and CPlug2, and the second refers back to them by
    // number, so the two passes cannot be exchanged.
    for (int m = 0; m < 2; ++m) {
        // Module A: class 3, object 4, plug class 5, plug 6; module B: 7, plug 8.
        if (m == 0)
            test::WriteNewClassTag(ar, "CUG", 1);
        else
            test::WriteClassReference(ar, 3);
        test::WriteCugRecordStart(ar, version, type, "");
        ar.WriteCount(1);
        if (m == 0)
            test::WriteNewClassTag(ar, "CPlug2", 2);
        else
            test::WriteClassReference(ar, 5);
        test::WritePlugRecord(ar, 0, "0");
        // From version 36 another count follows the plug record. It is zero here, but without it
        // everything after it would be read from the wrong place.
        if (version > 35) ar.WriteCount(0);
        test::WriteCugRecordEnd(ar, version, m == 0 ? "A" : "B", type, false, Rect{0, 0, 20, 20});
    }
    test::WriteNewClassTag(ar, "CLine", 1);  // 9, wire 10
    test::WriteGraphicObjectRecord(ar, version, 42, Rect{});
    test::WriteObjectReference(ar, 6);
    test::WriteObjectReference(ar, 8);
    test::WriteNewClassTag(ar, "CPanelBox", 1);  // 11, box 12
    test::WriteGraphicObjectRecord(ar, version, 43, Rect{});
    ar.WriteString("Group");
    test::WriteContainerRecordEnd(ar, version, SampleFields());
    return ar.TakeBytes();
}

TEST_F(ContainerRecords, OldWiresAreConvertedBelowVersion45Only) {
    // 44 and 45 lie on either side of the gate. At 45 and 58 the wire is dropped, yet its record
    // must still be read past, or the panel box and the end of the container record would not be
    // found.
    for (int version : {10, 44, 45, 58}) {
        SCOPED_TRACE(version);
        std::unique_ptr<CContainer> root = test::LoadRoot(ListWithOldWire(version, s_types), nullptr, version);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetChildModules().size(), 2u);
        EXPECT_EQ(CountWires(*root), version < 45 ? 1 : 0);
        CUG* a = test::Child(root.get(), "A");
        ASSERT_NE(a, nullptr);
        // Module records store their type from version 37.
        if (version > 36) {
            EXPECT_EQ(a->GetType(), s_types.source);
        }
        EXPECT_EQ(a->GetPlug(0)->GetWires().size(), version < 45 ? 1u : 0u);
    }
}

TEST_F(ContainerRecords, AWireWithoutBothEndsIsDroppedAfterReading) {
    std::unique_ptr<CContainer> root(test::NewContainer(s_types));
    CUG* a = root->AddChild(new CUG(s_types.source));
    a->SetName("A");
    CUG* b = root->AddChild(new CUG(s_types.sink));
    b->SetName("B");
    CLine2* broken = PlugOf(a, "Audio Out")->ConnectTo(PlugOf(b, "Audio In"));
    ASSERT_NE(broken, nullptr);
    ASSERT_NE(PlugOf(a, "MIDI Out")->ConnectTo(PlugOf(b, "MIDI In")), nullptr);
    // As a damaged file would have it: the wire names no destination.
    broken->ForgetPlug(PlugOf(b, "Audio In"));
    PlugOf(b, "Audio In")->UnlistWire(broken);

    std::unique_ptr<CContainer> copy = test::LoadRoot(test::Store(root.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CountWires(*copy), 1);
    CUG* a2 = test::Child(copy.get(), "A");
    CUG* b2 = test::Child(copy.get(), "B");
    ASSERT_TRUE(a2 && b2);
    // Dropping the wire must also take it off the list of the plug it still had. The MIDI wire
    // beside it has both ends and stays.
    EXPECT_TRUE(PlugOf(a2, "Audio Out")->GetWires().empty());
    EXPECT_EQ(PlugOf(b2, "MIDI In")->GetConnectedPlug(), PlugOf(a2, "MIDI Out"));
}

// A versionable class: any stored schema is read.
TEST_F(ContainerRecords, AnyStoredSchemaOfTheContainerIsRead) {
    Bytes bytes = OldContainer(kCurrentFileVersion, SampleFields());
    // Makes sure that byte 2 really holds the schema before it is overwritten; if the tag layout
    // changed, the test would stop here and not alter some other field.
    ASSERT_EQ(bytes[2], 95);
    bytes[2] = 80;
    std::unique_ptr<CContainer> box = test::LoadRoot(bytes);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCurrentProgram(), 1);
    // The schema read from the stream does not change the one the class itself carries.
    EXPECT_EQ(CContainer::s_class.m_schema, 95);
    EXPECT_TRUE(CContainer::s_class.m_versionable);
}

TEST_F(ContainerRecords, ChildCountsThatCannotFitAreFormatErrors) {
    // One count is positive but far beyond what the remaining bytes could hold, two are negative,
    // and INT_MAX is the largest an int32 can state.
    for (int32_t count : {1000000, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(count);
        const Bytes bytes = OldContainer(kCurrentFileVersion, SampleFields(), count);
        // Reads through the archive directly, so that the exception and its cause reach the test.
        Archive reader(bytes, DocumentClasses());
        try {
            reader.ReadObject<CContainer>();
            ADD_FAILURE() << "read";
        } catch (const ArchiveException& e) {
            // The cause must be the count itself, not merely the end of the data reached while
            // looking for children.
            EXPECT_EQ(e.GetCause(), ArchiveException::BadCount);
        }
    }
}

// Every cut of a stream fails with the archive's error and leaves nothing
// behind (the address sanitizer build sees leaks and stray frees), also
// after old objects were converted.
TEST_F(ContainerRecords, EveryShortStreamFailsCleanly) {
    std::unique_ptr<CContainer> patch = SamplePatch(s_types);
    struct Stream {
        Bytes bytes;
        int version;
    };
    // Version 44 converts its old wire and 45 drops it, so both paths are cut at each byte.
    const Stream streams[] = {{test::Store(patch.get()), kCurrentFileVersion},
                              {Version9WithOldObjects(), 9},
                              {ListWithOldWire(44, s_types), 44},
                              {ListWithOldWire(45, s_types), 45}};
    for (const Stream& s : streams) {
        SCOPED_TRACE(s.version);
        // Runs from the empty stream to one byte short of the whole. Every one of these must fail,
        // so the last byte of each stream has to be needed by the reader.
        for (size_t size = 0; size < s.bytes.size(); ++size) {
            const std::span<const uint8_t> cut(s.bytes.data(), size);
            Archive reader(cut, DocumentClasses());
            // Has to come before ReadObject, since the stream does not carry its file version and
            // the version gates depend on it.
            reader.SetFileVersion(s.version);
            try {
                // Takes ownership at once, so a container that is read against expectation is
                // freed as well. Any exception of another type is not caught here and fails the
                // test.
                std::unique_ptr<CContainer> root(reader.ReadObject<CContainer>());
                ADD_FAILURE() << "read " << size << " of " << s.bytes.size() << " bytes";
            } catch (const ArchiveException&) {
            }
        }
    }
}

}  // namespace
}  // namespace kv
