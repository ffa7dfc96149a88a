// The archive's byte encoding: golden bytes for each form the writer
// produces, round trips, the forms only readers meet, and damaged streams.
#include "document/archive/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that hex values and character literals can share one braced list without narrowing
// errors. The cast keeps the low eight bits of each value.
Bytes B(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Adds neither a length nor a terminator. Callers spell the length prefix out themselves, as in
// B({5, 0}) ahead of a five-letter class name.
Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Comparing hex text instead of byte vectors makes a failed expectation print both streams in
// readable form.
std::string Hex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (std::uint8_t b : bytes) {
        // Two digits, a space and the terminating zero fill the four bytes of buf exactly.
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

// The range is half open, so 0 to 10 gives ten bytes. Nothing is checked here: to must not exceed
// the size, which is why some tests assert the size first.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + from, bytes.begin() + to);
}

// ---- test classes ----

// Every test object is counted, so a test can check that a failed read
// leaves nothing behind and that nothing is deleted twice.
std::set<const void*>& Live() {
    // Built on the first call, so it exists before the first tracked object registers itself,
    // whatever the order of static initialisation.
    static std::set<const void*> live;
    return live;
}

class Tracked : public Serializable {
public:
    Tracked() { Live().insert(this); }
    // erase returns how many entries went. A second destruction of the same address finds none and
    // gives 0, which fails the expectation.
    ~Tracked() override { EXPECT_EQ(Live().erase(this), 1u) << "deleted twice"; }
    // An implicit copy would not add itself to the live set, and its destructor would then be
    // reported as a double delete.
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
};

class Leaf : public Tracked {
public:
    Leaf() = default;
    Leaf(int value, std::string text) : m_value(value), m_text(std::move(text)) {}
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The record carries no field names or tags, so both branches must handle the fields in the
    // same order. The value 7 with text "x" becomes 7, 0, 0, 0, 1, 'x'.
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteInt32(m_value);
            ar.WriteString(m_text);
        } else {
            m_value = ar.ReadInt32();
            m_text = ar.ReadString();
        }
    }
    int m_value = 0;
    std::string m_text;
};
// In order: the name stored in the stream, the schema, whether other schemas are accepted on
// reading, the factory, and the base class. The name and schema end up in the golden bytes below,
// so changing them breaks those tests.
const RuntimeClass Leaf::s_class{"TLeaf", 1, false, &CreateSerializable<Leaf>, &Serializable::s_class};

class Derived : public Leaf {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override {
        // The base fields come first in the record, in both directions, and the double follows
        // them.
        Leaf::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteDouble(m_extra);
        } else {
            m_extra = ar.ReadDouble();
        }
    }
    double m_extra = 0;
};
const RuntimeClass Derived::s_class{"TDerived", 1, false, &CreateSerializable<Derived>, &Leaf::s_class};

// Owns its children (an object list), refers to one object it does not own,
// and carries a string array.
class Owner : public Tracked {
public:
    // Deletes the children but not m_ref, which may point at a child of this or another owner.
    // Null entries in the list are harmless to delete.
    ~Owner() override {
        for (Serializable* child : m_children) {
            delete child;
        }
    }
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObjectList(m_children);
            ar.WriteObject(m_ref);
            ar.WriteStringArray(m_names);
        } else {
            // The two read calls differ in ownership: the list claims its objects for this owner,
            // while the ReadObject below just points at one. An object brought in by m_ref alone
            // therefore still needs an owner elsewhere in the stream.
            m_children = ar.ReadOwnedObjectList();
            m_ref = ar.ReadObject();
            m_names = ar.ReadStringArray();
        }
    }
    // Forgets the pointers without deleting. After a failed read the tests expect nothing alive
    // and nothing deleted twice, so the destructor must find no children here that the archive
    // disposes of itself.
    void OnLoadAborted() override {
        m_children.clear();
        m_ref = nullptr;
    }
    std::vector<Serializable*> m_children;
    Serializable* m_ref = nullptr;
    std::vector<std::string> m_names;
};
const RuntimeClass Owner::s_class{"TOwner", 1, false, &CreateSerializable<Owner>, &Serializable::s_class};

class Versioned : public Tracked {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override {
        // Recorded while storing as well as loading, so a test can check the schema the archive
        // reports in both directions: 95 when written, the stored number when read.
        m_seen_schema = ar.GetObjectSchema();
        if (ar.IsStoring()) {
            ar.WriteInt16(m_value);
        } else {
            m_value = ar.ReadInt16();
        }
    }
    std::int16_t m_value = 0;
    // Starts at a value that differs from the -1 an archive reports outside a record, so an
    // untouched field can be told from a wrong answer.
    int m_seen_schema = -2;
};
const RuntimeClass Versioned::s_class{"TVersioned", 95, true, &CreateSerializable<Versioned>, &Serializable::s_class};

// It has a registered name but a null factory, so reading it gets past the name lookup and must
// fail because no object can be made.
class NotCreatable : public Tracked {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive&) override {}
};
const RuntimeClass NotCreatable::s_class{"TAbstract", 1, false, nullptr, &Serializable::s_class};

// Runs whatever record the test gives it; owns what it collects in m_owned.
class Scripted : public Tracked {
public:
    ~Scripted() override {
        for (Serializable* object : m_owned) {
            delete object;
        }
    }
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The script is static and serves storing and loading alike, so a test installs a writing
    // script, writes, and then replaces it with a reading one. It must be set before any Scripted
    // object is serialized, since calling an empty std::function throws.
    void Serialize(Archive& ar) override { s_script(*this, ar); }
    void OnLoadAborted() override {
        // As in Owner, the destructor must not delete objects that the failed read cleans up.
        m_owned.clear();
        m_refs.clear();
    }
    static std::function<void(Scripted&, Archive&)> s_script;
    // Scripts put here what they read with ReadOwnedObject. What ReadObject returns goes to
    // m_refs, which the destructor leaves alone.
    std::vector<Serializable*> m_owned;
    std::vector<Serializable*> m_refs;
};
const RuntimeClass Scripted::s_class{"TScripted", 1, false, &CreateSerializable<Scripted>, &Serializable::s_class};
std::function<void(Scripted&, Archive&)> Scripted::s_script;

const ClassRegistry& TestClasses() {
    // Built once and shared by the tests as a const object. A test that needs a further class adds
    // it to its own copy.
    static const ClassRegistry registry = [] {
        ClassRegistry r;
        for (const RuntimeClass* cls : {&Leaf::s_class, &Derived::s_class, &Owner::s_class, &Versioned::s_class,
                                        &NotCreatable::s_class, &Scripted::s_class}) {
            r.Add(cls);
        }
        return r;
    }();
    return registry;
}

// Deletes whatever a (possibly damaged) read left: every object that no live
// owner holds, each with what it owns.
void DeleteAllLive() {
    // The first pass gathers what owners hold, the second picks the objects that nobody holds.
    // Deleting those takes the rest with them, so a held object is not deleted a second time.
    std::set<const void*> owned;
    std::vector<Serializable*> roots;
    for (const void* p : Live()) {
        // The set stores addresses of Tracked objects as void pointers. Casting one straight to
        // Serializable relies on that base lying at the same address, which a second base class
        // placed ahead of it would upset.
        auto* object = static_cast<Serializable*>(const_cast<void*>(p));
        if (auto* owner = dynamic_cast<Owner*>(object)) {
            // Null children land in this set too. They match nothing, because the live set holds
            // addresses of real objects.
            owned.insert(owner->m_children.begin(), owner->m_children.end());
        } else if (auto* scripted = dynamic_cast<Scripted*>(object)) {
            owned.insert(scripted->m_owned.begin(), scripted->m_owned.end());
        }
    }
    for (const void* p : Live()) {
        if (!owned.count(p)) {
            roots.push_back(static_cast<Serializable*>(const_cast<void*>(p)));
        }
    }
    // Deletion waits until the loops over the live set are done, because the destructors erase
    // from that set and would invalidate the iterator in use.
    for (Serializable* root : roots) {
        delete root;
    }
}

class ArchiveTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so a leftover object is not blamed on the wrong
    // test.
    void SetUp() override { ASSERT_TRUE(Live().empty()); }
    void TearDown() override {
        // Scripts often capture locals of the test body by reference, and those are gone by now.
        // Clearing the script keeps a later test from running it.
        Scripted::s_script = nullptr;
        // The count is checked before the cleanup, which would otherwise hide the leak. The
        // cleanup then lets the next test start from an empty set.
        EXPECT_TRUE(Live().empty()) << Live().size() << " objects left alive";
        DeleteAllLive();
    }
};

// Runs the read on a fresh archive and returns the cause of its failure. Exceptions of other types
// pass through to the test framework.
ArchiveException::Cause ReadFails(const Bytes& bytes, const std::function<void(Archive&)>& read) {
    Archive ar(bytes, TestClasses());
    try {
        read(ar);
    } catch (const ArchiveException& e) {
        return e.GetCause();
    }
    ADD_FAILURE() << "read of " << Hex(bytes) << "did not fail";
    // A read that succeeds is reported here, so the value returned below is a mere filler: a case
    // that expects EndOfFile still fails.
    return ArchiveException::EndOfFile;
}

// ---- fixed-size items and counts ----

TEST_F(ArchiveTest, FixedSizeItemsAreLittleEndian) {
    Archive ar;
    ar.WriteByte(0x12);
    ar.WriteInt16(-2);
    ar.WriteUInt16(0xABCD);
    ar.WriteInt32(-3);
    ar.WriteUInt32(0x11223344);
    ar.WriteDouble(1.0);
    ar.WriteFlag(true);
    ar.WriteFlag(false);
    // WriteBytes copies memory as it lies, so the last eight expected bytes also depend on the
    // host storing integers low byte first.
    std::int32_t rect[2] = {1, -1};
    ar.WriteBytes(rect, sizeof rect);
    // Worked values: -2 as 16 bits is 0xFFFE, stored FE FF. The double 1.0 is 0x3FF0000000000000,
    // hence six zeros, F0 and 3F. A flag takes four bytes, so true is 1, 0, 0, 0.
    Bytes expected = B({0x12, 0xFE, 0xFF, 0xCD, 0xAB, 0xFD, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11,
                        0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0, 0, 0, 0, 0,
                        1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(Hex(ar.Bytes()), Hex(expected));

    Archive in(expected, TestClasses());
    EXPECT_EQ(in.ReadByte(), 0x12);
    EXPECT_EQ(in.ReadInt16(), -2);
    EXPECT_EQ(in.ReadUInt16(), 0xABCD);
    EXPECT_EQ(in.ReadInt32(), -3);
    EXPECT_EQ(in.ReadUInt32(), 0x11223344u);
    EXPECT_EQ(in.ReadDouble(), 1.0);
    EXPECT_TRUE(in.ReadFlag());
    EXPECT_FALSE(in.ReadFlag());
    std::int32_t back[2];
    in.ReadBytes(back, sizeof back);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], -1);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST_F(ArchiveTest, AnyNonZeroFlagIsTrue) {
    // Read as an int32 this is 256. A reader that looked at the low byte alone, or compared with
    // 1, would answer false.
    Bytes stream = B({0, 1, 0, 0});
    Archive in(stream, TestClasses());
    EXPECT_TRUE(in.ReadFlag());
}

TEST_F(ArchiveTest, CountForms) {
    // Counts up to 0xFFFE take two bytes. 0xFFFF is the escape, so that count itself needs the
    // long form: FF FF and then 32 bits. 70000 is 0x11170, stored as 70 11 01 00.
    struct Case {
        std::uint32_t count;
        Bytes bytes;
    } cases[] = {
        {0, B({0, 0})},
        {1, B({1, 0})},
        {0xFFFE, B({0xFE, 0xFF})},
        {0xFFFF, B({0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
        {70000, B({0xFF, 0xFF, 0x70, 0x11, 0x01, 0})},
    };
    for (const Case& c : cases) {
        Archive ar;
        ar.WriteCount(c.count);
        EXPECT_EQ(Hex(ar.Bytes()), Hex(c.bytes)) << c.count;
        // Reading back with room for that many one-byte items.
        Bytes stream(c.bytes.size() + c.count, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), stream.begin());
        // The padding matters: a count is checked against the bytes left, so 70000 items of one
        // byte need 70000 bytes behind the prefix. The argument of ReadCount is the least size of
        // one item.
        Archive in(stream, TestClasses());
        EXPECT_EQ(in.ReadCount(1), c.count);
    }
}

// ---- strings ----

TEST_F(ArchiveTest, StringLengthPrefixForms) {
    // One byte holds lengths up to 254, and FF leads to a 16-bit length. 65534 cannot use that
    // form, since it would give FF FE FF, the mark of a wide string. It therefore moves on to FF
    // FF FF and 32 bits, one value earlier than the plain counts do.
    struct Case {
        std::size_t length;
        Bytes prefix;
    } cases[] = {
        {0, B({0})},
        {1, B({1})},
        {254, B({0xFE})},
        {255, B({0xFF, 0xFF, 0x00})},
        {256, B({0xFF, 0x00, 0x01})},
        {65533, B({0xFF, 0xFD, 0xFF})},
        {65534, B({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, B({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        for (std::size_t i = 0; i < c.length; ++i) {
            // The running alphabet makes a text that is shifted by a byte compare unequal, which a
            // single repeated letter would not.
            text[i] = static_cast<char>('a' + i % 26);
        }
        Archive ar;
        ar.WriteString(text);
        ar.WriteByte(0x5A);  // what follows must be read from the right place
        const Bytes& out = ar.Bytes();
        // The extra 1 is the byte 0x5A behind the text. The same byte is left out of the
        // comparison below by stopping at end() - 1.
        ASSERT_EQ(out.size(), c.prefix.size() + c.length + 1) << c.length;
        EXPECT_EQ(Hex(Slice(out, 0, c.prefix.size())), Hex(c.prefix)) << c.length;
        EXPECT_EQ(std::string(out.begin() + c.prefix.size(), out.end() - 1), text);

        Archive in(out, TestClasses());
        EXPECT_EQ(in.ReadString(), text) << c.length;
        EXPECT_EQ(in.ReadByte(), 0x5A);
    }
}

TEST_F(ArchiveTest, StringBytesAreKeptAsStored) {
    std::string text = "Gr\xFC\xDF \x80 5\xB0";  // Windows-1252 bytes
    Archive ar;
    ar.WriteString(text);
    // The text has nine bytes, and the prefix counts bytes rather than characters. Nothing is
    // converted to another encoding on the way out or in.
    EXPECT_EQ(Hex(ar.Bytes()), Hex(Concat({B({9}), Text(text)})));
    Archive in(ar.Bytes(), TestClasses());
    EXPECT_EQ(in.ReadString(), text);
}

TEST_F(ArchiveTest, ReadStringEndsAtFirstZeroButConsumesAll) {
    Archive ar;
    // The explicit length 5 keeps the zero and what follows it. Built from the plain literal, the
    // string would end after "ab".
    ar.WriteString(std::string("ab\0cd", 5));
    ar.WriteString("next");
    EXPECT_EQ(Hex(ar.Bytes()), Hex(Concat({B({5, 'a', 'b', 0, 'c', 'd', 4}), Text("next")})));
    Archive in(ar.Bytes(), TestClasses());
    EXPECT_EQ(in.ReadString(), "ab");
    // This works because the first read moved past all five stored bytes. Had it stopped at the
    // zero, the byte 'c' would be taken for the next length.
    EXPECT_EQ(in.ReadString(), "next");
}

TEST_F(ArchiveTest, WideStringFormIsReadAsWindows1252) {
    // FF FE FF marks a wide string, followed by a count of 16-bit units. U+20AC maps to 0x80 and
    // U+2122 to 0x99, and what has no place in the code page becomes one '?'. U+0081 keeps its
    // value, but U+0080 does not, as byte 0x80 already means the euro sign.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"ascii", B({0xFF, 0xFE, 0xFF, 2, 'H', 0, 'i', 0}), "Hi"},
        {"latin-1 and euro", B({0xFF, 0xFE, 0xFF, 3, 0xFC, 0x00, 0xAC, 0x20, 0x22, 0x21}), "\xFC\x80\x99"},
        {"unmappable", B({0xFF, 0xFE, 0xFF, 3, 'a', 0, 0x2D, 0x4E, 0x00, 0x01}), "a??"},
        {"surrogate pair is one character", B({0xFF, 0xFE, 0xFF, 3, 0x3D, 0xD8, 0x00, 0xDE, 'x', 0}), "?x"},
        {"lone surrogate", B({0xFF, 0xFE, 0xFF, 2, 0x00, 0xDC, 'x', 0}), "?x"},
        {"hole of the code page", B({0xFF, 0xFE, 0xFF, 2, 0x81, 0x00, 0x80, 0x00}), "\x81?"},
        {"ends at a zero unit", B({0xFF, 0xFE, 0xFF, 3, 'a', 0, 0, 0, 'b', 0}), "a"},
        {"empty", B({0xFF, 0xFE, 0xFF, 0}), ""},
    };
    for (const Case& c : cases) {
        Bytes stream = c.bytes;
        // The trailing byte shows that the whole stored string was consumed, even where the
        // returned text ends at a zero unit or a surrogate pair shrinks to one character.
        stream.push_back(0x5A);
        Archive in(stream, TestClasses());
        EXPECT_EQ(in.ReadString(), c.text) << c.what;
        EXPECT_EQ(in.ReadByte(), 0x5A) << c.what;
    }
}

TEST_F(ArchiveTest, WideStringWithLongPrefixes) {
    for (std::uint32_t units : {300u, 70000u}) {
        // The fourth byte is the escape of the usual length form, which starts over after the wide
        // mark. 300 then follows as 2C 01, and 70000 as FF FF and four bytes, low byte first.
        Bytes stream = B({0xFF, 0xFE, 0xFF, 0xFF});
        if (units < 0xFFFF) {
            stream.push_back(units & 0xFF);
            stream.push_back(units >> 8);
        } else {
            stream.insert(stream.end(), {0xFF, 0xFF});
            for (int shift = 0; shift < 32; shift += 8) {
                stream.push_back((units >> shift) & 0xFF);
            }
        }
        for (std::uint32_t i = 0; i < units; ++i) {
            stream.push_back('a' + i % 26);
            stream.push_back(0);
        }
        Archive in(stream, TestClasses());
        std::string text = in.ReadString();
        ASSERT_EQ(text.size(), units);
        // 27 modulo 26 is 1, hence 'b'. An index beyond the first alphabet shows that the units
        // stay in step.
        EXPECT_EQ(text[27], 'b');
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

TEST_F(ArchiveTest, StringArrayRoundTrip) {
    std::vector<std::string> texts = {"Patch 1", "", std::string(300, 'x')};
    Archive ar;
    ar.WriteStringArray(texts);
    // Ten bytes: a two-byte count of 3, the length 7 and the seven letters. The strings in the
    // array use the ordinary string form, so the 300-letter one takes a longer prefix.
    EXPECT_EQ(Hex(Slice(ar.Bytes(), 0, 10)), Hex(Concat({B({3, 0, 7}), Text("Patch 1")})));
    Archive in(ar.Bytes(), TestClasses());
    EXPECT_EQ(in.ReadStringArray(), texts);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

// ---- object references ----

// Written inside a holder's record, so that the back-references are shared
// references of that record (the caller of a top-level read owns what it
// gets, so a top-level back-reference would be a second owner).
TEST_F(ArchiveTest, ObjectReferenceForms) {
    Leaf a(7, "x");
    Leaf b(8, "");
    Versioned v;
    v.m_value = -1;
    Scripted holder;
    // Classes and objects draw their indices from one shared counter that starts at 1, in the
    // order they first appear. Changing the order of these calls changes the numbers in the
    // expected bytes.
    Scripted::s_script = [&](Scripted&, Archive& ar) {
        ar.WriteObject(&a);        // new class (index 3), new object (index 4)
        ar.WriteObject(&a);        // the same object again
        ar.WriteObject(&b);        // a known class, new object (index 5)
        ar.WriteObject(nullptr);
        ar.WriteObject(&v);        // a versionable class with its schema (class 6, object 7)
        ar.WriteObject(&b);
    };
    Archive ar;
    ar.WriteObject(&holder);       // new class (index 1), new object (index 2)
    // A new class is FF FF, its schema, a 16-bit name length and the name. A known class is its
    // index with the top bit set, so class 3 is 0x8003, stored 03 80. A known object is the bare
    // index, as in 4 for a and 5 for b, and 0 stands for null.
    Bytes expected = Concat({
        B({0xFF, 0xFF, 1, 0, 9, 0}), Text("TScripted"),
        B({0xFF, 0xFF, 1, 0, 5, 0}), Text("TLeaf"), B({7, 0, 0, 0, 1, 'x'}),
        B({4, 0}),
        B({0x03, 0x80}), B({8, 0, 0, 0, 0}),
        B({0, 0}),
        B({0xFF, 0xFF, 95, 0, 10, 0}), Text("TVersioned"), B({0xFF, 0xFF}),
        B({5, 0}),
    });
    ASSERT_EQ(Hex(ar.Bytes()), Hex(expected));
    EXPECT_EQ(v.m_seen_schema, 95);

    Scripted::s_script = [](Scripted& self, Archive& in) {
        // The six references come in pairs of one owned and one shared: a and a again, b and null,
        // v and b. Reading a repeated reference as owned would claim a second owner and fail.
        for (int i = 0; i < 3; ++i) {
            self.m_owned.push_back(in.ReadOwnedObject());
            self.m_refs.push_back(in.ReadObject());
        }
    };
    Archive in(expected, TestClasses());
    auto* s = in.ReadObject<Scripted>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(in.BytesLeft(), 0u);
    auto* ra = dynamic_cast<Leaf*>(s->m_owned[0]);
    auto* rb = dynamic_cast<Leaf*>(s->m_owned[1]);
    auto* rv = dynamic_cast<Versioned*>(s->m_owned[2]);
    ASSERT_TRUE(ra && rb && rv);
    EXPECT_EQ(ra->m_value, 7);
    EXPECT_EQ(ra->m_text, "x");
    EXPECT_EQ(rb->m_value, 8);
    EXPECT_EQ(s->m_refs[0], ra);
    EXPECT_EQ(s->m_refs[1], nullptr);
    EXPECT_EQ(s->m_refs[2], rb);
    EXPECT_EQ(rv->m_value, -1);
    EXPECT_EQ(rv->m_seen_schema, 95);
    delete s;
}

TEST_F(ArchiveTest, ObjectListRoundTrip) {
    // The root lives on the stack, and its destructor frees the children made with new below. The
    // plain pointers therefore need no deletes of their own.
    Owner root;
    auto* leaf = new Leaf(1, "one");
    auto* derived = new Derived();
    derived->m_value = 2;
    derived->m_extra = 0.25;
    auto* inner = new Owner();
    inner->m_children = {new Leaf(3, "three")};
    // This reference crosses records. The leaf is written earlier, as the first child of the root,
    // so here it becomes a back-reference, and reading must give the very same object.
    inner->m_ref = leaf;
    inner->m_names = {"a", std::string(300, 'b')};
    root.m_children = {leaf, derived, nullptr, inner};
    root.m_ref = derived;
    root.m_names = {"x"};

    Archive ar;
    ar.WriteObject(&root);
    // The tag of the root takes twelve bytes: FF FF, two for the schema, two for the name length
    // and six for "TOwner". Its record, and with it the list, begins at offset 12.
    Bytes stream = ar.TakeBytes();
    // The root's record starts with its list: count 4, then the first child.
    EXPECT_EQ(Hex(Slice(stream, 12, 20)), Hex(Concat({B({4, 0, 0xFF, 0xFF, 1, 0, 5, 0})})));

    Archive in(stream, TestClasses());
    Owner* back = in.ReadObject<Owner>();
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(back->m_children.size(), 4u);
    auto* back_leaf = dynamic_cast<Leaf*>(back->m_children[0]);
    auto* back_derived = dynamic_cast<Derived*>(back->m_children[1]);
    auto* back_inner = dynamic_cast<Owner*>(back->m_children[3]);
    ASSERT_TRUE(back_leaf && back_derived && back_inner);
    EXPECT_EQ(back->m_children[2], nullptr);
    EXPECT_EQ(back_leaf->m_text, "one");
    EXPECT_EQ(back_derived->m_value, 2);
    EXPECT_EQ(back_derived->m_extra, 0.25);
    EXPECT_EQ(back->m_ref, back_derived);
    EXPECT_EQ(back_inner->m_ref, back_leaf);
    EXPECT_EQ(back_inner->m_names, inner->m_names);
    EXPECT_EQ(back->m_names, root.m_names);

    // Writing what was read gives the same bytes.
    Archive again;
    // Equal bytes require the copy to be walked in the same order and to share objects in the same
    // places. A reference read back as a separate copy would be written as a new object.
    again.WriteObject(back);
    EXPECT_EQ(again.Bytes(), stream);
    delete back;
}

// The index 0x7FFE still fits the short tag; 0x7FFF and above take the tag
// 0x7FFF and an int32, with the top bit set for a class.
TEST_F(ArchiveTest, LargeIndexForms) {
    // The leaves start at index 4, so 0x7FFD of them end at 0x8000. That puts the next class at
    // 0x8001, beyond the short form, and leaf number i has index i + 4.
    constexpr int kLeaves = 0x7FFD;  // with the scripted holder (1, 2) and TLeaf (3): indices 4..0x8000
    std::vector<std::unique_ptr<Leaf>> leaves;
    for (int i = 0; i < kLeaves; ++i) {
        leaves.push_back(std::make_unique<Leaf>(i, ""));
    }
    Derived d1;
    Derived d2;
    Leaf extra(-5, "");
    std::map<std::string, std::pair<std::size_t, std::size_t>> spans;
    Scripted holder;
    Scripted::s_script = [&](Scripted&, Archive& ar) {
        // Notes the start and end offset of one write under a name, so the bytes can be compared
        // after the whole record is written.
        auto mark = [&](const std::string& name, auto&& write) {
            std::size_t from = ar.Position();
            write();
            spans[name] = {from, ar.Position()};
        };
        for (auto& leaf : leaves) {
            ar.WriteObject(leaf.get());
        }
        mark("new class at 0x8001", [&] { ar.WriteObject(&d1); });              // object 0x8002
        // The tag FF 7F announces a 32-bit index. With the top bit set for a class, 0x8001 becomes
        // 0x80008001, stored 01 80 00 80. The write above still uses the FF FF form, since a new
        // class carries no index.
        mark("class 0x8001", [&] { ar.WriteObject(&d2); });                      // object 0x8003
        mark("object 0x7FFE", [&] { ar.WriteObject(leaves[0x7FFE - 4].get()); });
        mark("object 0x7FFF", [&] { ar.WriteObject(leaves[0x7FFF - 4].get()); });
        mark("object 0x8002", [&] { ar.WriteObject(&d1); });
        mark("class 3", [&] { ar.WriteObject(&extra); });
    };
    Archive ar;
    ar.WriteObject(&holder);
    const Bytes& out = ar.Bytes();
    auto at = [&](const std::string& name, std::size_t n) {
        return Hex(Slice(out, spans[name].first, spans[name].first + n));
    };
    EXPECT_EQ(at("new class at 0x8001", 6), Hex(B({0xFF, 0xFF, 1, 0, 8, 0})));
    EXPECT_EQ(at("class 0x8001", 6), Hex(B({0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80})));
    EXPECT_EQ(at("object 0x7FFE", 2), Hex(B({0xFE, 0x7F})));
    // A span of two bytes proves that just the tag was written, without a second copy of the
    // leaf's record.
    EXPECT_EQ(spans["object 0x7FFE"].second - spans["object 0x7FFE"].first, 2u);
    EXPECT_EQ(at("object 0x7FFF", 6), Hex(B({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00})));
    EXPECT_EQ(at("object 0x8002", 6), Hex(B({0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00})));
    EXPECT_EQ(at("class 3", 2), Hex(B({0x03, 0x80})));

    Scripted::s_script = [](Scripted& self, Archive& in) {
        // Must follow the writing order: the leaves and both Derived objects as owned, then the
        // three back-references, then the last leaf as owned. That leaf therefore ends up at
        // position kLeaves + 2.
        for (int i = 0; i < kLeaves + 2; ++i) {
            self.m_owned.push_back(in.ReadOwnedObject());
        }
        for (int i = 0; i < 3; ++i) {
            self.m_refs.push_back(in.ReadObject());
        }
        self.m_owned.push_back(in.ReadOwnedObject());
    };
    Archive in(out, TestClasses());
    auto* back = in.ReadObject<Scripted>();
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(back->m_owned.size(), std::size_t(kLeaves + 3));
    EXPECT_NE(dynamic_cast<Derived*>(back->m_owned[kLeaves]), nullptr);
    EXPECT_NE(dynamic_cast<Derived*>(back->m_owned[kLeaves + 1]), nullptr);
    EXPECT_EQ(back->m_refs[0], back->m_owned[0x7FFE - 4]);
    // Each leaf was given its position as its value, so the value shows which leaf a
    // back-reference reached.
    EXPECT_EQ(static_cast<Leaf*>(back->m_refs[1])->m_value, 0x7FFF - 4);
    EXPECT_EQ(back->m_refs[2], back->m_owned[kLeaves]);
    EXPECT_EQ(static_cast<Leaf*>(back->m_owned[kLeaves + 2])->m_value, -5);
    delete back;
}

TEST_F(ArchiveTest, VersionableClassAcceptsAnyStoredSchema) {
    // The stream says schema 7 while the class declares 95. A versionable class takes this as it
    // is and can ask the archive which layout it is reading.
    Bytes stream = Concat({B({0xFF, 0xFF, 7, 0, 10, 0}), Text("TVersioned"), B({5, 0})});
    Archive in(stream, TestClasses());
    auto* v = in.ReadObject<Versioned>();
    EXPECT_EQ(v->m_seen_schema, 7);
    EXPECT_EQ(v->m_value, 5);
    // The schema belongs to the record being read. Once the read is over, the archive answers -1.
    EXPECT_EQ(in.GetObjectSchema(), -1);
    delete v;
}

TEST_F(ArchiveTest, ExpectedClassAcceptsDerivedClasses) {
    Derived d;
    Archive ar;
    ar.WriteObject(&d);
    Archive in(ar.Bytes(), TestClasses());
    // The stream names TDerived. The typed read accepts it because the base chain in its
    // RuntimeClass leads to Leaf.
    Leaf* leaf = in.ReadObject<Leaf>();
    EXPECT_NE(dynamic_cast<Derived*>(leaf), nullptr);
    delete leaf;
}

TEST_F(ArchiveTest, FileVersionIsPerArchive) {
    Archive a;
    Bytes empty;
    Archive b(empty, TestClasses());
    EXPECT_EQ(a.GetFileVersion(), kCurrentFileVersion);
    // A version held in one place for all archives would make a report 56 as well.
    b.SetFileVersion(56);
    EXPECT_EQ(b.GetFileVersion(), 56);
    EXPECT_EQ(a.GetFileVersion(), 94810);
}

// ---- damaged streams ----

Bytes LeafClass() {
    // At the start of a stream this introduces class 1 and, with a record behind it, object 2.
    // Behind another class and object the two become 3 and 4.
    return Concat({B({0xFF, 0xFF, 1, 0, 5, 0}), Text("TLeaf")});
}

TEST_F(ArchiveTest, DamagedReferencesFailWithTheirCause) {
    using C = ArchiveException;
    // The delete matters when a damaged stream is accepted after all: the object is then freed and
    // the test fails for that reason alone.
    auto read_any = [](Archive& ar) { delete ar.ReadObject(); };
    auto read_owner = [](Archive& ar) { delete ar.ReadObject<Owner>(); };
    auto two_reads = [](Archive& ar) {
        Serializable* first = ar.ReadObject();
        // Holds the first object while the second read throws. The caller owns it by then, so the
        // failing archive does not free it.
        std::unique_ptr<Serializable> keep(first);
        delete ar.ReadObject();
    };
    Bytes leaf_record = B({1, 0, 0, 0, 0});
    // The mixed-up indices rely on TLeaf being 1 and its object 2: 02 80 asks for class 2, and 01
    // 00 asks for object 1. A 64-byte class name is one byte over the limit and gives BadClass,
    // like an unknown name.
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(Archive&)> read;
        C::Cause cause;
    } cases[] = {
        {"empty stream", Bytes{}, read_any, C::EndOfFile},
        {"half a tag", B({0xFF}), read_any, C::EndOfFile},
        {"back-reference never assigned", B({5, 0}), read_any, C::BadIndex},
        {"big back-reference never assigned", B({0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}), read_any, C::BadIndex},
        {"class index 0", B({0x00, 0x80}), read_any, C::BadIndex},
        {"class index never assigned", B({0x05, 0x80}), read_any, C::BadIndex},
        {"object index used as a class", Concat({LeafClass(), leaf_record, B({0x02, 0x80})}), two_reads, C::BadIndex},
        {"class index used as an object", Concat({LeafClass(), leaf_record, B({0x01, 0x00})}), two_reads, C::BadIndex},
        {"unknown class", Concat({B({0xFF, 0xFF, 1, 0, 5, 0}), Text("TLeag")}), read_any, C::BadClass},
        {"class name of 64 bytes", Concat({B({0xFF, 0xFF, 1, 0, 64, 0}), Bytes(64, 'T')}), read_any, C::BadClass},
        {"class not creatable", Concat({B({0xFF, 0xFF, 1, 0, 9, 0}), Text("TAbstract")}), read_any, C::BadClass},
        {"schema of a non-versionable class", Concat({B({0xFF, 0xFF, 2, 0, 5, 0}), Text("TLeaf"), leaf_record}),
         read_any, C::BadSchema},
        {"wrong class asked for", Concat({LeafClass(), leaf_record}), read_owner, C::BadClass},
        {"truncated class name", B({0xFF, 0xFF, 1, 0, 5, 0, 'T', 'L'}), read_any, C::EndOfFile},
        {"truncated record", Concat({LeafClass(), B({1, 0, 0})}), read_any, C::EndOfFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadFails(c.bytes, c.read), c.cause) << c.what;
        // Checked inside the loop so that an object left alive is reported with the case that left
        // it.
        EXPECT_TRUE(Live().empty()) << c.what;
    }
}

TEST_F(ArchiveTest, WrongClassOfABackReference) {
    Scripted::s_script = [](Scripted& self, Archive& in) {
        self.m_owned.push_back(in.ReadOwnedObject());
        self.m_refs.push_back(in.ReadObject<Owner>());
    };
    // The holder takes indices 1 and 2, the leaf's class 3 and the leaf 4. The final reference to
    // 4 is valid as an index, but it is asked for as an Owner, so the cause is the class and not
    // the index.
    Bytes stream = Concat({B({0xFF, 0xFF, 1, 0, 9, 0}), Text("TScripted"), LeafClass(), B({1, 0, 0, 0, 0}),
                           B({4, 0})});
    EXPECT_EQ(ReadFails(stream, [](Archive& ar) { delete ar.ReadObject(); }), ArchiveException::BadClass);
}

TEST_F(ArchiveTest, CountsThatCannotFitFailBeforeAllocating) {
    using C = ArchiveException;
    // A count is refused when its items cannot fit in the bytes left. Three object references of
    // at least two bytes need six, and five remain. 0x80000000 wide units need 0x100000000 bytes,
    // which would wrap to 0 in 32-bit arithmetic, so the check must not be done that way.
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(Archive&)> read;
    } cases[] = {
        {"object list of 0xFFFFFFFF", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
         [](Archive& ar) { ar.ReadObjectList(); }},
        {"object list of 3 in 5 bytes", B({3, 0, 0, 0, 0, 0, 0}), [](Archive& ar) { ar.ReadObjectList(); }},
        {"string array of 0x7FFFFFFF", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 1}),
         [](Archive& ar) { ar.ReadStringArray(); }},
        {"string of 0xFFFFFFFF bytes", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
         [](Archive& ar) { ar.ReadString(); }},
        {"string of 300 bytes in 4", B({0xFF, 0x2C, 0x01, 'a', 'b', 'c', 'd'}), [](Archive& ar) { ar.ReadString(); }},
        {"wide string of 0x80000000 units", B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 'a', 0}),
         [](Archive& ar) { ar.ReadString(); }},
        {"wide string of 3 units in 5 bytes", B({0xFF, 0xFE, 0xFF, 3, 'a', 0, 'b', 0, 'c'}),
         [](Archive& ar) { ar.ReadString(); }},
        {"negative plain count", B({1, 2, 3}), [](Archive& ar) { ar.CheckFits(-1, 1); }},
        {"plain count of int32 size", B({1, 2, 3}), [](Archive& ar) { ar.CheckFits(0x7FFFFFFF, 1); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadFails(c.bytes, c.read), C::BadCount) << c.what;
    }
    // A block size is given by the caller and not stored in the stream, so asking for too much
    // counts as the end of the data. The cast keeps the shift by 40 from overflowing an int.
    EXPECT_EQ(ReadFails(B({1, 2}), [](Archive& ar) { ar.ReadBlock(std::size_t(1) << 40); }), C::EndOfFile);
}

TEST_F(ArchiveTest, AnObjectHasOneOwner) {
    // A damaged stream that lists the same child twice, or a child that owns
    // its own owner, is refused rather than deleted twice.
    Bytes owner_class = Concat({B({0xFF, 0xFF, 1, 0, 6, 0}), Text("TOwner")});
    // The tail of an Owner record: a null reference of two bytes and a name count of zero.
    Bytes no_ref_no_names = B({0, 0, 0, 0});
    // The owner's class and object are 1 and 2, the leaf's 3 and 4. The second list entry, 4,
    // names the same leaf again, so a second claim to own it fails.
    Bytes twice = Concat({owner_class, B({2, 0}), LeafClass(), B({1, 0, 0, 0, 0}), B({4, 0}), no_ref_no_names});
    // The outer owner is object 2. Its one child is a new object of class 1, which becomes object
    // 3 and lists object 2 as its own child.
    Bytes owns_its_owner = Concat({owner_class, B({1, 0}), B({0x01, 0x80}), B({1, 0, 2, 0}), no_ref_no_names,
                                   no_ref_no_names});
    auto read = [](Archive& ar) { delete ar.ReadObject(); };
    EXPECT_EQ(ReadFails(twice, read), ArchiveException::BadIndex);
    EXPECT_TRUE(Live().empty());
    EXPECT_EQ(ReadFails(owns_its_owner, read), ArchiveException::BadIndex);
    EXPECT_TRUE(Live().empty());

    // A shared reference to an owned object is fine.
    Bytes shared = Concat({owner_class, B({1, 0}), LeafClass(), B({1, 0, 0, 0, 0}), B({4, 0}), B({0, 0})});
    Archive in(shared, TestClasses());
    auto* owner = in.ReadObject<Owner>();
    EXPECT_EQ(owner->m_ref, owner->m_children[0]);
    delete owner;

    // The caller owns what a top-level read returns: a second top-level read
    // of the same object is refused, and nothing else is deleted.
    Bytes again = Concat({LeafClass(), B({1, 0, 0, 0, 0}), B({2, 0})});
    Archive in2(again, TestClasses());
    // The caller already owns this object. The refused second read must leave it alone, which the
    // count of one live object at the end confirms.
    std::unique_ptr<Serializable> first(in2.ReadObject());
    try {
        in2.ReadObject();
        ADD_FAILURE() << "second owner accepted";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.GetCause(), ArchiveException::BadIndex);
    }
    EXPECT_EQ(Live().size(), 1u);
}

TEST_F(ArchiveTest, AnObjectThatNothingOwnsFailsTheRead) {
    // The owner's non-owning field brings in a leaf that no owning field
    // claims afterwards: the read fails and deletes both. A later owning
    // reference in the same read makes the stream whole.
    Bytes owner_class = Concat({B({0xFF, 0xFF, 1, 0, 6, 0}), Text("TOwner")});
    // The child list is empty. The leaf comes in through m_ref as class 3 and object 4, and the
    // name count of zero closes the record.
    Bytes leaf_by_ref = Concat({owner_class, B({0, 0}), LeafClass(), B({1, 0, 0, 0, 0}), B({0, 0})});
    EXPECT_EQ(ReadFails(leaf_by_ref, [](Archive& ar) { delete ar.ReadObject(); }), ArchiveException::BadIndex);
    EXPECT_TRUE(Live().empty());

    // The order is the reverse of the usual one: the shared reference creates the leaf, and the
    // owned one then claims it through back-reference 4. Ownership is thus settled at the end of
    // the outermost read, not when an object first appears.
    Scripted::s_script = [](Scripted& self, Archive& in) {
        self.m_refs.push_back(in.ReadObject());
        self.m_owned.push_back(in.ReadOwnedObject());
    };
    Bytes scripted_class = Concat({B({0xFF, 0xFF, 1, 0, 9, 0}), Text("TScripted")});
    Bytes claimed_later = Concat({scripted_class, LeafClass(), B({1, 0, 0, 0, 0}), B({4, 0})});
    Archive in(claimed_later, TestClasses());
    auto* scripted = in.ReadObject<Scripted>();
    ASSERT_EQ(scripted->m_owned.size(), 1u);
    EXPECT_EQ(scripted->m_refs[0], scripted->m_owned[0]);
    delete scripted;

    // A shared read keeps its own object apart, but what that object's
    // record brings in still needs an owner.
    Bytes shared_leaf = Concat({LeafClass(), B({1, 0, 0, 0, 0})});
    Archive in2(shared_leaf, TestClasses());
    // The leaf returned here has no owner in the stream, yet the read succeeds, and the caller
    // frees it.
    delete in2.ReadSharedObject();
    // The owner itself may be shared, but the leaf it points to through m_ref is claimed by
    // nobody, so the read fails as it does with ReadObject.
    Bytes shared_owner = leaf_by_ref;
    EXPECT_EQ(ReadFails(shared_owner, [](Archive& ar) { delete ar.ReadSharedObject(); }),
              ArchiveException::BadIndex);
    EXPECT_TRUE(Live().empty());
}

TEST_F(ArchiveTest, NestingDepthIsBounded) {
    // Each owner holds the next: n owners nested n deep.
    auto nested = [](int n) {
        Bytes stream = Concat({B({0xFF, 0xFF, 1, 0, 6, 0}), Text("TOwner")});
        // With n = 3 this loop adds two levels, each a child count of 1 and a reference to class
        // 1. An empty list then ends the innermost owner, and three tails close the records from
        // the inside out.
        for (int i = 1; i < n; ++i) {
            stream.insert(stream.end(), {1, 0, 0x01, 0x80});
        }
        stream.insert(stream.end(), {0, 0});
        for (int i = 0; i < n; ++i) {
            stream.insert(stream.end(), {0, 0, 0, 0});
        }
        return stream;
    };
    Bytes ok = nested(Archive::kMaxObjectNesting);
    Archive in(ok, TestClasses());
    delete in.ReadObject();
    EXPECT_EQ(in.BytesLeft(), 0u);
    // One level more than the limit must fail, which together with the read above fixes the exact
    // boundary.
    EXPECT_EQ(ReadFails(nested(Archive::kMaxObjectNesting + 1), [](Archive& ar) { delete ar.ReadObject(); }),
              ArchiveException::TooDeep);
}

TEST_F(ArchiveTest, DeletedObjectCannotBeReferencedAgain) {
    Scripted::s_script = [](Scripted& self, Archive& in) {
        Serializable* replaced = in.ReadObject();
        // The deletion goes through the archive so that index 4 stops being valid. With a plain
        // delete, the reference that follows would yield a pointer to a freed object.
        in.DeleteLoadedObject(replaced);
        self.m_refs.push_back(in.ReadObject());
    };
    Bytes stream = Concat({B({0xFF, 0xFF, 1, 0, 9, 0}), Text("TScripted"), LeafClass(), B({1, 0, 0, 0, 0}),
                           B({4, 0})});
    EXPECT_EQ(ReadFails(stream, [](Archive& ar) { delete ar.ReadObject(); }), ArchiveException::BadIndex);
}

// A stream with every form the writer produces, cut at every byte and with
// bytes changed at every offset: each read either succeeds or throws an
// archive error, and leaves nothing alive that nobody owns. Run under ASan.
class DamagedStreamTest : public ArchiveTest {
protected:
    Bytes Sample() {
        Owner root;
        // 260 letters need the three-byte length prefix, so damage can hit a length that spans
        // several bytes. The rest adds a null child, known classes, references across records and
        // a versionable class.
        auto* leaf = new Leaf(1, std::string(260, 'L'));
        auto* derived = new Derived();
        derived->m_extra = -2.5;
        auto* inner = new Owner();
        inner->m_children = {new Leaf(3, "three"), new Versioned()};
        inner->m_ref = leaf;
        inner->m_names = {"a", "", std::string(300, 'b')};
        root.m_children = {leaf, derived, nullptr, inner, new Leaf(4, "")};
        root.m_ref = derived;
        root.m_names = {"x"};
        Archive ar;
        ar.WriteObject(&root);
        return ar.TakeBytes();
    }

    // Reads a root; true when it read.
    static bool ReadRoot(const Bytes& bytes, std::size_t size) {
        // Views the first size bytes without copying them, so size must not exceed the length of
        // the vector, and the vector must outlive the read.
        Archive in(std::span<const std::uint8_t>(bytes.data(), size), TestClasses());
        try {
            delete in.ReadObject<Owner>();
            return true;
        } catch (const ArchiveException&) {
            // Just the archive's own exception counts as a refusal. Any other, such as a failed
            // allocation from a wild count, escapes and fails the test.
            return false;
        }
    }
};

TEST_F(DamagedStreamTest, TruncatedAtEveryByte) {
    Bytes stream = Sample();
    // The uncut stream has to read first, or the refusals below would prove nothing.
    ASSERT_TRUE(ReadRoot(stream, stream.size()));
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        EXPECT_FALSE(ReadRoot(stream, cut)) << "cut at " << cut;
        // Stops at the first leak, because the leftover objects would make the remaining cuts fail
        // too.
        ASSERT_TRUE(Live().empty()) << "cut at " << cut;
    }
}

TEST_F(DamagedStreamTest, ChangedAtEveryByte) {
    Bytes stream = Sample();
    for (std::size_t at = 0; at < stream.size(); ++at) {
        // The fixed values may equal the byte already there. The last one flips a single bit and
        // so differs from the original in every case.
        for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, stream[at] ^ 0x04}) {
            Bytes damaged = stream;
            damaged[at] = static_cast<std::uint8_t>(value);
            // The result is ignored on purpose, since some changes, such as another letter inside
            // a text, still leave a readable stream. What counts is that nothing stays alive.
            ReadRoot(damaged, damaged.size());
            ASSERT_TRUE(Live().empty()) << "byte " << at << " set to " << value;
        }
    }
}

// The longest class name the writer stores, 63 bytes, is written as it is
// and reads back.
class LongestNamed : public Leaf {
public:
    // The class needs its own RuntimeClass and override, or it would be written under the name of
    // Leaf. The record itself is the inherited one.
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
};
const RuntimeClass LongestNamed::s_class{"T23456789012345678901234567890123456789012345678901234567890123", 1, false,
                                         &CreateSerializable<LongestNamed>, &Leaf::s_class};

TEST_F(ArchiveTest, LongestClassNameReadsBack) {
    const std::string name(LongestNamed::s_class.m_name);
    // Guards the literal above: a miscounted name would no longer test the limit.
    ASSERT_EQ(name.size(), 63u);
    LongestNamed object;
    object.m_value = 63;
    object.m_text = "longest";
    Archive ar;
    ar.WriteObject(&object);
    EXPECT_EQ(Hex(Slice(ar.Bytes(), 0, 6 + name.size())), Hex(Concat({B({0xFF, 0xFF, 1, 0, 63, 0}), Text(name)})));

    // A copy, so the registry shared by the other tests stays as it is.
    ClassRegistry classes = TestClasses();
    classes.Add(&LongestNamed::s_class);
    Archive in(ar.Bytes(), classes);
    std::unique_ptr<Leaf> read(in.ReadObject<Leaf>());
    ASSERT_NE(dynamic_cast<LongestNamed*>(read.get()), nullptr);
    EXPECT_EQ(read->m_value, 63);
    EXPECT_EQ(read->m_text, "longest");
}

TEST_F(ArchiveTest, WriterRefusesClassNamesThatReadersRefuse) {
    // Static because a local class cannot use automatic variables of the function around it. The
    // name is 64 bytes long, one more than the longest that reads back.
    static const RuntimeClass long_name{"T234567890123456789012345678901234567890123456789012345678901234", 1,
                                        false, nullptr, &Serializable::s_class};
    struct LongNamed : Tracked {
        const RuntimeClass* GetRuntimeClass() const override { return &long_name; }
        void Serialize(Archive&) override {}
    } object;
    Archive ar;
    // The null factory plays no part, as writing creates no objects. Without this refusal the
    // writer could produce a stream that the reader rejects with BadClass.
    EXPECT_THROW(ar.WriteObject(&object), ArchiveException);
}

}  // namespace
}  // namespace kv
