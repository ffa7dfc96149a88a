// Skins stored in documents: blocks made by the test-support writer read
// back into plain data, repeated names dropped, archive indices consumed for
// what follows the block, and damaged blocks refused cleanly.
#include "gui/skins/stored_skin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/archive.h"
#include "document/runtime_class.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/gui/skins/skin_block_writer.h"

namespace kv::test {
namespace {

// An object of the document graph around the block: an int32 and a
// reference to another object that it does not own (as a wire names a plug
// read earlier).
class Probe : public Serializable {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Both branches must keep the same order, value first and then link, because the bytes carry
    // no field names. The link goes through WriteObject and ReadObject, so an object already in
    // the archive comes back as the same pointer.
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteInt32(m_value);
            ar.WriteObject(m_link);
        } else {
            m_value = ar.ReadInt32();
            // Read without a type, so the link may be an object of another class; a damaged-graph
            // test below hangs a picture record here.
            m_link = ar.ReadObject();
        }
    }
    int32_t m_value = 0;
    Serializable* m_link = nullptr;
};
const RuntimeClass Probe::s_class{"CProbe", 1, false, &CreateSerializable<Probe>, &Serializable::s_class};

// Holds the skin block's classes and Probe together, because the tests mix both in one archive.
// The static registry is built on the first call and lives until the program ends, so it outlasts
// the archives that are given a reference to it.
const ClassRegistry& ReadClasses() {
    static const ClassRegistry registry = [] {
        ClassRegistry r;
        RegisterStoredSkinClasses(r);
        r.Add(&Probe::s_class);
        return r;
    }();
    return registry;
}

// The callback does all its writing into one archive, so objects written before, inside and after
// a block share one numbering.
std::vector<uint8_t> Store(const std::function<void(Archive&)>& write) {
    Archive ar;
    write(ar);
    return ar.TakeBytes();
}

// A valid base picture that the tests copy and then alter. Its size must agree with its words, 3 x
// 2 = 6; a test that changes one without the other gets a BadCount unless the stored count is 0 or
// less.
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
    // Negative, so that a reader which lost the sign would be noticed.
    p.handle_start = -7;
    p.handle_rect[0] = 1;
    p.handle_rect[1] = 2;
    p.handle_rect[2] = 30;
    p.handle_rect[3] = 40;
    p.frame_size[0] = 2;
    p.frame_size[1] = 1;
    // Fits the size above: 3 rows in frames 1 high make 3 frames, the last of which has index 2.
    p.last_frame = 2;
    p.kind = 1;
    return p;
}

// Builds what the reader should return for a spec, field by field, so that one comparison covers
// the whole picture.
stored_picture Expected(const PictureSpec& s) {
    stored_picture p;
    p.m_height = s.height;
    p.m_width = s.width;
    p.m_name = s.name;
    // A stored count set by the spec overrides the number of words. Knob sets none, so 6 > 0 and
    // the words are expected; with a count of -1 the picture is expected to hold no pixels.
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
    // The flag is off although two words are stored: the reader must keep the pixels and the flag
    // independently of each other.
    from_image.had_pixels = 0;
    PictureSpec empty = Knob();
    empty.name = "background";
    empty.height = 64;
    empty.width = 32;
    // The stored count becomes 0 while the size stays 64 x 32. Such a picture is valid and keeps
    // its size, so the check of count against width x height must not apply to it.
    empty.words.clear();
    empty.kind = 3;
    PictureSpec negative = empty;
    negative.name = "bar_graph1";
    negative.pixel_count = -1;
    const FontSpec label{"control_label", "Arial", 12, 0x00FF8040};
    // The last byte of the face name, E9, is not valid UTF-8 on its own; the name has to come back
    // byte for byte.
    const FontSpec tabbox{"tabbox", "Tahoma \xE9", 9, 0xFFFFFF};

    SkinBlockWriter writer;
    const std::vector<uint8_t> bytes = Store([&](Archive& ar) {
        // Each skin is given as name, pictures, font categories and an optional font count. The
        // empty braces at the end leave that count to follow from the list; a damage case below
        // sets it.
        writer.Write(ar, {{"blue", {writer.Picture(knob), writer.Picture(from_image), writer.Picture(empty)},
                           {writer.Font(label), writer.Font(tabbox)}, {}},
                          {"red", {writer.Picture(negative)}, {}, {}}});
    });
    Archive in(bytes, ReadClasses());
    const std::vector<stored_skin> skins = ReadStoredSkinBlock(in);
    // Nothing left over shows that the reader stopped exactly at the end of the block, which
    // matters because a document continues after it.
    EXPECT_EQ(in.BytesLeft(), 0u);
    // ASSERT rather than EXPECT, since the lines below index into the vector and must not run if
    // it is shorter.
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].m_name, "blue");
    ASSERT_EQ(skins[0].m_pictures.size(), 3u);
    // The pictures are held by pointer, so both sides are compared as values; without the star the
    // addresses would be compared.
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
        // Just the four bytes of the int32 count are consumed; whatever comes next in the archive
        // is left for the caller.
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
    // The high bytes follow code page 1252. C4 and E4 are a letter pair, and so are 9F and FF
    // although they are not 0x20 apart; D7 and F7 are 0x20 apart but are the multiplication and
    // division signs, so they stay different. The literals after 8A and 9A are split because the
    // following a or A would otherwise be taken as another hex digit of the escape.
    const Case cases[] = {
        {"default", "Default", true},   {"BLUE", "blue", true},       {"\xC4rger", "\xE4rger", true},
        {"\x8A" "a", "\x9A" "A", true}, {"\x9F", "\xFF", true},       {"\xD7", "\xF7", false},
        {"blue", "blue2", false},       {"a", "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        // The comparison is checked directly here and through the reader below, so a failure shows
        // which of the two is wrong.
        EXPECT_EQ(SameSkinName(c.first, c.second), c.same);
        PictureSpec first = Knob();
        PictureSpec second = Knob();
        // The two skins carry different picture names, so the result shows whose content was kept
        // and not just how many skins remain.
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
        // The kept skin has the first spelling exactly as stored; ignoring case must not change
        // the name itself.
        EXPECT_EQ(skins[0].m_name, c.first);
        EXPECT_EQ(skins[0].m_pictures[0]->m_name, "knob_sm");
        if (!c.same) {
            EXPECT_EQ(skins[1].m_pictures[0]->m_name, "other");
        }
        // The value 77 comes back only if the reader went through all the bytes of the dropped
        // skin. Stopping early would leave the archive in the middle of its records.
        std::unique_ptr<Probe> probe(in.ReadObject<Probe>());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_value, 77);
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

// The block's classes and records take archive indices: objects written
// after it refer by index to objects written before and after it.
TEST(StoredSkins, ReadingConsumesTheArchiveIndices) {
    // The links form a chain: last points at after, and after points at before. One reference
    // therefore crosses the block and the other lies wholly behind it.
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
        // There are several records of both classes, and some belong to the second skin, which is
        // dropped for its name. If the reader failed to count any of them, the indices of the
        // objects behind the block would shift and their links would go wrong.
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
    // The objects must be read in the order they were written. Probe does not own its link, so
    // each one gets its own unique_ptr here.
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

// ---- damaged blocks ------------------------------------------------------

// Every cut of a valid block fails with an archive error and leaks nothing
// (the sanitizer build checks for leaks).
TEST(StoredSkinsDamaged, EveryTruncationFailsCleanly) {
    SkinBlockWriter writer;
    PictureSpec empty = Knob();
    // Adds a picture without pixels, so that the cuts also fall inside that shorter form.
    empty.words.clear();
    const auto bytes = Store([&](Archive& ar) {
        writer.Write(ar, {{"blue",
                           {writer.Picture(Knob()), writer.Picture(empty)},
                           {writer.Font({"a", "b", 1, 2})},
                           {}},
                          {"red", {writer.Picture(Knob())}, {writer.Font({"c", "d", 3, 4})}, {}}});
    });
    // Starts at 0, where even the skin count is missing, and stops one byte short of the full
    // block, which would read without error.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        Archive in(cut, ReadClasses());
        // Only the exception type is checked, because the cause may depend on where the cut falls.
        EXPECT_THROW(ReadStoredSkinBlock(in), ArchiveException) << "cut at " << size << " of " << bytes.size();
    }
}

// One damaged block: what is wrong with it, how to write it, and the cause the reader must report.
// The writer is passed in, so every case can start with a fresh one.
struct DamageCase {
    const char* what;
    std::function<void(SkinBlockWriter&, Archive&)> write;
    ArchiveException::Cause cause;
};

TEST(StoredSkinsDamaged, BadCountsSizesClassesAndReferencesAreRefused) {
    // The watch sees allocations (a sanitizer's allocator does not hide them).
    g_largest_allocation = 0;
    // Proves that the allocation counter works in this build. If it saw nothing, the size limit at
    // the end of the loop would hold for any reader and test nothing.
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
             // The count equals width x height, 32768 x 32767 = 1073709056, which still fits an
             // int32. The product check therefore passes, and the block can be refused only for
             // having too few bytes.
             p.pixel_count = 0x8000 * 0x7FFF;
             w.Write(ar, {{"a", {w.Picture(p)}, {}, {}}});
         },
         ArchiveException::BadCount},
        {"pixel count not width x height",
         [](SkinBlockWriter& w, Archive& ar) {
             PictureSpec p = Knob();
             p.width = 3;  // 3 x 3 = 9, 6 words stored
             w.Write(ar, {{"a", {w.Picture(p)}, {}, {}}});
         },
         ArchiveException::BadCount},
        {"pixels with a width of 0",
         [](SkinBlockWriter& w, Archive& ar) {
             PictureSpec p = Knob();
             p.width = 0;
             w.Write(ar, {{"a", {w.Picture(p)}, {}, {}}});
         },
         ArchiveException::BadCount},
        {"pixels with a negative size",
         [](SkinBlockWriter& w, Archive& ar) {
             PictureSpec p = Knob();
             // The product -2 x -3 = 6 matches the 6 stored words, so comparing the product alone
             // would accept this picture; the signs have to be checked as well.
             p.width = -2;
             p.height = -3;
             w.Write(ar, {{"a", {w.Picture(p)}, {}, {}}});
         },
         ArchiveException::BadCount},
        {"font count beyond the bytes",
         [](SkinBlockWriter& w, Archive& ar) { w.Write(ar, {{"a", {}, {}, 0x7FFFFFFFu}}); },
         ArchiveException::BadCount},
        {"picture of another schema",
         [](SkinBlockWriter& w, Archive& ar) {
             // The second argument replaces the class the record is written under, while its
             // contents stay those of a valid picture.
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
        {"picture named twice in one skin",
         [](SkinBlockWriter& w, Archive& ar) {
             // The same pointer twice makes the second entry a reference to the first record. Two
             // separate calls with equal specs would make two records, which is allowed. Accepting
             // the reference would give one record two places in the result.
             PictureWriter* p = w.Picture(Knob());
             w.Write(ar, {{"a", {p, p}, {}, {}}});
         },
         ArchiveException::BadIndex},
        {"picture shared by two skins",
         [](SkinBlockWriter& w, Archive& ar) {
             PictureWriter* p = w.Picture(Knob());
             w.Write(ar, {{"a", {p}, {}, {}}, {"b", {p}, {}, {}}});
         },
         ArchiveException::BadIndex},
        {"font category named twice",
         [](SkinBlockWriter& w, Archive& ar) {
             FontWriter* f = w.Font({"a", "b", 1, 2});
             w.Write(ar, {{"a", {}, {f, f}, {}}});
         },
         ArchiveException::BadIndex},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        SkinBlockWriter writer;
        // The block is written before the allocation mark is reset, so memory used by the writer
        // does not count against the reader.
        const auto bytes = Store([&](Archive& ar) { c.write(writer, ar); });
        Archive in(bytes, ReadClasses());
        // A damaged count must be refused before anything of its size is
        // allocated.
        g_largest_allocation = 0;
        try {
            ReadStoredSkinBlock(in);
            // Reached only when the damaged block was accepted. It records the failure without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.GetCause(), c.cause) << e.what();
        }
        // The limit is 1 MiB. These blocks are tiny, while room for a count such as 0x7FFFFFFF
        // would be far above it even at one byte per entry.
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
            // The picture is already in the archive, so this writes a reference to it and no
            // second record.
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
        // Writing the holder also writes the picture, as its link. The block that follows then
        // contains just a reference to a record read earlier.
        holder.m_link = picture;
        const auto bytes = Store([&](Archive& ar) {
            ar.WriteObject(&holder);
            writer.Write(ar, {{"a", {picture}, {}, {}}});
        });
        Archive in(bytes, ReadClasses());
        std::unique_ptr<Probe> earlier(in.ReadObject<Probe>());
        ASSERT_NE(earlier, nullptr);
        // Owned by no one (a damaged graph): the test frees it at the end.
        std::unique_ptr<Serializable> linked(earlier->m_link);
        ASSERT_NE(linked, nullptr);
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
    // Each document gets an archive of its own, so its indices start afresh even when the same
    // writer is used for several.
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
        // The first document again, through a new archive because the earlier one has been read to
        // its end.
        Archive in(one, ReadClasses());
        list.Serialize(in);
    }
    // The two documents hold four skins; DEFAULT repeats default, and the second reading of the
    // first document adds none, which leaves three.
    ASSERT_EQ(list.Size(), 3u);
    // The order is that of first arrival, across documents as well as within one.
    const auto skins = list.Skins();
    EXPECT_EQ(skins[0]->m_name, "default");
    EXPECT_EQ(skins[1]->m_name, "blue");
    EXPECT_EQ(skins[2]->m_name, "green");
    ASSERT_NE(list.Find("Default"), nullptr);
    EXPECT_EQ(list.Find("Default")->m_pictures.at(0)->m_name, "from the first document");
    EXPECT_EQ(list.Find("violet"), nullptr);

    const auto three = Document(writer, {{"violet", {}, {}, {}}, {"white", {writer.Picture(Knob())}, {}, {}}});
    // The cut takes three bytes off the end, so violet is complete before the damage. A list that
    // merged skins while reading would already hold it when the exception comes.
    const std::vector<uint8_t> cut(three.begin(), three.end() - 3);
    Archive in(cut, ReadClasses());
    EXPECT_THROW(list.Serialize(in), ArchiveException);
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Find("violet"), nullptr) << "a failed read merged a skin";
}

}  // namespace
}  // namespace kv::test
