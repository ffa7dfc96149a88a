#include "document/file/korvane_doc_base.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>

#include "base/conversions.h"
#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/model/document_classes.h"
#include "document/model/imbedded_file.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "platform/files/file_bytes.h"
#include "platform/messages/message_sink.h"
#include "platform/resource/own_library.h"
#include "platform/resource/patch_resource.h"

namespace kv {

namespace {

constexpr int32_t kMinProgramCount = 1;
constexpr int32_t kMaxProgramCount = 128;

// Deletes a root the way the document gives one up: the pointer the
// document answers is cleared first, so nothing asks for a root that is
// going away.
void DeleteRoot(CContainer*& root) {
    CContainer* old = std::exchange(root, nullptr);
    delete old;
}

// Everything the header sets, read apart from the document so that a read
// that fails half-way changes nothing.
struct header_values {
    std::string description;
    bool header_flag = false;
    bool edit_allowed = true;
    bool private_copy = false;
    bool has_id_block = false;  // the block of items 9 to 19 was present
    std::string plugin_id;
    std::string text2;
    bool flag3 = false;
    std::string text3;
    bool can_mono = true;
    bool has_panel_size = false;
    int32_t panel_width = 0;
    int32_t panel_height = 0;
    bool has_flags = false;
    int32_t plugin_flags = 0;
    int32_t program_count = 16;
    bool has_text4 = false;
    std::string text4;
    bool has_text5 = false;
    std::string text5;
    bool has_product = false;
    std::string product;
    int32_t has_skins = 0;
    bool has_skin_block = false;
    std::vector<stored_skin> skins;
    std::vector<std::string> skin_messages;  // pictures dropped from the skins
};

header_values ReadHeaderItems(Archive& ar, int32_t v) {
    header_values h;
    if (v > 15 && v < 49) (void)ar.ReadString();
    if (v > 20 && v < 48) {
        for (int i = 0; i < 3; ++i) (void)ar.ReadBlock(60);
    }
    h.description = ar.ReadString();
    if (v >= 9) h.header_flag = ar.ReadInt32() != 0;
    if (v > 19) h.edit_allowed = ar.ReadInt32() != 0;
    if (v > 44) h.private_copy = ar.ReadInt32() != 0;
    if (v > 55) {
        // One block, read in exactly this order whatever the gates say.
        h.has_id_block = true;
        h.plugin_id = ar.ReadString();
        if (v > 61) h.text2 = ar.ReadString();
        if (v > 57) {
            h.flag3 = ar.ReadInt32() != 0;
            h.text3 = ar.ReadString();
        }
        if (v > 63) h.can_mono = ar.ReadInt32() != 0;
        if (v > 56) {
            h.has_panel_size = true;
            h.panel_width = ar.ReadInt32();
            h.panel_height = ar.ReadInt32();
        }
        if (v > 68) {
            h.has_flags = true;
            h.plugin_flags = ar.ReadInt32();
            h.program_count = ar.ReadInt32();
        }
        if (v > 70) {
            h.has_text4 = true;
            h.text4 = ar.ReadString();
        }
        if (v > 85) {
            h.has_text5 = true;
            h.text5 = ar.ReadString();
        }
        if (v > 68 && v < 94400) (void)ar.ReadString();
        if (v > 68) {
            h.has_product = true;
            h.product = ar.ReadString();
        }
        h.has_skins = ar.ReadInt32();
        if (h.has_skins != 0) {
            h.has_skin_block = true;
            h.skins = ReadStoredSkinBlock(ar, &h.skin_messages);
        }
    }
    return h;
}

// Puts the archive's and the document's version back to the current one
// when the read ends, however it ends: both give the version of the file
// being read only while it is read.
class FileVersionScope {
public:
    FileVersionScope(Archive& ar, int32_t& document_version) : m_ar(ar), m_document_version(document_version) {}
    ~FileVersionScope() {
        m_ar.SetFileVersion(kCurrentFileVersion);
        m_document_version = kCurrentFileVersion;
    }
    FileVersionScope(const FileVersionScope&) = delete;
    FileVersionScope& operator=(const FileVersionScope&) = delete;

private:
    Archive& m_ar;
    int32_t& m_document_version;
};

}  // namespace

const ClassRegistry& DocumentFileClasses() {
    static const ClassRegistry registry = [] {
        ClassRegistry classes = DocumentClasses();
        RegisterStoredSkinClasses(classes);
        return classes;
    }();
    return registry;
}

CKorvaneDocBase::CKorvaneDocBase(ApplicationContext* app) : m_file_version(kCurrentFileVersion), m_app(app) {}

CKorvaneDocBase::~CKorvaneDocBase() { DeleteRoot(m_root); }

void CKorvaneDocBase::CloseDocument() {
    if (m_app && m_app->IsSoundRunning()) m_app->StopSound();
    DeleteRoot(m_root);
    SetModifiedFlag(false);
}

bool CKorvaneDocBase::NewDocument() {
    Module_Info* type = nullptr;
    if (Module_Info_List* database = GetModuleDatabase()) {
        type = database->GetType(database->FindBuiltInByName("Container"));
    }
    auto* root = new (std::nothrow) CContainer(type);
    if (!root) return false;
    root->SetName("Main");
    SetRoot(root);
    SetModifiedFlag(false);
    return true;
}

bool CKorvaneDocBase::DeleteContents() { return false; }

void CKorvaneDocBase::OnFileUpdate() {
    if (m_root && m_file_update_visitor) m_root->AcceptVisitor(m_file_update_visitor);
}

void CKorvaneDocBase::SetRoot(CContainer* root) {
    if (root == m_root) return;
    DeleteRoot(m_root);
    m_root = root;
    if (m_root) m_root->SetDocument(this);
}

CContainer* CKorvaneDocBase::ReleaseRoot() {
    CContainer* root = std::exchange(m_root, nullptr);
    if (root) root->SetDocument(nullptr);
    return root;
}

bool CKorvaneDocBase::ReadDocument(Archive& ar, bool merge) {
    std::unique_ptr<CContainer> root;
    if (!ReadDocument(ar, root, merge)) return false;
    SetRoot(root.release());
    return true;
}

bool CKorvaneDocBase::ReadDocument(Archive& ar, std::unique_ptr<CContainer>& out_root, bool merge) {
    FileVersionScope version_scope(ar, m_file_version);
    const int32_t v = ar.ReadInt32();
    if (v > kCurrentFileVersion) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Load Cancelled.  File created by a newer version of Korvane (V%.2f). "
                      "See Korvane web site for latest version.",
                      static_cast<double>(static_cast<float>(v) * 0.01f));
        platform::MessageBox(text, "Korvane", platform::MsgButtons::Ok, platform::MsgIcon::Information);
        return false;
    }
    m_file_version = v;
    ar.SetFileVersion(v);

    std::vector<std::unique_ptr<EmbeddedFile>> files;
    bool has_files = false;
    if (v > 82) {
        has_files = true;
        for (imbedded_file* file : ar.ReadObjectList<imbedded_file>()) {
            if (file) files.emplace_back(file);
        }
        // The module files among them must be registered before the
        // root's modules look up their types.
        if (Module_Info_List* database = GetModuleDatabase()) {
            if (!m_trust.native_code) {
                for (const std::unique_ptr<EmbeddedFile>& file : files)
                    if (IsNativeCodeFile(file->GetName())) MayLoadNativeCode(StripFolder(file->GetName()));
            }
            database->ExtractEmbeddedPlugins(files, m_trust.native_code);
            // What the database leaves (module files once extracted) goes
            // back to the archive: the rest of the stream may still refer
            // to those objects, so they live until reading is over.
            for (std::unique_ptr<EmbeddedFile>& file : files)
                ar.DeleteLoadedObject(static_cast<imbedded_file*>(file.release()));
            files.clear();
            has_files = false;
        }
    }

    header_values h = ReadHeaderItems(ar, v);

    struct ReadingFlag {
        int& flag;
        ~ReadingFlag() { flag = -1; }
    } reading{m_reading_private_copy};
    m_reading_private_copy = h.private_copy ? 1 : 0;
    std::unique_ptr<CContainer> root(ar.ReadObject<CContainer>());
    if (root) root->SetDocument(this);
    if (v > 10 && v < 16) (void)ar.ReadString();
    if (root) {
        if (v < kCurrentFileVersion) root->UpgradeFrom(v);
        root->OnLoaded();
    }

    // The whole file was read: the header applies.
    if (!merge) {
        m_description = std::move(h.description);
        m_header_flag = h.header_flag;
        m_edit_allowed = h.edit_allowed;
        m_private_copy = h.private_copy;
    }
    if (h.has_id_block) {
        m_plugin_id = std::move(h.plugin_id);
        if (!merge) m_text2 = std::move(h.text2);
        m_flag3 = h.flag3;
        m_text3 = std::move(h.text3);
        m_can_mono = h.can_mono;
        m_plugin_flags = h.plugin_flags;
        SetProgramCount(h.program_count);
        if (h.has_panel_size) SetPanelSize(h.panel_width, h.panel_height);
        if (h.has_text4) m_text4 = std::move(h.text4);
        if (h.has_text5) m_text5 = std::move(h.text5);
        if (h.has_product) m_product = std::move(h.product);
        m_has_skins = h.has_skins;
    }
    if (h.has_skin_block) {
        // Said once the file has been read whole, not for a read that fails.
        for (const std::string& text : h.skin_messages)
            platform::MessageBox(text, "Korvane", platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        m_stored_skins = std::move(h.skins);
        if (m_skin_list) m_skin_list->Merge(std::vector<stored_skin>(m_stored_skins));
    }
    // The containers looked their skins up while the file was read, before
    // its own skins joined the list.
    if (root) root->ResolveSkins();
    if (has_files) m_embedded_files = std::move(files);
    out_root = std::move(root);

    SetModifiedFlag(false);
    return true;
}

bool CKorvaneDocBase::MayLoadNativeCode(const std::string& file) {
    const PatchTrust& trust = m_prefab_trust ? *m_prefab_trust : m_trust;
    if (trust.native_code) return true;
    if (std::find(m_refused_native_files.begin(), m_refused_native_files.end(), file) == m_refused_native_files.end()) {
        m_refused_native_files.push_back(file);
        // The button trusts the patch for its next load: this one has
        // already left the file out.
        platform::MessageRequest request{UntrustedNativeCodeText(trust, file), "Korvane", platform::MsgButtons::Ok,
                                         platform::MsgIcon::Warning};
        if (!trust.sha256.empty()) request.actions.push_back(TrustPatchAction(trust));
        platform::MessageBox(request);
    }
    return false;
}

bool CKorvaneDocBase::ReadLibraryDocument(const std::string& library_path, std::unique_ptr<CContainer>& out_root) {
    platform::PatchResource resource = platform::ReadPatchResource(library_path, kMaxDocumentBytes);
    if (resource.section.status != platform::SectionStatus::Found) return false;
    // Another library's patch is outside content, whoever made it.
    SetTrust(TrustForDocument(resource.section.bytes, DocumentSource::Outside, platform::LibraryTitle(library_path),
                              library_path));
    Archive ar(resource.section.bytes, DocumentFileClasses());
    return ReadDocument(ar, out_root, false);
}

CContainer* CKorvaneDocBase::ReadPrefab(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileBytes(path, kMaxDocumentBytes, "document", bytes, error)) return nullptr;
    CKorvaneDocBase scratch(m_app);
    scratch.SetStoredSkinList(m_skin_list);
    scratch.SetTrust(TrustForDocument(bytes, DocumentSource::Outside, path, path));
    std::unique_ptr<CContainer> root;
    try {
        Archive ar(bytes, DocumentFileClasses());
        if (!scratch.ReadDocument(ar, root, true) || !root) {
            error = path + ": holds no document this version can read";
            return nullptr;
        }
    } catch (const std::exception& x) {
        error = path + ": damaged document (" + x.what() + ")";
        return nullptr;
    }
    root->SetDocument(nullptr);
    if (scratch.GetTrust().commands && m_app) m_app->AllowCommandLines(CollectDocumentTexts(root.get()));
    // Its modules are made again when pasted into this document: until the
    // insert ends they load native code only as the prefab may.
    m_prefab_trust = scratch.GetTrust();
    return root.release();
}

void CKorvaneDocBase::WriteDocument(Archive& ar, std::span<imbedded_file* const> embedded,
                                    const std::function<void(Archive&)>& write_skin_block) {
    ar.WriteInt32(kCurrentFileVersion);
    ar.WriteObjectList(embedded);
    ar.WriteString(m_description);
    ar.WriteFlag(m_header_flag);
    ar.WriteFlag(m_edit_allowed);
    ar.WriteFlag(m_private_copy);
    ar.WriteString(m_plugin_id);
    ar.WriteString(m_text2);
    ar.WriteFlag(m_flag3);
    ar.WriteString(m_text3);
    ar.WriteFlag(m_can_mono);
    ar.WriteInt32(m_panel_width);
    ar.WriteInt32(m_panel_height);
    ar.WriteInt32(m_plugin_flags);
    ar.WriteInt32(m_program_count);
    ar.WriteString(m_text4);
    ar.WriteString(m_text5);
    ar.WriteString(m_product);
    if (write_skin_block) {
        ar.WriteInt32(1);
        write_skin_block(ar);
    } else {
        ar.WriteInt32(0);
    }
    ar.WriteObject(m_root);
}

std::vector<uint8_t> CKorvaneDocBase::WriteDocumentBytes(std::span<imbedded_file* const> embedded,
                                                         const std::function<void(Archive&)>& write_skin_block) {
    Archive ar;
    WriteDocument(ar, embedded, write_skin_block);
    return ar.TakeBytes();
}

std::vector<uint8_t> CKorvaneDocBase::WriteSnapshot() {
    if (!m_root) return {};
    Archive ar;
    ar.WriteObject(m_root);
    return ar.TakeBytes();
}

void CKorvaneDocBase::ReadSnapshot(std::span<const uint8_t> bytes) {
    if (!m_root) return;
    Archive ar(bytes, DocumentFileClasses());
    std::unique_ptr<CContainer> root(ar.ReadObject<CContainer>());
    // A snapshot always holds a root; one without keeps the document as it is.
    if (!root) return;
    root->SetDocument(this);
    root->OnLoaded();
    CContainer* old = std::exchange(m_root, root.release());
    m_root->ReopenViews();
    delete old;
}

CContainer* CKorvaneDocBase::GetRootContainer() const {
    if (!m_root) return nullptr;
    for (CDocOb* child : m_root->GetChildren()) {
        if (auto* container = dynamic_cast<CContainer*>(child)) return container;
    }
    return nullptr;
}

int32_t CKorvaneDocBase::GetPluginId() const { return FourCharToLong(m_plugin_id + "    "); }

void CKorvaneDocBase::SetProgramCount(int32_t count) {
    m_program_count = std::clamp(count, kMinProgramCount, kMaxProgramCount);
}

void CKorvaneDocBase::SetPanelSize(int32_t width, int32_t height) {
    m_has_panel_size = true;
    m_panel_width = width;
    m_panel_height = height;
}

void CKorvaneDocBase::SetDescription(const std::string& description) {
    if (description == m_description) return;
    m_description = description;
    SetModifiedFlag(true);
}

// ---- the plug-in's document ----

bool CKorvaneDocVST::DeleteContents() {
    DeleteRoot(m_root);
    return false;
}

namespace {

// The first module, depth first in child order, that this build reads but
// cannot run: its type is a built-in one whose document class is built in
// (the module was read as its type makes it) while its unit class is not
// yet, so the patch would play without it. A type whose document class is
// missing never gets here: the archive refuses its stored class. Disabled
// modules never run, and a module of an unknown type is disabled by its
// placeholder type; neither counts. Null when every module can run.
CUG* FindModuleWithoutUnit(const CContainer* container, Module_Info_List& database) {
    it_doc_ob children(container);
    for (children.First(); !children.IsDone(); children.Next()) {
        auto* module = dynamic_cast<CUG*>(children.CurrentItem());
        if (!module) continue;
        if (auto* inner = dynamic_cast<CContainer*>(module)) {
            if (CUG* found = FindModuleWithoutUnit(inner, database)) return found;
        }
        Module_Info* type = module->GetType();
        if (!type || module->IsDisabled() || !type->HasUnitCreator() || type->MakesUnits()) continue;
        if (database.GetType(type->GetTypeIndex()) != type || type->GetTypeIndex() >= database.BuiltInCount()) continue;
        std::unique_ptr<CDocOb> made(type->CreateDocObject());
        if (made) return module;
    }
    return nullptr;
}

}  // namespace

bool CKorvaneDocVST::LoadPluginDocument(const std::string& library_path) {
    DeleteContents();
    const std::string title = platform::LibraryTitle(library_path);
    auto unsupported = [&title](const std::string& subject, const std::string& path) {
        platform::MessageBox(title + kMsgUnsupportedBefore + subject + kMsgUnsupportedAfter + path + ")", "Korvane",
                             platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return false;
    };

    auto too_large = [&title](const std::string& path) {
        platform::MessageBox(title + kMsgDocumentTooLarge + path + ")", "Korvane", platform::MsgButtons::Ok,
                             platform::MsgIcon::Warning);
        return false;
    };
    platform::PatchResource resource = platform::ReadPatchResource(library_path, kMaxDocumentBytes);
    if (resource.section.status == platform::SectionStatus::TooLarge) return too_large(library_path);
    std::vector<uint8_t> bytes;
    std::string source;
    if (resource.section.status == platform::SectionStatus::Found) {
        bytes = std::move(resource.section.bytes);
        source = library_path;
    } else {
        source = platform::DataFilePathFor(library_path);
        // Only a regular file is read, without blocking: the host is
        // constructing the plug-in, and a FIFO or device under that name
        // would hang it. A file that is there but fails to read goes on
        // with no bytes and so reads as damaged; one beyond the limit is
        // refused before any of it is read.
        std::string error;
        switch (platform::ReadFileBytesStatus(source, kMaxDocumentBytes, "plugin data file", bytes, error)) {
            case platform::FileRead::Unavailable:
                platform::MessageBox(title + ": Can't find plugin data file. (" + source + ")", "Korvane",
                                     platform::MsgButtons::Ok, platform::MsgIcon::Warning);
                return false;
            case platform::FileRead::TooLarge: return too_large(source);
            case platform::FileRead::Read:
            case platform::FileRead::ReadError: break;
        }
    }

    SetTrust(TrustForDocument(bytes, DocumentSource::OwnInstall, title, library_path));
    // The plug-in is being constructed inside a host: nothing may escape.
    try {
        std::string subject;
        try {
            Archive ar(bytes, DocumentFileClasses());
            if (!ReadDocument(ar, true)) return false;
        } catch (const ArchiveException& e) {
            subject = UnsupportedClassSubject(e.GetUnknownClass());
            if (subject.empty()) throw;
        }
        if (subject.empty()) {
            Module_Info_List* database = GetModuleDatabase();
            if (CUG* module = database && m_root ? FindModuleWithoutUnit(m_root, *database) : nullptr)
                subject = module->GetType()->GetName();
        }
        if (!subject.empty()) {
            DeleteRoot(m_root);
            return unsupported(subject, source);
        }
    } catch (...) {
        platform::MessageBox(title + ": Can't load plugin data, the file is damaged or incomplete. (" + source + ")",
                             "Korvane", platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        DeleteRoot(m_root);
        return false;
    }
    if (!m_root) {
        platform::MessageBox(title + kMsgNoPluginContainer + source + ")", "Korvane", platform::MsgButtons::Ok,
                             platform::MsgIcon::Warning);
        return false;
    }
    return true;
}

}  // namespace kv
