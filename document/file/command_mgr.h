#pragma once
// Undo and redo through whole-graph snapshots. After each edit that is
// given a description, the document's object graph is written into a new
// checkpoint; undo reads an older checkpoint back as the document's root,
// redo a newer one. At most 20 checkpoints are kept.
//
// The list runs from the newest (head) to the oldest (tail); the current
// entry is the one that matches the document now. Entries before it are
// redo states, entries after it undo states.
//
// The plug-in has no main window, so the Undo and Redo menu texts are kept
// here as strings, and whoever shows a menu listens for their changes.
//
// GUI thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class ApplicationContext;
class CContainer;
class CDocOb;
class CKorvaneDocBase;
class Checkpoint;

class CommandMgr {
public:
    static constexpr std::size_t kMaxCheckpoints = 20;

    // The application's document (a CKorvaneDocBase) is the one
    // snapshotted. The application must outlive the manager.
    explicit CommandMgr(ApplicationContext* app);
    ~CommandMgr();
    CommandMgr(const CommandMgr&) = delete;
    CommandMgr& operator=(const CommandMgr&) = delete;

    // While disabled nothing is recorded. Enabled from construction.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // Drops the redo states, snapshots the document as the newest entry
    // with the description, drops the oldest beyond 20, updates the menu
    // texts. Nothing while disabled or without a document.
    void AddCheckpoint(const std::string& description);
    // Restores the next older (Undo) or newer (Redo) entry: the sound is
    // stopped when it runs, the snapshot becomes the document's root, the
    // restore listener is told, and the sound starts again when it ran. The
    // menu texts are updated in every case. False when there was nothing to
    // restore or the snapshot could not be read (the document then keeps
    // its root and the current entry stays).
    bool Undo();
    bool Redo();
    // Deletes every entry and makes the document's present state the only
    // one, with the description "" (none without a document). Entries point
    // at the document they were taken of: an application that replaces or
    // deletes its document resets the manager.
    void Reset();
    // Undo text: "" without a current entry, else "Undo " and its
    // description. Redo text: "Redo" without a newer entry, else "Redo "
    // and the newer entry's description. The listener hears both.
    void UpdateMenuTexts();

    // An older entry exists / a newer entry exists.
    bool CanUndo() const;
    bool CanRedo() const;

    // Runs an edit, then adds a checkpoint with the description unless it
    // is empty or the document is byte for byte the current entry's (the
    // command changed nothing: no undo step, the redo states stay).
    void DoWithCheckpoint(const std::function<void()>& command, const std::string& description);
    // Runs the object's command (OnCommand with the view kind and command
    // id), then adds a checkpoint as DoWithCheckpoint does.
    void DoCommandWithCheckpoint(CDocOb* object, int view_kind, int command_id,
                                 const std::string& description);

    const std::string& GetUndoText() const { return m_undo_text; }
    const std::string& GetRedoText() const { return m_redo_text; }
    // Called with (undo text, redo text) on every UpdateMenuTexts.
    void SetMenuTextListener(std::function<void(const std::string&, const std::string&)> listener) {
        m_menu_listener = std::move(listener);
    }
    // Called with the new root after every restore, before the sound starts
    // again: whatever held pointers into the old root (the plug-in
    // container, host parameter records, views) must take them from the new
    // one here, since the old root is already deleted.
    // Told before a restore replaces the root (whether or not it
    // succeeds): whatever shows objects of the old root lets go of them
    // here, as they are deleted before the restore listener hears of it.
    void SetBeforeRestoreListener(std::function<void()> listener) { m_before_restore_listener = std::move(listener); }
    void SetRestoreListener(std::function<void(CContainer*)> listener) {
        m_restore_listener = std::move(listener);
    }

    // The entries' descriptions, newest first, and the current entry's
    // position among them (-1 without one). For inspection.
    std::vector<std::string> GetDescriptions() const;
    int GetCurrentIndex() const { return m_current; }

private:
    CKorvaneDocBase* GetDocument() const;
    bool RestoreAt(int index);
    void AddCheckpointIfChanged(const std::string& description);
    // The tail of AddCheckpoint: the redo states go, the checkpoint becomes
    // the current entry, the oldest beyond the limit go, menu texts.
    void AddTaken(std::unique_ptr<Checkpoint> checkpoint);

    bool m_enabled = true;
    ApplicationContext* m_app;  // not owned
    // Newest first.
    std::vector<std::unique_ptr<Checkpoint>> m_checkpoints;
    int m_current = -1;  // index into m_checkpoints; -1: none
    std::string m_undo_text;
    std::string m_redo_text = "Redo";
    std::function<void(const std::string&, const std::string&)> m_menu_listener;
    std::function<void(CContainer*)> m_restore_listener;
    std::function<void()> m_before_restore_listener;
};

}  // namespace kv
