/*
 * Passes a request for a file path to the installed dialog, else to the newest living screen
 * dialog, else answers nothing. One mutex guards both sources, and the recorder plugs in through
 * SetFileDialog like any other dialog.
 */
#include "platform/dialogs/file_dialog.h"

#include <utility>

namespace kv::platform {

namespace {

std::mutex g_dialog_lock;
FileDialogFn g_dialog;
// The living screen dialogs, oldest first.
std::vector<ScreenFileDialogUse*> g_screen_dialogs;

}  // namespace

std::optional<std::string> AskFileName(const FileDialogRequest& request) {
    FileDialogFn dialog;
    {
        // The function is copied under the lock and called after it is released, so a dialog may
        // stay open long or call SetFileDialog without a deadlock.
        std::lock_guard<std::mutex> lock(g_dialog_lock);
        dialog = g_dialog;
        if (!dialog && !g_screen_dialogs.empty()) dialog = g_screen_dialogs.back()->m_dialog;
    }
    if (!dialog) return std::nullopt;
    return dialog(request);
}

FileDialogFn SetFileDialog(FileDialogFn dialog) {
    std::lock_guard<std::mutex> lock(g_dialog_lock);
    return std::exchange(g_dialog, std::move(dialog));
}

ScreenFileDialogUse::ScreenFileDialogUse(FileDialogFn dialog) : m_dialog(std::move(dialog)) {
    std::lock_guard<std::mutex> lock(g_dialog_lock);
    g_screen_dialogs.push_back(this);
}

ScreenFileDialogUse::~ScreenFileDialogUse() {
    std::lock_guard<std::mutex> lock(g_dialog_lock);
    // Removal is by pointer, so uses may end in any order.
    std::erase(g_screen_dialogs, this);
}

FileDialogRecorder::FileDialogRecorder() {
    // The lambda holds this, so the destructor must uninstall it; nested recorders have to end in
    // reverse order.
    m_previous = SetFileDialog([this](const FileDialogRequest& request) -> std::optional<std::string> {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        if (m_next_answer < m_answers.size()) return m_answers[m_next_answer++];
        return std::nullopt;
    });
}

FileDialogRecorder::~FileDialogRecorder() { SetFileDialog(std::move(m_previous)); }

void FileDialogRecorder::Answer(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(std::move(path));
}

std::vector<FileDialogRequest> FileDialogRecorder::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

}  // namespace kv::platform
