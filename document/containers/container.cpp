/*
 * Keeps a tree of modules, controls and wires together with its programs, stores it in the
 * document record, builds the audio engine from it and exchanges parameter values with the host as
 * a chunk. Loading runs in two steps: Serialize links the children as they are read, then OnLoaded
 * repairs the wires and finishes each child, or OnLoadAborted lets go of them. For the engine,
 * CreateUnitGenerator must run before PrepareEngine, which does nothing without a unit. Much of
 * the code relies on the order of m_children, with wires behind everything else, and on
 * m_current_program being a valid index into m_program_names.
 */
#include "document/containers/container.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "base/conversions.h"
#include "document/containers/control.h"
#include "document/containers/panel_objects.h"
#include "document/containers/parameter_cug_xtra.h"
#include "document/model/graphic_object.h"
#include "document/modules/line2.h"
#include "document/modules/module_gui.h"
#include "document/modules/plug2.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info.h"
#include "engine/voices/automator_output.h"
#include "engine/voices/ug_control.h"
#include "platform/messages/message_sink.h"

namespace kv {

namespace {

// Installed once by the GUI; read by every plug-in instance of the process.
std::atomic<SkinProvider*> g_skin_provider{nullptr};
std::atomic<ContainerGui*> g_container_gui{nullptr};
// GUI thread only.
CContainer* g_copy_source = nullptr;

intptr_t AsData(const CDocOb* object) { return reinterpret_cast<intptr_t>(object); }

// Recognised by the stored type name, not by class. An object without a type counts as no Patch
// Select.
bool IsPatchSelect(const CDocOb* object) {
    return object->GetType() && object->GetType()->GetStoredName() == "Patch Select";
}

// The wire of early documents ("CLine"): the graphic-object part, then the
// two plugs it joins. Only read; a container turns it into a CLine2.
class OldWire : public CGraphicObject {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The plugs are read as references, in the order from, to. They belong to their modules, so
    // this object must not delete them.
    void Serialize(Archive& ar) override {
        CGraphicObject::Serialize(ar);
        if (ar.IsStoring()) return;
        m_from = ar.ReadObject<CPlug2>();
        m_to = ar.ReadObject<CPlug2>();
    }
    // The container destructor also calls this on an old wire that was set aside, whose plugs may
    // already be deleted by then.
    void OnLoadAborted() override {
        m_from = nullptr;
        m_to = nullptr;
    }

    CPlug2* m_from = nullptr;  // not owned
    CPlug2* m_to = nullptr;
};

// The name is the lookup key for early documents, so it must stay "CLine" although the C++ class
// is called OldWire. The class is not versionable: a stored schema other than 1 is refused.
const RuntimeClass OldWire::s_class{"CLine", 1, false, &CreateSerializable<OldWire>, &CGraphicObject::s_class};

// The panel box of early documents ("CPanelBox"): the graphic-object part,
// then its title. Only read; a container turns it into a "Panel Group".
class OldPanelBox : public CGraphicObject {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override {
        CGraphicObject::Serialize(ar);
        if (ar.IsStoring())
            ar.WriteString(m_title);
        else
            m_title = ar.ReadString();
    }

    std::string m_title;
};

const RuntimeClass OldPanelBox::s_class{"CPanelBox", 1, false, &CreateSerializable<OldPanelBox>,
                                        &CGraphicObject::s_class};

}  // namespace

// The provider is null until the GUI installs one, and the container has to work without it, so
// each use here tests the pointer first. The same holds for the container GUI below.
void SetSkinProvider(SkinProvider* provider) { g_skin_provider.store(provider); }
SkinProvider* GetSkinProvider() { return g_skin_provider.load(); }
void SetContainerGui(ContainerGui* gui) { g_container_gui.store(gui); }
ContainerGui* GetContainerGui() { return g_container_gui.load(); }

void CContainer::SetCopySource(CContainer* container) { g_copy_source = container; }
CContainer* CContainer::GetCopySource() { return g_copy_source; }

// Versionable, so containers stored with a schema other than 95 are accepted too; Serialize then
// chooses the layout by the file version.
const RuntimeClass CContainer::s_class{"CContainer", 95, true, &CreateSerializable<CContainer>,
                                       &CUG_with_patches::s_class};

// ---- construction ---------------------------------------------------------------

CContainer::CContainer() : m_program_names(kProgramCount) { AddOwnParameters(); }

// Names are numbered from 1 while programs count from 0, so program 0 starts as "Patch 1". Without
// a skin provider only the skin's name is set here, and ResolveSkins can look the skin up later.
CContainer::CContainer(Module_Info* type) : CUG_with_patches(type) {
    m_program_names.reserve(kProgramCount);
    for (int n = 1; n <= kProgramCount; ++n) m_program_names.push_back("Patch " + IntToString(n));
    m_skin_name = "default";
    if (SkinProvider* skins = GetSkinProvider()) m_skin = skins->FindSkin(m_skin_name);
    AddOwnParameters();
}

// A container made from its type gets its IO module at once; one that the archive makes gets its
// children from the record instead. Returns null if the container's own memory cannot be
// allocated.
CDocOb* CContainer::CreateForModuleType(Module_Info* type) {
    auto* container = new (std::nothrow) CContainer(type);
    if (container) container->GetIoModule();
    return container;
}

// The position in m_xtra must equal the kind, because NotifyProgramParameters indexes the array
// with the KIND constants.
void CContainer::AddOwnParameters() {
    for (int kind = 0; kind < 3; ++kind) {
        m_xtra[kind] = new parameter_cug_xtra(this, kind);
        AddParameter(m_xtra[kind]);
    }
}

CContainer::~CContainer() {
    if (g_copy_source == this) g_copy_source = nullptr;
    // The root tells its document first; a nested container's document
    // hears of it through the parent when the object part goes.
    if (m_document) m_document->NotifyViews(NC_OBJECT_DELETED, this);
    // Taken off the list before each is deleted: a child that leaves its
    // container on the way (a wire) then finds nothing to unlink. A child
    // may still delete another one that is on the list (a module its
    // wires); that one is unlinked as ever.
    m_closing = true;
    // Tab boxes are gathered before the loop starts, as a child leaves m_children before it is
    // deleted. The extra list is kept in step below and in RemoveChild, so it holds no box that is
    // already gone.
    for (CDocOb* child : m_children)
        if (dynamic_cast<CTabBox*>(child)) m_closing_tab_boxes.push_back(child);
    while (!m_children.empty()) {
        CDocOb* child = m_children.back();
        m_children.pop_back();
        std::erase(m_closing_tab_boxes, child);
        // Tells RemoveChild which child is being deleted, so that it does not search for one that
        // is already off the list.
        m_closing_child = child;
        delete child;
    }
    m_closing_child = nullptr;
    // These go after the children, since a plug among them may still point at a dropped object.
    // OnLoadAborted comes before the delete so that the dropped object does not follow its own
    // pointers into children that no longer exist.
    for (Serializable* object : m_dropped_on_load) {
        object->OnLoadAborted();
        delete object;
    }
    m_dropped_on_load.clear();
    // Kept until here so that GetDocument still works for the children deleted above.
    m_document = nullptr;
}

// ---- the record -----------------------------------------------------------------

void CContainer::Serialize(Archive& ar) {
    // Reading must take the fields in exactly the order in which the storing branch writes them; a
    // new field needs a place in both branches and a version test in the reading one.
    CUG_with_patches::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteInt32(static_cast<int32_t>(m_children.size()));
        for (CDocOb* child : m_children) ar.WriteObject(child);
        WriteRect(ar, m_panel_rect);
        WriteRect(ar, m_structure_rect);
        WritePoint(ar, m_panel_scroll);
        WritePoint(ar, m_structure_scroll);
        ar.WriteInt32(m_open_views);
        ar.WriteString(m_skin_name);
        ar.WriteStringArray(m_program_names);
        ar.WriteInt32(m_current_program);
        return;
    }

    // Older files lack some fields, which then keep the values from construction. A version 20
    // file, for example, has both rectangles and the open views, but no scroll positions, skin
    // name or program names.
    const int version = ar.GetFileVersion();
    ReadChildren(ar);
    m_panel_rect = ReadRect(ar);
    m_structure_rect = ReadRect(ar);
    if (version > 27) {
        m_panel_scroll = ReadPoint(ar);
        m_structure_scroll = ReadPoint(ar);
    }
    if (version > 8) m_open_views = ar.ReadInt32();
    // A file older than version 48 gets the "default" skin by name, so the container still goes
    // through the normal lookup.
    SetSkinByName(version >= 48 ? ar.ReadString() : std::string("default"));
    if (version >= 50) {
        // Everything else counts on 128 programs and a current one among
        // them.
        std::vector<std::string> names = ar.ReadStringArray();
        // A shorter list is filled up with empty names and a longer one is cut, so every index
        // below kProgramCount stays valid. An out-of-range current program becomes 0 for the same
        // reason.
        names.resize(kProgramCount);
        m_program_names = std::move(names);
        const int32_t current = ar.ReadInt32();
        m_current_program = current >= 0 && current < kProgramCount ? current : 0;
    }
}

// Files before version 10 store the children as one object list, later ones as a count followed by
// the objects. Old wires are converted up to version 44, old panel boxes only below version 10.
void CContainer::ReadChildren(Archive& ar) {
    const int version = ar.GetFileVersion();
    if (version < 10) {
        for (Serializable* object : ar.ReadOwnedObjectList()) LinkLoadedChild(ar, object, true);
    } else {
        const int32_t count = ar.ReadInt32();
        // The count comes from the file, so it is checked against the archive before it drives the
        // loop.
        ar.CheckFits(count, 2);
        for (int32_t i = 0; i < count; ++i) LinkLoadedChild(ar, ar.ReadOwnedObject(), version < 45);
    }
    // Loaded children were appended in stored order; the wires go behind
    // the rest, keeping their own order, as LinkChild keeps them. Reading
    // thus gives back the list that was written, so a save, an undo or a
    // reload reproduces the document's bytes.
    std::stable_partition(m_children.begin(), m_children.end(),
                          [](CDocOb* child) { return dynamic_cast<CLine2*>(child) == nullptr; });
}

// Appends without the sorting and the notifications of AddChildObject. Inserting each child at the
// front, as LinkChild does, would reverse the stored order.
void CContainer::AppendLoadedChild(CDocOb* object) {
    object->SetContainer(this);
    m_children.push_back(object);
}

// Each object ends up in one of three ways: linked as a child, replaced by a newly made child, or
// put aside in m_dropped_on_load. A null object, which a file may contain, is skipped.
void CContainer::LinkLoadedChild(Archive& ar, Serializable* object, bool convert_old_objects) {
    if (!object) return;
    if (auto* child = dynamic_cast<CDocOb*>(object)) {
        AppendLoadedChild(child);
        return;
    }
    if (convert_old_objects) {
        if (auto* old = dynamic_cast<OldWire*>(object)) {
            // The new wire takes its plugs from the old one, so it must be made before the old one
            // is deleted. The old object belongs to the archive's list of loaded objects, so it is
            // deleted through the archive and not directly.
            CLine2* wire = CLine2::FromOldWire(old->m_from, old->m_to);
            ar.DeleteLoadedObject(old);
            // Recorded because the archive does not know this wire: if the load fails later,
            // OnLoadAborted has to delete it.
            m_made_on_load.push_back(wire);
            AppendLoadedChild(wire);
            return;
        }
        const int version = ar.GetFileVersion();
        if (auto* box = dynamic_cast<OldPanelBox*>(object); box && version < 10) {
            // If the type cannot be created, the group is null and the box disappears without a
            // replacement. Title and rectangle are copied before the box is deleted.
            CDocOb* group = CDocOb::CreateFromTypeName("Panel Group");
            if (group) {
                group->SetName(box->m_title);
                group->SetRect(VIEW_PANEL, box->GetRect());
            }
            ar.DeleteLoadedObject(box);
            if (group) {
                m_made_on_load.push_back(group);
                AppendLoadedChild(group);
            }
            return;
        }
    }
    // Dropped. Deleting it now could leave an object read earlier pointing
    // at it (a plug that a wire names), so it stays until the container goes.
    m_dropped_on_load.push_back(object);
}

void CContainer::OnLoadAborted() {
    // The archive deletes what it read; objects made here are this
    // container's to delete. Each first forgets the archive's objects.
    for (CDocOb* made : m_made_on_load) {
        // A wire must forget its plugs before it is deleted, as those are among the objects the
        // archive deletes itself. Another made object is only detached from this container, so
        // that its destructor does not try to leave it.
        if (auto* wire = dynamic_cast<CLine2*>(made)) {
            wire->OnLoadAborted();
            delete wire;
        } else {
            made->SetContainer(nullptr);
            delete made;
        }
    }
    m_made_on_load.clear();
    // Cleared without deleting: what is left in both lists belongs to the archive after a failed
    // read. The destructor then finds nothing to delete a second time.
    m_children.clear();
    m_dropped_on_load.clear();
    CUG_with_patches::OnLoadAborted();
}

void CContainer::OnLoaded() {
    // The load has succeeded, so the objects made on the way are now ordinary children, owned
    // through m_children.
    m_made_on_load.clear();
    // Wires are repaired before any child hears that loading is over, so a child's OnLoaded sees
    // the repaired connections.
    CLine2::RepairLoadedWires(m_children);
    CUG_with_patches::OnLoaded();
    // Runs backwards with a second bounds check because a child may remove others in its OnLoaded.
    // With 5 children, if the call for index 4 leaves only 3, index 3 is skipped and the loop goes
    // on at 2.
    for (std::size_t i = m_children.size(); i-- > 0;) {
        if (i < m_children.size()) m_children[i]->OnLoaded();
    }
}

// ---- document-object operations ---------------------------------------------------

void CContainer::RestoreOpenViews(int arg) {
    // Loops over a copy, because a call into a child may change m_children and invalidate its
    // iterators. The copy does not keep objects alive, so such a call must not delete a sibling
    // that is still to be visited.
    for (CDocOb* child : std::vector<CDocOb*>(m_children)) child->RestoreOpenViews(arg);
}

DocumentContext* CContainer::GetDocument() { return m_document ? m_document : CUG_with_patches::GetDocument(); }

Rect CContainer::GetViewRect(int kind) const {
    if (kind == VIEW_PANEL) return m_panel_rect;
    if (kind == VIEW_STRUCTURE) return m_structure_rect;
    return CUG_with_patches::GetViewRect(kind);
}

// Each kind other than the panel sets the structure rectangle, whereas GetViewRect passes unknown
// kinds to the base class.
void CContainer::SetViewRect(int kind, const Rect& rect) {
    if (kind == VIEW_PANEL)
        m_panel_rect = rect;
    else
        m_structure_rect = rect;
}

void CContainer::BuildView(CVisualOb* target) {
    ModuleGui* gui = GetModuleGui();
    if (!gui || !target) return;
    const int kind = gui->GetViewKind(target);
    // The view kinds are bits, so several open views can be remembered at once. The mask is stored
    // in the document, and ReopenViews uses it to open the panel and structure views again.
    m_open_views |= kind;
    if (kind == VIEW_PROPERTIES) {
        CUG_with_patches::BuildView(target);
        return;
    }
    ContainerGui* container_gui = GetContainerGui();
    if (!container_gui) return;
    std::vector<CVisualOb*> frames;
    bool has_patch_select = false;
    for (CDocOb* child : m_children) {
        // A child with nothing to show in this kind of view returns no frame and is left out. The
        // frames keep the order of m_children, so those of the wires come last.
        if (CVisualOb* frame = child->CreateFrame(kind)) frames.push_back(frame);
        has_patch_select = has_patch_select || IsPatchSelect(child);
    }
    container_gui->BuildContainerView(target, *this, kind, frames, has_patch_select);
}

// Without a Patch Select child the patch-related visual of the direct base is bypassed by naming
// CUG explicitly.
void CContainer::BuildVisual(CVisualOb* frame) {
    if (HasPatchSelectModule())
        CUG_with_patches::BuildVisual(frame);
    else
        CUG::BuildVisual(frame);
}

bool CContainer::IsEditable() {
    DocumentContext* document = GetDocument();
    return document && document->IsEditAllowed();
}

void CContainer::SelectChildren(bool select, CDocOb* except) {
    for (CDocOb* child : std::vector<CDocOb*>(m_children))
        if (child != except) child->SetSelected(select, false);
}

Point CContainer::GetScrollPosition(int kind) const {
    if (kind == VIEW_PANEL) return m_panel_scroll;
    if (kind == VIEW_STRUCTURE) return m_structure_scroll;
    return {};
}

// While a container is the copy source it reports itself as not selected, whatever its own state
// says.
bool CContainer::IsSelected() { return g_copy_source != this && CUG_with_patches::IsSelected(); }

GenericIterator<generic_parameter>* CContainer::CreateParameterIterator() {
    return new DualIterator(new it_parameter_container(this), CUG_with_patches::CreateParameterIterator());
}

// ---- the engine -------------------------------------------------------------------

ug_base* CContainer::CreateUnitGenerator() {
    ug_base* unit = CUG_with_patches::CreateUnitGenerator();
    auto* engine = dynamic_cast<ug_container*>(unit);
    // A unit that is not a container, or no unit at all, is handed back without building any
    // children.
    if (!engine) return unit;
    // If building fails halfway, the modules must drop their pointers before the engine is
    // deleted, or they would be left pointing at deleted units. The exception then goes on to the
    // caller.
    try {
        BuildEngineChildren(engine);
    } catch (...) {
        // The units made so far live in this unit's voices.
        ForgetUnitGenerator();
        delete engine;
        throw;
    }
    // No enclosing container hands the root its values (its "Polyphony").
    if (!GetContainerOb()) engine->LoadPlugValuesFromCug();
    return unit;
}

// Works in three passes: make the units, connect them along the wires, then hook up the
// automation. The context receives the units, while owner is this container's own unit. The two
// are the same for a container with its own engine and differ for one merged into an enclosing
// context.
void CContainer::BuildEngineChildren(ug_container* context) {
    auto* owner = dynamic_cast<ug_container*>(m_unit);
    const std::vector<CUG*> modules = GetChildModules();
    for (CUG* module : modules) {
        auto* sub = dynamic_cast<CContainer*>(module);
        // A sub-container with a note source builds a unit of its own; one without is dissolved
        // into the context. If A holds B, and only C inside B has a note source, B is merged into
        // A's context and C gets its own unit there.
        if (!sub || sub->HoldsNoteSource()) {
            module->BuildEngineUnit(context, owner);
            continue;
        }
        // Merged into the context: the sub-container's unit only carries its
        // outer plugs, whose IO twins are joined when the graph is set up.
        ug_base* unit = sub->CUG::CreateUnitGenerator();
        if (!unit) continue;
        // Added before the recursion, so the context already holds the unit if building the
        // sub-container's children throws.
        context->AddUnit(unit);
        sub->BuildEngineChildren(context);
        unit->m_container = owner;
        unit->LoadPlugValuesFromCug();
    }

    // A second pass is needed because a wire may lead to a module that comes later in the list and
    // had no unit during the first. Wires inside a merged sub-container were connected by its own
    // recursive call.
    for (CUG* module : modules) {
        if (!module->GetUnit()) continue;
        for (CPlug2* plug : module->GetPlugs()) {
            // Starting from output plugs only, and checking that the wire really begins at this
            // plug, connects each wire once and not again from its far end.
            if (plug->GetDirection() != DR_OUT) continue;
            for (CLine2* wire : plug->GetWires()) {
                CPlug2* to = wire->GetTo();
                if (wire->GetFrom() != plug || !to) continue;
                CUG* destination = to->GetOwner();
                if (!destination || !destination->GetUnit()) continue;
                // A boundary plug whose other face leads nowhere live.
                if (CPlug2* partner = to->GetPartner(); partner && partner->CountLiveConnections() == 0) continue;
                UPlug* source_plug = module->GetUnitPlug(plug);
                UPlug* target_plug = destination->GetUnitPlug(to);
                if (source_plug && target_plug) ug_base::Connect(source_plug, target_plug);
            }
        }
    }

    if (!owner || !owner->m_midi_automator) return;
    ug_base* automator = owner->m_midi_automator;
    // The automator is known by its unit; the module it came from is needed to look at the wiring
    // in the document. If no child matches, there is no channel control to exclude.
    CUG* automator_module = nullptr;
    for (CUG* module : modules)
        if (module->GetUnit() == automator) automator_module = module;
    // The control that sets the automator's channel is not automated itself.
    CUG* channel_control = nullptr;
    if (CPlug2* channel = automator_module ? automator_module->FindPlugByName("Channel") : nullptr) {
        if (CPlug2* other = channel->GetConnectedPlug()) channel_control = other->GetOwner();
    }
    if (channel_control) {
        // Takes the channel control out of controller handling; the loop below skips it as well,
        // so it gets no hidden connections either.
        if (auto* control = dynamic_cast<ug_control*>(channel_control->GetUnit())) control->m_controller_id = -1;
    }
    UPlug* hidden_output = automator->GetPlugByName("Hidden Output");
    auto* automator_out = dynamic_cast<ug_base*>(owner->m_midi_automator_out);
    UPlug* hidden_input = automator_out ? automator_out->GetPlugByName("Hidden Input") : nullptr;
    // Every other automatable control is wired in both directions: from the automator to its "MIDI
    // In", and from its "MIDI Out" to the automator's output unit. A direction is left out when
    // either of its plugs is missing.
    for (CUG* module : modules) {
        auto* parameter = dynamic_cast<generic_parameter*>(module);
        auto* control = dynamic_cast<ug_control*>(module->GetUnit());
        if (!parameter || !control || module == channel_control || !parameter->IsAutomatable()) continue;
        if (UPlug* midi_in = control->GetPlugByName("MIDI In"); midi_in && hidden_output)
            ug_base::Connect(hidden_output, midi_in);
        if (UPlug* midi_out = control->GetPlugByName("MIDI Out"); midi_out && hidden_input)
            ug_base::Connect(midi_out, hidden_input);
    }
}

// The voices are built last, once polyphony and sort orders are set. CreateUnitGenerator must have
// made the unit before.
void CContainer::PrepareEngine() {
    auto* engine = dynamic_cast<ug_container*>(m_unit);
    if (!engine) return;
    engine->PreparePolyphony();
    engine->CalcSortOrders();
    engine->BuildVoices();
}

// Only drops the pointers, here and in the child modules. Deleting the units is left to whoever
// owns the engine.
void CContainer::ForgetUnitGenerator() {
    CUG_with_patches::ForgetUnitGenerator();
    for (CUG* module : GetChildModules()) module->ForgetUnitGenerator();
}

void CContainer::ShowEngineInfo() {
    for (CUG* module : GetChildModules()) module->ShowEngineInfo();
    CUG_with_patches::ShowEngineInfo();
}

// ---- programs ---------------------------------------------------------------------

void CContainer::SetCurrentProgram(int n) {
    // Setting the program that is already current ends here, so a listener that answers by setting
    // the same number again does not start another round of notifications.
    if (n < 0 || n >= kProgramCount || n == m_current_program) return;
    // Stored before the notifications, so a listener that asks for the program or its name gets
    // the new one.
    m_current_program = n;
    NotifyProgramParameters();
    NotifyProgramChange(n);
    NotifyProgramsChanged();
}

void CContainer::NotifyProgramParameters() {
    // The container's own parameters, not whatever FindParameter would find
    // first (a child control may bear the same name).
    m_xtra[parameter_cug_xtra::KIND_PROGRAM]->NotifyValueChanged();
    m_xtra[parameter_cug_xtra::KIND_PROGRAM_NAME]->NotifyValueChanged();
}

// Needs no range check, because Serialize and SetCurrentProgram let only valid numbers into
// m_current_program.
void CContainer::SetProgramName(const std::string& name) {
    m_program_names[static_cast<std::size_t>(m_current_program)] = name;
    NotifyProgramsChanged();
}

std::string CContainer::GetProgramName(int n) const {
    return n >= 0 && n < kProgramCount ? m_program_names[static_cast<std::size_t>(n)] : std::string();
}

// Leaves NotifyProgramsChanged to the caller, so ApplyParameterChunk can set a whole bank of names
// and announce them once.
void CContainer::SetProgramNameAt(int n, const std::string& name) {
    if (n < 0 || n >= kProgramCount) return;
    m_program_names[static_cast<std::size_t>(n)] = name;
    if (n == m_current_program) NotifyProgramParameters();
}

void CContainer::CopyProgram(int first, int last) {
    // The range is cut to the existing programs: -3 to 200 becomes 0 to 127, while 130 to 200 ends
    // up empty and does nothing.
    first = std::max(first, 0);
    last = std::min(last, kProgramCount - 1);
    if (last < first) return;
    int k = 1;
    // With current program 1 named "Bass" and the range 0 to 2, program 0 becomes "(Copy 1) Bass",
    // program 1 "(Copy 2) Bass" and program 2 "(Copy 3) (Copy 2) Bass".
    for (int n = first; n <= last; ++n, ++k) {
        // Read afresh: once the range has passed the current program, later
        // copies take its new name.
        const std::string current = m_program_names[static_cast<std::size_t>(m_current_program)];
        m_program_names[static_cast<std::size_t>(n)] = "(Copy " + IntToString(k) + ") " + current;
    }
    // The source is each control's own current patch, not m_current_program, since a control that
    // ignores program changes keeps its value elsewhere.
    for (CUG* module : GetChildModules()) {
        if (auto* control = dynamic_cast<CControl*>(module))
            control->CopyPatchValue(control->GetCurrentPatch(), first, last);
    }
    NotifyProgramsChanged();
}

int32_t CContainer::GetFxId() { return kGenericFxId; }

void CContainer::NotifyProgramChange(int program) {
    for (CUG* module : GetChildModules()) module->OnProgramChange(program);
}

bool CContainer::HasPatchSelectModule() const {
    return std::any_of(m_children.begin(), m_children.end(), IsPatchSelect);
}

// ---- host parameters and the state chunk -----------------------------------------

std::vector<generic_parameter*> CContainer::CollectParameters() {
    struct Entry {
        generic_parameter* parameter;
        bool automatable;
        std::string name;
    };
    // Name and automatable flag are fetched once per parameter, so the sort does not ask for them
    // at every comparison. Only direct children are covered, not those of sub-containers.
    std::vector<Entry> entries;
    it_parameter_container it(this);
    for (it.First(); !it.IsDone(); it.Next()) {
        generic_parameter* parameter = it.CurrentItem();
        entries.push_back({parameter, parameter->IsAutomatable(), parameter->GetName()});
    }
    // std::string compares its bytes as unsigned chars: the byte-wise order
    // of the stored (code page) names.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.automatable != b.automatable) return a.automatable;
        return a.name < b.name;
    });
    std::vector<generic_parameter*> list;
    list.reserve(entries.size());
    for (const Entry& entry : entries) list.push_back(entry.parameter);
    return list;
}

int CContainer::MakeUniqueControlId(int wanted, const CControl* except) const {
    // The qualifier is needed: without it the name would find this member function and not the
    // free function of the same name.
    return kv::MakeUniqueControlId(m_children, wanted, except);
}

int32_t CContainer::GetChunk(const uint8_t*& data, bool is_program) {
    data = nullptr;
    // The host has read the previous chunk by now.
    m_chunk_buffer.clear();
    try {
        // Built in a local vector and moved over when complete, so an exception leaves
        // m_chunk_buffer empty and not half filled.
        std::vector<uint8_t> bytes = WriteParameterChunk(is_program);
        // The size is returned as a signed 32-bit number, so a larger chunk counts as a failure.
        if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return 0;
        m_chunk_buffer = std::move(bytes);
    } catch (...) {
        return 0;
    }
    data = m_chunk_buffer.data();
    return static_cast<int32_t>(m_chunk_buffer.size());
}

int CContainer::SetChunk(const uint8_t* data, int32_t size, bool is_program) {
    // The result is 0 whether or not anything was applied; IsChunkLoadable is the way to learn
    // beforehand if a chunk can be read.
    if (!data || size <= 0) return 0;
    try {
        ReadParameterChunk({data, static_cast<std::size_t>(size)}, is_program);
    } catch (...) {
        // Only running out of memory gets here; the host must not see it.
    }
    return 0;
}

bool CContainer::IsChunkLoadable(const uint8_t* data, int32_t size, bool is_program) {
    if (!data || size <= 0) return false;
    // Parsed into a local that is thrown away, so the check changes no parameter.
    ChunkContents contents;
    return ParseParamChunk({data, static_cast<std::size_t>(size)},
                           is_program ? ChunkScope::CurrentProgram : ChunkScope::Bank,
                           contents) == ChunkParseResult::Ok;
}

// Within an entry, text i belongs to program name i. A bank has kProgramCount of each, a preset
// has one.
std::vector<uint8_t> CContainer::WriteParameterChunk(bool current_program_only) {
    ChunkContents contents;
    contents.form = ChunkKeyForm::Ids;
    std::vector<int> programs;
    if (current_program_only) {
        programs.push_back(m_current_program);
    } else {
        for (int n = 0; n < kProgramCount; ++n) programs.push_back(n);
    }
    for (int n : programs) contents.program_names.push_back(GetProgramName(n));

    for (generic_parameter* parameter : CollectParameters()) {
        ChunkParameter entry;
        entry.id = parameter->GetParameterId();
        auto* control = dynamic_cast<CControl*>(parameter);
        // A preset holds the value the control has now: a control that
        // ignores program changes keeps it in program 0.
        const int preset_patch = control && current_program_only ? control->GetCurrentPatch() : 0;
        for (int n : programs) {
            // A parameter that is not a control has a single value, which is repeated for every
            // program to keep the texts lined up with the names.
            if (!control)
                entry.texts.push_back(parameter->GetValueText());
            else
                entry.texts.push_back(control->GetPatchStateText(current_program_only ? preset_patch : n));
        }
        contents.parameters.push_back(std::move(entry));
    }
    return WriteParamChunk(contents);
}

ChunkParseResult CContainer::ReadParameterChunk(std::span<const uint8_t> bytes, bool current_program_only) {
    ChunkContents contents;
    const ChunkParseResult result =
        ParseParamChunk(bytes, current_program_only ? ChunkScope::CurrentProgram : ChunkScope::Bank, contents);
    // The chunk is parsed completely before anything is applied, so a rejected one leaves names
    // and values as they were.
    if (result == ChunkParseResult::Ok) ApplyParameterChunk(contents, current_program_only);
    return result;
}

void CContainer::ApplyParameterChunk(const ChunkContents& contents, bool current_program_only) {
    // The programs the chunk's texts belong to, in order; none (a stored
    // count of 0) applies nothing.
    const std::size_t kept = contents.program_names.size();
    if (kept == 0) return;
    // Maps a position in the chunk to a program. With program 7 current, position 0 means program
    // 7 for a preset but program 0 for a bank.
    auto program_of = [&](std::size_t i) { return current_program_only ? m_current_program : static_cast<int>(i); };
    for (std::size_t i = 0; i < kept; ++i) SetProgramNameAt(program_of(i), contents.program_names[i]);

    const std::vector<generic_parameter*> parameters = CollectParameters();
    // All names are collected before the first key is made, so the strings do not move while the
    // keys are in use.
    std::vector<std::string> names;
    names.reserve(parameters.size());
    for (generic_parameter* parameter : parameters) names.push_back(parameter->GetName());
    std::vector<ChunkKey> keys;
    keys.reserve(parameters.size());
    for (std::size_t k = 0; k < parameters.size(); ++k) keys.push_back({parameters[k]->GetParameterId(), names[k]});
    const ChunkMatch match = MatchParamChunkEntries(contents, keys);

    for (std::size_t j = 0; j < contents.parameters.size(); ++j) {
        const int index = match.parameter_index[j];
        // A negative index marks an entry for which this container has no parameter; the others
        // are still applied.
        if (index < 0) continue;
        generic_parameter* parameter = parameters[static_cast<std::size_t>(index)];
        const std::vector<std::string>& texts = contents.parameters[j].texts;
        auto* control = dynamic_cast<CControl*>(parameter);
        // Limited by the number of program names as well, so a surplus text cannot reach a program
        // the chunk does not name.
        for (std::size_t i = 0; i < texts.size() && i < kept; ++i) {
            if (!control)
                parameter->SetValueText(texts[i]);
            else
                control->RestorePatchText(current_program_only ? control->GetCurrentPatch() : program_of(i), texts[i]);
        }
    }
    NotifyProgramsChanged();
    // Comes last, so the message appears when everything that could be matched is already in
    // place.
    if (match.some_not_loaded) platform::MessageBox("Some parameters could not be loaded");
}

// ---- children ---------------------------------------------------------------------

void CContainer::LinkChild(CDocOb* object) {
    // Wires go to the back, everything else to the front. Adding C to [B, A, w1] gives [C, B, A,
    // w1], and then adding w2 gives [C, B, A, w1, w2]. As the destructor works from the back,
    // wires are deleted before the modules they join.
    object->SetContainer(this);
    if (dynamic_cast<CLine2*>(object))
        m_children.push_back(object);
    else
        m_children.insert(m_children.begin(), object);
}

// The container owns the object from here on and deletes it in its destructor. It is linked before
// the notification, so listeners already find it among the children.
CDocOb* CContainer::AddChildObject(CDocOb* object) {
    LinkChild(object);
    Notify(NC_CHILD_ADDED, AsData(object));
    if (IsPatchSelect(object)) NotifyPatchSelectChanged();
    return object;
}

// Unlinks the object without deleting it. Listeners are told first, while it is normally still on
// the list.
void CContainer::RemoveChild(CDocOb* object) {
    Notify(NC_CHILD_REMOVED, AsData(object));
    if (!m_closing || object != m_closing_child) {
        auto it = std::find(m_children.begin(), m_children.end(), object);
        if (it != m_children.end()) m_children.erase(it);
    }
    if (m_closing) std::erase(m_closing_tab_boxes, object);
    // A tab box never names an object outside its container.
    DropTabTags(object);
    if (object && IsPatchSelect(object)) NotifyPatchSelectChanged();
}

// Reports the change to the document's views and also to the parent, for which this container is
// the child that changed.
void CContainer::NotifyPatchSelectChanged() {
    if (DocumentContext* document = GetDocument()) document->NotifyViews(NC_PATCH_SELECT_NOTICE, this);
    if (CDocOb* parent = GetContainerOb()) parent->Notify(NC_CHILD_CHANGED, AsData(this));
}

void CContainer::BringLineToFront(CDocOb* wire) {
    if (!IsEditable()) return;
    // A wire that is not a child here is left alone. Otherwise taking it out and linking it again
    // makes it the last in the list.
    auto it = std::find(m_children.begin(), m_children.end(), wire);
    if (it == m_children.end()) return;
    m_children.erase(it);
    LinkChild(wire);
}

CLine2* CContainer::Connect(CPlug2* from, CPlug2* to) { return AddChild(new CLine2(from, to)); }

// Finds the IO module or makes one, so a repeated call returns the same module. Null means that
// the type could not be created or did not give a module; callers must allow for it.
CUG* CContainer::GetIoModule() {
    for (CUG* module : GetChildModules())
        if (module->GetTypeFlags() & MTF_IO) return module;
    CDocOb* made = CDocOb::CreateFromTypeName("IO Mod");
    auto* io = dynamic_cast<CUG*>(made);
    if (!io) {
        delete made;
        return nullptr;
    }
    AddChild(io);
    const Rect rect = io->GetRect(VIEW_STRUCTURE);
    io->MoveTo(rect.left + 20, rect.top + 20, VIEW_STRUCTURE);
    return io;
}

// Returns a new list, in child order, so callers can loop over it while m_children changes.
std::vector<CUG*> CContainer::GetChildModules() const {
    std::vector<CUG*> modules;
    for (CDocOb* child : m_children)
        if (auto* module = dynamic_cast<CUG*>(child)) modules.push_back(module);
    return modules;
}

// Looks at direct children only. BuildEngineChildren uses the answer to decide between an own unit
// and merging.
bool CContainer::HoldsNoteSource() const {
    for (CDocOb* child : m_children)
        if (dynamic_cast<CUG*>(child) && (child->GetTypeFlags() & MTF_NOTE_SOURCE)) return true;
    return false;
}

// Visits this container and its direct children, not the contents of sub-containers; a visitor
// that wants those has to descend itself.
void CContainer::AcceptVisitor(const std::function<void(CDocOb*)>& visitor) {
    visitor(this);
    for (CDocOb* child : std::vector<CDocOb*>(m_children)) visitor(child);
}

// ---- views, skin, queries ------------------------------------------------------------

void CContainer::SetScrollPosition(int kind, int x, int y) {
    Point& scroll = kind == VIEW_PANEL ? m_panel_scroll : m_structure_scroll;
    scroll = Point{x, y};
}

// Goes down into sub-containers even when this one had no view open. The properties bit is ignored
// here.
void CContainer::ReopenViews() {
    if (m_open_views != 0) {
        if (DocumentContext* document = GetDocument()) {
            if (m_open_views & VIEW_STRUCTURE) document->OpenView(this, VIEW_STRUCTURE, GetName(), -1);
            if (m_open_views & VIEW_PANEL) document->OpenView(this, VIEW_PANEL, GetName(), -1);
        }
    }
    for (CUG* module : GetChildModules())
        if (auto* sub = dynamic_cast<CContainer*>(module)) sub->ReopenViews();
}

void CContainer::SetSkin(SkinInfo* skin) {
    SkinInfo* previous = m_skin;
    m_skin = skin;
    SkinProvider* skins = GetSkinProvider();
    // The name is left alone when there is no skin or no provider to ask, so it is still there for
    // a later lookup.
    if (skin && skins) m_skin_name = skins->GetSkinName(skin);
    Notify(NC_SKIN_CHANGED, 0);
    // The old skin is reported last, when m_skin no longer points at it and listeners have heard
    // of the change.
    if (previous && skins) skins->OnSkinReplaced(previous);
}

void CContainer::SetSkinByName(const std::string& name) {
    m_skin_name = name;
    if (SkinProvider* skins = GetSkinProvider()) {
        SetSkin(skins->FindSkin(name));
        // The name asked for stays, also when the list fell back to
        // another skin: a skin the document itself stores is known only
        // once the whole file has been read (ResolveSkins finds it then),
        // and the container is written back with the name it was read with.
        m_skin_name = name;
        return;
    }
    Notify(NC_SKIN_CHANGED, 0);
}

void CContainer::ResolveSkins() {
    if (SkinProvider* skins = GetSkinProvider()) {
        // Skips containers whose lookup gives the skin they already have, which saves them a
        // needless skin notification.
        if (skins->FindSkin(m_skin_name) != m_skin) SetSkinByName(m_skin_name);
    }
    for (CDocOb* child : m_children)
        if (auto* container = dynamic_cast<CContainer*>(child)) container->ResolveSkins();
}

namespace {

// An own plug the host sees as a channel or port: of that direction and
// datatype, and not a spare (the unwired copy of an auto-duplicating pin).
bool IsHostPlug(CPlug2* plug, int direction, int datatype) {
    return plug->GetDirection() == direction && plug->GetDatatype() == datatype && !plug->IsSpareAutoDuplicate();
}

}  // namespace

CPlug2* CContainer::FindOwnPlug(int direction, int datatype, int nth) const {
    if (nth < 0) return nullptr;
    for (CPlug2* plug : m_plugs) {
        // The count goes down only on a match, as the plug test comes first. With nth 1 the first
        // match lowers it to 0 and the second is returned.
        if (IsHostPlug(plug, direction, datatype) && nth-- == 0) return plug;
    }
    return nullptr;
}

// Counts with the same test that FindAudioPlug uses, so the indexes from 0 to the count minus 1
// each find a plug.
int CContainer::CountAudioPlugs(int direction) const {
    return static_cast<int>(std::count_if(m_plugs.begin(), m_plugs.end(),
                                          [direction](CPlug2* plug) { return IsHostPlug(plug, direction, DT_AUDIO); }));
}

CPlug2* CContainer::FindAudioPlug(int direction, int index) const { return FindOwnPlug(direction, DT_AUDIO, index); }

CPlug2* CContainer::FindMidiInPlug() const { return FindOwnPlug(DR_IN, DT_MIDI); }
CPlug2* CContainer::FindMidiOutPlug() const { return FindOwnPlug(DR_OUT, DT_MIDI); }

// ---- iterator and registration ----------------------------------------------------

void it_parameter_container::First() {
    // After First and Next the index stands on a parameter or at the end of the list. It refers to
    // the live child list, so adding or removing children during a walk shifts what it points at.
    m_index = 0;
    SkipOthers();
}

void it_parameter_container::Next() {
    ++m_index;
    SkipOthers();
}

void it_parameter_container::SkipOthers() {
    const std::vector<CDocOb*>& children = m_container->GetChildren();
    while (m_index < children.size() && !dynamic_cast<generic_parameter*>(children[m_index])) ++m_index;
}

// Gives null once the walk is over, so the end can be asked for without harm.
generic_parameter* it_parameter_container::CurrentItem() {
    return IsDone() ? nullptr : dynamic_cast<generic_parameter*>(m_container->GetChildren()[m_index]);
}

// The two old classes must be registered as well, or the archive could not create the wires and
// panel boxes of early documents. The registry keeps the addresses, which stay valid because the
// descriptors are static.
void RegisterContainerClasses(ClassRegistry& registry) {
    registry.Add(&CUG_with_patches::s_class);
    registry.Add(&CContainer::s_class);
    registry.Add(&OldWire::s_class);
    registry.Add(&OldPanelBox::s_class);
}

}  // namespace kv
