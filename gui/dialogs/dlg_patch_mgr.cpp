/*
 * Copies a module's current program over a range of its other programs from a modal dialog. The
 * constructor's hooks bring window start-up to OnInitDialog and the copy button to OnCopy, and
 * both pass numbers through DoDataExchange. The boxes and the range members count from 1 while
 * CurrentProgram and CopyProgram count from 0, so OnCopy takes one off before it compares or
 * copies.
 */
#include "gui/dialogs/dlg_patch_mgr.h"

#include <string_view>
#include <utility>

#include "base/conversions.h"
#include "document/containers/cug_with_patches.h"
#include "gui/dialogs/range_exchange.h"
#include "parameters/generic_parameter.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/modal_dialog.h"
#include "platform/x11/up_down.h"

namespace kv {

platform::DialogTemplate PatchCopyTemplate() {
    using Kind = platform::DialogControl::Kind;
    using D = dlg_patch_mgr;
    return {"Patch Copy",
            186,
            86,
            {
                {Kind::DefPushButton, D::kCopyId, "Copy ->", {78, 42, 78 + 42, 42 + 16}},
                {Kind::Edit, D::kStartId, "", {130, 38, 130 + 38, 38 + 12}},
                {Kind::Edit, D::kEndId, "", {130, 54, 130 + 38, 54 + 12}},
                {Kind::UpDown, D::kStartSpinId, "Spin1", {169, 36, 169 + 11, 36 + 16}},
                {Kind::UpDown, D::kEndSpinId, "Spin1", {169, 52, 169 + 11, 52 + 16}},
                {Kind::StaticText, -1, "To Range", {131, 28, 131 + 40, 28 + 8}},
                {Kind::StaticText, -1, "Copy Current Patch", {7, 44, 7 + 66, 44 + 10}},
                {Kind::PushButton, platform::IDCANCEL, "Cancel", {129, 7, 129 + 50, 7 + 14}},
            }};
}

dlg_patch_mgr::dlg_patch_mgr(CUG_with_patches& module) : m_module(module) {
    m_window.m_on_init = [this](platform::DialogWindow&) { OnInitDialog(); };
    m_window.m_on_command = [this](platform::DialogWindow&, int id) {
        // False leaves other ids, Cancel among them, to the dialog window.
        if (id != kCopyId) return false;
        OnCopy();
        return true;
    };
}

int dlg_patch_mgr::DoModal() {
    return platform::RunModalDialog(m_window, PatchCopyTemplate());
}

int dlg_patch_mgr::CurrentProgram() const {
    generic_parameter* program = m_module.FindParameter("Program", false);
    if (!program) program = m_module.FindParameter("Program", true);
    return program ? static_cast<int>(StringToLong(program->GetValueText(), 10)) : 0;
}

bool dlg_patch_mgr::DoDataExchange(bool save) {
    if (!save) {
        ShowNumber(m_window, kStartId, m_range_start);
        ShowNumber(m_window, kEndId, m_range_end);
        return true;
    }
    const std::optional<int> start = ReadNumber(m_window, kStartId, kMin, kMax);
    if (!start) return false;
    const std::optional<int> end = ReadNumber(m_window, kEndId, kMin, kMax);
    if (!end) return false;
    // Stored once both boxes have passed, so a bad end number does not leave a half-updated range.
    m_range_start = *start;
    m_range_end = *end;
    return true;
}

void dlg_patch_mgr::OnInitDialog() {
    const int c = CurrentProgram();
    // One step for the next program and one for counting from 1: with program 4 current, which the
    // user knows as 5, the proposal is 6.
    m_range_start = m_range_end = c + 2;
    // Both edit boxes come before both up-downs in the template, so each
    // up-down is given the box beside it rather than the last one made.
    const std::pair<int, int> spins[] = {{kStartSpinId, kStartId}, {kEndSpinId, kEndId}};
    for (const auto& [spin_id, box_id] : spins) {
        if (auto* spin = m_window.ControlAs<platform::UpDown>(spin_id)) {
            spin->SetBuddy(m_window.ControlAs<platform::EditBox>(box_id));
            spin->SetRange(kMin, kMax);
        }
    }
    DoDataExchange(false);
    // The spins take the numbers shown, so their arrows step from there.
    if (auto* spin = m_window.ControlAs<platform::UpDown>(kStartSpinId)) spin->SetPos(m_range_start);
    if (auto* spin = m_window.ControlAs<platform::UpDown>(kEndSpinId)) spin->SetPos(m_range_end);
}

void dlg_patch_mgr::OnCopy() {
    if (!DoDataExchange(true)) return;
    int start = m_range_start - 1, end = m_range_end - 1;
    if (end < start) std::swap(start, end);
    const int c = CurrentProgram();
    // Trims the current program off either end. With program 4 current, a typed 5 to 8 is 4..7 and
    // becomes 5..7; a typed 5 to 5 becomes 5..3, an empty range that the last test skips.
    if (start == c) ++start;
    if (end == c) --end;
    // A current program inside the range splits it: a typed 3 to 8 is 2..7, so with program 4
    // current 2..3 is copied here and 5..7 below.
    if (start < c && c < end) {
        m_module.CopyProgram(start, c - 1);
        start = c + 1;
    }
    if (start <= end) m_module.CopyProgram(start, end);
    // Reached even when trimming left nothing to copy, so the dialog closes then too.
    m_window.EndDialog(platform::IDOK);
}

}  // namespace kv
