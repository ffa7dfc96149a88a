/*
 * Handles how free controls and groups are stored, measured and announced to their container.
 * NotifyContainer is the shared exit: the type setter, AddBinding and the destructors go through
 * it, with the object's own address as the data. Loading writes the fields directly instead, so
 * reading a document sends none of these messages. A group keeps child rectangles relative to its
 * corner: FitToChildren shifts them in, ReleaseChildren shifts them back out, and the two must
 * stay exact inverses.
 */
#include "document/containers/control_ob.h"

#include <algorithm>
#include <new>

#include "document/containers/container.h"
#include "document/modules/parameter_cug_xtra2.h"
#include "document/modules/plug2.h"

namespace kv {

namespace {

// The margin a selected free control shows around itself.
constexpr int32_t kSelectionMargin = 8;

intptr_t FreeControlData(const CDocOb* object) { return reinterpret_cast<intptr_t>(object); }

}  // namespace

const RuntimeClass control_ob::s_class{"control_ob", 1, false, &CreateSerializable<control_ob>, &CDocOb::s_class};
const RuntimeClass control_group_ob::s_class{"control_group_ob", 1, false, &CreateSerializable<control_group_ob>,
                                             &control_ob::s_class};

control_ob::control_ob(Module_Info* type) : CDocOb(type) {
    m_object_type_property = parameter_cug_xtra2::ConstructInt(
        this, "Object Type", [this](int value) { SetObjectType(value); }, [this] { return m_object_type; },
        kObjectTypeChoices);
    // The list holds a plain pointer; m_object_type_property owns the parameter, and its lambdas
    // capture this, so it must not outlive the object.
    m_parameters.push_back(m_object_type_property.get());
}

// Yields null when the object's own memory cannot be had, so the caller has to check. Exceptions
// thrown inside the constructor still pass through.
CDocOb* control_ob::CreateForModuleType(Module_Info* type) { return new (std::nothrow) control_ob(type); }

control_ob::~control_ob() { NotifyContainer(NC_CHILD_REMOVED); }

void control_ob::NotifyContainer(int code) {
    if (CDocOb* container = GetContainerOb()) container->Notify(code, FreeControlData(this));
}

// Reading must follow the writing order exactly. One binding with feature 3, control 0 and mapper
// 1 is written as 3, 0, 1, -1; feature id -1 is therefore reserved as the end mark.
void control_ob::Serialize(Archive& ar) {
    CDocOb::Serialize(ar);
    if (ar.IsStoring()) {
        WriteRect(ar, m_rect);
        ar.WriteInt32(m_object_type);
        // A copied selection carries only what is copied with it: the linked
        // object would otherwise come along whole, owned by nothing.
        CDocOb* linked = m_linked;
        if (linked && CPlug2::IsSelectionCopy() && !linked->IsSelected()) linked = nullptr;
        ar.WriteObject(linked);
        for (const binding& b : m_bindings) {
            ar.WriteInt32(b.feature_id);
            ar.WriteInt32(b.control_id);
            ar.WriteInt32(b.mapper_kind);
        }
        ar.WriteInt32(-1);
        return;
    }
    m_rect = ReadRect(ar);
    m_object_type = ar.ReadInt32();
    // A null reference, or an object that is not a CDocOb, leaves the control without a link.
    m_linked = dynamic_cast<CDocOb*>(ar.ReadObject());
    m_bindings.clear();
    for (;;) {
        const int32_t feature_id = ar.ReadInt32();
        if (feature_id == -1) break;
        binding b;
        b.feature_id = feature_id;
        b.control_id = ar.ReadInt32();
        b.mapper_kind = ar.ReadInt32();
        m_bindings.push_back(b);
    }
}

void control_ob::OnLoadAborted() {
    // The link is not owned and may point to an object of the failed load, so it is dropped before
    // the base class continues.
    m_linked = nullptr;
    CDocOb::OnLoadAborted();
}

Rect control_ob::GetRect(int kind) const {
    if (kind != VIEW_PANEL) return {};
    return m_selected ? InflateRect(m_rect, kSelectionMargin) : m_rect;
}

// Undoes the margin GetRect adds: a stored (20, 20, 60, 40) is reported as (12, 12, 68, 48) while
// selected, and passing that back gives the stored rectangle again, with no notification.
void control_ob::SetRect(int kind, const Rect& rect) {
    if (kind != VIEW_PANEL) return;
    const Rect inner = m_selected ? InflateRect(rect, -kSelectionMargin) : rect;
    if (inner == m_rect) return;
    m_rect = inner;
    Notify(NC_RECT_CHANGED, VIEW_PANEL);
}

void control_ob::OnCommand(int unused, int command) {
    if (command == kCmdIgnored) return;
    CDocOb::OnCommand(unused, command);
}

GenericIterator<generic_parameter>* control_ob::CreateParameterIterator() {
    return new it_parameter_list(m_parameters);
}

void control_ob::AddBinding(int control_id, CDocOb* target, int feature_id, int mapper_kind) {
    std::erase_if(m_bindings, [control_id](const binding& b) { return b.control_id == control_id; });
    // There is one link for all bindings, so feature ids bound earlier also refer to this target
    // from now on.
    m_linked = target;
    m_bindings.push_back(binding{feature_id, control_id, mapper_kind});
    NotifyContainer(NC_CHILD_CHANGED);
}

void control_ob::SetObjectType(int type) {
    m_object_type = type;
    NotifyContainer(NC_CHILD_CHANGED);
}

// ---- control groups ---------------------------------------------------------------

CDocOb* control_group_ob::CreateForModuleType(Module_Info* type) {
    return new (std::nothrow) control_group_ob(type);
}

control_group_ob::~control_group_ob() {
    NotifyContainer(NC_CHILD_REMOVED);
    std::vector<control_ob*> children;
    children.swap(m_children);
    // Detaching first leaves the child's destructor no container to notify; the container was told
    // about the group alone.
    for (control_ob* child : children) {
        child->SetContainer(nullptr);
        delete child;
    }
}

void control_group_ob::Serialize(Archive& ar) {
    control_ob::Serialize(ar);
    if (ar.IsStoring()) {
        for (control_ob* child : m_children) ar.WriteObject(child);
        ar.WriteObject(nullptr);
        return;
    }
    for (;;) {
        Serializable* object = ar.ReadOwnedObject();
        if (!object) break;
        if (auto* child = dynamic_cast<control_ob*>(object)) {
            m_children.push_back(child);
            // Children read here get whatever container the group has at this moment; a later
            // SetContainer passes the new one on.
            child->SetContainer(m_container);
        } else {
            ar.DeleteLoadedObject(object);
        }
    }
}

void control_group_ob::OnLoadAborted() {
    // The archive deletes the children it read.
    m_children.clear();
    control_ob::OnLoadAborted();
}

void control_group_ob::SetContainer(DocObHolder* container) {
    control_ob::SetContainer(container);
    for (control_ob* child : m_children) child->SetContainer(container);
}

void control_group_ob::AddChild(control_ob* child) {
    m_children.push_back(child);
    child->SetContainer(m_container);
}

// Expects children in panel coordinates. Children (10, 20, 30, 40) and (50, 10, 70, 30) give the
// group (10, 10, 70, 40) and become (0, 10, 20, 30) and (40, 0, 60, 20). A second call would take
// these relative values for panel positions and lose the group's place.
void control_group_ob::FitToChildren() {
    Rect bounds{};
    for (control_ob* child : m_children) bounds = UnionRect(bounds, child->GetStoredRect());
    for (control_ob* child : m_children)
        child->SetStoredRect(OffsetRect(child->GetStoredRect(), -bounds.left, -bounds.top));
    SetStoredRect(bounds);
}

void control_group_ob::ReleaseChildren(CContainer* container) {
    const Rect group = GetStoredRect();
    std::vector<control_ob*> children;
    // Emptying the list first ends the group's ownership before the container, or the delete
    // below, takes over each child.
    children.swap(m_children);
    for (control_ob* child : children) {
        child->SetSelected(true, false);
        // The child is already selected, so SetRect would shrink the rectangle by the selection
        // margin; SetStoredRect stores it as given.
        child->SetStoredRect(OffsetRect(child->GetStoredRect(), group.left, group.top));
        if (container)
            container->AddChild(child);
        else
            delete child;
    }
}

void RegisterControlObClasses(ClassRegistry& registry) {
    registry.Add(&control_ob::s_class);
    registry.Add(&control_group_ob::s_class);
}

}  // namespace kv
