/*
 * Keeps a module of the document: its plugs and parameters, its archive record, its frames and its
 * link to the engine. Plugs come from the type's pins or from the record. BuildEngineUnit has the
 * type create a unit, links the plugs of IO pairs and loads the plug values; from then on m_unit
 * is the way by which value changes and requests reach the engine. Changes are told to the
 * module's own listeners through Notify and to the surrounding object through NotifyContainer.
 * Deleting plugs or wires can change m_plugs, so code that does so looks the list up again after
 * each step.
 */
#include "document/modules/cug.h"

#include <algorithm>
#include <memory>

#include "base/conversions.h"
#include "document/modules/line2.h"
#include "document/modules/module_gui.h"
#include "document/modules/parameter_cug_xtra2.h"
#include "document/modules/plug2.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"

namespace kv {

namespace {

// Taking a CDocOb makes any base conversion happen before the cast, so a receiver that casts back
// to CDocOb gets the right address.
intptr_t AsData(const CDocOb* object) { return reinterpret_cast<intptr_t>(object); }

}  // namespace

// Null when there is no database or no such built-in type, so callers test the result.
Module_Info* FindBuiltInType(std::string_view name) {
    Module_Info_List* database = GetModuleDatabase();
    return database ? database->GetType(database->FindBuiltInByName(name)) : nullptr;
}

const RuntimeClass CUG::s_class{"CUG", 1, false, &CreateSerializable<CUG>, &CDocOb::s_class};

CUG::CUG(Module_Info* type) : CDocOb(type) {
    if (type) {
        m_name = type->GetName();
        const std::vector<InterfaceObject>& pins = type->GetPins();
        // Pin indices are stored in 16 bits.
        const std::size_t count = std::min<std::size_t>(pins.size(), 0xFFFF);
        // With 70000 pins the count is 65535 and the last plug gets index 65534.
        for (std::size_t i = 0; i < count; ++i) CreatePlug(static_cast<int>(i), pins[i]);
    }
    // Title holds no text of its own: it reads and writes the module's name through these two
    // functions. release hands the object to m_parameters, whose entries the destructor deletes.
    m_parameters.push_back(parameter_cug_xtra2::ConstructText(
                               this, "Title", [this](const std::string& name) { SetName(name); },
                               [this] { return GetName(); }, false, "")
                               .release());
}

CUG::~CUG() {
    // The unit is not deleted here, only cut off from the module that is about to go.
    if (m_unit) {
        m_unit->SetDocumentModule(nullptr, nullptr);
        m_unit = nullptr;
    }
    NotifyContainer(NC_CHILD_REMOVED, AsData(this));
    for (generic_parameter* parameter : m_parameters) delete parameter;
    m_parameters.clear();
    // First to last; deleting a plug's wires may delete other plugs of this
    // module (superfluous spares), so the list is read afresh each time.
    while (!m_plugs.empty()) {
        DeletePlugNoNotify(m_plugs.front());
        NotifyContainer(NC_CHILD_CHANGED, AsData(this));
    }
}

// ---- the record ----------------------------------------------------------------

void CUG::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        CDocOb::Serialize(ar);
        ar.WriteObjectList(m_plugs);
        ar.WriteString(m_name);
        ar.WriteUInt16(m_disabled ? 1 : 0);
        WriteRect(ar, m_rect);
        return;
    }
    // The layout depends on the version. A version 5 file has plugs, name, type index and disabled
    // flag; version 20 lacks the index; version 40 puts the base record in front and the structure
    // rectangle at the end.
    const int version = ar.GetFileVersion();
    if (version > 36) CDocOb::Serialize(ar);
    // Pushed in stored order, not through AddPlug, which could place them differently. The owners
    // are set below, as AddPlug would have done.
    for (CPlug2* plug : ar.ReadOwnedObjectList<CPlug2>())
        if (plug) m_plugs.push_back(plug);
    m_name = ar.ReadString();
    for (CPlug2* plug : m_plugs) plug->SetOwner(this);
    if (version <= 7) {
        // The type's position in the database; one outside it leaves the
        // type as it was, like an unknown identifier.
        const int32_t index = ar.ReadInt32();
        if (Module_Info_List* database = GetModuleDatabase()) {
            if (Module_Info* type = database->GetType(index)) m_type = type;
        }
    }
    m_disabled = ar.ReadUInt16() != 0;
    if (version > 36) SetRect(VIEW_STRUCTURE, ReadRect(ar));
    // A module whose type is unknown keeps its plugs and values (they are
    // stored again) but never runs: the placeholder type makes it disabled.
    if (!m_type) m_type = FindBuiltInType("Plugin");
}

// The plugs are dropped without being deleted, so a later destructor finds no plug to delete and
// no unit to cut off.
void CUG::OnLoadAborted() {
    m_plugs.clear();
    m_unit = nullptr;
    CDocOb::OnLoadAborted();
}

// Partners are checked only after loading, since the other half of a pair belongs to another
// module, which may be read later.
void CUG::OnLoaded() {
    CDocOb::OnLoaded();
    for (CPlug2* plug : m_plugs)
        if (auto* io = dynamic_cast<CPlugIO2*>(plug)) io->CheckPartner();
}

// ---- CDocOb operations ---------------------------------------------------------

void CUG::OnCommand(int unused, int command) {
    switch (command) {
        case CMD_MODULE_NOTHING: return;
        case CMD_TOGGLE_DISABLED: ToggleDisabled(); return;
        case CMD_IDENTIFY_UNIT:
            if (m_unit) m_unit->SendUiNotify(0, 0);
            return;
        default: break;
    }
    // The offset in the range is the program number: CMD_PROGRAM_FIRST + 5 sets the text "5". A
    // module without a Program parameter still uses up the command.
    if (command >= CMD_PROGRAM_FIRST && command <= CMD_PROGRAM_LAST) {
        if (generic_parameter* program = FindParameter("Program"))
            program->SetValueText(IntToString(command - CMD_PROGRAM_FIRST));
        return;
    }
    CDocOb::OnCommand(unused, command);
}

CVisualOb* CUG::CreateFrame(int kind) {
    if (kind != VIEW_PANEL && kind != VIEW_STRUCTURE) return nullptr;
    // The view kinds double as bits of the type flags, so a type gets frames only for the views
    // whose bit it carries.
    if (!(GetTypeFlags() & kind)) return nullptr;
    ModuleGui* gui = GetModuleGui();
    return gui ? gui->CreateModuleFrame(*this, kind) : nullptr;
}

void CUG::BuildVisual(CVisualOb* frame) {
    ModuleGui* gui = GetModuleGui();
    if (!gui || !frame) return;
    const int kind = gui->GetViewKind(frame);

    bool hidden = false;
    if (kind == VIEW_PANEL) {
        // The title is hidden only when the parameter exists and its text is exactly "0". The
        // structure view does not ask, so the title shows there in either case.
        generic_parameter* show = FindParameter("Show Title On Panel");
        hidden = show && show->GetValueText() == "0";
    }
    ModuleTitle title;
    if (hidden) {
        title.shown = false;
        title.text = "   ";
    } else {
        title.text = GetName();
        title.disabled_style = m_disabled;
        title.selected = m_selected;
        title.font_category = kind == VIEW_STRUCTURE ? "module_title" : "control_label";
        if (m_type && m_type->GetName() == "Container") title.icon = 133;
    }
    title.transparent_centred = kind == VIEW_PANEL;
    gui->AddModuleTitle(frame, *this, title);

    if (kind != VIEW_STRUCTURE) return;
    for (CPlug2* plug : m_plugs) {
        if (!plug->IsShownInStructure()) continue;
        if (CVisualOb* label = plug->CreateVisual(VIEW_STRUCTURE)) gui->AddOwnedChild(frame, label);
    }
}

void CUG::Delete() {
    // Last to first. Deleting wires may remove spares of this module from
    // the list; an index past the end is skipped and a plug that moved down
    // is only visited again (it has no wires left).
    for (std::size_t i = m_plugs.size(); i-- > 0;) {
        if (i < m_plugs.size()) m_plugs[i]->DeleteWires();
    }
    CDocOb::Delete();
}

void CUG::SetRect(int kind, const Rect& rect) {
    // Only the structure rectangle is kept here; other kinds are ignored, and an equal rectangle
    // sends no notification.
    if (kind != VIEW_STRUCTURE || rect == m_rect) return;
    m_rect = rect;
    Notify(NC_RECT_CHANGED, 0x100);
}

void CUG::SetName(const std::string& name) {
    SetModified();
    // Set before the notifications, because the first one passes the address of this member and
    // listeners read the new name there.
    m_name = name;
    Notify(NC_NAME_CHANGED, reinterpret_cast<intptr_t>(&m_name));
    NotifyContainer(NC_CHILD_CHANGED, AsData(this));
}

// The plug walk reads the module's live list, so the iterator must not outlive the module.
GenericIterator<generic_parameter>* CUG::CreateParameterIterator() {
    return new DualIterator(new it_parameter_cug_plugs(this), new it_parameter_list(m_parameters));
}

// ---- module operations ---------------------------------------------------------

std::string CUG::AdjustEnumList(CPlug2* /*plug*/, const std::string& choices) { return choices; }

void CUG::BuildEngineUnit(ug_container* context, ug_container* owner) {
    ug_base* unit = CreateUnitGenerator();
    if (!unit) return;
    context->AddUnit(unit);
    // A container's IO module and the container pass signals through the
    // linked engine plugs of each IO pair.
    if (GetTypeFlags() & MTF_IO) {
        for (CPlug2* plug : m_plugs) {
            CPlug2* partner = plug->GetPartner();
            if (!partner) continue;
            UPlug* inner = GetUnitPlug(plug);
            UPlug* outer = partner->GetUnitPlug();
            // Linked only when both engine plugs exist, and then in both directions, so that each
            // end leads to the other.
            if (inner && outer) {
                inner->m_linked = outer;
                outer->m_linked = inner;
            }
        }
    }
    unit->m_container = owner;
    unit->LoadPlugValuesFromCug();
}

ug_base* CUG::CreateUnitGenerator() {
    // Cleared ahead of the early returns, so a module that yields no unit does not stay marked as
    // queued.
    m_queued.store(false);
    if (IsDisabled() || !m_type) return nullptr;
    // The pointer owns the unit during setup, so an exception there frees it. Afterwards m_unit is
    // a plain pointer, and BuildEngineUnit passes the unit to the context.
    std::unique_ptr<ug_base> unit(m_type->CreateUnit());
    if (!unit) return nullptr;
    unit->SetupFromCug(this);
    m_unit = unit.release();
    return m_unit;
}

void CUG::DeletePlug(CPlug2* plug) {
    // Compares addresses only, so a plug that an earlier step has already removed is ignored
    // without being touched.
    if (std::find(m_plugs.begin(), m_plugs.end(), plug) == m_plugs.end()) return;
    DeletePlugNoNotify(plug);
    NotifyContainer(NC_CHILD_CHANGED, AsData(this));
}

void CUG::DeletePlugNoNotify(CPlug2* plug) {
    // IO pairs always go together: the partner is deleted by its own module.
    if (auto* io = dynamic_cast<CPlugIO2*>(plug)) {
        if (CPlugIO2* partner = io->GetPartnerIO()) {
            // Unpaired first, so that deleting the partner does not lead back to this plug and
            // start the same deletion again.
            io->Unpair();
            if (CUG* other_face = partner->GetOwner()) other_face->DeletePlug(partner);
        }
    }
    // Found again: the partner's deletion may have changed this list.
    auto it = std::find(m_plugs.begin(), m_plugs.end(), plug);
    if (it == m_plugs.end()) return;
    // Taken out of the list before it is deleted, so nothing that runs during the deletion can
    // find it there.
    m_plugs.erase(it);
    delete plug;
}

void CUG::OnPlugRenamed(CPlug2* /*plug*/) { NotifyContainer(NC_CHILD_CHANGED, AsData(this)); }

void CUG::OnPlugValueChanged(CPlug2* plug) {
    if (!m_unit) return;
    // A value output passes straight on. Any other plug must be an input or parameter without live
    // connections, so a typed value does not override what a wire delivers.
    if (!(plug->GetPinFlags() & IOF_VALUE_OUTPUT)) {
        const int direction = plug->GetDirection();
        if (direction != DR_IN && direction != DR_PARAMETER) return;
        if (plug->CountLiveConnections() != 0) return;
    }
    if (UPlug* unit_plug = GetUnitPlug(plug)) unit_plug->SetValueFromText(plug->GetValueText());
}

void CUG::RemoveSparePlug(CPlug2* plug) {
    // The partner's wires count too, since DeletePlug removes both halves of a pair: a wire on the
    // other face keeps both.
    if (!(plug->GetPinFlags() & IOF_AUTODUPLICATE) || !plug->GetWires().empty()) return;
    CPlug2* partner = plug->GetPartner();
    if (partner && !partner->GetWires().empty()) return;
    DeletePlug(plug);
}

bool CUG::IsDisabled() const { return m_disabled || HasPlaceholderType() || HasEngineOnlyType(); }

bool CUG::HasEngineOnlyType() const {
    if (!m_type) return false;
    const std::string name = m_type->GetStoredName();
    if (name != "Notesource" && name != "VoiceMonitor") return false;
    Module_Info_List* database = GetModuleDatabase();
    // Built-in types take the positions below BuiltInCount: with a count of 120, index 119 is
    // built in and 120 comes from elsewhere. This keeps a module file's type of the same name from
    // matching.
    return database && m_type->GetTypeIndex() < database->BuiltInCount();
}

bool CUG::HasPlaceholderType() const {
    // A module file may bring a type of the same name: only the built-in
    // one is the placeholder.
    if (!m_type || m_type->GetStoredName() != "Plugin") return false;
    Module_Info_List* database = GetModuleDatabase();
    return database && m_type->GetTypeIndex() < database->BuiltInCount();
}

void CUG::ShowEngineInfo() {
    if (!m_unit) return;
    // The label is built from the inside out. Name "Osc", voice 3 and sort order 12 give "v3 Osc",
    // then "12v3 Osc", and for a polyphonic unit "+12v3 Osc", or "*12v3 Osc" with the other flag.
    const std::string order = m_unit->m_sort_order >= 0 ? IntToString(m_unit->m_sort_order) : "?";
    std::string label = m_name;
    if (m_unit->m_voice_num >= 0) label = "v" + IntToString(m_unit->m_voice_num) + " " + label;
    label = order + label;
    if (m_unit->m_flags & UGF_POLYPHONIC) label = (m_unit->HasFlag4000() ? "*" : "+") + label;
    // The address of a local is sent, so it is good only while Notify runs; m_name itself is
    // unchanged.
    Notify(NC_NAME_CHANGED, reinterpret_cast<intptr_t>(&label));
}

// ---- plugs ---------------------------------------------------------------------

CPlug2* CUG::CreatePlug(int pin_index, const InterfaceObject& pin) {
    CPlug2* plug;
    // Direction is tested before the flag, so a renameable container IO pin becomes a CPlugIO2,
    // not a CPlugNameable.
    if (pin.GetDirection() == DR_CONTAINER_IO)
        plug = new CPlugIO2(this, pin_index);
    else if (pin.GetFlags() & IOF_RENAMEABLE)
        plug = new CPlugNameable(this, pin_index);
    else
        plug = new CPlug2(this, pin_index);
    AddPlugAndNotify(plug);
    return plug;
}

void CUG::AddPlug(CPlug2* plug) {
    plug->SetOwner(this);
    // A container IO plug at the end stays last whatever the pin indices: A, B, IO plus C gives A,
    // B, C, IO. Parameters are exempt and are placed by index below.
    if (!m_plugs.empty() && m_plugs.back()->GetDirection() == DR_CONTAINER_IO &&
        plug->GetDirection() != DR_PARAMETER) {
        m_plugs.insert(m_plugs.end() - 1, plug);
        return;
    }
    const int pin_index = plug->GetPinIndex();
    // Goes before the first plug with a higher pin index, thus after its equals: indices 0, 1, 1,
    // 3 plus another 1 give 0, 1, 1, 1, 3, so copies of one pin keep their order of arrival.
    auto it = std::find_if(m_plugs.begin(), m_plugs.end(),
                           [pin_index](const CPlug2* p) { return p->GetPinIndex() > pin_index; });
    m_plugs.insert(it, plug);
}

void CUG::AddPlugAndNotify(CPlug2* plug) {
    AddPlug(plug);
    NotifyContainer(NC_CHILD_CHANGED, AsData(this));
}

CPlug2* CUG::FindPlugByName(const std::string& name) const {
    for (CPlug2* plug : m_plugs)
        if (plug->GetName() == name) return plug;
    return nullptr;
}

CPlug2* CUG::GetPlug(int n) const {
    return n >= 0 && n < PlugCount() ? m_plugs[static_cast<std::size_t>(n)] : nullptr;
}

CPlug2* CUG::FindPlug(int direction, int datatype, int n) const {
    for (CPlug2* plug : m_plugs) {
        if (plug->GetDirection() != direction || plug->GetDatatype() != datatype) continue;
        // n counts matching plugs only, from 0, so 1 gives the second match. A negative n finds
        // none.
        if (n-- == 0) return plug;
    }
    return nullptr;
}

UPlug* CUG::GetUnitPlug(const CPlug2* plug) const {
    if (!m_unit || !plug) return nullptr;
    // Matched by the unit plug's pointer back to the document plug, not by position, so the two
    // lists may differ in order. Only m_unit is searched, not its clones.
    for (UPlug* unit_plug : m_unit->m_plugs)
        if (unit_plug->m_document_plug == plug) return unit_plug;
    return nullptr;
}

CPlug2* CUG::FindLastContainerIOPlug() const {
    for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it)
        if ((*it)->GetDirection() == DR_CONTAINER_IO) return *it;
    return nullptr;
}

bool CUG::MarkFeedbackWiresTo(CUG* target) {
    bool marked = false;
    for (CPlug2* plug : m_plugs) {
        if (plug->GetDirection() != DR_OUT) continue;
        // The loop does not stop at the first hit, because several wires may run between the same
        // two modules and each must be marked. False means that no output leads directly to the
        // target.
        for (CLine2* wire : plug->GetWires()) {
            CPlug2* destination = wire->GetTo();
            if (destination && destination->GetOwner() == target) {
                wire->MarkFeedback();
                marked = true;
            }
        }
    }
    return marked;
}

// ---- engine and state ----------------------------------------------------------

void CUG::PostToUnitGenerators(int32_t code, int32_t value) {
    if (!m_unit) return;
    // One request for the whole clone chain: the ring has room for a few
    // requests, not one per voice.
    if (KvAudioMaster* master = m_unit->m_master) {
        master->PostUiNotifyToClones(m_unit, code, value);
        return;
    }
    // Without a master there is no ring to post to, so each clone is told directly, from m_unit
    // along m_next_clone to the end.
    for (ug_base* unit = m_unit; unit; unit = unit->m_next_clone) unit->OnUiNotify(code, value);
}

void CUG::ToggleDisabled() {
    m_disabled = !m_disabled;
    Notify(NC_DISABLED_CHANGED, m_disabled ? 1 : 0);
    ApplicationContext* app = GetApp();
    // The flag is read when a unit is created, so a running sound is started again for the change
    // to reach the engine.
    if (app && app->IsSoundRunning()) app->StartSound();
}

void CUG::TakeOverFrom(CUG* old_module) {
    if (!old_module || old_module == this) return;
    // A reference to the live list, not a copy, so the size tests in both loops see plugs that
    // come or go during the takeover.
    const std::vector<CPlug2*>& old_plugs = old_module->m_plugs;
    // By index, last first: wiring may add spares to either module.
    for (std::size_t i = old_plugs.size(); i-- > 0;) {
        if (i >= old_plugs.size()) continue;
        CPlug2* old_plug = old_plugs[i];
        // Plugs are matched by name, so an old plug whose name is not found here is passed over
        // and keeps its wires.
        if (CPlug2* plug = FindPlugByName(old_plug->GetName())) plug->TakeWiresFrom(old_plug);
    }
    for (std::size_t i = old_plugs.size(); i-- > 0;) {
        if (i >= old_plugs.size()) continue;
        CPlug2* old_plug = old_plugs[i];
        // When several old plugs share a name, they all write to the same new plug; as the walk
        // runs last to first, the value of the first old plug is the one that stays.
        if (CPlug2* plug = FindPlugByName(old_plug->GetName())) plug->SetDefaultValue(old_plug->GetValueText());
    }
    SetRect(VIEW_PANEL, old_module->GetRect(VIEW_PANEL));
    SetRect(VIEW_STRUCTURE, old_module->GetRect(VIEW_STRUCTURE));
    SetName(old_module->GetName());
    // Copied directly, without the notification and the sound start that ToggleDisabled brings.
    m_disabled = old_module->m_disabled;
}

ModuleHolder* CUG::GetModuleHolder() const { return dynamic_cast<ModuleHolder*>(m_container); }

CUG* CUG::GetContainerModule() const { return dynamic_cast<CUG*>(GetContainerOb()); }

void CUG::NotifyContainer(int code, intptr_t data) {
    // A module without a container sends nothing.
    if (CDocOb* container = GetContainerOb()) container->Notify(code, data);
}

// ---- iterators -----------------------------------------------------------------

void it_parameter_cug_plugs::SkipOthers() {
    const std::vector<CPlug2*>& plugs = m_module->GetPlugs();
    // Stops at the next plug that counts as a parameter, or at the end of the list. Container IO
    // plugs and outputs that cannot be renamed are passed over: for output, input, output the
    // index moves from 0 to 1.
    for (; m_index < plugs.size(); ++m_index) {
        const int direction = plugs[m_index]->GetDirection();
        if (direction == DR_IN || direction == DR_PARAMETER) return;
        if (direction == DR_OUT && (plugs[m_index]->GetPinFlags() & IOF_RENAMEABLE)) return;
    }
}

generic_parameter* it_parameter_cug_plugs::CurrentItem() {
    return IsDone() ? nullptr : m_module->GetPlugs()[m_index];
}

// Starts at the module's own unit; without one the current pointer is null and Next leaves it so.
void it_ug_clones::First() { m_current = m_module->GetUnit(); }

void it_ug_clones::Next() {
    if (m_current) m_current = m_current->m_next_clone;
}

void RegisterModuleClasses(ClassRegistry& registry) {
    registry.Add(&CUG::s_class);
    registry.Add(&CPlug2::s_class);
    registry.Add(&CPlugNameable::s_class);
    registry.Add(&CPlugIO2::s_class);
    registry.Add(&CPlugControled::s_class);
    registry.Add(&CLine2::s_class);
}

}  // namespace kv
