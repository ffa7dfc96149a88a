#pragma once
// A file dialog that picks a folder: a save-style dialog offering the file
// name "*.*" with no filter, in which any name is accepted; the folder is
// the chosen path up to and including its last separator. Nothing in the
// plug-in opens one.
//
// GUI thread.
#include <string>

#include "platform/dialogs/file_dialog.h"

namespace kv {

class DirDialog {
public:
    DirDialog(std::string title, std::string initial_folder);

    // Shows the dialog; false when the user cancelled (or no dialog can be
    // shown).
    bool DoModal();
    // The chosen folder, ending with its separator; "" before a confirmed
    // dialog or for a chosen name without any separator.
    std::string GetFolder() const;
    const platform::FileDialogRequest& GetRequest() const { return m_request; }

private:
    platform::FileDialogRequest m_request;
    std::string m_path;
};

}  // namespace kv
