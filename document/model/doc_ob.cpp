/*
 * Gives document objects their shared behaviour by passing most questions on. Document,
 * application, editability and inherited selection are found by climbing the container chain until
 * a container answers for itself; visuals are left to the installed DocumentGui, and stored types
 * are resolved through the module database. Where a link of that chain is null, the operation does
 * nothing or returns null, false or 0, so an unlinked object can still be used.
 */
#include "document/model/doc_ob.h"

#include <memory>

#include "base/conversions.h"
#include "document/model/graphic_object.h"
#include "document/model/imbedded_file.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"

namespace kv {

const RuntimeClass CDocOb::s_class{"CDocOb", 1, false, &CreateSerializable<CDocOb>,
                                   &Serializable::s_class};

CDocOb::CDocOb(Module_Info* type) : m_type(type) {}

CDocOb::~CDocOb() {
    // Subclass parts are already destroyed here, so the virtual GetDocument runs CDocOb's own
    // version and depends on m_container still being set and alive. Views may use the object's
    // address but no longer its subclass behaviour.
    if (DocumentContext* document = GetDocument()) document->NotifyViews(NC_OBJECT_DELETED, this);
}

void CDocOb::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        // An object without a type still writes an empty string, so the record keeps its shape and
        // the fields after it stay aligned.
        ar.WriteString(m_type ? m_type->GetId() : std::string());
        return;
    }

    const int version = ar.GetFileVersion();
    if (version <= 7) return;

    // Older files store the type's position in the database, newer ones its
    // identifier. A position outside the database counts as an unknown
    // identifier: the type stays as it was.
    Module_Info* found = nullptr;
    // In both branches the value is read before the database is tested, so the archive moves on by
    // the same amount with or without a database. Version 78 takes an int32, version 79 a string.
    Module_Info_List* database = GetModuleDatabase();
    if (version <= 78) {
        const int32_t index = ar.ReadInt32();
        if (database) found = database->GetType(index);
    } else {
        const std::string id = ar.ReadString();
        if (database) found = database->FindById(id);
    }
    if (found) m_type = found;

    // The reference has to be consumed although its result is dropped, or the next read would
    // start on it. Version 58 reads the index and then this reference; version 59 reads the index
    // alone.
    if (version < 59) {
        // The old parent container, which the container's own record sets now.
        ar.ReadObject();
    }
}

DocumentContext* CDocOb::GetDocument() {
    CDocOb* container = GetContainerOb();
    return container ? container->GetDocument() : nullptr;
}

ApplicationContext* CDocOb::GetApp() {
    DocumentContext* document = GetDocument();
    return document ? document->GetApp() : nullptr;
}

void CDocOb::ShowHelp() {
    ApplicationContext* app = GetApp();
    if (!app || !m_type) return;
    app->ShowHelp("Modules.htm#mod_" + IntToString(m_type->GetTypeIndex()), 0);
}

void CDocOb::ShowProperties() {
    DocumentContext* document = GetDocument();
    if (!document) return;
    std::string title = m_type ? m_type->GetName() : std::string();
    const std::string name = GetName();
    // A type "Slider" with an object named "Cutoff" gives "Slider 'Cutoff'"; an object named
    // "Slider" gives just "Slider".
    if (name != title) title += " '" + name + "'";
    document->OpenView(this, VIEW_PROPERTIES, title, -1);
}

void CDocOb::OnCommand(int /*unused*/, int command) {
    switch (command) {
        case CMD_PROPERTIES: ShowProperties(); break;
        case CMD_HELP: ShowHelp(); break;
        default: break;
    }
}

void CDocOb::BuildView(CVisualOb* target) {
    if (DocumentGui* gui = GetDocumentGui()) gui->BuildPropertiesView(target, this);
}

CVisualOb* CDocOb::CreatePanelFrame(int kind) {
    DocumentGui* gui = GetDocumentGui();
    return gui ? gui->CreateFrame(*this, kind) : nullptr;
}

void CDocOb::BuildPanelVisual(CVisualOb* frame) {
    if (DocumentGui* gui = GetDocumentGui()) gui->BuildVisual(*this, frame);
}

void CDocOb::Delete() {
    // The document to mark is found before the object leaves the list, so
    // it is marked whatever the container does with the leaving object.
    DocumentContext* document = GetDocument();
    if (m_container) m_container->RemoveChild(this);
    if (document) document->SetModifiedFlag(true);
    // Nothing may touch the object after this line, and the caller's pointer is dead once Delete
    // returns.
    delete this;
}

bool CDocOb::IsEditable() {
    CDocOb* container = GetContainerOb();
    return container ? container->IsEditable() : false;
}

void CDocOb::SetSelected(bool select, bool exclusive) {
    // Observers hear only real changes. The exclusive part below stands outside this test, so
    // selecting an already selected object again still deselects its siblings.
    if (select != m_selected) {
        m_selected = select;
        Notify(NC_HIGHLIGHT_CHANGED, select ? 1 : 0);
    }
    if (exclusive) {
        if (CDocOb* container = GetContainerOb()) container->SelectChildren(false, this);
    }
}

int CDocOb::GetTypeFlags() const { return m_type ? m_type->GetFlags() : 0; }

bool CDocOb::IsSelected() {
    if (m_selected) return true;
    CDocOb* container = GetContainerOb();
    return container ? container->IsSelected() : false;
}

GenericIterator<generic_parameter>* CDocOb::CreateParameterIterator() {
    // Made with new because the caller deletes it, as FindNamed does through its unique_ptr.
    return new EmptyIterator<generic_parameter>();
}

void CDocOb::SetModified() {
    if (DocumentContext* document = GetDocument()) document->SetModifiedFlag(true);
}

void CDocOb::StartIdleUpdates() {
    // AddIdleObject calls IdleUpdate at once, so the object must be ready to be polled before this
    // is called.
    if (ApplicationContext* app = GetApp()) app->AddIdleObject(this);
}

void CDocOb::StopIdleUpdates() {
    // The application is reached through the container, so this must run while the object is still
    // linked; afterwards GetApp gives null and the object stays listed.
    if (ApplicationContext* app = GetApp()) {
        app->RemoveIdleObject(this);
    }
}

void CDocOb::BringToFront() {
    if (m_container) m_container->BringLineToFront(this);
}

void CDocOb::MoveTo(int x, int y, int kind) {
    // Works on a copy, so the move takes effect only through SetRect; a class that keeps the base
    // versions of both methods is left unchanged.
    Rect rect = GetRect(kind);
    rect.MoveToXY(x, y);
    SetRect(kind, rect);
}

CDocOb* CDocOb::CreateFromTypeName(std::string_view type_name) {
    Module_Info_List* database = GetModuleDatabase();
    return database ? database->CreateDocObjectByName(type_name) : nullptr;
}

void RegisterDocBaseClasses(ClassRegistry& registry) {
    registry.Add(&CDocOb::s_class);
    registry.Add(&CGraphicObject::s_class);
    registry.Add(&imbedded_file::s_class);
}

}  // namespace kv
