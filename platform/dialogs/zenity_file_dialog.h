#pragma once
// The file dialog as a separate program (zenity), so no toolkit is loaded
// into the host's process. Install it with SetFileDialog(ZenityFileDialog);
// recorders installed later still see every request.
//
// The program starts through posix_spawnp with the title, the start path
// and the filters as separate arguments: no shell reads them, so a file or
// folder name cannot change what runs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/file_dialog.h"

namespace kv::platform {

// Runs the caller's loop until done() answers true: an editor's nested
// loop, so its windows keep painting and the application's idle keeps
// running while the user chooses. It may return before done() does; the
// rest of the wait then blocks.
using DialogWait = std::function<void(const std::function<bool()>& done)>;

// The chosen path, or nothing when the user cancelled or zenity is not on
// PATH (then one message names the missing program). GUI thread; waits
// for the user. While one zenity is open a second request (a click in the
// loop that waits) answers nothing at once rather than stacking another
// dialog.
std::optional<std::string> ZenityFileDialog(const FileDialogRequest& request);
// The same, waiting in the caller's loop.
std::optional<std::string> ZenityFileDialogIn(const FileDialogRequest& request, const DialogWait& wait);

// The arguments given to zenity for a request (after the program name).
std::vector<std::string> ZenityArguments(const FileDialogRequest& request);

}  // namespace kv::platform
