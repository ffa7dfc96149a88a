#pragma once
// The application object: the plug-in's root service object. It starts the
// plug-in up (install folder, module database, skin list, the document),
// owns the document and, while the sound is built, the engine master, and
// offers what the document, the panel and the units share: the messages the
// audio side queues, the refresh queue and the idle list drained on the GUI
// thread, the sample rate, the shared lookup tables, the file dialog and a
// few settings. It also builds the engine graph from the document's root
// container and tears it down again (sound start and stop), and keeps the
// undo snapshots of the document (its command manager).
//
// CKorvaneAppBase holds everything that does not depend on the host;
// CKorvaneAppVST adds the effect, the document and the plug-in's start-up.
//
// Threads: GUI thread (the thread that ran InitInstance; the host's thread
// for suspend and resume) unless a method says otherwise. The audio thread
// reaches the object only through the engine (EngineApp).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/message_slots.h"
#include "base/refresh_queue.h"
#include "document/app/app_effect.h"
#include "document/app/file_watcher.h"
#include "document/app/insert_menu.h"
#include "document/file/command_mgr.h"
#include "document/file/korvane_doc_base.h"
#include "document/file/patch_trust.h"
#include "document/model/document_seam.h"
#include "engine/core/engine_app.h"
#include "engine/registry/lookup_table.h"
#include "engine/vst_io/vst_io_host.h"

namespace kv {

class CContainer;
class CDocOb;
class KvAudioMaster;
class StoredSkinList;
struct KvException;
struct stored_skin;

// The text shown when the patch holds a loop without a feedback delay.
inline constexpr const char* kMsgFeedbackPath =
    "This patch contains a FEEDBACK path, (not supported at present).\n"
    " Please remove them before continuing.\n"
    "(They are highlighed in red)";

// True when the two texts differ (byte by byte, case-sensitive).
bool StringsDiffer(std::string_view a, std::string_view b);

// The skins this copy of the library holds for its application objects
// (their shared StoredSkinList), for the panel GUI's drawable skins. The
// stamp changes whenever the list gains skins or is made anew (its first
// user acquires it after the last one let it go); 0 while no application
// holds it. LibrarySkins answers the skins in list order and the install
// folder of the application that acquired the list (empty when none).
// Any thread.
uint64_t LibrarySkinsStamp();
std::vector<std::shared_ptr<const stored_skin>> LibrarySkins(std::string& install_folder);

class CKorvaneAppBase : public ApplicationContext, public EngineApp, public Refreshable {
public:
    // Texts the engine may queue before the GUI thread shows them; texts
    // beyond that are dropped and counted (a host that never calls idle must
    // not make the list grow, and the audio thread never prints), and the
    // next idle reports the count in one line (DroppedMessagesText).
    static constexpr std::size_t kMaxQueuedMessages = MessageSlots::kSlots;

    // Empty lists, no master, no running container, snap to grid on, debug
    // options 4, an empty table pool, sample rate 44100 Hz.
    CKorvaneAppBase();
    // Deletes the pooled tables and releases the module database and the
    // skin list when start-up attached them. The engine must be torn down
    // before (the plug-in's destructor does so).
    ~CKorvaneAppBase() override;
    CKorvaneAppBase(const CKorvaneAppBase&) = delete;
    CKorvaneAppBase& operator=(const CKorvaneAppBase&) = delete;

    // ---- start-up ----

    // The install folder := the library's folder ('/' separated, case
    // kept, ending with '/'; empty when the path has no folder); the module
    // database is attached with it; the skin list is acquired. True.
    virtual bool InitInstance(const std::string& library_path);
    // The install folder; empty before start-up.
    std::string GetInstallDir() const override { return m_install_dir; }
    std::string GetInstallFolder() override { return m_install_dir; }

    // ---- GUI-thread services ----

    // Drains the refresh queue, shows the queued messages, takes over the
    // idle-list changes other threads handed over, then polls the idle
    // list: an object whose IdleUpdate answers false leaves it; the others
    // are still polled in that pass.
    virtual void OnIdle();
    // The idle list. On the GUI thread an added object is updated once at
    // once and listed only when that answers true (and only once). From
    // another thread the change is handed over under the refresh queue's
    // lock and applied by the next OnIdle (without the first update).
    // Removing an object that is not listed does nothing.
    void AddIdleObject(CDocOb* object) override;
    void RemoveIdleObject(CDocOb* object) override;
    // Takes each queued message off the list (under the refresh queue's
    // lock) and shows it in an OK box without an icon, oldest first; the box
    // is shown with the lock released. An untrusted document's command
    // refusal also offers "Trust this patch". Then, when texts were dropped
    // since the last report, one more box says how many.
    virtual void ShowQueuedMessages();
    // The report of n dropped texts.
    static std::string DroppedMessagesText(std::size_t n);
    // The application's refresh (queued when a unit sends a message): the
    // messages are shown by OnIdle right after the queue is drained, outside
    // the queue's lock, so an open box never holds the audio thread off.
    void Refresh() override {}

    // The open (open true) or save dialog for one file type: starts in the
    // type's last folder joined with the path's folder (an absolute folder,
    // one starting with '/', is used as it is), offers the path's file name;
    // on OK the path := the chosen file, the type's last folder := its
    // folder, and a file under the type's folder comes back relative to
    // it. '\' separators in the given path are read as '/'. False (path
    // and last folder unchanged) when cancelled. The working folder is the
    // same afterwards.
    bool PromptFileName(bool open, const std::string& extension, std::string& path) override;

    // (1000, 1000).
    virtual std::pair<int, int> GetDefaultPanelSize() { return {1000, 1000}; }
    // 8 while snap to grid is set, else 1 (pixels).
    int GetGridSize() const { return m_snap_to_grid ? 8 : 1; }
    bool GetSnapToGrid() const { return m_snap_to_grid; }
    void SetSnapToGrid(bool on) { m_snap_to_grid = on; }
    // Sets or clears those bits of the debug options; whether any of the
    // bits is set.
    void SetDebugFlag(uint32_t bits, bool on);
    bool GetDebugFlag(uint32_t bits) const { return (m_debug_options & bits) != 0; }
    // The About caption's title: the document's product text, else the
    // effect's name (the plug-in container's name); empty without a document.
    std::string GetAboutTitle() override;
    // Whether panels draw anti-aliased lines. On: cairo is always there;
    // only tests clear it.
    bool GetAntiAliased() const { return m_anti_aliased; }
    void SetAntiAliased(bool on) { m_anti_aliased = on; }

    // ---- values and pools ----

    // This application's sample rate in Hz (set by the effect's resume while
    // the engine is stopped; read by units on any thread). Kept per
    // application object, so plug-in instances in one process may run at
    // different rates.
    virtual void SetSampleRate(float rate) { m_sample_rate.store(rate, std::memory_order_relaxed); }
    float GetSampleRate() override { return m_sample_rate.load(std::memory_order_relaxed); }
    // The shared-table pool's table of this name (see LookupTablePool).
    LookupTable* GetLookupTable(std::string_view name, int32_t key, bool integer) {
        return m_lookup_tables.GetLookupTable(name, key, integer);
    }

    // ---- EngineApp (the engine's side) ----

    RefreshQueue& GetRefreshQueue() override { return m_refresh_queue; }
    // Any thread, refresh queue's lock held; never allocates. Beyond
    // kMaxQueuedMessages waiting texts the text is dropped and counted
    // (false).
    bool AppendMessage(std::string_view text) override;
    Refreshable* GetMessageRefreshable() override { return this; }
    LookupTablePool& GetLookupTablePool() override { return m_lookup_tables; }
    // The module database's full path (Module_Info_List::GetFullPath).
    std::string GetFullPath(std::string_view name, std::string_view default_extension) override;
    // Audio thread: nothing here.
    void ApplyHostParameters() override {}
    // Launcher thread: a line runs only when the document is trusted
    // (SetCommandTrust, or the "Trust this patch" button of its refusal)
    // and holds the line itself. The first refusal of a document gets a
    // message (UntrustedCommandText, or ForeignCommandText for a line from
    // elsewhere); later ones pass quietly.
    bool MayRunCommand(std::string_view line, std::string& message) override;
    // The module database's folder of that file type; the install folder
    // and every file type's folder.
    std::string GetFileTypeFolder(std::string_view extension) override;
    std::vector<std::string> GetOwnFolders() override;

    // ---- trust ----

    // GUI thread, when a document was read: its trust and the texts it
    // holds (CollectDocumentTexts), which are the command lines that may
    // run. The refusal message may show again.
    void SetCommandTrust(const PatchTrust& trust, std::vector<std::string> lines);
    // A trusted prefab's lines join the lines that may run.
    void AllowCommandLines(const std::vector<std::string>& lines) override;

    // ---- sound start and stop ----

    KvAudioMaster* GetEngineMaster() override { return m_engine_master; }
    // A master exists and its running flag is set.
    bool IsSoundRunning() override;
    // StopSound while the sound runs, else StartSound.
    void ToggleSound();
    // Builds the engine graph of the running container under a new master:
    // units, then polyphony, execution order and voices. False when nothing
    // was built: no running container, the sound runs, the container made
    // no unit, or the build threw (a feedback path marks its wires and shows
    // kMsgFeedbackPath once; the engine is then torn down). A master left
    // behind by an earlier failed start is torn down first.
    bool SoundStart();
    // Tears the engine graph down, with the audio side already stopped:
    // while the units exist (a root unit was built) the queued refreshes
    // run, so the engine's last values reach the document; after a failed
    // build, whose units are gone, they are dropped. Then the document
    // forgets its units, the root unit (and with it every unit) is deleted,
    // then the master; then the queued messages are shown, oldest first.
    // Nothing without a master.
    void DestroyEngine();
    // A feedback path a build reported: while its units still exist, every
    // wire from the first unit's document module into the second's is
    // marked (a unit without a module of its own stands for the first
    // module downstream of it; without both nothing is marked); then
    // kMsgFeedbackPath is shown once.
    void ReportFeedbackPath(const KvException& x, bool units_alive);
    CContainer* GetRunningContainer() const { return m_running_container; }

    // ---- undo ----

    // The undo snapshots of the document; lives as long as the
    // application. Its first checkpoint is the document as loaded
    // (CKorvaneAppVST::CreateDocument), taken again once the VST input and
    // output modules are wired in (CKorvaneAppVST::WireVstIo), so no undo
    // ever takes the host's inputs and outputs away. Its restore listener
    // belongs to the application (OnRootRestored); others listen through
    // SetRootRestoredListener.
    CommandMgr& GetCommandMgr() { return m_command_mgr; }
    // The watcher of the module folders; nothing in the plug-in starts it.
    FileWatcher& GetFileWatcher() { return m_file_watcher; }
    // The insert-module menu for a view of the mask (128 panel, 256
    // structure) from the attached module database; nothing without one.
    void BuildInsertMenu(MenuNode& menu, int32_t first_command, int32_t view_mask);
    // Called after the application's own handling of every snapshot
    // restore, with the new root, while the sound is stopped and before it
    // starts again: whoever keeps pointers into the document (the effect:
    // plug-in container, parameter records, editor) takes them from the new
    // root here, since the old one is already deleted. Empty: none.
    void SetRootRestoredListener(std::function<void(CContainer*)> listener) {
        m_root_restored_listener = std::move(listener);
    }
    // Told before an undo or redo replaces the root (the old objects are
    // still alive): an open panel lets go of them.
    void SetBeforeRootRestoreListener(std::function<void()> listener) {
        m_command_mgr.SetBeforeRestoreListener(std::move(listener));
    }

    // The messages waiting to be shown (tests and diagnostics; GUI thread).
    size_t QueuedMessageCount();
    // The idle list as polled (GUI thread).
    const std::vector<CDocOb*>& GetIdleList() const { return m_idle_list; }
    bool IsGuiThread() const { return std::this_thread::get_id() == m_gui_thread; }
    // The calling thread becomes the GUI thread: the editor calls this when
    // it opens, since a host may construct the plug-in on another thread
    // than the one that shows and idles its editor.
    void RecordGuiThread() { m_gui_thread = std::this_thread::get_id(); }

protected:
    // The engine's sub-block size comes from this host block size at each
    // build (below 1: the master's default).
    int m_host_block_size = 0;
    // The container the sound was last started on; not owned.
    CContainer* m_running_container = nullptr;
    // The thread that ran start-up (the constructing thread until then).
    std::thread::id m_gui_thread;

private:
    // Applies the idle-list changes other threads handed over.
    void TakeIdleHandover();
    // A snapshot replaced the document's root: the running container, which
    // was the old root or inside it, becomes the new root; then the root
    // listener hears it.
    void OnRootRestored(CContainer* new_root);

    RefreshQueue m_refresh_queue;
    bool m_snap_to_grid = true;
    bool m_anti_aliased = true;
    // Polled by OnIdle; a slot removed during a pass is nulled and dropped
    // after the pass. GUI thread only.
    std::vector<CDocOb*> m_idle_list;
    bool m_polling_idle = false;
    // Idle-list changes from other threads (true: add), under the refresh
    // queue's lock.
    std::vector<std::pair<CDocOb*, bool>> m_idle_handover;
    // Texts queued by the engine, at most kMaxQueuedMessages, and the count
    // of those dropped; under the refresh queue's lock.
    MessageSlots m_messages;
    KvAudioMaster* m_engine_master = nullptr;  // owned
    std::string m_install_dir;
    LookupTablePool m_lookup_tables;
    uint32_t m_debug_options = 4;
    std::atomic<float> m_sample_rate{44100.0f};
    bool m_database_attached = false;
    std::function<void(CContainer*)> m_root_restored_listener;
    // What SetCommandTrust gave, under m_command_mutex (the launcher's
    // thread asks).
    std::mutex m_command_mutex;
    PatchTrust m_command_trust;
    std::vector<std::string> m_command_lines;  // sorted
    bool m_command_refusal_shown = false;
    // The "Trust this patch" answer offered with an untrusted document's
    // command refusal. Its button holds it too and may outlive us (a kept
    // message shown by a later editor), so it is shared; `accepted` is set
    // on the GUI thread once the trust file holds the document.
    struct TrustOffer {
        std::string text;  // the refusal it goes with
        PatchTrust trust;
        std::atomic<bool> accepted{false};
    };
    std::shared_ptr<TrustOffer> m_trust_offer;  // under m_command_mutex
    // The offer that goes with a message text, if any.
    std::shared_ptr<TrustOffer> TrustOfferFor(const std::string& text);
    CommandMgr m_command_mgr{this};
    FileWatcher m_file_watcher;

protected:
    StoredSkinList* m_skin_list = nullptr;  // the library's, while acquired
};

class CKorvaneAppVST : public CKorvaneAppBase, public VstIoHostSource {
public:
    // The base, no effect, no document.
    CKorvaneAppVST();
    // Tears down an engine still built, deletes the document.
    ~CKorvaneAppVST() override;

    // The effect that holds this object; set by the effect's constructor
    // before InitInstance. Null: the sound starts and stops directly.
    void SetEffect(AppEffect* effect) { m_effect = effect; }
    AppEffect* GetEffect() const { return m_effect; }

    // Start-up from the library this code was loaded from: false when its
    // path cannot be found or no document can be read.
    bool InitInstance();
    // The same for the library at that path (tests start up from a path of
    // their own): the base's start-up, the GUI thread := this thread, the
    // document read (CreateDocument), editing switched off. The answer of
    // CreateDocument.
    bool InitInstance(const std::string& library_path) override;
    // Deletes any document, makes a new one for this application (with the
    // skin list) and answers whether it read the plug-in's document from
    // the library's patch section or the ".dat" file beside it. The undo
    // snapshots of an earlier document go; a document read becomes the
    // first checkpoint (CommandMgr::Reset).
    bool CreateDocument(const std::string& library_path);
    CKorvaneDocVST* GetDocument() override { return m_document; }
    // Tears down an engine still built, deletes the document and every undo
    // snapshot of it.
    void DeleteDocument();

    // Adds a "VST Output" and a "VST Input" module to the document's root
    // and wires the plug-in container's outer plugs to them, in plug order:
    // audio inputs to the next "Audio" channel of "VST Input", other audio
    // plugs to the next of "VST Output"; a MIDI input to "VST Input"'s "MIDI
    // Out", another MIDI plug to "VST Output"'s "MIDI In". Spares and other
    // datatypes are skipped. Nothing without a document root. The undo
    // snapshots then start again from the wired document (CommandMgr::Reset).
    void WireVstIo();

    // Stops a running sound; the running container := container; the
    // engine is built (sub-block size from the effect's block size) and
    // started. True when it runs afterwards. Called by the effect's resume
    // with the document's root container, while the effect is inactive.
    bool StartEngine(CContainer* container);
    // Closes the running engine's units and tears it down; nothing when the
    // sound does not run. Called by the effect's suspend, while inactive.
    void StopEngine();

    // While the sound runs: the effect's Suspend (without an effect:
    // StopEngine). Nothing otherwise.
    void StopSound() override;
    // With a document: the effect's Resume (without an effect: StartEngine
    // on the document's root). Nothing without a document.
    void StartSound() override;

    // Audio thread: the effect's pending host parameters.
    void ApplyHostParameters() override;
    // Audio thread: the host's time information from the effect.
    const vst2::VstTimeInfo* GetHostTimeInfo(int32_t request_flags) override;
    // The effect's side of the VST input and output units.
    VstIoHost* GetVstIoHost() override;

private:
    // The "VST Output" and "VST Input" modules and their wires (WireVstIo).
    void AddVstIoModules(CContainer* root, Module_Info_List* database);

    AppEffect* m_effect = nullptr;       // not owned
    CKorvaneDocVST* m_document = nullptr;  // owned
};

}  // namespace kv
