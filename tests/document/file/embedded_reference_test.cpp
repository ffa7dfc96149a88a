// A document whose records refer back to one of its embedded files after the
// module database took the files over: the files the database does not keep
// (module files, once extracted; everything when an earlier document
// supplied files) go back to the archive and live until reading ends, so a
// back-reference reads no freed memory, and each object the archive made is
// deleted exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/model/imbedded_file.h"
#include "document/modules/line2.h"
#include "engine/registry/module_info_list.h"
#include "platform/messages/message_sink.h"
#include "platform/resource/own_library.h"
#include "tests/document/file/doc_test_support.h"
#include "tests/tools/temp_files.h"

namespace kv {
namespace {

using test::Bytes;
using test::RecordingDoc;
namespace fs = std::filesystem;

// An embedded file that knows which of its kind are alive, read in place of
// the document's own class.
class CountedFile : public imbedded_file {
public:
    static const RuntimeClass s_counted_class;
    CountedFile() { s_live.insert(this); }
    explicit CountedFile(const std::string& path) : imbedded_file(path) { s_live.insert(this); }
    ~CountedFile() override { s_live.erase(this); }
    const RuntimeClass* GetRuntimeClass() const override { return &s_counted_class; }
    static bool IsLive(const void* object) { return s_live.count(object) != 0; }
    static std::set<const void*> s_live;
};

std::set<const void*> CountedFile::s_live;
const RuntimeClass CountedFile::s_counted_class{"imbedded_file", 1, false, &CreateSerializable<CountedFile>,
                                                &imbedded_file::s_class};

// A child whose record holds a plain reference to an embedded file, as a
// damaged document may: it notes whether the object it was handed is alive.
class FileReference : public CDocOb {
public:
    static const RuntimeClass s_class;
    FileReference() = default;
    explicit FileReference(Serializable* file) : m_file(file) {}
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override {
        CDocOb::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteObject(m_file);
            return;
        }
        Serializable* object = ar.ReadObject();
        ++s_reads;
        if (object && !CountedFile::IsLive(object)) ++s_dead_objects;
    }
    Serializable* m_file = nullptr;
    static int s_reads;
    static int s_dead_objects;
};

int FileReference::s_reads = 0;
int FileReference::s_dead_objects = 0;
const RuntimeClass FileReference::s_class{"TFileReference", 1, false, &CreateSerializable<FileReference>,
                                          &CDocOb::s_class};

// A wire that stores one of the document's embedded files as its source
// plug, which the real wire reads as a reference to a plug.
class FileWire : public CLine2 {
public:
    explicit FileWire(Serializable* file) : m_file(file) {}
    void Serialize(Archive& ar) override {
        CDocOb::Serialize(ar);
        ar.WriteObject(m_file);
        ar.WriteObject(nullptr);
    }
    Serializable* m_file;
};

class EmbeddedReference : public ::testing::Test {
protected:
    void SetUp() override {
        m_types = test::AttachContainerTypes((m_dir.Path() + "/database/").c_str());
        m_classes = DocumentFileClasses();
        m_classes.Add(&CountedFile::s_counted_class);
        m_classes.Add(&FileReference::s_class);
        FileReference::s_reads = 0;
        FileReference::s_dead_objects = 0;
    }
    void TearDown() override { ReleaseModuleDatabase(); }

    // A document embedding the module file "Mod.dll", with one child that
    // `refer` makes from the file (null: none) in the root.
    Bytes Document(const std::function<CDocOb*(Serializable*)>& refer) {
        const std::string path = m_dir.File("Mod.dll");
        EXPECT_TRUE(test::WriteText(path, "not really a library"));
        CountedFile file(path);
        RecordingDoc original;
        CContainer* root = test::NewContainer(m_types);
        root->SetName("Main");
        if (refer) root->AddChildObject(refer(&file));
        original.SetRoot(root);
        imbedded_file* files[] = {&file};
        const Bytes bytes = original.WriteDocumentBytes(files);
        fs::remove(path);
        return bytes;
    }
    // Where the database extracts module files.
    std::string ExtractedModule() const { return GetModuleDatabase()->GetFileType(Module_Info_List::FT_DLL).m_folder + "Mod.dll"; }

    test::TempDir m_dir{"kv-embedded-ref-"};
    test::ContainerTypes m_types;
    ClassRegistry m_classes;
};

// The plug-in's own load path: a wire whose end refers back to the
// extracted module file is a damaged document, refused with the message.
TEST_F(EmbeddedReference, AWireEndOnAnExtractedModuleFileIsADamagedDocument) {
    const Bytes bytes = Document([](Serializable* file) { return new FileWire(file); });
    const std::string library = m_dir.File("MySynth.so");
    ASSERT_TRUE(test::WriteBytes(platform::DataFilePathFor(library), bytes));

    platform::MessageRecorder messages;
    RecordingDoc doc;
    bool loaded = true;
    EXPECT_NO_THROW(loaded = doc.LoadPluginDocument(library));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"MySynth: Can't load plugin data, the file is damaged or "
                                                         "incomplete. (" +
                                                         platform::DataFilePathFor(library) + ")"});
    // The module file was extracted before the root was read.
    EXPECT_TRUE(fs::exists(ExtractedModule()));
}

// A reference read while the archive reads never yields a deleted object:
// the extracted file stays alive until the archive is done, the reference
// to it fails, and the file is deleted exactly once afterwards.
TEST_F(EmbeddedReference, ABackReferenceToAGivenUpFileNeverYieldsAFreedObject) {
    struct Case {
        const char* what;
        bool earlier_document;  // the database already holds another document's files
    };
    for (const Case& c : {Case{"extracted module file", false}, Case{"files of a second document", true}}) {
        SCOPED_TRACE(c.what);
        if (c.earlier_document) {
            // A data file of an earlier document stays in the database.
            std::vector<std::unique_ptr<EmbeddedFile>> earlier;
            const std::string path = m_dir.File("notes.txt");
            ASSERT_TRUE(test::WriteText(path, "notes"));
            earlier.push_back(std::make_unique<imbedded_file>(path));
            GetModuleDatabase()->ExtractEmbeddedPlugins(earlier);
            ASSERT_TRUE(earlier.empty());
        }
        const Bytes bytes = Document([](Serializable* file) { return new FileReference(file); });
        FileReference::s_reads = 0;
        FileReference::s_dead_objects = 0;
        {
            RecordingDoc doc;
            Archive ar(bytes, m_classes);
            try {
                doc.ReadDocument(ar, false);
                ADD_FAILURE() << "the document was read";
            } catch (const ArchiveException& e) {
                EXPECT_EQ(e.GetCause(), ArchiveException::BadIndex) << e.what();
            }
            EXPECT_EQ(FileReference::s_dead_objects, 0);
            EXPECT_EQ(FileReference::s_reads, 0);
            // Given back, not yet deleted.
            EXPECT_EQ(CountedFile::s_live.size(), 1u);
        }
        EXPECT_TRUE(CountedFile::s_live.empty());
    }
}

// Without the back-reference the same document reads whole; the module
// file the database does not keep is deleted with the archive.
TEST_F(EmbeddedReference, TheSameDocumentWithoutTheReferenceReads) {
    const Bytes bytes = Document(nullptr);
    {
        RecordingDoc doc;
        PatchTrust own;
        own.native_code = true;  // as the plug-in's own install is
        doc.SetTrust(own);
        Archive ar(bytes, m_classes);
        ASSERT_TRUE(doc.ReadDocument(ar, false));
        ASSERT_NE(doc.GetRoot(), nullptr);
        EXPECT_EQ(doc.GetRoot()->GetName(), "Main");
        EXPECT_TRUE(GetModuleDatabase()->GetEmbeddedFiles().empty());
        EXPECT_EQ(GetModuleDatabase()->GetFoundFiles(), std::vector<std::string>{"/Mod.dll"});
        EXPECT_TRUE(fs::exists(ExtractedModule()));
    }
    EXPECT_TRUE(CountedFile::s_live.empty());
}

// A document from outside that the user does not trust: its module file is
// neither written out nor registered, and a message names it.
TEST_F(EmbeddedReference, AnUntrustedDocumentsModuleFileStaysUnused) {
    const Bytes bytes = Document(nullptr);
    platform::MessageRecorder messages;
    {
        RecordingDoc doc;
        PatchTrust outside;
        outside.name = "Shared";
        outside.trust_target = "/dl/Shared.so";
        doc.SetTrust(outside);
        Archive ar(bytes, m_classes);
        ASSERT_TRUE(doc.ReadDocument(ar, false));
        ASSERT_NE(doc.GetRoot(), nullptr);
        EXPECT_TRUE(GetModuleDatabase()->GetFoundFiles().empty());
        EXPECT_FALSE(fs::exists(ExtractedModule()));
    }
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Shared: the patch wants to load native code \"Mod.dll\"; it "
                                                         "loads only once you trust the patch (kv_host trust "
                                                         "/dl/Shared.so)"});
    EXPECT_TRUE(CountedFile::s_live.empty());
}

}  // namespace
}  // namespace kv
