// The document object base: its record across the file versions, parameter
// lookup, selection, and what it asks of its container, document and
// application.
#include "document/model/doc_ob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/model/document_classes.h"
#include "document/model/graphic_object.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "tests/document/support/old_records.h"
#include "tests/document/support/test_document_context.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TestDocumentWithApp;

// ---- fixtures ----

// A parameter with a name and a per-program flag.
class NamedParameter : public generic_parameter {
public:
    // Instances differ only in name and per-program flag; the other overrides answer fixed values,
    // since the lookup tests depend on nothing else.
    NamedParameter(std::string name, bool per_program = false)
        : m_name(std::move(name)), m_per_program(per_program) {}
    std::string GetUnitLabel() override { return {}; }
    // FindParameter passes over a parameter that answers true here, unless its second argument is
    // true.
    bool HasPatchValues() override { return m_per_program; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return {}; }
    void SetValueText(const std::string&) override {}
    std::string GetName() override { return m_name; }
    void SetName(const std::string&) override {}
    int GetDatatype() override { return 1; }
    std::string GetEnumList() override { return {}; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }

private:
    std::string m_name;
    bool m_per_program;
};

// An object with what modules add: a name, a rectangle per view kind, plugs
// and parameters (plugs first), and idle work for a number of passes.
class TestOb : public CDocOb {
public:
    explicit TestOb(Module_Info* type = nullptr, std::string name = {})
        : CDocOb(type), m_name(std::move(name)) {}

    std::string GetName() const override { return m_name; }
    // A kind that was never set answers an empty rectangle; find, unlike operator[], adds no entry
    // to the map.
    Rect GetRect(int kind) const override {
        auto it = m_rects.find(kind);
        return it == m_rects.end() ? Rect{} : it->second;
    }
    void SetRect(int kind, const Rect& rect) override { m_rects[kind] = rect; }
    // The decrement comes before the comparison: a start value of 2 answers true once (1 > 0) and
    // then false (0), while a start value of 0 answers false at once (-1).
    bool IdleUpdate() override { return --m_idle_passes > 0; }
    // The caller must delete the iterator, and deleting it also deletes the two list iterators it
    // was given. The counter shows how many walks a lookup started.
    GenericIterator<generic_parameter>* CreateParameterIterator() override {
        ++m_iterators_made;
        return new DualIterator(new it_parameter_list(m_plugs), new it_parameter_list(m_params));
    }

    std::string m_name;
    std::map<int, Rect> m_rects;
    int m_idle_passes = 0;
    int m_iterators_made = 0;
    // These pointers are borrowed: the object never deletes them, and the tests keep the
    // parameters on the stack.
    std::vector<generic_parameter*> m_plugs;
    std::vector<generic_parameter*> m_params;
};

// A container stand-in: owns its children, stores them after its CDocOb
// record, then an int32.
class TestHolder : public CDocOb, public DocObHolder {
public:
    static const RuntimeClass s_class;

    explicit TestHolder(DocumentContext* document = nullptr) : m_document(document) {}
    // Each child is unlinked before it is deleted, so its destructor finds neither this
    // half-destroyed holder nor a document behind it.
    ~TestHolder() override {
        for (CDocOb* child : m_children) {
            child->SetContainer(nullptr);
            delete child;
        }
    }
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Both directions must keep the same order: base record, children, tail. Because the tail
    // comes last, a base record or list that took too many or too few bytes shows up as a wrong
    // m_tail or a failed read.
    void Serialize(Archive& ar) override {
        CDocOb::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteObjectList(m_children);
            ar.WriteInt32(m_tail);
            return;
        }
        m_children = ar.ReadOwnedObjectList<CDocOb>();
        // Null entries go before the loop below, because the loops over m_children use every entry
        // without a check.
        std::erase(m_children, nullptr);
        // A child's container is set here, after the whole list has been read; nothing in the
        // child's own record supplies it.
        for (CDocOb* child : m_children) child->SetContainer(this);
        m_tail = ar.ReadInt32();
    }
    // The list is cleared without deleting. After a failed read the children are deleted
    // separately, and the destructor would otherwise delete them a second time.
    void OnLoadAborted() override {
        m_children.clear();
        CDocOb::OnLoadAborted();
    }

    CDocOb* HolderAsDocOb() override { return this; }
    // As the container does: the child is not told that it left.
    void RemoveChild(CDocOb* child) override { std::erase(m_children, child); }
    // The last entry is the front one, so moving to the front means taking the child out and
    // appending it: {wire, other} becomes {other, wire}.
    void BringLineToFront(CDocOb* child) override {
        std::erase(m_children, child);
        m_children.push_back(child);
    }
    // A document given to the constructor wins. Without one the base class answers by way of the
    // container, which is how a nested holder reaches the root's document.
    DocumentContext* GetDocument() override {
        return m_document ? m_document : CDocOb::GetDocument();
    }
    // The document is asked at each call, so a change of its edit permission takes effect at once.
    // Without a document the answer is false.
    bool IsEditable() override {
        DocumentContext* document = GetDocument();
        return document && document->IsEditAllowed();
    }
    // Passing false as the second argument keeps each call from being exclusive, so a child does
    // not come back here to deselect its siblings.
    void SelectChildren(bool select, CDocOb* except) override {
        for (CDocOb* child : m_children) {
            if (child != except) child->SetSelected(select, false);
        }
    }

    // Takes ownership: the destructor deletes the child, so it must come from new. The child is
    // returned so that creating and using it can be one expression.
    CDocOb* Add(CDocOb* child) {
        m_children.push_back(child);
        child->SetContainer(this);
        return child;
    }

    // Not owned, and null for a holder that relies on its container. The tests declare the
    // document before the holder, so it outlives the holder.
    DocumentContext* m_document;
    std::vector<CDocOb*> m_children;
    int32_t m_tail = 0x11223344;
};

// The name is what a stored class tag carries, and the creator function lets the archive make an
// empty holder when it meets that name.
const RuntimeClass TestHolder::s_class{"TestHolder", 1, false, &CreateSerializable<TestHolder>,
                                       &CDocOb::s_class};

// Copies the document's registry and adds the holder, so an archive can also build TestHolder. The
// lambda runs once, on the first call.
const ClassRegistry& TestClasses() {
    static const ClassRegistry classes = [] {
        ClassRegistry c = DocumentClasses();
        c.Add(&TestHolder::s_class);
        return c;
    }();
    return classes;
}

struct Notice {
    int code;
    intptr_t data;
    // Comparing whole notices lets a test check the complete sequence, which also catches a notice
    // too many.
    friend bool operator==(const Notice&, const Notice&) = default;
};

// The sender is not recorded, so a test that watches several objects needs one recorder for each.
struct NoticeRecorder : Notifiable {
    void OnNotify(Notifier*, int code, intptr_t data) override { seen.push_back({code, data}); }
    std::vector<Notice> seen;
};

// Tests run with the built-in module types in the database.
class DocOb : public ::testing::Test {
protected:
    // The database is attached once for the whole suite and released after its last test. The
    // DocObWithoutDatabase suite depends on that release, since it requires that no database is
    // attached.
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-doc-ob-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // The tests compare this pointer with the type a record resolved to, so lookup by name and
    // lookup by position or identifier must end at the same entry.
    static Module_Info* Type(const char* name) {
        Module_Info_List* database = GetModuleDatabase();
        return database->GetType(database->FindBuiltInByName(name));
    }
};

// ---- the record ----

TEST_F(DocOb, RecordIsGatedOnTheFileVersion) {
    Module_Info* const vca = Type("VCA");
    Module_Info* const delay = Type("Delay");
    ASSERT_NE(vca, nullptr);
    ASSERT_NE(delay, nullptr);
    // The table below relies on this: position 13 and identifier BI13 must both stand for the VCA
    // type.
    ASSERT_EQ(vca->GetId(), "BI13");
    // The first position after the last type, and so the smallest index that has to be refused.
    const int32_t past_end = GetModuleDatabase()->TypeCount();

    struct Case {
        int version;
        int32_t index;       // written for versions 8..78
        const char* id;      // written from 79
        size_t consumed;
        Module_Info* type;   // the type afterwards (it starts as Delay)
    };
    // Version 7 has no record, so nothing is read. Versions 8 to 58 store a four-byte index and a
    // two-byte parent reference; from 59 the reference is gone. From 79 a string replaces the
    // index: one length byte and the identifier, so BI13 takes 1 + 4 bytes. A refused value is
    // still read in full, which keeps the position right for whatever follows.
    const Case cases[] = {
        {7, 13, "BI13", 0, delay},
        {8, 13, "", 4 + 2, vca},
        {58, 13, "", 4 + 2, vca},
        {59, 13, "", 4, vca},
        {78, 13, "", 4, vca},
        {79, 0, "BI13", 1 + 4, vca},
        {kCurrentFileVersion, 0, "BI13", 1 + 4, vca},
        // Positions outside the database and unknown identifiers keep the type.
        {60, past_end, "", 4, delay},
        {60, 99999, "", 4, delay},
        {60, -1, "", 4, delay},
        {58, 99999, "", 4 + 2, delay},
        {79, 0, "BI99999", 1 + 7, delay},
        {79, 0, "", 1, delay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " index " + std::to_string(c.index) +
                     " id " + c.id);
        Archive writer;
        test::WriteDocObRecord(writer, c.version, c.index, c.id);
        writer.WriteBytes("\xAB\xAB\xAB", 3);  // what follows the record stays unread
        const Bytes bytes = writer.TakeBytes();

        Archive reader(bytes, DocumentClasses());
        // The version has to be set before Serialize, which picks the layout by it.
        reader.SetFileVersion(c.version);
        // Starting with Delay instead of no type tells a type that was kept from one that was
        // cleared.
        TestOb ob(delay);
        ob.Serialize(reader);
        EXPECT_EQ(reader.Position(), c.consumed);
        EXPECT_EQ(ob.GetType(), c.type);
    }
}

TEST_F(DocOb, RecordStoresTheTypeIdentifierAndReadsItBack) {
    CDocOb typed(Type("VCA"));
    CDocOb untyped;
    Archive writer;
    writer.WriteObject(&typed);
    writer.WriteObject(&untyped);
    const Bytes bytes = writer.TakeBytes();
    // 0xFFFF announces a new class, followed by the class's version 1, the name length 6 and the
    // name. The first object's own data is then the length 4 and BI13.
    const Bytes expected = {0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00, 'C', 'D', 'o', 'c', 'O', 'b',
                            0x04, 'B', 'I', '1', '3',
                            0x01, 0x80, 0x00};  // the class again by index, then ""
    EXPECT_EQ(bytes, expected);

    Archive reader(bytes, DocumentClasses());
    std::unique_ptr<CDocOb> first(reader.ReadObject<CDocOb>());
    std::unique_ptr<CDocOb> second(reader.ReadObject<CDocOb>());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetType(), Type("VCA"));
    // The empty identifier leaves the type as it was, which is null in a newly made object.
    EXPECT_EQ(second->GetType(), nullptr);
    EXPECT_EQ(reader.BytesLeft(), 0u);
}

// A child of a version-58 document names its parent by a back-reference,
// which is read and dropped.
TEST_F(DocOb, OldRecordReadsTheParentBackReference) {
    Archive writer;
    // Classes and objects share one numbering in the archive. The holder's class takes 1 and the
    // holder 2, so the child's class is 3 and the child 4.
    test::WriteNewClassTag(writer, "TestHolder", 1);  // class 1, object 2
    test::WriteDocObRecord(writer, 58, 3, "");        // "Container"
    writer.WriteCount(1);
    test::WriteNewClassTag(writer, "CDocOb", 1);  // class 3, object 4
    // The child's record is spelled out field by field so that its parent reference can name the
    // holder: index 13, then object number 2.
    writer.WriteInt32(13);
    writer.WriteUInt16(2);  // the holder, stored earlier
    writer.WriteInt32(7);
    const Bytes bytes = writer.TakeBytes();

    Archive reader(bytes, TestClasses());
    reader.SetFileVersion(58);
    std::unique_ptr<TestHolder> holder(reader.ReadObject<TestHolder>());
    ASSERT_NE(holder, nullptr);
    // No bytes left, together with the tail of 7 checked below, shows that the two bytes of the
    // reference were consumed and the list ended where it should.
    EXPECT_EQ(reader.BytesLeft(), 0u);
    EXPECT_EQ(holder->GetType(), Type("Container"));
    ASSERT_EQ(holder->m_children.size(), 1u);
    EXPECT_EQ(holder->m_children[0]->GetType(), Type("VCA"));
    // This link comes from TestHolder::Serialize, which sets it for each child after the list is
    // read.
    EXPECT_EQ(holder->m_children[0]->GetContainerOb(), holder.get());
    EXPECT_EQ(holder->m_tail, 7);
}

// Every cut of a stored graph fails with the archive's error; the objects
// made so far are deleted without reaching one another (ASan checks).
TEST_F(DocOb, DamagedGraphFailsCleanly) {
    TestHolder holder;
    // TestOb has no runtime class of its own, so this child is stored and read back as a plain
    // CDocOb.
    holder.Add(new TestOb(Type("VCA")));
    holder.Add(new CDocOb(Type("Delay")));
    Archive writer;
    writer.WriteObject(&holder);
    const Bytes bytes = writer.TakeBytes();

    {
        // The uncut bytes must load first; otherwise the failures below would prove nothing about
        // the cuts.
        Archive reader(bytes, TestClasses());
        std::unique_ptr<TestHolder> copy(reader.ReadObject<TestHolder>());
        ASSERT_EQ(copy->m_children.size(), 2u);
        EXPECT_EQ(copy->m_children[0]->GetType(), Type("VCA"));
        EXPECT_EQ(copy->m_children[1]->GetType(), Type("Delay"));
        EXPECT_EQ(copy->m_children[1]->GetContainerOb(), copy.get());
    }
    // The cuts run from no bytes at all to one byte short of the whole. The tail is stored last,
    // so even the longest part lacks a piece of it and must throw.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        Archive reader(part, TestClasses());
        EXPECT_THROW(reader.ReadObject<TestHolder>(), ArchiveException);
    }
}

// A failed read forgets the container: the object's end then reaches
// neither the container nor its document, whichever is deleted first.
TEST_F(DocOb, AbortedLoadForgetsTheContainer) {
    TestDocumentWithApp doc;
    auto* holder = new TestHolder(&doc.document);
    CDocOb* child = holder->Add(new CDocOb());
    // Both objects are told before either is deleted. The holder drops its list, so deleting it
    // leaves the child alive for the delete that follows.
    holder->OnLoadAborted();
    child->OnLoadAborted();
    delete holder;
    delete child;
    // A destructor that still reached the document would have left an NC_OBJECT_DELETED notice
    // here.
    EXPECT_TRUE(doc.document.m_view_notices.empty());
}

TEST(DocObWithoutDatabase, TypeStaysWhenNoDatabaseIsAttached) {
    ASSERT_EQ(GetModuleDatabase(), nullptr);
    Archive writer;
    writer.WriteString("BI13");
    const Bytes bytes = writer.TakeBytes();
    Archive reader(bytes, DocumentClasses());
    CDocOb ob;
    // The identifier cannot be looked up, but it is still read in full, so a record after it would
    // start at the right place.
    ob.Serialize(reader);
    EXPECT_EQ(ob.GetType(), nullptr);
    EXPECT_EQ(reader.BytesLeft(), 0u);
    EXPECT_EQ(CDocOb::CreateFromTypeName("Container"), nullptr);
}

TEST(GraphicObject, RecordIsGatedOnTheFileVersion) {
    const Rect rect{10, 20, 110, 220};
    struct Case {
        int version;
        size_t consumed;
        int32_t id;
    };
    // The id adds four bytes from version 8 on. A version-7 record has none, so the object keeps
    // -1 although the helper is given 42 in every case.
    const Case cases[] = {{7, 2 + 16, -1}, {8, 4 + 2 + 16, 42}, {kCurrentFileVersion, 4 + 2 + 16, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Archive writer;
        test::WriteGraphicObjectRecord(writer, c.version, 42, rect);
        const Bytes bytes = writer.TakeBytes();
        Archive reader(bytes, DocumentClasses());
        reader.SetFileVersion(c.version);
        CGraphicObject ob;
        ob.Serialize(reader);
        EXPECT_EQ(reader.Position(), c.consumed);
        EXPECT_EQ(reader.BytesLeft(), 0u);
        EXPECT_EQ(ob.GetId(), c.id);
        EXPECT_EQ(ob.GetRect(), rect);
    }
}

// ---- parameters ----

TEST(DocObParameters, PlugsHideTheModulesOwnParametersOfTheSameName) {
    NamedParameter plug_title("Title");
    NamedParameter plug_gain("Gain");
    NamedParameter own_title("Title");
    NamedParameter per_program("Level", true);
    TestOb ob;
    ob.m_plugs = {&plug_title, &plug_gain};
    ob.m_params = {&own_title, &per_program};

    // Both lists hold a Title. The walk starts with the plugs and stops at the first match, so the
    // plug is the answer.
    EXPECT_EQ(ob.FindParameter("Title"), &plug_title);
    EXPECT_EQ(ob.FindParameter("Gain"), &plug_gain);
    // A per-program parameter counts as absent unless the caller asks for it with the second
    // argument.
    EXPECT_EQ(ob.FindParameter("Level"), nullptr);
    EXPECT_EQ(ob.FindParameter("Level", true), &per_program);
    // Names must match whole and in case: neither another capital nor a leading part is enough.
    EXPECT_EQ(ob.FindParameter("title"), nullptr);
    EXPECT_EQ(ob.FindParameter("Titl"), nullptr);
    // Six lookups have run so far, and each made exactly one iterator, whether it found something
    // or not.
    EXPECT_EQ(ob.m_iterators_made, 6);

    // With the plugs gone the module's own Title is found: it was hidden, not removed.
    ob.m_plugs.clear();
    EXPECT_EQ(ob.FindParameter("Title"), &own_title);

    CDocOb plain;
    // The base class has no parameters but still hands out an iterator, which is done right after
    // First, so a caller can loop over any object in the same way.
    EXPECT_EQ(plain.FindParameter(""), nullptr);
    std::unique_ptr<GenericIterator<generic_parameter>> it(plain.CreateParameterIterator());
    it->First();
    EXPECT_TRUE(it->IsDone());
}

TEST(DocObParameters, DualIteratorChainsBothWalksAndOwnsThem) {
    NamedParameter a("a"), b("b"), c("c");
    using List = std::vector<generic_parameter*>;
    struct Case {
        List first;
        List second;
    };
    // These cover two empty lists, an empty list on either side, and the step from one list to the
    // other. With an empty first list, First itself must already move on to the second.
    const Case cases[] = {{{}, {}}, {{&a}, {}}, {{}, {&b}}, {{&a, &b}, {&c}}, {{&a}, {&b, &c}}};

    // Counts the iterators alive, so the test sees the chain delete both.
    static int alive = 0;
    // The counter is static because a local class may not use the automatic variables of the
    // function around it.
    struct Counted : it_parameter_list {
        explicit Counted(const List& list) : it_parameter_list(list) { ++alive; }
        ~Counted() override { --alive; }
    };
    for (const Case& k : cases) {
        List expected = k.first;
        expected.insert(expected.end(), k.second.begin(), k.second.end());
        {
            // The chain takes over both iterators. The block ends its life before the counter is
            // checked for zero.
            DualIterator it(new Counted(k.first), new Counted(k.second));
            for (int round = 0; round < 2; ++round) {  // First starts again
                List seen;
                for (it.First(); !it.IsDone(); it.Next()) seen.push_back(it.CurrentItem());
                EXPECT_EQ(seen, expected);
            }
            // Both rounds used the same two iterators; starting again neither makes nor deletes
            // one.
            EXPECT_EQ(alive, 2);
        }
        EXPECT_EQ(alive, 0);
    }
}

// ---- selection ----

TEST(DocObSelection, SetSelectedNotifiesChangesAndExclusiveDeselectsTheSiblings) {
    TestHolder holder;
    CDocOb* a = holder.Add(new CDocOb());
    CDocOb* b = holder.Add(new CDocOb());
    CDocOb* c = holder.Add(new CDocOb());
    NoticeRecorder seen_a, seen_b, seen_c;
    a->AddNotifiable(&seen_a);
    b->AddNotifiable(&seen_b);
    c->AddNotifiable(&seen_c);

    a->SetSelected(true, false);
    a->SetSelected(true, false);  // unchanged: silent
    b->SetSelected(true, false);
    // Two calls gave one notice: only a change of the flag is announced, with the new state as its
    // data.
    EXPECT_EQ(seen_a.seen, (std::vector<Notice>{{NC_HIGHLIGHT_CHANGED, 1}}));

    // Already selected, but exclusive still deselects the others.
    a->SetSelected(true, true);
    // The flag of a did not change, so its count stays at 1. The exclusive call reached the
    // siblings through the holder's SelectChildren, with a as the exception.
    EXPECT_EQ(seen_a.seen.size(), 1u);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(seen_b.seen, (std::vector<Notice>{{NC_HIGHLIGHT_CHANGED, 1}, {NC_HIGHLIGHT_CHANGED, 0}}));
    // c was never selected, so deselecting it changes nothing and stays silent.
    EXPECT_TRUE(seen_c.seen.empty());

    a->SetSelected(false, false);
    EXPECT_EQ(seen_a.seen.back(), (Notice{NC_HIGHLIGHT_CHANGED, 0}));

    // Without a container exclusive has nobody to deselect.
    CDocOb alone;
    alone.SetSelected(true, true);
    EXPECT_TRUE(alone.IsSelected());
}

TEST(DocObSelection, ChildrenOfASelectedContainerCountAsSelected) {
    TestHolder outer;
    auto* inner = static_cast<TestHolder*>(outer.Add(new TestHolder()));
    CDocOb* child = inner->Add(new CDocOb());
    EXPECT_FALSE(child->IsSelected());
    // Only the flag of outer is set. The child's answer comes from climbing its containers,
    // through inner to outer.
    outer.SetSelected(true, false);
    EXPECT_TRUE(child->IsSelected());
    // The child's own flag stays false, so deselecting outer is enough to bring back the earlier
    // answer.
    EXPECT_FALSE(child->GetSelectedFlag());
    outer.SetSelected(false, false);
    EXPECT_FALSE(child->IsSelected());
}

// ---- defaults and what the object asks of others ----

TEST_F(DocOb, PlainObjectAnswersEmptyForEveryViewKind) {
    CDocOb ob(Type("VCA"));
    // The braced list needs one type for all entries, hence the conversions to int.
    for (int kind : {0, int{VIEW_PANEL}, int{VIEW_STRUCTURE}, int{VIEW_PROPERTIES}}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(ob.GetViewRect(kind), Rect{});
        EXPECT_EQ(ob.GetRect(kind), Rect{});
        EXPECT_EQ(ob.GetScrollPosition(kind), Point{});
        EXPECT_EQ(ob.CreateFrame(kind), nullptr);
    }
    EXPECT_EQ(ob.GetName(), "");
    EXPECT_FALSE(ob.IdleUpdate());
    generic_feature* feature = nullptr;
    EXPECT_FALSE(ob.GetFeature(0, feature));
    // The flags come from the type, so an object without one answers 0.
    EXPECT_EQ(ob.GetTypeFlags(), 0x100);
    EXPECT_EQ(CDocOb().GetTypeFlags(), 0);
    EXPECT_EQ(ob.GetDocument(), nullptr);
    EXPECT_FALSE(ob.IsEditable());
}

TEST_F(DocOb, DocumentIsReachedThroughTheContainer) {
    TestDocumentWithApp doc;
    TestHolder root(&doc.document);
    // sub has no document of its own, so a question from ob climbs through sub to root before it
    // finds one.
    auto* sub = static_cast<TestHolder*>(root.Add(new TestHolder()));
    CDocOb* ob = sub->Add(new CDocOb());
    EXPECT_EQ(ob->GetDocument(), &doc.document);
    EXPECT_TRUE(ob->IsEditable());
    doc.document.m_edit_allowed = false;
    EXPECT_FALSE(ob->IsEditable());

    ob->SetModified();
    EXPECT_EQ(doc.document.m_modified_calls, 1);
    EXPECT_TRUE(doc.document.m_modified);
}

TEST_F(DocOb, DeleteUnlinksMarksTheDocumentAndTellsTheViews) {
    TestDocumentWithApp doc;
    TestHolder root(&doc.document);
    CDocOb* keep = root.Add(new CDocOb());
    CDocOb* gone = root.Add(new CDocOb());
    // Kept for comparison only. After Delete the object is gone, and this pointer must not be
    // followed.
    CDocOb* const address = gone;
    // Delete ends with the object destroying itself, so it may be called only on one made with
    // new, and the object must not be used afterwards.
    gone->Delete();
    EXPECT_EQ(root.m_children, std::vector<CDocOb*>{keep});
    EXPECT_EQ(doc.document.m_modified_calls, 1);
    // Its destruction tells the views, which drop what shows it.
    ASSERT_EQ(doc.document.m_view_notices.size(), 1u);
    EXPECT_EQ(doc.document.m_view_notices[0].code, NC_OBJECT_DELETED);
    EXPECT_EQ(doc.document.m_view_notices[0].object, address);

    // A container that forgets the leaving object still gets the document
    // marked: it is found before the object leaves.
    struct Forgetful : TestHolder {
        using TestHolder::TestHolder;
        void RemoveChild(CDocOb* child) override {
            TestHolder::RemoveChild(child);
            child->SetContainer(nullptr);
        }
    };
    Forgetful forgetful(&doc.document);
    forgetful.Add(new CDocOb())->Delete();
    EXPECT_EQ(doc.document.m_modified_calls, 2);
    // Still one notice: this object had lost its container before it was destroyed, so its
    // destructor had no way to the document's views.
    EXPECT_EQ(doc.document.m_view_notices.size(), 1u);

    // Without a document nothing is marked.
    (new CDocOb())->Delete();
    EXPECT_EQ(doc.document.m_modified_calls, 2);
}

TEST_F(DocOb, CommandsOpenPropertiesAndHelp) {
    TestDocumentWithApp doc;
    TestHolder root(&doc.document);
    auto* named = static_cast<TestOb*>(root.Add(new TestOb(Type("VCA"), "Amp")));
    auto* same = static_cast<TestOb*>(root.Add(new TestOb(Type("VCA"), "VCA")));

    named->OnCommand(0, CMD_PROPERTIES);
    same->OnCommand(0, CMD_PROPERTIES);
    ASSERT_EQ(doc.document.m_view_requests.size(), 2u);
    EXPECT_EQ(doc.document.m_view_requests[0].object, named);
    EXPECT_EQ(doc.document.m_view_requests[0].view_kind, VIEW_PROPERTIES);
    // The title is the type's name, followed by the object's own name in quotes when the two
    // differ. The second object is itself named VCA, so its title is just that.
    EXPECT_EQ(doc.document.m_view_requests[0].title, "VCA 'Amp'");
    EXPECT_EQ(doc.document.m_view_requests[0].position, -1);
    EXPECT_EQ(doc.document.m_view_requests[1].title, "VCA");

    named->OnCommand(0, CMD_HELP);
    EXPECT_EQ(doc.app.m_help_topics, std::vector<std::string>{"Modules.htm#mod_13"});

    // A command the object does not handle adds neither a view request nor a help topic.
    named->OnCommand(0, 34913);
    EXPECT_EQ(doc.document.m_view_requests.size(), 2u);
    EXPECT_EQ(doc.app.m_help_topics.size(), 1u);

    // Without a document the commands do nothing.
    TestOb alone(Type("VCA"), "x");
    alone.OnCommand(0, CMD_PROPERTIES);
    alone.OnCommand(0, CMD_HELP);
}

TEST_F(DocOb, IdleUpdatesGoThroughTheApplicationsIdleList) {
    TestDocumentWithApp doc;
    TestHolder root(&doc.document);
    auto* busy = static_cast<TestOb*>(root.Add(new TestOb()));
    auto* idle = static_cast<TestOb*>(root.Add(new TestOb()));
    busy->m_idle_passes = 2;  // wants more after the first update, not after the next
    idle->m_idle_passes = 0;  // needs no polling
    // Starting runs one update at once and lists the object only if it wants more. busy goes from
    // 2 to 1 and is listed; idle goes from 0 to -1 and is not.
    busy->StartIdleUpdates();
    idle->StartIdleUpdates();
    EXPECT_EQ(doc.app.m_idle, std::vector<CDocOb*>{busy});
    // This pass takes busy from 1 to 0, so it wants no more and leaves the list.
    doc.app.OnIdle();
    EXPECT_EQ(doc.app.m_idle, std::vector<CDocOb*>{});

    busy->m_idle_passes = 10;
    busy->StartIdleUpdates();
    // Stopping takes the object off the list although nine of its ten passes remain.
    busy->StopIdleUpdates();
    EXPECT_TRUE(doc.app.m_idle.empty());

    // Without a document there is no application to reach, so both calls just return.
    TestOb alone;
    alone.m_idle_passes = 10;
    alone.StartIdleUpdates();
    alone.StopIdleUpdates();
}

TEST(DocObPlacement, BringToFrontAndMoveTo) {
    TestHolder holder;
    CDocOb* wire = holder.Add(new TestOb());
    CDocOb* other = holder.Add(new TestOb());
    wire->BringToFront();
    EXPECT_EQ(holder.m_children, (std::vector<CDocOb*>{other, wire}));

    auto* ob = static_cast<TestOb*>(other);
    ob->SetRect(VIEW_STRUCTURE, Rect{10, 20, 50, 80});
    ob->SetRect(VIEW_PANEL, Rect{1, 1, 2, 2});
    // The size is kept: the rectangle is 40 wide and 60 high, so its new right and bottom are -5 +
    // 40 = 35 and 100 + 60 = 160. Only the rectangle of the given view kind moves.
    ob->MoveTo(-5, 100, VIEW_STRUCTURE);
    EXPECT_EQ(ob->GetRect(VIEW_STRUCTURE), (Rect{-5, 100, 35, 160}));
    EXPECT_EQ(ob->GetRect(VIEW_PANEL), (Rect{1, 1, 2, 2}));

    CDocOb plain;
    plain.BringToFront();  // no container: nothing to ask
    plain.MoveTo(5, 5, VIEW_PANEL);
}

TEST(DocObPlacement, BuildViewAsksTheInstalledGui) {
    struct RecordingGui : DocumentGui {
        void BuildPropertiesView(CVisualOb* target, CDocOb* object) override {
            calls.push_back({target, object});
        }
        std::vector<std::pair<CVisualOb*, CDocOb*>> calls;
    };
    CDocOb ob;
    // This address is never followed; it only has to be recognised when it arrives at the GUI.
    auto* const target = reinterpret_cast<CVisualOb*>(0x2000);
    ob.BuildView(target);  // no GUI: nothing happens

    RecordingGui gui;
    SetDocumentGui(&gui);
    ob.BuildView(target);
    // The installed GUI is global while gui lives on the stack. It is taken out before the checks,
    // because a failing ASSERT returns at once and would leave a dangling pointer behind.
    SetDocumentGui(nullptr);
    ASSERT_EQ(gui.calls.size(), 1u);
    EXPECT_EQ(gui.calls[0].first, target);
    EXPECT_EQ(gui.calls[0].second, &ob);
}

}  // namespace
}  // namespace kv
