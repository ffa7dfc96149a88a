#pragma once
// The document object: the root container of the patch, the header fields
// that the plug-in shell reads (its identity, product, flags, program count,
// panel size), and the document file with every version gate of its header.
// CKorvaneDocVST is the plug-in's form, which finds its own document in the
// plug-in library's patch section or in the ".dat" file beside the library.
//
// The document file, little-endian in the archive encoding
// (document/archive.h), read in this order (v = the version read first):
//   int32 version (above 94810: refused)
//   v > 82         object list of "imbedded_file" objects
//   15 < v < 49    string (dropped)
//   20 < v < 48    three raw blocks of 60 bytes (dropped)
//   always         string description
//   v >= 9         int32 header flag
//   v > 19         int32 edit-allowed flag
//   v > 44         int32 private-copy flag
//   v > 55, one block in exactly this order:
//     string plug-in id
//     v > 61       string text 2
//     v > 57       int32 flag 3, string text 3
//     v > 63       int32 can-mono
//     v > 56       8 bytes panel size (int32 width, height)
//     v > 68       int32 plug-in flags, int32 program count
//     v > 70       string text 4
//     v > 85       string text 5
//     68 < v < 94400 string (dropped)
//     v > 68       string product
//     int32 has-skins, followed by the skin block when non-zero
//                  (stored_skin.h)
//   always         object reference of class "CContainer": the root
//   10 < v < 16    string (dropped)
//
// GUI thread (or the host thread that constructs the plug-in), while no
// engine runs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/file/patch_trust.h"
#include "document/file/stored_skin.h"
#include "document/model/document_seam.h"
#include "engine/registry/module_info_list.h"

namespace kv {

class Archive;
class CContainer;
class CDocOb;
class ClassRegistry;
class imbedded_file;

// The stored classes a document file may hold: the document model's, and the
// skin block's pictures and font categories.
const ClassRegistry& DocumentFileClasses();

// What the header's plug-in flags word means; other bits are kept as stored.
enum plugin_flag : int32_t {
    PF_SYNTH = 1,         // the plug-in is an instrument
    PF_STEREO_PAIRS = 2,  // audio outputs are reported to the host as pairs
};

class CKorvaneDocBase : public DocumentContext {
public:
    // Header fields at their defaults, no root.
    explicit CKorvaneDocBase(ApplicationContext* app);
    // Deletes the root.
    ~CKorvaneDocBase() override;
    CKorvaneDocBase(const CKorvaneDocBase&) = delete;
    CKorvaneDocBase& operator=(const CKorvaneDocBase&) = delete;

    // ---- the document's operations ----

    // Stops the sound (when an application runs it), deletes the root.
    virtual void CloseDocument();
    // A new root: a "Container" module named "Main" belonging to this
    // document (the old root is deleted). False when no container can be
    // made. Needs the module database for the "Container" type; without
    // one the root is a plain container of no type.
    virtual bool NewDocument();
    // Base: nothing, answers false. The plug-in's form deletes the root.
    virtual bool DeleteContents();
    // Applies the file-update visitor (SetFileUpdateVisitor) to the root and
    // its direct children, so modules whose files changed on disk can reload
    // them. Nothing without a root or without a visitor.
    virtual void OnFileUpdate();
    void SetFileUpdateVisitor(std::function<void(CDocOb*)> visitor) {
        m_file_update_visitor = std::move(visitor);
    }

    // ---- DocumentContext ----

    CContainer* GetRoot() override { return m_root; }
    ApplicationContext* GetApp() override { return m_app; }
    // The trust of the patch this document read (PatchTrust); a plug-in
    // library file it names loads only with native_code. Refused: a message
    // naming the file, once per file.
    bool MayLoadNativeCode(const std::string& file) override;
    void EndPrefabInsert() override { m_prefab_trust.reset(); }
    bool IsEditAllowed() override { return m_edit_allowed; }
    void SetEditAllowed(bool allowed) { m_edit_allowed = allowed; }

    // Takes ownership of the root (the old one is deleted) and makes it this
    // document's root. Null empties the document.
    void SetRoot(CContainer* root);
    // Gives up the root without deleting it; the document is then empty.
    CContainer* ReleaseRoot();

    // ---- the document file ----

    // Where the document to be read next came from, and so what it may do:
    // ReadDocument extracts embedded module files and libraries only with
    // native_code (otherwise each is named in a message and stays unused,
    // as a missing module file would). Set by LoadPluginDocument,
    // ReadLibraryDocument and ReadPrefab from the bytes they read; a
    // document read any other way is untrusted unless the caller sets it.
    void SetTrust(PatchTrust trust) { m_trust = std::move(trust); }
    const PatchTrust& GetTrust() const { return m_trust; }

    // Reads a document file from a loading archive: the version, the header,
    // the embedded files, the skin block and the root container, and
    // replaces the root with the one read. With merge (reading into a
    // document that already exists) the description, header flag,
    // edit-allowed flag, text 2 and private-copy flag keep their values.
    //
    // A file newer than this code shows "Load Cancelled.  File created by a
    // newer version of Korvane (V948.11). See Korvane web site for latest
    // version." (information icon) and answers false with nothing changed.
    // A damaged or truncated stream throws ArchiveException, and nothing is
    // changed either: the header and the root are read into temporaries and
    // applied only once the whole file was read.
    //
    // The embedded files are handed to the module database as soon as they
    // are read (when one is attached), since the root's modules find their
    // types among the module files they bring; without a database the
    // document keeps them (GetEmbeddedFiles). On success the skins read are
    // kept (GetStoredSkins) and merged into the skin list given by
    // SetStoredSkinList, the file version is 94810 again and the document is
    // not marked modified.
    bool ReadDocument(Archive& ar, bool merge);
    // The same, with the root read handed to `out_root` instead of replacing
    // the document's; it belongs to this document (SetDocument) but the
    // caller owns it.
    bool ReadDocument(Archive& ar, std::unique_ptr<CContainer>& out_root, bool merge);
    // A prefab: the file read whole (at most kMaxDocumentBytes) through a
    // scratch document that shares this one's application and skin list, so
    // embedded files and skins still reach the registry and the skin list
    // while this document's header and version stay as they were. The root
    // belongs to no document; the caller owns it. Null with the reason in
    // `error` for a file that cannot be read, is newer or is damaged.
    CContainer* ReadPrefab(const std::string& path, std::string& error) override;

    // Reads the document carried in the patch section of another plug-in
    // library file (a prefab or patch given as a library), with merge false.
    // The file is read as data, never loaded as a library. False when the
    // file cannot be read, has no patch section or one larger than
    // kMaxDocumentBytes; otherwise as ReadDocument (throws ArchiveException
    // for a damaged document).
    bool ReadLibraryDocument(const std::string& library_path, std::unique_ptr<CContainer>& out_root);

    // Writes the whole document file at version 94810: the header from the
    // document's fields, the given embedded files, the skin block when a
    // writer is given (has-skins 1 followed by what it writes; without one
    // has-skins 0), then the root (a null reference without one).
    void WriteDocument(Archive& ar, std::span<imbedded_file* const> embedded = {},
                       const std::function<void(Archive&)>& write_skin_block = {});
    // WriteDocument into a new storing archive; the bytes.
    std::vector<uint8_t> WriteDocumentBytes(std::span<imbedded_file* const> embedded = {},
                                            const std::function<void(Archive&)>& write_skin_block = {});

    // Undo snapshots: one reference to the root, no version, no header.
    // Empty without a root.
    std::vector<uint8_t> WriteSnapshot();
    // Reads a snapshot (at the current version) as the new root, runs its
    // after-load step, reopens its views and deletes the old root. Nothing
    // without a root. A damaged snapshot throws ArchiveException and keeps
    // the old root.
    void ReadSnapshot(std::span<const uint8_t> bytes);

    // ---- what the plug-in shell reads ----

    // The first child of the root that is a container (the plug-in
    // container); null without a root or without such a child.
    CContainer* GetRootContainer() const;
    // The plug-in id text padded with four blanks, its first four bytes
    // packed big-endian: the VST unique id ("" gives 0x20202020).
    int32_t GetPluginId() const;

    const std::string& GetPluginIdText() const { return m_plugin_id; }
    void SetPluginIdText(const std::string& id) { m_plugin_id = id; }
    const std::string& GetProduct() const { return m_product; }
    void SetProduct(const std::string& product) { m_product = product; }
    bool GetCanMono() const { return m_can_mono; }
    void SetCanMono(bool can_mono) { m_can_mono = can_mono; }
    int32_t GetPluginFlags() const { return m_plugin_flags; }
    void SetPluginFlags(int32_t flags) { m_plugin_flags = flags; }
    bool IsSynth() const { return (m_plugin_flags & PF_SYNTH) != 0; }
    bool HasStereoPairs() const { return (m_plugin_flags & PF_STEREO_PAIRS) != 0; }
    // 1..128: a file's count outside that range is brought into it.
    int32_t GetProgramCount() const { return m_program_count; }
    void SetProgramCount(int32_t count);
    // The panel size is set by files from version 57 on, or by the setter.
    bool HasPanelSize() const { return m_has_panel_size; }
    int32_t GetPanelWidth() const { return m_panel_width; }
    int32_t GetPanelHeight() const { return m_panel_height; }
    void SetPanelSize(int32_t width, int32_t height);
    const std::string& GetDescription() const { return m_description; }
    // Changes the description only when the text differs, and then marks
    // the document modified.
    void SetDescription(const std::string& description);
    // The version of the file last read; 94810 after every completed read.
    int32_t GetFileVersion() const { return m_file_version; }

    // Header fields the plug-in keeps but does not use.
    bool GetHeaderFlag() const { return m_header_flag; }
    void SetHeaderFlag(bool flag) { m_header_flag = flag; }
    const std::string& GetText2() const { return m_text2; }
    void SetText2(const std::string& text) { m_text2 = text; }
    bool GetFlag3() const { return m_flag3; }
    void SetFlag3(bool flag) { m_flag3 = flag; }
    const std::string& GetText3() const { return m_text3; }
    // The About text is header text 3 (kept by the plug-in's merge read,
    // unlike the description and text 2).
    std::string GetAboutText() override { return m_text3; }
    void SetText3(const std::string& text) { m_text3 = text; }
    const std::string& GetText4() const { return m_text4; }
    void SetText4(const std::string& text) { m_text4 = text; }
    const std::string& GetText5() const { return m_text5; }
    void SetText5(const std::string& text) { m_text5 = text; }
    // Non-zero when the file carried its own skins.
    int32_t GetHasSkins() const { return m_has_skins; }
    // Hosted VST plug-ins load from a private copy when set (header flag).
    // While a document is read, the flag of the file being read: modules
    // that load plug-ins as they are read need it before it applies.
    bool GetNeedPrivateCopy() const { return m_reading_private_copy >= 0 ? m_reading_private_copy != 0 : m_private_copy; }
    void SetNeedPrivateCopy(bool flag) { m_private_copy = flag; }

    // The skins of the last file read, in block order (a second skin of the
    // same name in one block is dropped).
    const std::vector<stored_skin>& GetStoredSkins() const { return m_stored_skins; }
    // The application's skin list, into which the skins of every file read
    // are merged (a name already there is dropped); null: none. Not owned.
    void SetStoredSkinList(StoredSkinList* list) { m_skin_list = list; }
    // The embedded files of the last file read while no module database was
    // attached (with a database they are handed to it).
    const std::vector<std::unique_ptr<EmbeddedFile>>& GetEmbeddedFiles() const {
        return m_embedded_files;
    }

protected:
    CContainer* m_root = nullptr;  // owned
    bool m_header_flag = false;
    bool m_edit_allowed = true;
    std::string m_plugin_id;
    std::string m_text2;
    bool m_flag3 = false;
    bool m_can_mono = true;
    std::string m_text3;
    std::string m_product;
    std::string m_text4;
    std::string m_text5;
    int32_t m_plugin_flags = 0;
    int32_t m_program_count = 16;
    int32_t m_has_skins = 0;
    bool m_has_panel_size = false;
    int32_t m_panel_width = 0;
    int32_t m_panel_height = 0;
    std::string m_description;
    int32_t m_file_version;
    bool m_private_copy = false;
    int m_reading_private_copy = -1;  // -1 outside ReadDocument
    ApplicationContext* m_app;  // not owned; may be null

    std::vector<stored_skin> m_stored_skins;
    StoredSkinList* m_skin_list = nullptr;
    std::vector<std::unique_ptr<EmbeddedFile>> m_embedded_files;
    std::function<void(CDocOb*)> m_file_update_visitor;
    PatchTrust m_trust;
    // The trust of the prefab being inserted (ReadPrefab to EndPrefabInsert).
    std::optional<PatchTrust> m_prefab_trust;
    std::vector<std::string> m_refused_native_files;  // named once each
};

// The plug-in's document.
class CKorvaneDocVST : public CKorvaneDocBase {
public:
    explicit CKorvaneDocVST(ApplicationContext* app) : CKorvaneDocBase(app) {}

    // Deletes the root; answers false.
    bool DeleteContents() override;

    // Loads the plug-in's own document: the patch section of the library
    // file at `library_path` (unscrambled), else the file beside it with
    // the extension ".dat". Read with merge, so the description, header
    // flag, edit-allowed flag, text 2 and private-copy flag keep their
    // values. Answers whether a root was read.
    //
    // Missing both shows "<title>: Can't find plugin data file. (<.dat
    // path>)" (warning icon). Called from the plug-in's construction inside
    // a host, so nothing is thrown: a damaged or truncated document shows
    // "<title>: Can't load plugin data, the file is damaged or incomplete.
    // (<path>)" (warning icon; the path of the ".dat" file, or of the
    // library when the document came from its section) and answers false.
    // A document read whole but without a root shows "<title>" +
    // kMsgNoPluginContainer + "<path>)" (warning icon) and answers false.
    // A document larger than kMaxDocumentBytes (the ".dat" file or the
    // section) is not read: "<title>" + kMsgDocumentTooLarge + "<path>)"
    // (warning icon), false.
    // A document that needs what this build has not got is refused naming
    // it: "<title>" + kMsgUnsupportedBefore + subject + kMsgUnsupportedAfter
    // + "<path>)" (warning icon), false. The subject is the module type (or,
    // for a class of several types or none, the class name) of a stored
    // class of the document format that this build lacks, or the module
    // type of an enabled module whose unit class is not built in yet.
    bool LoadPluginDocument(const std::string& library_path);
};

// Shown, after the library's name and before the document's path and ")",
// for a patch without the container a host plays.
inline constexpr const char* kMsgNoPluginContainer = ": Can't use plugin data, the patch holds no container. (";

// Shown around the name of what a document needs and this build lacks,
// after the library's name and before the document's path and ")".
inline constexpr const char* kMsgUnsupportedBefore = ": Can't load plugin data, it uses \"";
inline constexpr const char* kMsgUnsupportedAfter = "\", which this version does not support. (";

// The largest plug-in document read (a ".dat" file or a library's patch
// section): a patch with its embedded files stays far below it, and a file
// beyond it is refused before it is read, so a wrong or damaged file can
// never make the host's thread allocate and read gigabytes.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;
// Shown like kMsgNoPluginContainer for a document beyond that size.
inline constexpr const char* kMsgDocumentTooLarge = ": Can't load plugin data, the file is larger than 256 MiB. (";

}  // namespace kv
