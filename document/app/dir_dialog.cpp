/*
 * Asks for a file name through the platform's dialog and cuts the answer back to its folder.
 */
#include "document/app/dir_dialog.h"

#include <optional>

namespace kv {

DirDialog::DirDialog(std::string title, std::string initial_folder) {
    m_request.open = false;
    m_request.title = std::move(title);
    m_request.initial_folder = std::move(initial_folder);
    m_request.initial_file = "*.*";
    m_request.filter.clear();
    m_request.hide_read_only = true;
    // A folder is picked, not a file written: nothing to confirm.
    m_request.confirm_overwrite = false;
}

bool DirDialog::DoModal() {
    std::optional<std::string> chosen = platform::AskFileName(m_request);
    // Cancelling keeps the path of an earlier confirmed dialog.
    if (!chosen) return false;
    m_path = *chosen;
    return true;
}

std::string DirDialog::GetFolder() const {
    const std::size_t last = m_path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : m_path.substr(0, last + 1);
}

}  // namespace kv
