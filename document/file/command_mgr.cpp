/*
 * Keeps the undo history as whole-document snapshots, newest at index 0, with m_current marking
 * the entry the document was last recorded as or restored to, or -1 when there is none. Undo moves
 * to higher indices and redo to lower ones. Commands run first and are recorded afterwards, so an
 * entry holds the state its command produced, and Reset supplies the starting state that the first
 * undo returns to.
 */
#include "document/file/command_mgr.h"

#include <exception>

#include "document/containers/container.h"
#include "document/file/checkpoint.h"
#include "document/file/korvane_doc_base.h"
#include "document/model/doc_ob.h"

namespace kv {

CommandMgr::CommandMgr(ApplicationContext* app) : m_app(app) {}

CommandMgr::~CommandMgr() = default;

CKorvaneDocBase* CommandMgr::GetDocument() const {
    return m_app ? dynamic_cast<CKorvaneDocBase*>(m_app->GetDocument()) : nullptr;
}

void CommandMgr::AddCheckpoint(const std::string& description) {
    if (!m_enabled) return;
    CKorvaneDocBase* document = GetDocument();
    if (!document) return;
    AddTaken(std::make_unique<Checkpoint>(document, description));
}

void CommandMgr::AddTaken(std::unique_ptr<Checkpoint> checkpoint) {
    // The redo states go: the document has moved on from the current entry.
    if (m_current > 0) m_checkpoints.erase(m_checkpoints.begin(), m_checkpoints.begin() + m_current);
    // With five entries and m_current at 2, entries 0 and 1 are gone by now; the new one goes in
    // front of the other three, leaving four.
    m_checkpoints.insert(m_checkpoints.begin(), std::move(checkpoint));
    m_current = 0;
    // The cut falls on the oldest states at the back, never on the new current entry at 0.
    if (m_checkpoints.size() > kMaxCheckpoints) m_checkpoints.resize(kMaxCheckpoints);
    UpdateMenuTexts();
}

// The index must name an existing entry; Undo and Redo ensure this with CanUndo and CanRedo. Sound
// stops before the restore, which deletes the old root, and restarts even when the restore failed,
// provided it was running before.
bool CommandMgr::RestoreAt(int index) {
    CKorvaneDocBase* document = GetDocument();
    if (!document) return false;
    const bool was_running = m_app->IsSoundRunning();
    if (was_running) m_app->StopSound();
    bool restored = false;
    if (m_before_restore_listener) m_before_restore_listener();
    try {
        m_checkpoints[static_cast<std::size_t>(index)]->Restore();
        // Reached only when Restore did not throw, so after a failure the position still matches
        // the root the document kept.
        m_current = index;
        restored = true;
    } catch (const std::exception&) {
        // The document keeps its root; it goes on as it was.
    }
    if (restored && m_restore_listener) m_restore_listener(document->GetRoot());
    if (was_running) m_app->StartSound();
    return restored;
}

bool CommandMgr::Undo() {
    bool restored = false;
    if (CanUndo()) restored = RestoreAt(m_current + 1);
    UpdateMenuTexts();
    return restored;
}

bool CommandMgr::Redo() {
    bool restored = false;
    if (CanRedo()) restored = RestoreAt(m_current - 1);
    UpdateMenuTexts();
    return restored;
}

void CommandMgr::Reset() {
    m_checkpoints.clear();
    m_current = -1;
    // Without a document the history stays empty at -1, where both undo and redo are refused.
    if (CKorvaneDocBase* document = GetDocument()) {
        m_checkpoints.push_back(std::make_unique<Checkpoint>(document, ""));
        m_current = 0;
    }
    UpdateMenuTexts();
}

bool CommandMgr::CanUndo() const {
    // The test for -1 must come first: converted to size_t and incremented it would wrap to 0.
    // With three entries, undo is possible from 0 and 1 but not from 2, the oldest.
    return m_current >= 0 && static_cast<std::size_t>(m_current) + 1 < m_checkpoints.size();
}

bool CommandMgr::CanRedo() const { return m_current > 0; }

void CommandMgr::UpdateMenuTexts() {
    // Undo names the current entry, whose command it takes back, while redo names the entry it
    // moves to. After "Move" and then "Delete" the text is "Undo Delete"; one undo later it is
    // "Undo Move" and "Redo Delete".
    m_undo_text = m_current < 0 ? "" : "Undo " + m_checkpoints[static_cast<std::size_t>(m_current)]->GetDescription();
    m_redo_text = CanRedo() ? "Redo " + m_checkpoints[static_cast<std::size_t>(m_current - 1)]->GetDescription()
                            : "Redo";
    if (m_menu_listener) m_menu_listener(m_undo_text, m_redo_text);
}

void CommandMgr::DoWithCheckpoint(const std::function<void()>& command, const std::string& description) {
    if (command) command();
    // An empty description runs the command without recording a step.
    if (!description.empty()) AddCheckpointIfChanged(description);
}

void CommandMgr::DoCommandWithCheckpoint(CDocOb* object, int view_kind, int command_id,
                                         const std::string& description) {
    if (object) object->OnCommand(view_kind, command_id);
    if (!description.empty()) AddCheckpointIfChanged(description);
}

void CommandMgr::AddCheckpointIfChanged(const std::string& description) {
    if (!m_enabled) return;
    CKorvaneDocBase* document = GetDocument();
    if (!document) return;
    // The snapshot is taken before it is known to be needed, because comparing bytes is how a
    // change is detected; if kept, this same object becomes the entry.
    auto checkpoint = std::make_unique<Checkpoint>(document, description);
    // A command that left the document as the current entry has it (a copy,
    // a refused edit) is no step: undoing it would do nothing, and the redo
    // states stay.
    if (m_current >= 0 && checkpoint->GetBytes() == m_checkpoints[static_cast<std::size_t>(m_current)]->GetBytes())
        return;
    AddTaken(std::move(checkpoint));
}

std::vector<std::string> CommandMgr::GetDescriptions() const {
    std::vector<std::string> descriptions;
    descriptions.reserve(m_checkpoints.size());
    for (const auto& checkpoint : m_checkpoints) descriptions.push_back(checkpoint->GetDescription());
    return descriptions;
}

}  // namespace kv
