/*
 * Presents one aspect of a watched parameter as a parameter in its own right. Reads fetch from the
 * watched parameter each time, so the row holds no copy that could go stale. Edits go to its
 * setters, and the row announces nothing itself; a redraw follows when the watched parameter's
 * notification comes back through the Watch member.
 */
#include "parameters/param_msg_map_row.h"

#include "base/conversions.h"
#include "base/midi_controller_list.h"
#include "engine/core/interface_object.h"

namespace kv {

ParamMsgMapRow::ParamMsgMapRow(generic_parameter* watched, int kind) : m_watched(watched), m_kind(kind) {
    if (m_watched) m_watched->AddNotifiable(&m_watch);
}

// Unregistering has to happen in this body, because m_watch is destroyed right after it and the
// watched parameter would keep a dangling observer.
ParamMsgMapRow::~ParamMsgMapRow() {
    // The generic_parameter part tells the row's own observers afterwards.
    if (m_watched) m_watched->RemoveNotifiable(&m_watch);
    m_watched = nullptr;
}

// The data value is dropped, so user changes and quiet ones are relayed alike.
void ParamMsgMapRow::Watch::OnNotify(Notifier* source, int code, intptr_t) { m_row->OnWatchedNotify(source, code); }

void ParamMsgMapRow::OnWatchedNotify(Notifier* source, int code) {
    if (source != m_watched) return;
    if (code == NC_DELETED) {
        // The parameter is going: forget it (it empties its own list), and
        // let the widget show the empty row.
        m_watched = nullptr;
        // The pointer is cleared first, so a widget that reads the row during this call gets an
        // empty text and does not reach the parameter being deleted.
        NotifyValueChanged();
        return;
    }
    // The name has no code of the row's number: a rename arrives as
    // NC_NAME_CHANGED.
    const bool relays = code == m_kind || (m_kind == PMM_NAME && code == NC_NAME_CHANGED);
    if (relays) NotifyValueChanged();
}

int ParamMsgMapRow::GetDatatype() {
    return (m_kind == PMM_CONTROLLER || m_kind == PMM_NRPN) ? DT_ENUM : DT_TEXT;
}

std::string ParamMsgMapRow::GetValueText() {
    if (m_watched == nullptr) return {};
    switch (m_kind) {
        case PMM_NAME: return m_watched->GetName();
        case PMM_VALUE: return m_watched->GetDisplayText();
        // A parameter without a controller answers -1, and the text "-1" matches the "<None>" item
        // of the choice list.
        case PMM_CONTROLLER: return IntToString(m_watched->GetMidiController());
        case PMM_NRPN: return IntToString(m_watched->GetMidiNrpn());
        default: return {};
    }
}

void ParamMsgMapRow::SetValueText(const std::string& text) {
    if (m_watched == nullptr) return;
    switch (m_kind) {
        case PMM_NAME: m_watched->SetName(text); break;
        case PMM_CONTROLLER: m_watched->SetMidiController(StringToLong(text, 10)); break;
        case PMM_NRPN: m_watched->SetMidiNrpn(StringToLong(text, 10)); break;
        default: break;
    }
}

bool ParamMsgMapRow::IsEditable() {
    switch (m_kind) {
        case PMM_NAME: return m_watched != nullptr && m_watched->CanRename();
        case PMM_CONTROLLER:
        // True even without a watched parameter; SetValueText then discards the edit.
        case PMM_NRPN: return true;
        default: return false;
    }
}

std::string ParamMsgMapRow::GetEnumList() {
    switch (m_kind) {
        case PMM_CONTROLLER: return std::string("<None>=-1,") + MidiControllerChoiceList();
        // 16383 is the largest 14-bit number, 128 x 128 - 1, which is the span of an NRPN.
        case PMM_NRPN: return "range 0,16383";
        default: return {};
    }
}

std::string ParamMsgMapRow::GetHint() {
    switch (m_kind) {
        case PMM_NAME: return "Parameter Name";
        case PMM_VALUE: return m_watched ? m_watched->GetHint() : std::string{};
        case PMM_CONTROLLER: return "Controller";
        case PMM_NRPN: return "Non Registered Parameter Number";
        default: return {};
    }
}

}  // namespace kv
