/*
 * Builds the text list for the choice plug from the plugs that are renameable and wired, and
 * notifies upstream when it may have changed. The list is not stored: ChoiceList reads the plugs
 * at each request, so deleting and renaming need just the notice from ChoicesChanged.
 */
#include "modules/switches/switch_doc.h"

#include <new>

#include "base/notifier.h"
#include "engine/core/interface_object.h"
#include "document/modules/plug2.h"

namespace kv {

namespace {
// "Choice" is the first pin of both switches.
constexpr int kChoicePin = 0;
}  // namespace

const RuntimeClass CSwitch::s_class{"CSwitch", 1, false, &CreateSerializable<CSwitch>, &CUG::s_class};

CDocOb* CSwitch::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CSwitch(type); }

CPlug2* CSwitch::ChoicePlug() const {
    for (CPlug2* plug : m_plugs)
        if (plug->GetPinIndex() == kChoicePin) return plug;
    return nullptr;
}

std::string CSwitch::ChoiceList() const {
    std::string list;
    bool first = true;
    for (CPlug2* plug : m_plugs) {
        if (!(plug->GetPinFlags() & IOF_RENAMEABLE) || plug->GetWires().empty()) continue;
        // The flag, not the text, decides on the comma, so a plug with an empty name after or
        // before others keeps its place.
        if (!first) list += ",";
        list += plug->GetName();
        first = false;
    }
    return list.empty() ? "<none>" : list;
}

std::string CSwitch::AdjustEnumList(CPlug2* plug, const std::string& choices) {
    return plug == ChoicePlug() ? ChoiceList() : choices;
}

void CSwitch::ChoicesChanged() {
    if (CPlug2* choice = ChoicePlug()) choice->PassUpstream(choice, NC_SOURCE_CHOICES);
}

void CSwitch::DeletePlug(CPlug2* plug) {
    CUG::DeletePlug(plug);
    // Comes after the base class's work, so that a list rebuilt in answer reflects the deletion.
    ChoicesChanged();
}

void CSwitch::OnPlugRenamed(CPlug2* plug) {
    CUG::OnPlugRenamed(plug);
    ChoicesChanged();
}

}  // namespace kv
