/*
 * Copies one pattern of a sequencer over a range of its patterns, as often as the user presses the
 * copy button. SetSource has to come before DoModal, because OnInitDialog shows the numbers it
 * proposes and OnCopy does nothing without a sequencer. The three members hold the numbers between
 * showing and reading, and DoDataExchange moves them both ways. Numbers count from 0 on screen and
 * in the sequencer alike, so no conversion is needed.
 */
#include "gui/dialogs/dlg_pattern_copy.h"

#include <algorithm>
#include <utility>

#include "gui/dialogs/range_exchange.h"
#include "modules/sequencers/patt_seq.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/modal_dialog.h"
#include "platform/x11/up_down.h"

namespace kv {

platform::DialogTemplate PatternCopyTemplate() {
    using Kind = platform::DialogControl::Kind;
    using D = dlg_pattern_copy;
    // Each edit box stands directly before its up-down. Keep that order: OnInitDialog sets no
    // buddies, so an up-down pairs with the box made last before it.
    return {"Pattern Copy",
            186,
            86,
            {
                {Kind::DefPushButton, platform::IDOK, "Close", {129, 7, 129 + 50, 7 + 14}},
                {Kind::Edit, D::kSourceId, "", {16, 44, 16 + 38, 44 + 12}},
                {Kind::UpDown, D::kSourceSpinId, "Spin1", {54, 42, 54 + 11, 42 + 16}},
                {Kind::PushButton, D::kCopyId, "Copy ->", {78, 42, 78 + 42, 42 + 16}},
                {Kind::Edit, D::kStartId, "", {130, 38, 130 + 38, 38 + 12}},
                {Kind::UpDown, D::kStartSpinId, "Spin1", {169, 36, 169 + 11, 36 + 16}},
                {Kind::Edit, D::kEndId, "", {130, 54, 130 + 38, 54 + 12}},
                {Kind::UpDown, D::kEndSpinId, "Spin1", {169, 52, 169 + 11, 52 + 16}},
                {Kind::StaticText, -1, "To Pattern Range", {118, 28, 118 + 61, 28 + 8}},
                {Kind::StaticText, -1, "From Pat", {16, 33, 16 + 41, 33 + 10}},
            }};
}

dlg_pattern_copy::dlg_pattern_copy() {
    m_window.m_on_init = [this](platform::DialogWindow&) { OnInitDialog(); };
    m_window.m_on_command = [this](platform::DialogWindow&, int id) {
        // The other ids, the Close button's IDOK among them, are left to the dialog window.
        if (id != kCopyId) return false;
        OnCopy();
        return true;
    };
}

void dlg_pattern_copy::SetSource(CPattSeq& sequencer) {
    m_sequencer = &sequencer;
    // The current pattern into the one after it. Without a current pattern
    // (-1) the source is pattern 0; the proposal never names a pattern the
    // sequencer does not have.
    const int current = sequencer.GetPattern();
    // With pattern 31 current the next would be 32, which is held to 31, so source and range then
    // name the same pattern.
    m_source = std::clamp(current, kMin, kMax);
    m_range_start = m_range_end = std::clamp(current + 1, kMin, kMax);
}

int dlg_pattern_copy::DoModal() { return platform::RunModalDialog(m_window, PatternCopyTemplate()); }

bool dlg_pattern_copy::DoDataExchange(bool save) {
    if (!save) {
        ShowNumber(m_window, kSourceId, m_source);
        ShowNumber(m_window, kStartId, m_range_start);
        ShowNumber(m_window, kEndId, m_range_end);
        return true;
    }
    const std::optional<int> source = ReadNumber(m_window, kSourceId, kMin, kMax);
    if (!source) return false;
    const std::optional<int> start = ReadNumber(m_window, kStartId, kMin, kMax);
    if (!start) return false;
    const std::optional<int> end = ReadNumber(m_window, kEndId, kMin, kMax);
    if (!end) return false;
    // Nothing is stored until all three boxes have passed, so a failed read leaves the earlier
    // numbers untouched.
    m_source = *source;
    m_range_start = *start;
    m_range_end = *end;
    return true;
}

void dlg_pattern_copy::OnInitDialog() {
    // The positions come from the members, not from the boxes, which are filled afterwards.
    const std::pair<int, int> spins[] = {{kSourceSpinId, m_source}, {kStartSpinId, m_range_start},
                                         {kEndSpinId, m_range_end}};
    for (const auto& [id, value] : spins) {
        if (auto* spin = m_window.ControlAs<platform::UpDown>(id)) {
            spin->SetRange(kMin, kMax);
            spin->SetPos(value);
        }
    }
    DoDataExchange(false);
}

void dlg_pattern_copy::OnCopy() {
    // The boxes are read first, so a number out of range is reported even when no sequencer was
    // set.
    if (!DoDataExchange(true) || !m_sequencer) return;
    // A range typed backwards means the same patterns.
    m_sequencer->CopyPatternData(m_source, std::min(m_range_start, m_range_end),
                                 std::max(m_range_start, m_range_end));
    // The running sequencer gets the copy at its next bar when the current
    // pattern was among those written, and the document is marked changed.
    m_sequencer->SetModified();
    m_sequencer->SendPattern(m_sequencer->GetPattern());
}

}  // namespace kv
