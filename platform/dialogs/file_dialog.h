#pragma once
// The one way the system asks the user for a file path (the open and save
// dialogs). A dialog installed with SetFileDialog answers first (tests
// install a chooser that answers); otherwise the screen's dialog of an open
// editor (ScreenFileDialogUse); with neither the answer is "cancelled", so a
// host is never blocked by a dialog nobody can see.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

struct FileDialogRequest {
    bool open = true;                // open dialog; false: save dialog
    std::string title;               // the dialog's title; "" for the default one
    std::string initial_folder;      // where the dialog starts ('/' separated)
    std::string initial_file;        // the file name offered
    std::string default_extension;   // added to a typed name without one ("fxb")
    // Filter pairs as the dialog lists them: description, pattern, ...,
    // each ended by a zero character, the whole ended by a second one.
    std::string filter;
    bool hide_read_only = true;      // no "open as read-only" choice
    bool confirm_overwrite = true;   // a save over an existing file asks first
};

// The chosen path, or nothing when the user cancelled.
using FileDialogFn = std::function<std::optional<std::string>(const FileDialogRequest&)>;

// Shows the dialog; the chosen path or nothing. GUI thread.
std::optional<std::string> AskFileName(const FileDialogRequest& request);

// Replaces the dialog; an empty function restores the default (cancelled).
// Returns the old one.
FileDialogFn SetFileDialog(FileDialogFn dialog);

// While it lives, `dialog` answers the requests no dialog installed with
// SetFileDialog takes: an open editor holds one, with the system's dialog
// waiting in the editor's loop. The most recent living use answers. GUI
// thread.
class ScreenFileDialogUse {
public:
    explicit ScreenFileDialogUse(FileDialogFn dialog);
    ~ScreenFileDialogUse();
    ScreenFileDialogUse(const ScreenFileDialogUse&) = delete;
    ScreenFileDialogUse& operator=(const ScreenFileDialogUse&) = delete;

private:
    FileDialogFn m_dialog;
    friend std::optional<std::string> AskFileName(const FileDialogRequest& request);
};

// Test helper: records every request and answers from a list (first queued
// answer first; cancelled once the list is empty).
class FileDialogRecorder {
public:
    FileDialogRecorder();
    ~FileDialogRecorder();
    FileDialogRecorder(const FileDialogRecorder&) = delete;
    FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

    // The next dialog answers with this path (nothing: cancelled).
    void Answer(std::optional<std::string> path);
    std::vector<FileDialogRequest> Requests() const;

private:
    mutable std::mutex m_mutex;
    std::vector<FileDialogRequest> m_requests;
    std::vector<std::optional<std::string>> m_answers;
    size_t m_next_answer = 0;
    FileDialogFn m_previous;
};

}  // namespace kv::platform
