/*
 * Keeps each program's text available to the audio thread while the GUI thread edits it.
 * OnPatchTextsStored copies changed texts into m_published, which ReadPatchTextForUnit reads, and
 * then has the text units make room. The control's name decides whether the programs are also
 * offered as a list.
 */
#include "modules/controls/ctl_text.h"

#include <algorithm>
#include <new>

#include "document/modules/plug2.h"
#include "modules/controls/ug_text_entry.h"

namespace kv {

const RuntimeClass Ctl_Text::s_class{"Ctl_Text", 1, false, &CreateSerializable<Ctl_Text>, &CControl::s_class};

// The CControl base is constructed before m_published, so the stored patch count can already be
// asked for here.
Ctl_Text::Ctl_Text(Module_Info* type)
    : CControl(type), m_published(static_cast<std::size_t>(GetStoredPatchCount())) {
    SetDatatype(DT_TEXT);
}

CDocOb* Ctl_Text::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_Text(type); }

void Ctl_Text::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    BuildPanelVisual(frame);
}

void Ctl_Text::SetFileExtension(const std::string& extension) {
    // Returning early on an unchanged extension avoids a needless rebuild of the control.
    if (extension == m_file_extension) return;
    m_file_extension = extension;
    NotifyAppearanceChanged();
}

// The output takes its kind from the input it feeds: the extension of the
// pin at the wire's other end.
std::string Ctl_Text::GetFileExtension() {
    CPlug2* plug = FindPlugByName("Text Out");
    CPlug2* source = plug ? plug->GetConnectedPlug() : nullptr;
    return source ? source->GetFileExtension() : std::string();
}

std::string Ctl_Text::GetEnumList() {
    if (GetName() != "Program Name") return {};
    std::string list;
    const int count = GetPatchCount();
    for (int p = 0; p < count; ++p) {
        if (p > 0) list += ',';
        list += GetPatchText(p);
        if (p == 0) list += "=0";
    }
    return list;
}

int Ctl_Text::GetMaximum() {
    if (GetName() != "Program Name") return CControl::GetMaximum();
    // Positions count from 0, so three programs give a maximum of 2.
    return GetPatchCount() - 1;
}

void Ctl_Text::OnPatchTextsStored(int first, int last) {
    std::size_t longest = 0;
    // Both ends are included. The longest text is gathered on the way so that one reservation
    // covers the whole range.
    for (int p = first; p <= last; ++p) {
        const std::string text = GetPatchText(p);
        m_published.Publish(static_cast<std::size_t>(p), text);
        longest = std::max(longest, text.size());
    }
    ReserveUnitText(longest);
}

void Ctl_Text::ReserveUnitText(std::size_t length) {
    // Walks the whole clone chain, as each clone needs its own room; without a unit the loop does
    // not run.
    for (ug_base* unit = GetUnit(); unit; unit = unit->m_next_clone)
        if (auto* text_unit = dynamic_cast<ug_text_entry*>(unit)) text_unit->ReserveText(length);
}

}  // namespace kv
