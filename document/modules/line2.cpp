#include "document/modules/line2.h"

#include <algorithm>
#include <unordered_set>

#include "document/modules/cug.h"
#include "document/modules/module_gui.h"
#include "document/modules/plug2.h"

namespace kv {

namespace {

Module_Info* LineType() { return FindBuiltInType("Line"); }

}  // namespace

const RuntimeClass CLine2::s_class{"CLine2", 1, false, &CreateSerializable<CLine2>, &CDocOb::s_class};

CLine2::CLine2() : CDocOb(LineType()) {}

CLine2::CLine2(CPlug2* a, CPlug2* b) : CDocOb(LineType()) {
    if (a->GetDirection() != DR_IN && b->GetDirection() != DR_OUT) {
        m_from = a;
        m_to = b;
    } else {
        m_from = b;
        m_to = a;
    }
    m_from->AddWire(this);
    m_to->AddWire(this);
}

CLine2* CLine2::FromOldWire(CPlug2* from, CPlug2* to) {
    auto* wire = new CLine2();
    wire->m_from = from;
    wire->m_to = to;
    return wire;
}

CLine2::~CLine2() {
    if (m_container) {
        CDocOb* container = GetContainerOb();
        m_container->RemoveChild(this);
        if (container) container->Notify(NC_CHILD_REMOVED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(this)));
    }
    // Both ends are cleared first: an end that removes itself as a
    // superfluous spare must find this wire gone from the other end too.
    CPlug2* from = m_from;
    CPlug2* to = m_to;
    m_from = nullptr;
    m_to = nullptr;
    if (from) from->RemoveWire(this);
    if (to && to != from) to->RemoveWire(this);
}

void CLine2::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        CDocOb::Serialize(ar);
        ar.WriteObject(m_from);
        ar.WriteObject(m_to);
        return;
    }
    const int version = ar.GetFileVersion();
    if (version > 36) CDocOb::Serialize(ar);
    if (version <= 50 && !m_type) m_type = LineType();
    m_from = ar.ReadObject<CPlug2>();
    m_to = ar.ReadObject<CPlug2>();
}

void CLine2::OnLoadAborted() {
    m_from = nullptr;
    m_to = nullptr;
    CDocOb::OnLoadAborted();
}

CVisualOb* CLine2::CreateFrame(int kind) {
    ModuleGui* gui = GetModuleGui();
    return kind == VIEW_STRUCTURE && gui ? gui->CreateWireVisual(*this) : nullptr;
}

bool CLine2::IsSelected() {
    if (CDocOb* container = GetContainerOb(); container && container->IsSelected()) return true;
    CUG* from = m_from ? m_from->GetOwner() : nullptr;
    CUG* to = m_to ? m_to->GetOwner() : nullptr;
    return from && to && from->IsSelected() && to->IsSelected();
}

void CLine2::MarkFeedback() {
    m_feedback = true;
    Notify(NC_RECT_CHANGED, 0);
    Notify(NC_LOOK_CHANGED, 0);
}

void CLine2::ForgetPlug(CPlug2* plug) {
    if (m_from == plug) m_from = nullptr;
    if (m_to == plug) m_to = nullptr;
}

CPlug2* CLine2::OtherEnd(const CPlug2* plug) const {
    if (plug == m_from) return m_to;
    if (plug == m_to) return m_from;
    return nullptr;
}

int CLine2::RepairLoadedWires(std::vector<CDocOb*>& children) {
    std::unordered_set<const CDocOb*> members;
    std::unordered_set<const CLine2*> wires;
    std::vector<CLine2*> wire_order;
    for (CDocOb* child : children) {
        if (!child) continue;
        members.insert(child);
        if (auto* wire = dynamic_cast<CLine2*>(child)) {
            if (wires.insert(wire).second) wire_order.push_back(wire);
        }
    }

    // Every plug keeps, in stored order, the wires of this container that
    // end on it. Nothing is looked at through a pointer that is not one of
    // the children: a plug may list anything a damaged file gave it.
    for (CDocOb* child : children) {
        auto* module = dynamic_cast<CUG*>(child);
        if (!module) continue;
        for (CPlug2* plug : module->GetPlugs()) {
            std::vector<CLine2*> kept;
            for (CLine2* wire : plug->GetWires()) {
                if (!wires.count(wire)) continue;
                if (wire->m_from != plug && wire->m_to != plug) continue;
                if (std::find(kept.begin(), kept.end(), wire) == kept.end()) kept.push_back(wire);
            }
            for (CLine2* wire : std::vector<CLine2*>(plug->GetWires())) plug->UnlistWire(wire);
            for (CLine2* wire : kept) plug->ListWire(wire);
        }
    }

    // A wire needs two different ends on modules of this container, not
    // the two faces of one IO pair.
    std::vector<CLine2*> dropped;
    for (CLine2* wire : wire_order) {
        CPlug2* from = wire->m_from;
        CPlug2* to = wire->m_to;
        const bool sound = from && to && from != to && from->GetOwner() && to->GetOwner() &&
                           members.count(from->GetOwner()) && members.count(to->GetOwner()) &&
                           from->GetPartner() != to;
        if (sound) {
            from->ListWire(wire);
            to->ListWire(wire);
            continue;
        }
        // An end outside this container was never listed there (above), and
        // is not touched.
        if (from && from->GetOwner() && members.count(from->GetOwner())) from->UnlistWire(wire);
        if (to && to->GetOwner() && members.count(to->GetOwner())) to->UnlistWire(wire);
        wire->m_from = nullptr;
        wire->m_to = nullptr;
        dropped.push_back(wire);
    }
    for (CLine2* wire : dropped) {
        std::erase(children, static_cast<CDocOb*>(wire));
        wire->SetContainer(nullptr);
        delete wire;
    }
    return static_cast<int>(dropped.size());
}

}  // namespace kv
