#pragma once
// Where the system's modal dialogs open. An open editor installs its window
// system: a dialog then opens beside the host's window and runs in that
// system's nested loop (our other windows and the application's idle keep
// running). With none installed there is no user to answer: the dialog is
// not shown and answers IDCANCEL, so a host's thread never waits on a
// window nobody can see.
//
// Tests install a DialogRecorder: dialogs then open on its own headless
// system, each is recorded (caption and answer), and the test's user acts
// on it in every round of its loop.
//
// Threads: the GUI thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/dialog_template.h"
#include "platform/x11/dialog_window.h"

namespace kv::platform {

class WindowSystem;

// Makes the system the one dialogs open on; the most recent installed one
// is used, RemoveDialogSystem takes one out (the one before it, if still
// installed, is used again).
void InstallDialogSystem(WindowSystem* system);
void RemoveDialogSystem(WindowSystem* system);
// The system dialogs open on now; null when none.
WindowSystem* CurrentDialogSystem();

// Opens the dialog on the current system, 40 pixels right of and below the
// host's window, and runs it until it ends; answers the id it ended with.
// IDCANCEL without a system or when it cannot open.
int RunModalDialog(DialogWindow& dialog, const DialogTemplate& dialog_template);

// Test helper: while it lives, dialogs run on its headless system.
class DialogRecorder {
public:
    // Acts as the user in round `round` (from 0) of a dialog's loop; false
    // when it has nothing more to do: the dialog is then cancelled, as
    // Escape does, so a test never hangs on a dialog that stays open.
    using User = std::function<bool(DialogWindow& dialog, int round)>;

    struct Record {
        std::string caption;
        int result = IDCANCEL;
    };

    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    void SetUser(User user) { m_user = std::move(user); }
    const std::vector<Record>& Records() const { return m_records; }
    WindowSystem& System() { return *m_system; }

private:
    friend int RunModalDialog(DialogWindow&, const DialogTemplate&);
    int Run(DialogWindow& dialog, const DialogTemplate& dialog_template);

    std::unique_ptr<WindowSystem> m_system;
    User m_user;
    std::vector<Record> m_records;
    DialogRecorder* m_previous = nullptr;
};

}  // namespace kv::platform
