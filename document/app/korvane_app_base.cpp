#include "document/app/korvane_app_base.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "base/conversions.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/file/stored_skin.h"
#include "document/model/doc_ob.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/core/interface_object.h"
#include "engine/core/kv_audio_master.h"
#include "engine/graph/kv_exception.h"
#include "engine/core/ug_base.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info_list.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/messages/message_sink.h"
#include "platform/resource/own_library.h"

namespace kv {

namespace {

// The skin list of this copy of the library, shared by its application
// objects and kept while any of them uses it: a skin read from one
// document serves every instance of the plug-in.
std::mutex g_skin_list_lock;
StoredSkinList* g_skin_list = nullptr;
int g_skin_list_users = 0;
uint64_t g_skin_list_generation = 0;  // lists made so far
std::string g_skin_install_folder;    // of the application that made the list

StoredSkinList* AcquireSkinList(const std::string& install_folder) {
    std::lock_guard<std::mutex> lock(g_skin_list_lock);
    if (!g_skin_list) {
        g_skin_list = new StoredSkinList();
        ++g_skin_list_generation;
        g_skin_install_folder = install_folder;
    }
    ++g_skin_list_users;
    return g_skin_list;
}

void ReleaseSkinList() {
    std::lock_guard<std::mutex> lock(g_skin_list_lock);
    if (g_skin_list_users == 0) return;
    if (--g_skin_list_users == 0) {
        delete g_skin_list;
        g_skin_list = nullptr;
        g_skin_install_folder.clear();
    }
}

// An address inside this library, for finding the library's own file.
void OwnAddress() {}

// The folder part of a path, up to and including its last '/'; empty when
// it has none.
std::string FolderWithSlash(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder part of a path without its final '/' ("/" for a file at the
// top); empty when it has none.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinFolder(const std::string& base, const std::string& folder) {
    if (folder.empty()) return base;
    if (base.empty()) return folder;
    return base.back() == '/' ? base + folder : base + '/' + folder;
}

// A file under the folder, as a path relative to it; the path unchanged
// otherwise. Only a whole folder name matches: "/data" does not contain
// "/database/x".
std::string RelativeTo(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return path;
    if (folder.back() != '/' && path[folder.size()] != '/') return path;
    std::string rest = path.substr(folder.size());
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return rest;
}

// The document module a unit stands for: its own, else that of the first
// unit downstream of it that has one.
CUG* DocumentModuleOf(ug_base* unit) {
    if (!unit) return nullptr;
    if (unit->m_cug) return unit->m_cug;
    ug_base* downstream = unit->FindDownstreamModule();
    return downstream ? downstream->m_cug : nullptr;
}

}  // namespace

bool StringsDiffer(std::string_view a, std::string_view b) { return a != b; }

uint64_t LibrarySkinsStamp() {
    std::lock_guard<std::mutex> lock(g_skin_list_lock);
    if (!g_skin_list) return 0;
    return g_skin_list_generation << 32 | (g_skin_list->Size() & 0xFFFFFFFFu);
}

std::vector<std::shared_ptr<const stored_skin>> LibrarySkins(std::string& install_folder) {
    std::lock_guard<std::mutex> lock(g_skin_list_lock);
    install_folder = g_skin_install_folder;
    if (!g_skin_list) return {};
    return g_skin_list->Skins();
}

// ---- CKorvaneAppBase --------------------------------------------------------------

CKorvaneAppBase::CKorvaneAppBase() : m_gui_thread(std::this_thread::get_id()) {
    m_command_mgr.SetRestoreListener([this](CContainer* new_root) { OnRootRestored(new_root); });
}

CKorvaneAppBase::~CKorvaneAppBase() {
    if (m_database_attached) ReleaseModuleDatabase();
    if (m_skin_list) ReleaseSkinList();
}

bool CKorvaneAppBase::InitInstance(const std::string& library_path) {
    // The library's own folder, whole and with its case: the module
    // database resolves relative file names against it.
    m_install_dir = FolderWithSlash(library_path);
    if (!m_database_attached) {
        try {
            AttachModuleDatabase(m_install_dir);
        } catch (...) {
            return false;
        }
        m_database_attached = true;
    }
    if (!m_skin_list) m_skin_list = AcquireSkinList(m_install_dir);
    return true;
}

void CKorvaneAppBase::SetDebugFlag(uint32_t bits, bool on) {
    if (on)
        m_debug_options |= bits;
    else
        m_debug_options &= ~bits;
}

// ---- idle and messages ------------------------------------------------------------------

void CKorvaneAppBase::OnIdle() {
    m_refresh_queue.RefreshAll();
    ShowQueuedMessages();
    TakeIdleHandover();

    // Objects listed during the pass are polled from the next one.
    m_polling_idle = true;
    const size_t count = m_idle_list.size();
    for (size_t i = 0; i < count; ++i) {
        CDocOb* object = m_idle_list[i];
        if (!object) continue;
        // The object may have been removed (its slot nulled) during its
        // own update; false takes it off only while it is still listed here.
        if (!object->IdleUpdate() && m_idle_list[i] == object) m_idle_list[i] = nullptr;
    }
    m_polling_idle = false;
    std::erase(m_idle_list, nullptr);
}

void CKorvaneAppBase::TakeIdleHandover() {
    std::vector<std::pair<CDocOb*, bool>> changes;
    m_refresh_queue.WithLock([&] { changes.swap(m_idle_handover); });
    for (const auto& [object, add] : changes) {
        auto it = std::find(m_idle_list.begin(), m_idle_list.end(), object);
        if (add) {
            if (it == m_idle_list.end()) m_idle_list.push_back(object);
        } else if (it != m_idle_list.end()) {
            *it = nullptr;
        }
    }
    if (!m_polling_idle) std::erase(m_idle_list, nullptr);
}

void CKorvaneAppBase::AddIdleObject(CDocOb* object) {
    if (!object) return;
    if (!IsGuiThread()) {
        // The list is the GUI thread's: hand the change over.
        m_refresh_queue.WithLock([&] { m_idle_handover.emplace_back(object, true); });
        return;
    }
    if (!object->IdleUpdate()) return;
    if (std::find(m_idle_list.begin(), m_idle_list.end(), object) != m_idle_list.end()) return;
    m_idle_list.push_back(object);
}

void CKorvaneAppBase::RemoveIdleObject(CDocOb* object) {
    if (!object) return;
    if (!IsGuiThread()) {
        m_refresh_queue.WithLock([&] { m_idle_handover.emplace_back(object, false); });
        return;
    }
    // A change still waiting from another thread must not bring the object
    // back after it has gone.
    m_refresh_queue.WithLock([&] {
        std::erase_if(m_idle_handover, [&](const auto& change) { return change.first == object; });
    });
    auto it = std::find(m_idle_list.begin(), m_idle_list.end(), object);
    if (it == m_idle_list.end()) return;
    if (m_polling_idle)
        *it = nullptr;
    else
        m_idle_list.erase(it);
}

bool CKorvaneAppBase::AppendMessage(std::string_view text) { return m_messages.Append(text); }

std::string CKorvaneAppBase::GetFullPath(std::string_view name, std::string_view default_extension) {
    if (const Module_Info_List* database = GetModuleDatabase()) return database->GetFullPath(name, default_extension);
    return EngineApp::GetFullPath(name, default_extension);
}

bool CKorvaneAppBase::MayRunCommand(std::string_view line, std::string& message) {
    std::lock_guard<std::mutex> lock(m_command_mutex);
    // The user pressed "Trust this patch" since the last refusal.
    if (!m_command_trust.commands && m_trust_offer && m_trust_offer->accepted.load())
        m_command_trust.commands = true;
    const bool held = std::binary_search(m_command_lines.begin(), m_command_lines.end(), line);
    if (m_command_trust.commands && held) return true;
    if (!m_command_refusal_shown) {
        m_command_refusal_shown = true;
        if (m_command_trust.commands) {
            message = ForeignCommandText(m_command_trust, line);
        } else {
            message = UntrustedCommandText(m_command_trust, line);
            if (!m_command_trust.sha256.empty()) {
                try {
                    auto offer = std::make_shared<TrustOffer>();
                    offer->text = message;
                    offer->trust = m_command_trust;
                    m_trust_offer = std::move(offer);
                } catch (...) {
                    // Without the button the message still says how to trust.
                }
            }
        }
    }
    return false;
}

std::shared_ptr<CKorvaneAppBase::TrustOffer> CKorvaneAppBase::TrustOfferFor(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_command_mutex);
    if (!m_trust_offer || m_trust_offer->accepted.load()) return nullptr;
    const std::string& offered = m_trust_offer->text;
    // A long line's message comes through its slot cut, ending in "...".
    const bool cut = text.size() >= 3 && text.ends_with("...") &&
                     offered.starts_with(std::string_view(text).substr(0, text.size() - 3));
    return text == offered || cut ? m_trust_offer : nullptr;
}

void CKorvaneAppBase::SetCommandTrust(const PatchTrust& trust, std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::lock_guard<std::mutex> lock(m_command_mutex);
    m_command_trust = trust;
    m_command_lines = std::move(lines);
    m_command_refusal_shown = false;
    m_trust_offer.reset();
}

void CKorvaneAppBase::AllowCommandLines(const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> lock(m_command_mutex);
    m_command_lines.insert(m_command_lines.end(), lines.begin(), lines.end());
    std::sort(m_command_lines.begin(), m_command_lines.end());
}

std::string CKorvaneAppBase::GetFileTypeFolder(std::string_view extension) {
    if (Module_Info_List* database = GetModuleDatabase()) return database->GetFileTypeByExtension(extension).m_folder;
    return {};
}

std::vector<std::string> CKorvaneAppBase::GetOwnFolders() {
    std::vector<std::string> folders;
    if (!m_install_dir.empty()) folders.push_back(m_install_dir);
    if (Module_Info_List* database = GetModuleDatabase())
        for (int slot = 0; slot < Module_Info_List::kFileTypeCount; ++slot)
            if (!database->GetFileType(slot).m_folder.empty()) folders.push_back(database->GetFileType(slot).m_folder);
    return folders;
}

std::string CKorvaneAppBase::DroppedMessagesText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " further message was" : " further messages were") +
           " dropped: too many were queued before they could be shown.";
}

void CKorvaneAppBase::ShowQueuedMessages() {
    std::string text;
    text.reserve(MessageSlots::kSlotBytes);
    while (m_messages.TakeOldest(text)) {
        platform::MessageRequest request{text, "Korvane", platform::MsgButtons::Ok, platform::MsgIcon::None};
        // An untrusted document's command refusal offers to trust it; the
        // next trigger then runs the command.
        if (std::shared_ptr<TrustOffer> offer = TrustOfferFor(text))
            request.actions.push_back(TrustPatchAction(offer->trust, [offer] { offer->accepted.store(true); }));
        platform::MessageBox(request);
    }
    const std::size_t dropped = m_messages.TakeDroppedCount();
    if (dropped > 0)
        platform::MessageBox(DroppedMessagesText(dropped), "Korvane", platform::MsgButtons::Ok,
                             platform::MsgIcon::None);
}

size_t CKorvaneAppBase::QueuedMessageCount() { return m_messages.Size(); }

// ---- file dialog ------------------------------------------------------------------------

bool CKorvaneAppBase::PromptFileName(bool open, const std::string& extension, std::string& path) {
    // Whatever a dialog does to the working folder, the host gets its own back.
    std::error_code error;
    const std::filesystem::path saved_folder = std::filesystem::current_path(error);
    const bool have_saved_folder = !error;
    struct RestoreFolder {
        const std::filesystem::path& folder;
        bool active;
        ~RestoreFolder() {
            if (!active) return;
            std::error_code ignored;
            if (std::filesystem::current_path(ignored) != folder) std::filesystem::current_path(folder, ignored);
        }
    } restore{saved_folder, have_saved_folder};

    file_type no_database;
    Module_Info_List* database = GetModuleDatabase();
    file_type& type = database ? database->GetFileTypeByExtension(extension) : no_database;

    platform::FileDialogRequest request;
    request.open = open;
    request.default_extension = extension;
    request.filter = type.m_description + " (*." + extension + ")" + '\0' + "*." + extension + '\0' +
                     "All Files (*.*)" + '\0' + "*.*" + '\0' + '\0';

    // Names from documents may use '\'.
    std::string given = path;
    std::replace(given.begin(), given.end(), '\\', '/');
    const std::string folder = FolderOf(given);
    request.initial_file = StripFolder(given);
    request.initial_folder = !folder.empty() && folder.front() == '/' ? folder : JoinFolder(type.m_last_folder, folder);

    std::optional<std::string> chosen = platform::AskFileName(request);
    if (!chosen) return false;
    type.m_last_folder = FolderOf(*chosen);
    path = RelativeTo(type.m_folder, *chosen);
    return true;
}

// ---- sound start and stop ---------------------------------------------------------------

bool CKorvaneAppBase::IsSoundRunning() { return m_engine_master && m_engine_master->IsRunning(); }

void CKorvaneAppBase::ToggleSound() {
    if (IsSoundRunning())
        StopSound();
    else
        StartSound();
}

bool CKorvaneAppBase::SoundStart() {
    if (!m_running_container || IsSoundRunning()) return false;
    // A master that an earlier start left behind never blocks this one.
    DestroyEngine();

    m_engine_master = new (std::nothrow) KvAudioMaster(this);
    if (!m_engine_master) return false;
    m_engine_master->CalcSubBlockSize(m_host_block_size);

    bool built = false;
    try {
        ug_base* root_unit = m_running_container->CreateUnitGenerator();
        if (root_unit) {
            built = true;
            m_running_container->PrepareEngine();
            return true;
        }
    } catch (const KvException& x) {
        // A throw while the units were made has deleted them already.
        if (x.m_code == KVE_FEEDBACK) ReportFeedbackPath(x, built);
    } catch (...) {
        // Out of memory while building: the engine stays stopped.
    }
    DestroyEngine();
    return false;
}

void CKorvaneAppBase::ReportFeedbackPath(const KvException& x, bool units_alive) {
    if (units_alive) {
        CUG* from = DocumentModuleOf(x.m_unit1);
        CUG* to = DocumentModuleOf(x.m_unit2);
        if (from && to) from->MarkFeedbackWiresTo(to);
    }
    platform::MessageBox(kMsgFeedbackPath, "Korvane", platform::MsgButtons::Ok, platform::MsgIcon::None);
}

void CKorvaneAppBase::DestroyEngine() {
    if (!m_engine_master) return;
    ug_base* root_unit = m_running_container ? m_running_container->GetUnit() : nullptr;
    // The audio side is stopped. While the units still exist, the refreshes
    // they queued run now, so a value the engine took last (a MIDI
    // controller, a host value) reaches the document even when the host
    // suspends before it ever calls idle. Without a root unit the build
    // failed and its units are gone already: what they queued is dropped
    // (the modules take their queued marks back when they make their next
    // units). Either way no refresh is left to reach a deleted unit: what a
    // refresh keeps queuing beyond RefreshAll's passes is dropped too. The
    // messages stay queued, in order, until ShowQueuedMessages below.
    // The master stops counting as running first: nothing drains its
    // request ring any more, so a refresh that posts to units (a SoundFont
    // module echoing its choices to every voice) must not wait on the ring;
    // what it posts goes with the units.
    m_engine_master->SetRunning(false);
    if (root_unit) m_refresh_queue.RefreshAll();
    m_refresh_queue.Clear();
    // The application's own wake-up for messages may be queued again.
    m_queued.store(false);

    if (m_running_container) m_running_container->ForgetUnitGenerator();
    delete root_unit;
    delete m_engine_master;
    m_engine_master = nullptr;
    ShowQueuedMessages();
}

void CKorvaneAppBase::OnRootRestored(CContainer* new_root) {
    // The old root and everything in it are deleted; the sound is stopped,
    // so no engine refers to them.
    if (m_running_container) m_running_container = new_root;
    if (m_root_restored_listener) m_root_restored_listener(new_root);
}

// ---- CKorvaneAppVST ---------------------------------------------------------------------

CKorvaneAppVST::CKorvaneAppVST() = default;

CKorvaneAppVST::~CKorvaneAppVST() { DeleteDocument(); }

bool CKorvaneAppVST::InitInstance() {
    const std::optional<std::string> path = platform::LibraryPathOf(reinterpret_cast<const void*>(&OwnAddress));
    if (!path || path->empty()) return false;
    return InitInstance(*path);
}

bool CKorvaneAppVST::InitInstance(const std::string& library_path) {
    if (!CKorvaneAppBase::InitInstance(library_path)) return false;
    m_gui_thread = std::this_thread::get_id();
    if (library_path.empty()) return false;
    const bool loaded = CreateDocument(library_path);
    // The plug-in's panel is not an editor, whatever the file said.
    if (m_document) m_document->SetEditAllowed(false);
    return loaded;
}

bool CKorvaneAppVST::CreateDocument(const std::string& library_path) {
    DeleteDocument();
    m_document = new (std::nothrow) CKorvaneDocVST(this);
    if (!m_document) return false;
    m_document->SetStoredSkinList(m_skin_list);
    // Start-up runs inside the host's call: nothing may escape.
    bool loaded = false;
    try {
        loaded = m_document->LoadPluginDocument(library_path);
        SetCommandTrust(m_document->GetTrust(), CollectDocumentTexts(m_document->GetRoot()));
        // Undo never goes back beyond the document as it was read.
        if (loaded) GetCommandMgr().Reset();
    } catch (...) {
        return false;
    }
    return loaded;
}

void CKorvaneAppVST::DeleteDocument() {
    // The engine runs the document's units: it goes first.
    StopEngine();
    DestroyEngine();
    m_running_container = nullptr;
    delete m_document;
    m_document = nullptr;
    // The snapshots belong to the document that went: without a document
    // Reset keeps none.
    GetCommandMgr().Reset();
}

void CKorvaneAppVST::WireVstIo() {
    CContainer* root = m_document ? m_document->GetRoot() : nullptr;
    Module_Info_List* database = GetModuleDatabase();
    if (!root || !database) return;
    AddVstIoModules(root, database);
    // The I/O modules belong to every state from now on: an undo to a
    // snapshot without them would cut the patch off from the host.
    GetCommandMgr().Reset();
}

void CKorvaneAppVST::AddVstIoModules(CContainer* root, Module_Info_List* database) {
    auto add_module = [&](const char* type_name) -> CUG* {
        CDocOb* made = database->CreateDocObjectByName(type_name);
        auto* module = dynamic_cast<CUG*>(made);
        if (!module) {
            delete made;
            return nullptr;
        }
        root->AddChild(module);
        return module;
    };
    CUG* output = add_module("VST Output");
    CUG* input = add_module("VST Input");

    CContainer* plugin = m_document->GetRootContainer();
    if (!plugin) return;
    // Wiring adds spares to the plug-in container: the list as it was.
    const std::vector<CPlug2*> plugs = plugin->GetPlugs();
    for (CPlug2* plug : plugs) {
        if (plug->IsSpareAutoDuplicate()) continue;
        const bool is_input = plug->GetDirection() == DR_IN;
        CPlug2* target = nullptr;
        switch (plug->GetDatatype()) {
            case DT_AUDIO: {
                // The module's last plug is its spare "Audio" channel; each
                // connection leaves a new spare behind it.
                CUG* module = is_input ? input : output;
                if (module && module->PlugCount() > 0) target = module->GetPlug(module->PlugCount() - 1);
                break;
            }
            case DT_MIDI:
                if (is_input)
                    target = input ? input->FindPlugByName("MIDI Out") : nullptr;
                else
                    target = output ? output->FindPlugByName("MIDI In") : nullptr;
                break;
            default: break;
        }
        if (target) plug->ConnectTo(target);
    }
}

bool CKorvaneAppVST::StartEngine(CContainer* container) {
    if (IsSoundRunning()) StopEngine();
    if (!container) return false;
    m_running_container = container;
    m_host_block_size = m_effect ? m_effect->GetBlockSize() : 0;
    if (!SoundStart()) return false;

    ug_base* root_unit = container->GetUnit();
    try {
        GetEngineMaster()->Start(root_unit);
    } catch (...) {
        // Units that could not open: the engine stays stopped.
        DestroyEngine();
        return false;
    }
    GetEngineMaster()->SetRunning(true);
    return true;
}

void CKorvaneAppVST::StopEngine() {
    if (!IsSoundRunning()) return;
    if (ug_base* root_unit = m_running_container ? m_running_container->GetUnit() : nullptr) root_unit->Close();
    DestroyEngine();
}

void CKorvaneAppVST::StopSound() {
    if (!IsSoundRunning()) return;
    if (m_effect)
        m_effect->Suspend();
    else
        StopEngine();
}

void CKorvaneAppVST::StartSound() {
    if (!m_document) return;
    if (m_effect) {
        m_effect->Resume();
        return;
    }
    if (CContainer* root = m_document->GetRoot()) StartEngine(root);
}

void CKorvaneAppVST::ApplyHostParameters() {
    if (m_effect) m_effect->ApplyPendingParameters();
}

const vst2::VstTimeInfo* CKorvaneAppVST::GetHostTimeInfo(int32_t request_flags) {
    return m_effect ? m_effect->GetHostTimeInfo(request_flags) : nullptr;
}

VstIoHost* CKorvaneAppVST::GetVstIoHost() { return m_effect ? m_effect->GetVstIoHost() : nullptr; }

void CKorvaneAppBase::BuildInsertMenu(MenuNode& menu, int32_t first_command, int32_t view_mask) {
    if (Module_Info_List* database = GetModuleDatabase()) kv::BuildInsertMenu(menu, first_command, view_mask, *database);
}

}  // namespace kv

namespace kv {

std::string CKorvaneAppBase::GetAboutTitle() {
    auto* document = dynamic_cast<CKorvaneDocBase*>(GetDocument());
    if (document == nullptr) return {};
    if (!document->GetProduct().empty()) return document->GetProduct();
    // The effect's name: the plug-in container's.
    CContainer* container = document->GetRootContainer();
    return container != nullptr ? container->GetName() : std::string();
}

}  // namespace kv
