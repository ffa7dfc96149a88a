#pragma once
// The "Patch Copy" dialog: copies a module's current program into a range
// of its programs. The range is shown counted from 1 (1..128) and proposes
// the program after the current one. "Copy ->" copies and closes; the
// current program itself is never overwritten.
//
// GUI thread only.
#include "platform/x11/dialog_template.h"
#include "platform/x11/dialog_window.h"

namespace kv {

class CUG_with_patches;

// Template 147.
platform::DialogTemplate PatchCopyTemplate();

class dlg_patch_mgr {
public:
    static constexpr int kCopyId = 1036;
    static constexpr int kStartId = 1034;
    static constexpr int kEndId = 1035;
    static constexpr int kStartSpinId = 1029;
    static constexpr int kEndSpinId = 1030;
    static constexpr int kMin = 1;
    static constexpr int kMax = 128;

    explicit dlg_patch_mgr(CUG_with_patches& module);

    // Runs the dialog modally (platform::RunModalDialog); the id it ended with.
    int DoModal();

    // The values shown: start and end of the range, from 1.
    int m_range_start = 0;
    int m_range_end = 0;

    // Shows the values (save false), or reads them back validated to 1..128
    // (save true; false on a failure, which was shown to the user).
    bool DoDataExchange(bool save);
    void OnInitDialog();
    // Reads, orders and trims the range around the current program, copies,
    // and ends the dialog; a value that fails validation keeps it open.
    void OnCopy();
    // The module's current program, from its "Program" value (0-based); 0
    // when it has none.
    int CurrentProgram() const;

    platform::DialogWindow& Window() { return m_window; }

private:
    CUG_with_patches& m_module;
    platform::DialogWindow m_window;
};

}  // namespace kv
