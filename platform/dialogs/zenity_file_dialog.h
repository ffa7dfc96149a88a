#pragma once
// The file dialog as a separate program (zenity), so no toolkit is loaded
// into the host's process. Install it with SetFileDialog(ZenityFileDialog);
// recorders installed later still see every request.
//
// The program starts through posix_spawnp with the title, the start path
// and the filters as separate arguments: no shell reads them, so a file or
// folder name cannot change what runs.
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/file_dialog.h"

namespace kv::platform {

// The chosen path, or nothing when the user cancelled or zenity is not on
// PATH (then one message names the missing program). GUI thread; waits
// for the user.
std::optional<std::string> ZenityFileDialog(const FileDialogRequest& request);

// The arguments given to zenity for a request (after the program name).
std::vector<std::string> ZenityArguments(const FileDialogRequest& request);

}  // namespace kv::platform
