// The document file: the header's version gates on files of older versions,
// the refusal of a newer file, merging, the skin block and embedded files,
// damaged streams, the round trip through the writer, and snapshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/model/document_classes.h"
#include "document/model/imbedded_file.h"
#include "platform/messages/message_sink.h"
#include "tests/document/file/doc_test_support.h"
#include "tests/document/support/old_records.h"

namespace kv {
namespace {

using test::Bytes;
using test::RecordingDoc;
namespace fs = std::filesystem;

// An older file: the header of its version, an empty root "Main", the
// trailer.
Bytes OldDocument(int version, const test::OldDocumentHeader& header = {}) {
    Archive ar;
    // The three parts follow the order in which ReadDocument takes them, and each gets the version
    // because its layout depends on it.
    test::WriteDocumentHeader(ar, version, header);
    test::WriteEmptyContainer(ar, version, "Main");
    test::WriteDocumentTrailer(ar, version);
    return ar.TakeBytes();
}

// Values a document holds before a read, each different from what files
// store and from the defaults, so a field that is kept, reset or read shows
// which.
void SetPreviousHeader(CKorvaneDocBase& doc) {
    doc.SetDescription("previous");
    doc.SetHeaderFlag(true);
    doc.SetEditAllowed(false);
    doc.SetNeedPrivateCopy(true);
    doc.SetPluginIdText("Prev");
    doc.SetText2("previous 2");
    doc.SetFlag3(true);
    doc.SetText3("previous 3");
    doc.SetCanMono(false);
    doc.SetPanelSize(11, 22);
    doc.SetPluginFlags(2);
    doc.SetProgramCount(5);
    doc.SetText4("previous 4");
    doc.SetText5("previous 5");
    doc.SetProduct("previous product");
}

// No module database: the root keeps no type, embedded files stay with the
// document.
class DocumentHeaderGates : public ::testing::Test {};

// The versions stand in pairs on both sides of each gate, such as 19 and 20 or 68 and 69, so a
// gate that is off by one fails on one of the two. When a gate changes or a new one is added, its
// two neighbouring versions belong in this list.
TEST_F(DocumentHeaderGates, EachItemIsReadFromTheVersionThatStoresItAndTheReadEndsOnTheRoot) {
    const int versions[] = {8,  9,  11, 15, 16, 19, 20, 21, 44, 45, 47, 48, 49, 55, 56, 57,    58,    61,
                            62, 63, 64, 68, 69, 70, 71, 82, 83, 85, 86, 94399, 94400, 94810};
    for (int v : versions) {
        SCOPED_TRACE(v);
        // The header holds a plain pointer to this file, so it has to live until OldDocument has
        // written the bytes.
        auto file = std::make_unique<imbedded_file>();  // an empty file, named ""
        test::OldDocumentHeader header;
        header.embedded_files = {file.get()};
        const Bytes bytes = OldDocument(v, header);

        RecordingDoc doc;
        SetPreviousHeader(doc);
        Archive ar(bytes, DocumentFileClasses());
        ASSERT_TRUE(doc.ReadDocument(ar, false));
        // An item read or skipped under the wrong version shifts everything after it, so an exact
        // end together with the root's name shows that all gates agreed with the writer.
        EXPECT_EQ(ar.BytesLeft(), 0u);
        ASSERT_NE(doc.GetRoot(), nullptr);
        EXPECT_EQ(doc.GetRoot()->GetName(), "Main");
        EXPECT_EQ(doc.GetRoot()->GetDocument(), &doc);
        // The document reports the current version after a read, not the version of the file it
        // came from.
        EXPECT_EQ(doc.GetFileVersion(), kCurrentFileVersion);

        // Files above version 55 carry a block of plug-in fields. With the block present, several
        // fields that the version does not store yet fall back to defaults; without it they keep
        // what the document held. The program count shows all three outcomes: 5 is kept at version
        // 55, 16 is the default at 60, and 77 is read at 69.
        const bool block = v > 55;
        // With no module database to take them, the embedded files stay in the document's own
        // list; files up to version 82 store none.
        EXPECT_EQ(doc.GetEmbeddedFiles().size(), v > 82 ? 1u : 0u);
        EXPECT_EQ(doc.GetDescription(), "Description");
        // This flag, the edit permission and the private copy flag do not depend on the block: a
        // file too old to store them resets them. At version 8 the flag goes from true to false,
        // and up to version 19 editing goes from refused to allowed.
        EXPECT_EQ(doc.GetHeaderFlag(), v >= 9);
        EXPECT_EQ(doc.IsEditAllowed(), v <= 19);
        EXPECT_EQ(doc.GetNeedPrivateCopy(), v > 44);
        EXPECT_EQ(doc.GetPluginIdText(), block ? "AbCd" : "Prev");
        EXPECT_EQ(doc.GetText2(), v > 61 ? "Text 2" : block ? "" : "previous 2");
        EXPECT_EQ(doc.GetFlag3(), v > 57 || !block);
        EXPECT_EQ(doc.GetText3(), v > 57 ? "Text 3" : block ? "" : "previous 3");
        // False before the read and false in the file, so true can only be the default, set when
        // the block is there but the version, 56 to 63, does not store the value.
        EXPECT_EQ(doc.GetCanMono(), block && v <= 63);
        // The panel size is not reset with the rest of the block: a version 56 file has the block
        // but no size, and the document keeps 11 x 22.
        EXPECT_EQ(doc.GetPanelWidth(), v > 56 ? 300 : 11);
        EXPECT_EQ(doc.GetPanelHeight(), v > 56 ? 200 : 22);
        EXPECT_EQ(doc.GetPluginFlags(), v > 68 ? 3 : block ? 0 : 2);
        EXPECT_EQ(doc.GetProgramCount(), v > 68 ? 77 : block ? 16 : 5);
        // The second and third texts fall back to empty inside the block, but this one, the fifth
        // text and the product name keep their previous values until the version that stores them.
        EXPECT_EQ(doc.GetText4(), v > 70 ? "Text 4" : "previous 4");
        EXPECT_EQ(doc.GetText5(), v > 85 ? "Text 5" : "previous 5");
        EXPECT_EQ(doc.GetProduct(), v > 68 ? "Product" : "previous product");
        EXPECT_EQ(doc.GetHasSkins(), 0);
        // Reading never marks the document modified.
        ASSERT_FALSE(doc.modified_calls.empty());
        EXPECT_FALSE(doc.modified_calls.back());
    }
}

TEST_F(DocumentHeaderGates, ANewerFileIsRefusedWithItsVersionAndNothingChanges) {
    platform::MessageRecorder messages;
    auto* root = new CContainer();
    RecordingDoc doc;
    SetPreviousHeader(doc);
    doc.SetRoot(root);
    // The setup may already have reported changes, so the list is emptied to leave just what the
    // refused read does.
    doc.modified_calls.clear();
    const test::HeaderSnapshot before = test::HeaderOf(doc);

    // The message shows this number with its last two digits after the point: 94811 becomes
    // V948.11.
    const Bytes bytes = OldDocument(94811);
    Archive ar(bytes, DocumentFileClasses());
    EXPECT_FALSE(doc.ReadDocument(ar, false));

    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text,
              "Load Cancelled.  File created by a newer version of Korvane (V948.11). "
              "See Korvane web site for latest version.");
    EXPECT_EQ(messages.Messages()[0].icon, platform::MsgIcon::Information);
    EXPECT_EQ(doc.GetFileVersion(), kCurrentFileVersion);
    EXPECT_EQ(test::HeaderOf(doc), before);
    // The check on the version comes before anything is replaced, so even the root object is the
    // same one.
    EXPECT_EQ(doc.GetRoot(), root);
    EXPECT_TRUE(doc.modified_calls.empty());
}

TEST_F(DocumentHeaderGates, MergingKeepsTheDocumentsOwnFieldsAndTakesTheIdentity) {
    RecordingDoc doc;
    SetPreviousHeader(doc);
    const Bytes bytes = OldDocument(kCurrentFileVersion);
    Archive ar(bytes, DocumentFileClasses());
    // The second argument asks for a merge. The description, the flags before the plug-in id and
    // the second text stay as the document had them, while the plug-in id and the fields checked
    // below it come from the file.
    ASSERT_TRUE(doc.ReadDocument(ar, true));

    EXPECT_EQ(doc.GetDescription(), "previous");
    EXPECT_TRUE(doc.GetHeaderFlag());
    EXPECT_FALSE(doc.IsEditAllowed());
    EXPECT_TRUE(doc.GetNeedPrivateCopy());
    EXPECT_EQ(doc.GetText2(), "previous 2");
    EXPECT_EQ(doc.GetPluginIdText(), "AbCd");
    EXPECT_EQ(doc.GetText3(), "Text 3");
    EXPECT_EQ(doc.GetProgramCount(), 77);
    EXPECT_EQ(doc.GetProduct(), "Product");
}

// The host reads the program count; programs exist for 1..128 only.
TEST_F(DocumentHeaderGates, TheProgramCountIsBroughtIntoOneTo128) {
    // Both limits are tried with the values next to them: 0 is raised to 1, 129 is lowered to 128,
    // and 1 and 128 pass unchanged.
    const std::pair<int32_t, int32_t> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {128, 128}, {129, 128}, {0x7FFFFFFF, 128}};
    for (auto [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        test::OldDocumentHeader header;
        header.program_count = stored;
        const Bytes bytes = OldDocument(kCurrentFileVersion, header);
        RecordingDoc doc;
        Archive ar(bytes, DocumentFileClasses());
        ASSERT_TRUE(doc.ReadDocument(ar, false));
        EXPECT_EQ(doc.GetProgramCount(), expected);
    }
}

TEST_F(DocumentHeaderGates, ThePluginIdIsItsFirstFourBytesPaddedWithBlanks) {
    // The first character lands in the highest byte: "AB" gives 0x41 and 0x42, then two blanks of
    // 0x20, hence 0x41422020. Characters after the fourth do not count.
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0x20202020}, {"AB", 0x41422020}, {"KVdt", 0x4B566474}, {"KVdtXYZ", 0x4B566474}};
    for (auto [text, id] : cases) {
        RecordingDoc doc;
        doc.SetPluginIdText(text);
        EXPECT_EQ(doc.GetPluginId(), id) << text;
    }
}

TEST_F(DocumentHeaderGates, ARootThatIsNoContainerIsABadClass) {
    Archive writer;
    test::WriteDocumentHeader(writer, kCurrentFileVersion, {});
    // A plain module stands where the root container belongs. The header before it is complete, so
    // the error can come only once the root is reached.
    CUG module(nullptr);
    writer.WriteObject(&module);
    const Bytes bytes = writer.TakeBytes();

    RecordingDoc doc;
    Archive ar(bytes, DocumentFileClasses());
    try {
        doc.ReadDocument(ar, false);
        FAIL() << "no error";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.GetCause(), ArchiveException::BadClass);
    }
    EXPECT_EQ(doc.GetRoot(), nullptr);
    // The header with its description had been read in full before the root failed, yet none of it
    // shows: values reach the document only when the whole read succeeds.
    EXPECT_EQ(doc.GetDescription(), "");
    EXPECT_EQ(doc.GetFileVersion(), kCurrentFileVersion);
}

// Counts and sizes from the file are checked against the bytes left before
// anything is allocated.
TEST_F(DocumentHeaderGates, HugeCountsAndSizesAreFormatErrors) {
    // Each case writes a valid start of a file up to one count or size that the few remaining
    // bytes cannot satisfy.
    struct Case {
        const char* what;
        std::function<void(Archive&)> write;
    };
    const Case cases[] = {
        {"embedded file count",
         [](Archive& ar) {
             ar.WriteInt32(kCurrentFileVersion);
             // The 16-bit value 0xFFFF is an escape: the real count follows in 32 bits.
             ar.WriteUInt16(0xFFFF);
             ar.WriteInt32(0x7FFFFFFF);
         }},
        {"embedded file size",
         [](Archive& ar) {
             ar.WriteInt32(kCurrentFileVersion);
             // A single file is announced, so the count passes and the read gets as far as the
             // size of its contents.
             ar.WriteCount(1);
             test::WriteNewClassTag(ar, "imbedded_file", 1);
             ar.WriteString("big.bin");
             ar.WriteInt32(0x7FFFFFF0);
         }},
        {"description length",
         [](Archive& ar) {
             // Version 55 stores no embedded files, so the description follows the version
             // directly. Its length escapes twice, from a byte of 0xFF to a 16-bit 0xFFFF and then
             // to the 32-bit value.
             ar.WriteInt32(55);
             ar.WriteByte(0xFF);
             ar.WriteUInt16(0xFFFF);
             ar.WriteInt32(0x7FFFFFF0);
         }},
        {"skin count",
         [](Archive& ar) {
             test::OldDocumentHeader header;
             header.has_skins = 1;
             // The skin flag set above makes the reader expect a block here; it consists of
             // nothing but the count.
             header.skin_block = [](Archive& a) { a.WriteInt32(0x7FFFFFFF); };
             test::WriteDocumentHeader(ar, kCurrentFileVersion, header);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Archive writer;
        c.write(writer);
        const Bytes bytes = writer.TakeBytes();
        RecordingDoc doc;
        Archive ar(bytes, DocumentFileClasses());
        // The exception type matters: trying to allocate first would surface as a memory or length
        // error of the standard library instead.
        EXPECT_THROW(doc.ReadDocument(ar, false), ArchiveException);
        EXPECT_EQ(doc.GetRoot(), nullptr);
    }
}

// With the module database: real module types, so roots carry wires, and
// embedded files go to the database.
class DocumentFile : public ::testing::Test {
protected:
    // The database and its types are set up once and shared by all tests of this suite, so
    // whatever a test leaves in the database is seen by the tests after it.
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-doc-file-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static test::ContainerTypes s_types;
};

test::ContainerTypes DocumentFile::s_types;

// What the root reads back as through a plain archive: the reference for a
// root read through the document file.
Bytes RootReadBack(CContainer* root) {
    // Loading and storing once more puts the reference through the same steps as a root read from
    // a document, so anything that a load itself changes is equal on both sides of the comparison.
    std::unique_ptr<CContainer> copy = test::LoadRoot(test::Store(root));
    return test::Store(copy.get());
}

TEST_F(DocumentFile, AStoredDocumentReadsBackEqual) {
    RecordingDoc original;
    test::SetSampleHeader(original);
    original.SetRoot(test::SamplePatch(s_types));
    const Bytes first = original.WriteDocumentBytes();

    RecordingDoc copy;
    Archive ar(first, DocumentFileClasses());
    ASSERT_TRUE(copy.ReadDocument(ar, false));
    EXPECT_EQ(ar.BytesLeft(), 0u);
    EXPECT_EQ(test::HeaderOf(copy), test::HeaderOf(original));
    EXPECT_EQ(test::Store(copy.GetRoot()), RootReadBack(original.GetRoot()));
    ASSERT_NE(copy.GetRootContainer(), nullptr);
    // SamplePatch puts "Synth" first among the root's added children, and its program name at
    // index 2 shows that the container's own data came along, not just its name.
    EXPECT_EQ(copy.GetRootContainer()->GetName(), "Synth");
    EXPECT_EQ(copy.GetRootContainer()->GetProgramName(2), "Bright");

    // Read and written again, the same bytes: a container's children keep
    // their order.
    EXPECT_EQ(copy.WriteDocumentBytes(), first);
}

// The skin block's records take archive indices; the root after it refers
// back to its own plugs by index, so its wires only come out right when the
// block consumed exactly its share.
TEST_F(DocumentFile, TheSkinBlockIsReadIntoDataAndTheRootAfterItKeepsItsWires) {
    RecordingDoc original;
    original.SetRoot(test::SamplePatch(s_types));
    test::SampleSkins skins;
    const Bytes bytes = original.WriteDocumentBytes({}, [&](Archive& ar) { skins.Write(ar); });

    StoredSkinList list;
    RecordingDoc doc;
    // The list is attached before the read, which enters the skins it keeps, so its size below
    // matches the two skins of the document.
    doc.SetStoredSkinList(&list);
    Archive ar(bytes, DocumentFileClasses());
    ASSERT_TRUE(doc.ReadDocument(ar, false));

    EXPECT_EQ(doc.GetHasSkins(), 1);
    const std::vector<stored_skin>& read = doc.GetStoredSkins();
    ASSERT_EQ(read.size(), 2u);  // "BLUE" repeats "Blue" and is dropped
    EXPECT_EQ(read[0].m_name, "Blue");
    EXPECT_EQ(read[1].m_name, "Red");
    ASSERT_EQ(read[0].m_pictures.size(), 1u);
    const stored_picture& knob = *read[0].m_pictures[0];
    EXPECT_EQ(knob.m_name, "knob.bmp");
    // The picture is 1 wide and 2 high, so exactly two pixel words belong to it.
    EXPECT_EQ(knob.m_pixels, (std::vector<uint32_t>{0x11223344u, 0x55667788u}));
    EXPECT_EQ(knob.m_segment_count, 2);
    EXPECT_EQ(knob.m_kind, 3);
    ASSERT_EQ(read[0].m_font_categories.size(), 1u);
    EXPECT_EQ(read[0].m_font_categories[0].m_face, "Arial");
    EXPECT_EQ(list.Size(), 2u);

    EXPECT_EQ(test::Store(doc.GetRoot()), RootReadBack(original.GetRoot()));
    CUG* source = test::Child(doc.GetRoot(), "Source");
    CUG* sink = test::Child(doc.GetRoot(), "Sink");
    ASSERT_EQ(test::PlugOf(source, "Double Out")->GetWires().size(), 1u);
    // A wrong archive index would tie the wire to another object or fail the read, so the far end
    // is compared by address with the sink's own plug.
    EXPECT_EQ(test::PlugOf(source, "Double Out")->GetConnectedPlug(), test::PlugOf(sink, "Double In"));
}

// A picture named by two skins is shared and one whose pixels do not fit
// its size is dropped: the document still loads, with its root and wires,
// and the dropped picture is named in a warning once the read has ended
// (a read that fails says nothing of it).
TEST_F(DocumentFile, ASharedPictureAndOneThatDoesNotFitKeepTheDocumentLoading) {
    RecordingDoc original;
    original.SetRoot(test::SamplePatch(s_types));
    test::SkinBlockWriter writer;
    test::PictureSpec knob;
    knob.height = 1;
    knob.width = 2;
    knob.name = "knob.bmp";
    knob.words = {1, 2};
    test::PictureSpec bad = knob;
    bad.name = "bad.bmp";
    // The copy keeps two pixel words and a height of 1, so a width of 3 asks for one more pixel
    // than is stored.
    bad.width = 3;
    // The same writer object goes into both skins, so the archive stores the picture once and
    // refers back to it the second time.
    test::PictureWriter* shared = writer.Picture(knob);
    const Bytes bytes = original.WriteDocumentBytes({}, [&](Archive& ar) {
        writer.Write(ar, {{"Blue", {shared, writer.Picture(bad)}, {}, {}}, {"Red", {shared}, {}, {}}});
    });

    {
        platform::MessageRecorder messages;
        RecordingDoc doc;
        // One byte short, the read gets past the skins and finds the bad picture before it fails.
        // The warning therefore has to be held back until the read is known to succeed.
        const Bytes cut(bytes.begin(), bytes.end() - 1);
        Archive ar(cut, DocumentFileClasses());
        EXPECT_THROW(doc.ReadDocument(ar, false), ArchiveException);
        EXPECT_TRUE(messages.Texts().empty());
    }
    platform::MessageRecorder messages;
    RecordingDoc doc;
    Archive ar(bytes, DocumentFileClasses());
    ASSERT_TRUE(doc.ReadDocument(ar, false));
    const std::vector<stored_skin>& skins = doc.GetStoredSkins();
    ASSERT_EQ(skins.size(), 2u);
    ASSERT_EQ(skins[0].m_pictures.size(), 1u);
    ASSERT_EQ(skins[1].m_pictures.size(), 1u);
    // The addresses are compared, not the contents: both skins hold one picture object.
    EXPECT_EQ(skins[0].m_pictures[0], skins[1].m_pictures[0]);
    EXPECT_EQ(skins[0].m_pictures[0]->m_pixels, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{
                  "Skin \"Blue\": picture \"bad.bmp\" dropped (2 pixels stored for a size of 3 x 1)."});
    EXPECT_EQ(test::Store(doc.GetRoot()), RootReadBack(original.GetRoot()));
}

TEST_F(DocumentFile, EmbeddedFilesGoToTheModuleDatabase) {
    const fs::path folder = fs::temp_directory_path() / "kv-doc-file-embedded";
    fs::create_directories(folder);
    const fs::path path = folder / "notes.txt";
    // The temporary stream closes at the end of this statement, so "hello" is on disk before
    // imbedded_file is given the path.
    std::ofstream(path) << "hello";
    imbedded_file file(path.string());

    RecordingDoc original;
    original.SetRoot(test::SamplePatch(s_types));
    imbedded_file* files[] = {&file};
    const Bytes bytes = original.WriteDocumentBytes(files);

    RecordingDoc doc;
    Archive ar(bytes, DocumentFileClasses());
    ASSERT_TRUE(doc.ReadDocument(ar, false));
    const auto& held = GetModuleDatabase()->GetEmbeddedFiles();
    // No other test of this suite stores embedded files, so the one entry in the shared database
    // is the file written here.
    ASSERT_EQ(held.size(), 1u);
    // The file keeps the full path it was created with as its name, not just "notes.txt".
    EXPECT_EQ(held[0]->GetName(), path.string());
    EXPECT_EQ(std::string(held[0]->GetBytes().begin(), held[0]->GetBytes().end()), "hello");
    // With a database present the file moves there and the document keeps no entry, unlike in the
    // header tests, which run without one.
    EXPECT_TRUE(doc.GetEmbeddedFiles().empty());
    fs::remove_all(folder);
}

// Every truncation of a document fails with an archive error, and the
// document keeps its root and every header field.
TEST_F(DocumentFile, EveryTruncatedDocumentFailsAndChangesNothing) {
    RecordingDoc source;
    test::SetSampleHeader(source);
    source.SetRoot(test::SamplePatch(s_types));
    test::SampleSkins skins;
    const Bytes bytes = source.WriteDocumentBytes({}, [&](Archive& ar) { skins.Write(ar); });

    RecordingDoc doc;
    doc.SetRoot(test::NewContainer(s_types));
    CContainer* root = doc.GetRoot();
    const test::HeaderSnapshot before = test::HeaderOf(doc);
    // The sizes run from 0 to one byte less than the whole, so the cuts fall inside every part of
    // the file: header, skins, root and trailer. The same document is used throughout, so a value
    // that leaks from one failed read is caught at that size.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        Archive ar(cut, DocumentFileClasses());
        EXPECT_THROW(doc.ReadDocument(ar, false), ArchiveException);
        // ASSERT ends the test at the first change, because each later size would only report the
        // same damage again.
        ASSERT_EQ(doc.GetRoot(), root);
        ASSERT_EQ(test::HeaderOf(doc), before);
        ASSERT_TRUE(doc.GetStoredSkins().empty());
    }
}

TEST_F(DocumentFile, ASnapshotReplacesTheRootWithTheGraphAsItWas) {
    RecordingDoc doc;
    // A document without a root gives an empty snapshot, and reading one into it does nothing, not
    // even look at whether the bytes are valid.
    EXPECT_TRUE(doc.WriteSnapshot().empty());
    doc.ReadSnapshot(Bytes{1, 2, 3});  // no root: nothing
    EXPECT_EQ(doc.GetRoot(), nullptr);

    doc.SetRoot(test::SamplePatch(s_types));
    const Bytes snapshot = doc.WriteSnapshot();
    // Taken before "Extra" is added, so equality after the restore shows that the edit is gone.
    const Bytes reference = RootReadBack(doc.GetRoot());
    doc.GetRoot()->AddChild(new CUG(s_types.source))->SetName("Extra");
    CContainer* edited = doc.GetRoot();

    doc.ReadSnapshot(snapshot);
    // Compared by address only: the restore replaces the edited graph, and the old pointer must
    // not be used for anything else.
    ASSERT_NE(doc.GetRoot(), edited);
    EXPECT_EQ(doc.GetRoot()->GetDocument(), &doc);
    EXPECT_EQ(test::Store(doc.GetRoot()), reference);

    // A damaged snapshot keeps the root.
    CContainer* kept = doc.GetRoot();
    const Bytes cut(snapshot.begin(), snapshot.begin() + static_cast<std::ptrdiff_t>(snapshot.size() / 2));
    EXPECT_THROW(doc.ReadSnapshot(cut), ArchiveException);
    EXPECT_EQ(doc.GetRoot(), kept);
}

TEST_F(DocumentFile, ASnapshotReopensTheViewsThatWereOpen) {
    // A root stored with its panel and structure views open.
    Archive writer;
    // The record is written by hand so that its open views can be set directly, without a real
    // view being open when it is stored.
    test::WriteNewClassTag(writer, "CContainer", 95);
    test::WriteCugRecordStart(writer, kCurrentFileVersion, 3, "BI3");
    writer.WriteCount(0);
    test::WriteCugRecordEnd(writer, kCurrentFileVersion, "Main", 3, false, Rect{});
    writer.WriteInt32(0);
    test::OldContainerFields fields;
    fields.open_views = VIEW_PANEL | VIEW_STRUCTURE;
    test::WriteContainerRecordEnd(writer, kCurrentFileVersion, fields);
    const Bytes snapshot = writer.TakeBytes();

    RecordingDoc doc;
    doc.SetRoot(test::NewContainer(s_types));
    doc.ReadSnapshot(snapshot);
    // One request for each bit set in open_views, made for the new root and not for the one it
    // replaced.
    ASSERT_EQ(doc.opened_views.size(), 2u);
    EXPECT_EQ(doc.opened_views[0].first, doc.GetRoot());
    // Joining the two kinds lets them come in either order; with two requests, both bits must
    // still be there.
    EXPECT_EQ(doc.opened_views[0].second | doc.opened_views[1].second, VIEW_PANEL | VIEW_STRUCTURE);
}

TEST_F(DocumentFile, ANewDocumentIsAContainerNamedMainAndClosingStopsTheSound) {
    test::TestApplication app;
    RecordingDoc doc(&app);
    app.m_document = &doc;
    ASSERT_TRUE(doc.NewDocument());
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetName(), "Main");
    EXPECT_EQ(doc.GetRoot()->GetType(), s_types.container);
    EXPECT_EQ(doc.GetRoot()->GetDocument(), &doc);
    // A new document has a root but no plug-in container inside it, so callers must expect null
    // here.
    EXPECT_EQ(doc.GetRootContainer(), nullptr);

    // The sound is marked as running so that closing has something to stop; the single "stop"
    // shows that it is not started again.
    app.m_running = true;
    doc.CloseDocument();
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_EQ(app.m_calls, (std::vector<std::string>{"stop"}));
}

TEST_F(DocumentFile, ThePluginContainerIsTheFirstContainerAmongTheRootsChildren) {
    RecordingDoc doc;
    EXPECT_EQ(doc.GetRootContainer(), nullptr);
    doc.SetRoot(test::NewContainer(s_types));
    EXPECT_EQ(doc.GetRootContainer(), nullptr);  // only its IO module
    // A module that is no container comes first, so the search has to go by class and not by
    // position.
    doc.GetRoot()->AddChild(new CUG(s_types.source));
    CContainer* a = doc.GetRoot()->AddChild(test::NewContainer(s_types));
    EXPECT_EQ(doc.GetRootContainer(), a);
}

// Modules whose files changed on disk are asked through the visitor: the
// root and its direct children only.
TEST_F(DocumentFile, TheFileUpdateVisitsTheRootAndItsChildren) {
    RecordingDoc doc;
    std::vector<CDocOb*> visited;
    doc.SetFileUpdateVisitor([&](CDocOb* object) { visited.push_back(object); });
    doc.OnFileUpdate();  // no root: nothing
    EXPECT_TRUE(visited.empty());

    doc.SetRoot(test::SamplePatch(s_types));
    doc.OnFileUpdate();
    // The root comes first, then its children in their own order. "Inner" sits one level deeper,
    // inside "Synth", and is not in the list.
    std::vector<CDocOb*> expected{doc.GetRoot()};
    for (CDocOb* child : doc.GetRoot()->GetChildren()) expected.push_back(child);
    EXPECT_EQ(visited, expected);
}

TEST_F(DocumentFile, DeletingTheContentsEmptiesOnlyThePluginsDocument) {
    RecordingDoc doc;
    doc.SetRoot(test::NewContainer(s_types));
    // The qualified name bypasses the override and runs the base version on the same object, which
    // leaves the root alone. Both versions return false, so the result does not tell whether the
    // contents were deleted; the root does.
    EXPECT_FALSE(doc.CKorvaneDocBase::DeleteContents());
    EXPECT_NE(doc.GetRoot(), nullptr);
    EXPECT_FALSE(doc.DeleteContents());
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

}  // namespace
}  // namespace kv
