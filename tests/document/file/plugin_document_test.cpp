// Where the plug-in finds its document: the patch section of its own
// library file, else the ".dat" file beside it; a missing, damaged or newer
// document fails with a message and never throws.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "platform/messages/message_sink.h"
#include "platform/resource/embed_resource.h"
#include "tests/document/file/doc_test_support.h"
#include "tests/document/support/old_records.h"
#include "tests/tools/temp_files.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RecordingDoc;

// A current document with an empty root and the given plug-in id.
Bytes DocumentWithId(const std::string& id, int version = kCurrentFileVersion) {
    // The header is written first and the root container second, and both get the same version. A
    // test that passes another version therefore gets a document that agrees with itself
    // throughout.
    test::OldDocumentHeader header;
    header.plugin_id = id;
    // Differs from the "mine" that a test sets on its document, so a load that overwrote the
    // description would show.
    header.description = "from the file";
    Archive ar;
    test::WriteDocumentHeader(ar, version, header);
    test::WriteEmptyContainer(ar, version, "Main");
    return ar.TakeBytes();
}

// Googletest builds a new fixture for each test, so every test starts with its own folder and an
// empty message list. Library() and DataFile() only name paths in that folder; neither file exists
// until a test makes it. The ids "SEC1" and "DAT1" tell which of the two sources a load used.
class PluginDocument : public ::testing::Test {
protected:
    std::string Library() const { return (m_folder / "MySynth.so").string(); }
    std::string DataFile() const { return (m_folder / "MySynth.dat").string(); }

    // The plug-in library with the document in its patch section.
    void MakeLibraryWithSection(const Bytes& document) {
        // The document goes through an intermediate file because the embedding call takes a path.
        // Its name is not that of the data file, so the fallback cannot find it by accident.
        const fs::path doc_path = m_folder / "section.kv1";
        test::WriteBytes(doc_path, document);
        std::string error;
        // The fixture library is the input and Library() the output. A failed ASSERT here leaves
        // only this helper, and the calling test goes on.
        ASSERT_TRUE(platform::EmbedPatchResource(doc_path.string(), KV_DOC_FILE_FIXTURE, Library(), &error))
            << error;
    }

    // Members are initialised in order of declaration and m_folder is built from m_dir, so m_dir
    // must stay above it.
    test::TempDir m_dir{"kv-plugin-doc-"};
    const fs::path m_folder{m_dir.Path()};
    platform::MessageRecorder m_messages;
};

TEST_F(PluginDocument, TheDataFileBesideTheLibraryIsRead) {
    test::WriteBytes(DataFile(), DocumentWithId("DAT1"));
    RecordingDoc doc;
    ASSERT_TRUE(doc.LoadPluginDocument(Library()));  // no library file at all
    EXPECT_EQ(doc.GetPluginIdText(), "DAT1");
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(PluginDocument, TheLibrarysOwnSectionIsReadUnscrambled) {
    // No data file is written, so the load can succeed only through the section.
    MakeLibraryWithSection(DocumentWithId("SEC1"));
    RecordingDoc doc;
    ASSERT_TRUE(doc.LoadPluginDocument(Library()));
    EXPECT_EQ(doc.GetPluginIdText(), "SEC1");
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(PluginDocument, TheSectionWinsOverTheDataFile) {
    MakeLibraryWithSection(DocumentWithId("SEC1"));
    test::WriteBytes(DataFile(), DocumentWithId("DAT1"));
    RecordingDoc doc;
    ASSERT_TRUE(doc.LoadPluginDocument(Library()));
    EXPECT_EQ(doc.GetPluginIdText(), "SEC1");
}

// A library without a section falls back to the data file.
TEST_F(PluginDocument, ALibraryWithoutSectionUsesTheDataFile) {
    // The plain copy gives a library file that exists but holds no patch section, unlike the first
    // test, where the library is absent.
    fs::copy_file(KV_DOC_FILE_FIXTURE, Library());
    test::WriteBytes(DataFile(), DocumentWithId("DAT1"));
    RecordingDoc doc;
    ASSERT_TRUE(doc.LoadPluginDocument(Library()));
    EXPECT_EQ(doc.GetPluginIdText(), "DAT1");
}

TEST_F(PluginDocument, WithoutEitherTheDataFileIsNamedInAWarning) {
    RecordingDoc doc;
    // Both names in the message come from the library path: "/x/MySynth.so" gives the prefix
    // "MySynth" and the data file "/x/MySynth.dat".
    EXPECT_FALSE(doc.LoadPluginDocument("/x/MySynth.so"));
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0].text, "MySynth: Can't find plugin data file. (/x/MySynth.dat)");
    EXPECT_EQ(m_messages.Messages()[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(doc.GetRoot(), nullptr);

    // The recorder keeps the first warning, so without clearing it the exact comparison below
    // would see two texts.
    m_messages.Clear();
    EXPECT_FALSE(doc.LoadPluginDocument(Library()));
    EXPECT_EQ(m_messages.Texts(),
              (std::vector<std::string>{"MySynth: Can't find plugin data file. (" + DataFile() + ")"}));
}

// Loading merges: the document's own description and editing flag stay.
TEST_F(PluginDocument, LoadingKeepsTheDocumentsOwnFields) {
    test::WriteBytes(DataFile(), DocumentWithId("DAT1"));
    RecordingDoc doc;
    doc.SetDescription("mine");
    ASSERT_TRUE(doc.LoadPluginDocument(Library()));
    EXPECT_EQ(doc.GetDescription(), "mine");
    EXPECT_TRUE(doc.IsEditAllowed());
}

TEST_F(PluginDocument, ANewerDocumentIsRefusedWithItsOwnMessageOnly) {
    test::WriteBytes(DataFile(), DocumentWithId("NEW1", 94811));
    RecordingDoc doc;
    EXPECT_FALSE(doc.LoadPluginDocument(Library()));
    // Exactly one message means that the general "damaged or incomplete" text does not follow the
    // refusal.
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the text free.
    EXPECT_EQ(m_messages.Messages()[0].text.rfind("Load Cancelled.  File created by a newer version", 0), 0u);
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

// The plug-in is constructed inside the host: a damaged document is a
// message and a failed load, never an exception.
TEST_F(PluginDocument, ADamagedDocumentFailsWithAMessageAndThrowsNothing) {
    const Bytes whole = DocumentWithId("DAT1");
    // The cuts are an empty file, three bytes, half the document and all but its last byte. A
    // 100-byte document would be cut to 0, 3, 50 and 99 bytes.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(size);
        test::WriteBytes(DataFile(), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        m_messages.Clear();
        RecordingDoc doc;
        // Starts as true so that a load that throws, and so never assigns it, also fails the check
        // for false below.
        bool loaded = true;
        EXPECT_NO_THROW(loaded = doc.LoadPluginDocument(Library()));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(doc.GetRoot(), nullptr);
        ASSERT_EQ(m_messages.Messages().size(), 1u);
        EXPECT_EQ(m_messages.Messages()[0].text,
                  "MySynth: Can't load plugin data, the file is damaged or incomplete. (" + DataFile() + ")");
        EXPECT_EQ(m_messages.Messages()[0].icon, platform::MsgIcon::Warning);
    }
}

TEST_F(PluginDocument, ADamagedSectionNamesTheLibrary) {
    const Bytes whole = DocumentWithId("SEC1");
    // Ten bytes are a cut-off document, but the section itself is present. The error therefore
    // names the library that held it, not the data file.
    MakeLibraryWithSection(Bytes(whole.begin(), whole.begin() + 10));
    RecordingDoc doc;
    EXPECT_FALSE(doc.LoadPluginDocument(Library()));
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{
                                      "MySynth: Can't load plugin data, the file is damaged or incomplete. (" +
                                      Library() + ")"}));
}

// Another library's document is read from its section as data.
TEST_F(PluginDocument, AnotherLibrarysDocumentIsReadFromItsSection) {
    MakeLibraryWithSection(DocumentWithId("SEC1"));
    RecordingDoc doc;
    std::unique_ptr<CContainer> root;
    // The root goes to the caller's pointer while the id lands in the document, whose own root
    // stays null, as the checks below show.
    ASSERT_TRUE(doc.ReadLibraryDocument(Library(), root));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "Main");
    EXPECT_EQ(doc.GetPluginIdText(), "SEC1");
    EXPECT_EQ(doc.GetRoot(), nullptr);

    std::unique_ptr<CContainer> none;
    // The bare fixture has no section and the second path has no file. Both calls return false and
    // leave the caller's pointer null.
    EXPECT_FALSE(doc.ReadLibraryDocument(KV_DOC_FILE_FIXTURE, none));
    EXPECT_FALSE(doc.ReadLibraryDocument((m_folder / "missing.so").string(), none));
    EXPECT_EQ(none, nullptr);
}

// A document whose root reference is null loads nothing.
TEST_F(PluginDocument, ADocumentWithoutRootIsNoDocument) {
    Archive ar;
    // The header is complete and a null reference stands where the root belongs, so the load fails
    // for lack of a root, not because the bytes run out.
    test::WriteDocumentHeader(ar, kCurrentFileVersion, {});
    ar.WriteObject(nullptr);
    test::WriteBytes(DataFile(), ar.TakeBytes());
    RecordingDoc doc;
    EXPECT_FALSE(doc.LoadPluginDocument(Library()));
}

}  // namespace
}  // namespace kv
