// Skins stored in documents: blocks made by the test-support writer read
// back into plain data, repeated names dropped, pictures named again shared,
// pictures whose pixels do not fit dropped with a message, archive indices
// consumed for what follows the block, damaged blocks refused cleanly, and
// the block writer's output read back as it was.
#include "document/file/stored_skin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/archive/runtime_class.h"
#include "platform/messages/message_sink.h"
#include "tests/document/file/skin_block_writer.h"
#include "tests/engine/support/alloc_counter.h"

namespace kv::test {
namespace {

// An object of the document graph around the block: an int32 and a
// reference to another object that it does not own (as a wire names a plug
// read earlier).
class Probe : public Serializable {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteInt32(m_value);
            ar.WriteObject(m_link);
        } else {
            m_value = ar.ReadInt32();
            m_link = ar.ReadObject();
        }
    }
    int32_t m_value = 0;
    Serializable* m_link = nullptr;
};
const RuntimeClass Probe::s_class{"CProbe", 1, false, &CreateSerializable<Probe>, &Serializable::s_class};

const ClassRegistry& ReadClasses() {
    static const ClassRegistry registry = [] {
        ClassRegistry r;
        RegisterStoredSkinClasses(r);
        r.Add(&Probe::s_class);
        return r;
    }();
    return registry;
}

std::vector<uint8_t> Store(const std::function<void(Archive&)>& write) {
    Archive ar;
    write(ar);
    return ar.TakeBytes();
}

PictureSpec Knob() {
    PictureSpec p;
    p.height = 3;
    p.width = 2;
    p.name = "knob_sm";
    p.had_pixels = 1;
    p.words = {0x11223300, 0x445566FF, 0x778899 << 8, 0x01020380, 0xFFFFFF00, 0x00000010};
    p.segment_count = 3;
    p.response = 2;
    p.handle_end = 40;
    p.handle_start = -7;
    p.handle_rect[0] = 1;
    p.handle_rect[1] = 2;
    p.handle_rect[2] = 30;
    p.handle_rect[3] = 40;
    p.frame_size[0] = 2;
    p.frame_size[1] = 1;
    p.last_frame = 2;
    p.kind = 1;
    return p;
}

stored_picture Expected(const PictureSpec& s) {
    stored_picture p;
    p.m_height = s.height;
    p.m_width = s.width;
    p.m_name = s.name;
    if (s.pixel_count.value_or(static_cast<int32_t>(s.words.size())) > 0) p.m_pixels = s.words;
    p.m_had_pixels = s.had_pixels != 0;
    p.m_segment_count = s.segment_count;
    p.m_response = s.response;
    p.m_handle_end = s.handle_end;
    p.m_handle_start = s.handle_start;
    p.m_handle_rect = {s.handle_rect[0], s.handle_rect[1], s.handle_rect[2], s.handle_rect[3]};
    p.m_frame_width = s.frame_size[0];
    p.m_frame_height = s.frame_size[1];
    p.m_last_frame = s.last_frame;
    p.m_kind = s.kind;
    return p;
}

// ---- reading -------------------------------------------------------------

// Pictures in pixel form, read back from an image, and without pixels (a
// stored count of 0 or below), each with its film-strip fields, and font
// categories, in two skins.
TEST(StoredSkins, ReadBackAsWritten) {
    PictureSpec knob = Knob();
    PictureSpec from_image = Knob();
    from_image.name = "button_sm";
    from_image.height = 2;
    from_image.width = 1;
    from_image.words = {0x10203000, 0x40506000};
    from_image.had_pixels = 0;
    PictureSpec empty = Knob();
    empty.name = "background";
    empty.height = 64;
    empty.width = 32;
    empty.words.clear();
    empty.kind = 3;
    PictureSpec negative = empty;
    negative.name = "bar_graph1";
    negative.pixel_count = -1;
    const FontSpec label{"control_label", "Arial", 12, 0x00FF8040};
    const FontSpec tabbox{"tabbox", "Tahoma \xE9", 9, 0xFFFFFF};

    SkinBlockWriter writer;
    const std::vector<uint8_t> bytes = Store([&](Archive& ar) {
        writer.Write(ar, {{"blue", {writer.Picture(knob), writer.Picture(from_image), writer.Picture(empty)},
                           {writer.Font(label), writer.Font(tabbox)}, {}},
                          {"red", {writer.Picture(negative)}, {}, {}}});
    });
    Archive in(bytes, ReadClasses());
    const std::vector<stored_skin> skins = ReadStoredSkinBlock(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].m_name, "blue");
    ASSERT_EQ(skins[0].m_pictures.size(), 3u);
    EXPECT_EQ(*skins[0].m_pictures[0], Expected(knob));
    EXPECT_EQ(*skins[0].m_pictures[1], Expected(from_image));
    EXPECT_FALSE(skins[0].m_pictures[1]->m_had_pixels);
    EXPECT_EQ(*skins[0].m_pictures[2], Expected(empty));
    EXPECT_FALSE(skins[0].m_pictures[2]->HasPixels());
    EXPECT_EQ(skins[0].m_pictures[2]->m_kind, 3) << "the film-strip fields follow an empty picture";
    const std::vector<stored_font_category> fonts = {{"control_label", "Arial", 12, 0x00FF8040},
                                                     {"tabbox", "Tahoma \xE9", 9, 0xFFFFFF}};
    EXPECT_EQ(skins[0].m_font_categories, fonts);
    EXPECT_EQ(skins[1].m_name, "red");
    ASSERT_EQ(skins[1].m_pictures.size(), 1u);
    EXPECT_EQ(*skins[1].m_pictures[0], Expected(negative));
    EXPECT_TRUE(skins[1].m_font_categories.empty());
}

TEST(StoredSkins, ACountOfZeroOrLessAddsNothing) {
    for (int32_t count : {0, -1, INT32_MIN}) {
        SkinBlockWriter writer;
        // A skin follows the count in the bytes; a count of 0 or less says
        // the block ends before it.
        const auto bytes = Store([&](Archive& ar) { writer.Write(ar, {}, count); });
        Archive in(bytes, ReadClasses());
        EXPECT_TRUE(ReadStoredSkinBlock(in).empty()) << count;
        EXPECT_EQ(in.Position(), 4u);
    }
}

// The first skin of a name is kept; a later one that differs only in case
// is read (its records take their indices) and dropped.
TEST(StoredSkins, ARepeatedNameIsDroppedIgnoringCase) {
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    const Case cases[] = {
        {"default", "Default", true},   {"BLUE", "blue", true},       {"\xC4rger", "\xE4rger", true},
        {"\x8A" "a", "\x9A" "A", true}, {"\x9F", "\xFF", true},       {"\xD7", "\xF7", false},
        {"blue", "blue2", false},       {"a", "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        EXPECT_EQ(SameSkinName(c.first, c.second), c.same);
        PictureSpec first = Knob();
        PictureSpec second = Knob();
        second.name = "other";
        Probe after;
        after.m_value = 77;
        SkinBlockWriter writer;
        const auto bytes = Store([&](Archive& ar) {
            writer.Write(ar, {{c.first, {writer.Picture(first)}, {writer.Font({"a", "b", 1, 2})}, {}},
                              {c.second, {writer.Picture(second)}, {writer.Font({"c", "d", 3, 4})}, {}}});
            ar.WriteObject(&after);
        });
        Archive in(bytes, ReadClasses());
        const auto skins = ReadStoredSkinBlock(in);
        ASSERT_EQ(skins.size(), c.same ? 1u : 2u);
        EXPECT_EQ(skins[0].m_name, c.first);
        EXPECT_EQ(skins[0].m_pictures[0]->m_name, "knob_sm");
        if (!c.same) {
            EXPECT_EQ(skins[1].m_pictures[0]->m_name, "other");
        }
        std::unique_ptr<Probe> probe(in.ReadObject<Probe>());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_value, 77);
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

// The block's classes and records take archive indices: objects written
// after it refer by index to objects written before and after it.
TEST(StoredSkins, ReadingConsumesTheArchiveIndices) {
    Probe before;
    before.m_value = 1;
    Probe after;
    after.m_value = 2;
    after.m_link = &before;
    Probe last;
    last.m_value = 3;
    last.m_link = &after;
    SkinBlockWriter writer;
    const auto bytes = Store([&](Archive& ar) {
        ar.WriteObject(&before);
        writer.Write(ar, {{"default",
                           {writer.Picture(Knob()), writer.Picture(Knob())},
                           {writer.Font({"a", "Arial", 1, 2}), writer.Font({"b", "Arial", 3, 4})},
                           {}},
                          {"Default", {writer.Picture(Knob())}, {writer.Font({"c", "Arial", 5, 6})}, {}},
                          {"other", {writer.Picture(Knob())}, {}, {}}});
        ar.WriteObject(&after);
        ar.WriteObject(&last);
    });
    Archive in(bytes, ReadClasses());
    std::unique_ptr<Probe> first(in.ReadObject<Probe>());
    ASSERT_EQ(ReadStoredSkinBlock(in).size(), 2u);
    std::unique_ptr<Probe> second(in.ReadObject<Probe>());
    std::unique_ptr<Probe> third(in.ReadObject<Probe>());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(second->m_value, 2);
    EXPECT_EQ(second->m_link, first.get()) << "a reference across the block names another object";
    EXPECT_EQ(third->m_value, 3);
    EXPECT_EQ(third->m_link, second.get());
    EXPECT_EQ(in.BytesLeft(), 0u);
}

// A picture named again, in its own cache and in other skins (a dropped
// skin of a repeated name included), is one picture shared by every entry;
// a font category named again is copied. The records stay the block's: a
// reference after the block still fails, and nothing is freed twice (the
// sanitizer build checks).
TEST(StoredSkins, APictureNamedAgainIsSharedAndAFontCopied) {
    PictureSpec other = Knob();
    other.name = "other";
    Probe after;
    after.m_value = 5;
    SkinBlockWriter writer;
    PictureWriter* knob = writer.Picture(Knob());
    PictureWriter* second = writer.Picture(other);
    FontWriter* label = writer.Font({"control_label", "Arial", 12, 0xFF});
    const auto bytes = Store([&](Archive& ar) {
        writer.Write(ar, {{"a", {knob, second, knob}, {label, label}, {}},
                          {"b", {second, knob}, {label}, {}},
                          {"A", {knob}, {label}, {}}});  // dropped: repeats "a"
        ar.WriteObject(&after);
        ar.WriteObject(knob);
    });
    Archive in(bytes, ReadClasses());
    const std::vector<stored_skin> skins = ReadStoredSkinBlock(in);
    ASSERT_EQ(skins.size(), 2u);
    ASSERT_EQ(skins[0].m_pictures.size(), 3u);
    ASSERT_EQ(skins[1].m_pictures.size(), 2u);
    EXPECT_EQ(*skins[0].m_pictures[0], Expected(Knob()));
    EXPECT_EQ(*skins[0].m_pictures[1], Expected(other));
    EXPECT_EQ(skins[0].m_pictures[2], skins[0].m_pictures[0]) << "one picture, not a copy";
    EXPECT_EQ(skins[1].m_pictures[0], skins[0].m_pictures[1]);
    EXPECT_EQ(skins[1].m_pictures[1], skins[0].m_pictures[0]);
    const stored_font_category expected_font{"control_label", "Arial", 12, 0xFF};
    EXPECT_EQ(skins[0].m_font_categories, (std::vector<stored_font_category>{expected_font, expected_font}));
    EXPECT_EQ(skins[1].m_font_categories, std::vector<stored_font_category>{expected_font});

    std::unique_ptr<Probe> probe(in.ReadObject<Probe>());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_value, 5) << "the block took its indices";
    try {
        in.ReadObject();
        ADD_FAILURE() << "a picture of the block was reached after it";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.GetCause(), ArchiveException::BadIndex) << e.what();
    }
}

// A picture whose pixel count is not its width x height is read past and
// dropped with a message naming it; the rest of its skin, the skins after
// it and the objects after the block are read as written.
TEST(StoredSkins, APictureWhosePixelsDoNotFitItsSizeIsDroppedWithAMessage) {
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        std::optional<int32_t> pixel_count;  // default: the six words
        const char* message;
    };
    const Case cases[] = {
        {"fewer words than the size", 3, 3, {}, "6 pixels stored for a size of 3 x 3"},
        {"more words than the size", 1, 3, {}, "6 pixels stored for a size of 1 x 3"},
        {"a width of 0", 0, 3, {}, "6 pixels stored for a size of 0 x 3"},
        {"a negative size", -2, -3, {}, "6 pixels stored for a size of -2 x -3"},
        // 65536 x 65536 wraps to 0 in 32 bits.
        {"a product beyond 32 bits", 65536, 65536, {}, "6 pixels stored for a size of 65536 x 65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureSpec bad = Knob();
        bad.name = "bad picture";
        bad.width = c.width;
        bad.height = c.height;
        bad.pixel_count = c.pixel_count;
        bad.kind = 2;
        PictureSpec after_bad = Knob();
        after_bad.name = "after";
        Probe after;
        after.m_value = 9;
        SkinBlockWriter writer;
        PictureWriter* bad_record = writer.Picture(bad);
        const auto bytes = Store([&](Archive& ar) {
            writer.Write(ar, {{"blue", {writer.Picture(Knob()), bad_record, writer.Picture(after_bad), bad_record},
                               {writer.Font({"a", "b", 1, 2})}, {}},
                              {"red", {bad_record}, {}, {}}});
            ar.WriteObject(&after);
        });
        Archive in(bytes, ReadClasses());
        std::vector<std::string> messages;
        const std::vector<stored_skin> skins = ReadStoredSkinBlock(in, &messages);
        ASSERT_EQ(skins.size(), 2u);
        ASSERT_EQ(skins[0].m_pictures.size(), 2u);
        EXPECT_EQ(*skins[0].m_pictures[0], Expected(Knob()));
        EXPECT_EQ(*skins[0].m_pictures[1], Expected(after_bad));
        EXPECT_EQ(skins[0].m_font_categories.size(), 1u);
        EXPECT_TRUE(skins[1].m_pictures.empty());
        EXPECT_EQ(messages, std::vector<std::string>{std::string("Skin \"blue\": picture \"bad picture\" dropped (") +
                                                     c.message + ")."})
            << "one message for a picture named three times";
        std::unique_ptr<Probe> probe(in.ReadObject<Probe>());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_value, 9);
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

// The skin list shows the dropped picture's message as a warning.
TEST(StoredSkinList, ADroppedPictureIsNamedInAWarning) {
    PictureSpec bad = Knob();
    bad.width = 4;
    SkinBlockWriter writer;
    const auto bytes = Store([&](Archive& ar) { writer.Write(ar, {{"Blue", {writer.Picture(bad)}, {}, {}}}); });
    platform::MessageRecorder recorder;
    StoredSkinList list;
    Archive in(bytes, ReadClasses());
    list.Serialize(in);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_TRUE(list.Find("blue")->m_pictures.empty());
    const auto messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Skin \"Blue\": picture \"knob_sm\" dropped (6 pixels stored for a size of 4 x 3).");
    EXPECT_EQ(messages[0].icon, platform::MsgIcon::Warning);
}

// ---- writing -------------------------------------------------------------

// Skins written by the block writer read back equal, byte for byte in the
// layout that the independent test writer produces, with a shared picture
// stored once and read back shared.
TEST(StoredSkins, WrittenSkinsReadBackAsTheyWere) {
    auto picture = [](const PictureSpec& spec) { return std::make_shared<const stored_picture>(Expected(spec)); };
    PictureSpec from_image = Knob();
    from_image.name = "button";
    from_image.had_pixels = 0;
    PictureSpec empty = Knob();
    empty.name = "background";
    empty.words.clear();
    empty.kind = 3;
    const auto knob = picture(Knob());
    std::vector<stored_skin> skins(3);
    skins[0].m_name = "blue";
    skins[0].m_pictures = {knob, picture(from_image), picture(empty)};
    skins[0].m_font_categories = {{"control_label", "Arial", 12, 0x00FF8040}, {"tabbox", "Tahoma \xE9", 9, 0}};
    skins[1].m_name = "red";
    skins[1].m_pictures = {knob};
    skins[2].m_name = "empty";

    Probe after;
    after.m_value = 4;
    StoredSkinBlockWriter block_writer;
    const auto bytes = Store([&](Archive& ar) {
        block_writer.Write(ar, skins);
        ar.WriteObject(&after);
    });

    // The same block through the test writer, field by field.
    SkinBlockWriter writer;
    PictureWriter* knob_record = writer.Picture(Knob());
    const auto expected_bytes = Store([&](Archive& ar) {
        writer.Write(ar, {{"blue",
                           {knob_record, writer.Picture(from_image), writer.Picture(empty)},
                           {writer.Font({"control_label", "Arial", 12, 0x00FF8040}),
                            writer.Font({"tabbox", "Tahoma \xE9", 9, 0})},
                           {}},
                          {"red", {knob_record}, {}, {}},
                          {"empty", {}, {}, {}}});
        ar.WriteObject(&after);
    });
    EXPECT_EQ(bytes, expected_bytes);

    Archive in(bytes, ReadClasses());
    const std::vector<stored_skin> read = ReadStoredSkinBlock(in);
    ASSERT_EQ(read.size(), skins.size());
    for (size_t i = 0; i < skins.size(); ++i) {
        SCOPED_TRACE(skins[i].m_name);
        EXPECT_EQ(read[i].m_name, skins[i].m_name);
        ASSERT_EQ(read[i].m_pictures.size(), skins[i].m_pictures.size());
        for (size_t p = 0; p < skins[i].m_pictures.size(); ++p)
            EXPECT_EQ(*read[i].m_pictures[p], *skins[i].m_pictures[p]) << p;
        EXPECT_EQ(read[i].m_font_categories, skins[i].m_font_categories);
    }
    EXPECT_EQ(read[1].m_pictures[0], read[0].m_pictures[0]) << "the shared picture was stored twice";
    std::unique_ptr<Probe> probe(in.ReadObject<Probe>());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_value, 4);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

// ---- damaged blocks ------------------------------------------------------

// Every cut of a valid block fails with an archive error and leaks nothing
// (the sanitizer build checks for leaks).
TEST(StoredSkinsDamaged, EveryTruncationFailsCleanly) {
    SkinBlockWriter writer;
    PictureSpec empty = Knob();
    empty.words.clear();
    const auto bytes = Store([&](Archive& ar) {
        writer.Write(ar, {{"blue",
                           {writer.Picture(Knob()), writer.Picture(empty)},
                           {writer.Font({"a", "b", 1, 2})},
                           {}},
                          {"red", {writer.Picture(Knob())}, {writer.Font({"c", "d", 3, 4})}, {}}});
    });
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        Archive in(cut, ReadClasses());
        EXPECT_THROW(ReadStoredSkinBlock(in), ArchiveException) << "cut at " << size << " of " << bytes.size();
    }
}

struct DamageCase {
    const char* what;
    std::function<void(SkinBlockWriter&, Archive&)> write;
    ArchiveException::Cause cause;
};

TEST(StoredSkinsDamaged, BadCountsSizesClassesAndReferencesAreRefused) {
    // The watch sees allocations (a sanitizer's allocator does not hide them).
    g_largest_allocation = 0;
    ASSERT_EQ(ProbeAllocationCount(), 1);
    ASSERT_GE(g_largest_allocation.load(), sizeof(int));
    const DamageCase cases[] = {
        {"skin count beyond the bytes",
         [](SkinBlockWriter& w, Archive& ar) { w.Write(ar, {{"a", {}, {}, {}}}, 0x7FFFFFFF); },
         ArchiveException::BadCount},
        {"pixel count beyond the bytes",
         [](SkinBlockWriter& w, Archive& ar) {
             PictureSpec p = Knob();
             p.width = 0x8000;
             p.height = 0x7FFF;
             p.pixel_count = 0x8000 * 0x7FFF;
             w.Write(ar, {{"a", {w.Picture(p)}, {}, {}}});
         },
         ArchiveException::BadCount},
        {"font count beyond the bytes",
         [](SkinBlockWriter& w, Archive& ar) { w.Write(ar, {{"a", {}, {}, 0x7FFFFFFFu}}); },
         ArchiveException::BadCount},
        {"picture of another schema",
         [](SkinBlockWriter& w, Archive& ar) {
             w.Write(ar, {{"a", {w.Picture(Knob(), &kPictureSchema2Class)}, {}, {}}});
         },
         ArchiveException::BadSchema},
        {"unknown class among the pictures",
         [](SkinBlockWriter& w, Archive& ar) { w.Write(ar, {{"a", {w.Picture(Knob(), &kSkinBitmapClass)}, {}, {}}}); },
         ArchiveException::BadClass},
        {"font category among the pictures",
         [](SkinBlockWriter& w, Archive& ar) { w.Write(ar, {{"a", {w.Font({"a", "b", 1, 2})}, {}, {}}}); },
         ArchiveException::BadClass},
        {"picture among the font categories",
         [](SkinBlockWriter& w, Archive& ar) { w.Write(ar, {{"a", {}, {w.Picture(Knob())}, {}}}); },
         ArchiveException::BadClass},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        SkinBlockWriter writer;
        const auto bytes = Store([&](Archive& ar) { c.write(writer, ar); });
        Archive in(bytes, ReadClasses());
        // A damaged count must be refused before anything of its size is
        // allocated.
        g_largest_allocation = 0;
        try {
            ReadStoredSkinBlock(in);
            ADD_FAILURE() << "read";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.GetCause(), c.cause) << e.what();
        }
        EXPECT_LT(g_largest_allocation.load(), size_t{1} << 20) << "allocated for a count it refused";
    }
}

// After the block the graph's references cannot reach the block's records
// (they are gone), and the block cannot take an object read before it.
TEST(StoredSkinsDamaged, ReferencesAcrossTheBlockToItsRecordsAreRefused) {
    {
        SkinBlockWriter writer;
        PictureWriter* picture = writer.Picture(Knob());
        const auto bytes = Store([&](Archive& ar) {
            writer.Write(ar, {{"a", {picture}, {}, {}}});
            ar.WriteObject(picture);
        });
        Archive in(bytes, ReadClasses());
        ASSERT_EQ(ReadStoredSkinBlock(in).size(), 1u);
        try {
            in.ReadObject();
            ADD_FAILURE() << "read";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.GetCause(), ArchiveException::BadIndex) << e.what();
        }
    }
    {
        // A picture record that an object of the graph read before the block
        // points at: the block must neither take it nor delete it.
        SkinBlockWriter writer;
        PictureWriter* picture = writer.Picture(Knob());
        Probe holder;
        holder.m_link = picture;
        const auto bytes = Store([&](Archive& ar) {
            ar.WriteObject(&holder);
            writer.Write(ar, {{"a", {picture}, {}, {}}});
        });
        Archive in(bytes, ReadClasses());
        // Nothing of the graph owns the record, so the graph's read is
        // refused and deletes it.
        try {
            delete in.ReadObject<Probe>();
            ADD_FAILURE() << "read";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.GetCause(), ArchiveException::BadIndex) << e.what();
        }
        try {
            ReadStoredSkinBlock(in);
            ADD_FAILURE() << "read";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.GetCause(), ArchiveException::BadIndex) << e.what();
        }
    }
}

// ---- the list of stored skins ------------------------------------------

std::vector<uint8_t> Document(SkinBlockWriter& writer, const std::vector<SkinSpec>& skins) {
    return Store([&](Archive& ar) { writer.Write(ar, skins); });
}

// The first document to bring a name wins; reading a document again adds
// nothing; a failed read changes nothing.
TEST(StoredSkinList, FirstSkinOfANameWinsAcrossDocuments) {
    PictureSpec first = Knob();
    first.name = "from the first document";
    PictureSpec second = Knob();
    second.name = "from the second document";
    SkinBlockWriter writer;
    const auto one = Document(writer, {{"default", {writer.Picture(first)}, {}, {}}, {"blue", {}, {}, {}}});
    const auto two = Document(writer, {{"DEFAULT", {writer.Picture(second)}, {}, {}}, {"green", {}, {}, {}}});

    StoredSkinList list;
    {
        Archive in(one, ReadClasses());
        list.Serialize(in);
    }
    {
        Archive in(two, ReadClasses());
        list.Serialize(in);
    }
    {
        Archive in(one, ReadClasses());
        list.Serialize(in);
    }
    ASSERT_EQ(list.Size(), 3u);
    const auto skins = list.Skins();
    EXPECT_EQ(skins[0]->m_name, "default");
    EXPECT_EQ(skins[1]->m_name, "blue");
    EXPECT_EQ(skins[2]->m_name, "green");
    ASSERT_NE(list.Find("Default"), nullptr);
    EXPECT_EQ(list.Find("Default")->m_pictures.at(0)->m_name, "from the first document");
    EXPECT_EQ(list.Find("violet"), nullptr);

    const auto three = Document(writer, {{"violet", {}, {}, {}}, {"white", {writer.Picture(Knob())}, {}, {}}});
    const std::vector<uint8_t> cut(three.begin(), three.end() - 3);
    Archive in(cut, ReadClasses());
    EXPECT_THROW(list.Serialize(in), ArchiveException);
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Find("violet"), nullptr) << "a failed read merged a skin";
}

}  // namespace
}  // namespace kv::test
