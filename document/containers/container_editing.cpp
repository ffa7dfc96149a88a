// The editing operations of CContainer: insert, copy, cut, paste, prefab
// insert, make-container, group, ungroup and delete, and their commands.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/conversions.h"
#include "document/containers/container.h"
#include "document/containers/control_ob.h"
#include "document/containers/panel_objects.h"
#include "document/model/document_classes.h"
#include "document/modules/hosted_plugin_module.h"
#include "document/modules/line2.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "platform/messages/message_sink.h"

namespace kv {

namespace {

// The insert menu numbers its entries from here.
constexpr int kInsertCommandFirst = 32908;
// The range is inclusive, so ids 32908 to 34908 give menu indexes 0 to 2000. It ends below
// CMD_OPEN_STRUCTURE (34915), and OnCommand tests it before its switch, so a new editing command
// must not take an id inside it.
constexpr int kInsertCommandLast = 34908;

constexpr const char* kMsgIoAtRoot = "IO Modules can only be put inside a Container";
constexpr const char* kMsgCantCopyIo = "Can't Copy (or Cut) an 'IO Module'. Please un-select it and try again";

// The paste store: one process-wide buffer holding the last copied
// selection (int32 count, then the object references). A new copy
// overwrites it from its start without shortening it; a reader stops after
// the announced count. GUI thread only.
std::vector<std::uint8_t>& ClipboardStore() {
    static std::vector<std::uint8_t> store;
    return store;
}

// The process-wide generator of the insert jitter (0..32767 per draw).
std::function<int()>& InsertRandomSource() {
    static std::function<int()> source;
    return source;
}

// An installed source is masked to 15 bits, so even a negative or large number stays in 0..32767.
// The built-in generator starts from state 1 and its first step gives 2745024, whose upper bits
// (shifted by 16) are 41. The sequence is therefore the same in each process.
int DrawInsertRandom() {
    if (const std::function<int()>& source = InsertRandomSource()) return source() & 0x7FFF;
    static uint32_t state = 1;
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// A null object or one that is not a module answers false, because the cast fails before the flags
// are asked.
bool IsIoModule(const CDocOb* object) {
    return dynamic_cast<const CUG*>(object) && (object->GetTypeFlags() & MTF_IO);
}

}  // namespace

// Only the source is replaced. The built-in generator keeps its state, so after null is set it
// goes on where it stopped instead of starting over.
void CContainer::SetInsertRandomSource(std::function<int()> source) { InsertRandomSource() = std::move(source); }
// True also after a copy with nothing selected, because the stored count (0) alone already fills
// some bytes.
bool CContainer::HasCopiedSelection() { return !ClipboardStore().empty(); }
void CContainer::ClearCopiedSelection() { ClipboardStore().clear(); }

// Engine units are built from the children, so the sound has to stop before the graph changes. The
// result must reach RestartSoundAfterEdit on each way out of the edit, early returns included, or
// the sound stays off.
bool CContainer::StopSoundForEdit() {
    ApplicationContext* app = GetApp();
    if (!app || !app->IsSoundRunning()) return false;
    app->StopSound();
    return true;
}

// An edit made in silence passes false and starts nothing. The application context is fetched
// again because it may be absent.
void CContainer::RestartSoundAfterEdit(bool was_running) {
    if (!was_running) return;
    if (ApplicationContext* app = GetApp()) app->StartSound();
}

void CContainer::DropTabTags(const CDocOb* object) {
    if (m_closing) {
        // The static_cast relies on m_closing_tab_boxes holding nothing but tab boxes. The normal
        // path below walks mixed children and has to test each one.
        for (CDocOb* child : m_closing_tab_boxes) static_cast<CTabBox*>(child)->RemoveTag(object);
        return;
    }
    for (CDocOb* child : m_children)
        if (auto* tabs = dynamic_cast<CTabBox*>(child)) tabs->RemoveTag(object);
}

// ---- commands ----------------------------------------------------------------------

void CContainer::OnCommand(int view_kind, int command) {
    // The insert menu's commands: first id + menu index (the view's
    // "Insert Module").
    if (command >= kInsertCommandFirst && command <= kInsertCommandLast) {
        // The position (-1, -1) asks for the default place, since a menu command carries no mouse
        // position.
        InsertModule(view_kind, command - kInsertCommandFirst, -1, -1);
        return;
    }
    switch (command) {
        case CMD_INSERT_PREFAB: {
            ApplicationContext* app = GetApp();
            std::string path;
            // A cancelled prompt ends the command with nothing changed. The chosen name is
            // completed to a full path only when the module database exists; otherwise it is used
            // as it was given.
            if (!app || !app->PromptFileName(true, "kv1", path)) return;
            if (Module_Info_List* database = GetModuleDatabase()) path = database->GetFullPath(path, "kv1");
            InsertFromFile(view_kind, path, -1, -1);
            return;
        }
        case CMD_MAKE_CONTAINER: MakeContainerFromSelection(); return;
        case CMD_OPEN_STRUCTURE:
        case CMD_OPEN_PANEL:
            if (DocumentContext* document = GetDocument())
                document->OpenView(this, command == CMD_OPEN_STRUCTURE ? VIEW_STRUCTURE : VIEW_PANEL, GetName(), -1);
            return;
        case CMD_GROUP: GroupSelected(); return;
        case CMD_UNGROUP: UngroupSelected(); return;
        case CMD_COPY: CopySelection(); return;
        // The selection is deleted only after it reached the store, so a copy refused because of
        // an IO module loses nothing. In a container that is not editable, DeleteSelected returns
        // at once and a cut acts as a plain copy.
        case CMD_CUT:
            if (CopySelection()) DeleteSelected();
            return;
        case CMD_DELETE: DeleteSelected(); return;
        case CMD_PASTE: Paste(-1, -1, view_kind); return;
        case CMD_SELECT_ALL: SelectChildren(true, nullptr); return;
        default: CUG_with_patches::OnCommand(view_kind, command); return;
    }
}

// ---- insert ------------------------------------------------------------------------

Point CContainer::GetDefaultInsertPosition(int kind) {
    // Subtracting r.left and r.top turns the middle of the rectangle into an offset inside the
    // view, and the scroll position then moves it to what is visible. The initial panel rectangle
    // (30, 30, 530, 330), unscrolled, gives (250, 150) before jitter.
    const Rect r = GetViewRect(kind);
    const Point scroll = GetScrollPosition(kind);
    // The low four bits give 0..15, so the jitter is -7..8. It keeps objects inserted one after
    // another from covering each other exactly. With the built-in generator the first draw, 41,
    // gives 9 - 7 = 2.
    const int jitter_x = (DrawInsertRandom() & 15) - 7;
    const int jitter_y = (DrawInsertRandom() & 15) - 7;
    // The sum is made in 64 bits because left + right could overflow 32 bits for extreme
    // rectangles.
    const int64_t x = (int64_t{r.left} + r.right) / 2 - r.left + scroll.x + jitter_x;
    const int64_t y = (int64_t{r.top} + r.bottom) / 2 - r.top + scroll.y + jitter_y;
    return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

CDocOb* CContainer::InsertModule(int kind, int index, int x, int y) {
    Module_Info_List* database = GetModuleDatabase();
    if (!database || index < 0) return nullptr;
    const int32_t type_count = database->TypeCount();
    CDocOb* made = nullptr;
    // Indexes below type_count are module types and those above it are found files; type_count
    // itself belongs to neither and inserts nothing. With 10 types, index 9 is the last type and
    // index 11 is file 0.
    if (index < type_count) {
        Module_Info* type = database->GetType(index);
        // The root is recognised by having no container of its own.
        if (!GetContainerOb() && (type->GetFlags() & MTF_IO)) {
            platform::MessageBox(kMsgIoAtRoot);
            return nullptr;
        }
        made = database->CreateDocObjectAt(index);
        if (made) AddChild(made);
    } else if (index > type_count) {
        const std::vector<std::string>& files = database->GetFoundFiles();
        const std::size_t file_index = static_cast<std::size_t>(index - type_count - 1);
        if (file_index >= files.size()) return nullptr;
        std::string path = files[file_index];
        // The file name becomes a relative path with forward slashes, so that it can be appended
        // to "prefabs/": "\Synths\Pad.kv1" becomes "Synths/Pad.kv1". The install folder has to end
        // with a separator, as none is added here.
        std::replace(path.begin(), path.end(), '\\', '/');
        if (!path.empty() && path.front() == '/') path.erase(0, 1);
        if (GetExtensionLower(path) == "kv1") {
            ApplicationContext* app = GetApp();
            const std::string folder = app ? app->GetInstallFolder() : std::string();
            InsertFromFile(kind, folder + "prefabs/" + path, x, y);
            // Null does not mean failure here: a prefab may bring many children, so there is no
            // single new object to answer.
            return nullptr;
        }
        made = CreateFromTypeName("VST Plugin");
        if (made) {
            AddChild(made);
            if (auto* hosted = dynamic_cast<HostedPluginModule*>(made)) {
                hosted->SetPluginFile(path);
                hosted->ApplyCompatibilityFixes();
            }
        }
    }
    if (!made) return nullptr;

    // Any negative x means the default place, whatever y is.
    if (x < 0) {
        const Point p = GetDefaultInsertPosition(kind);
        made->MoveTo(p.x, p.y, kind);
    } else {
        made->MoveTo(x, y, kind);
    }
    // An object has a position in each view, so the view not clicked in gets a default one too.
    // Coordinates from one view mean nothing in the other.
    const int other = kind == VIEW_STRUCTURE ? VIEW_PANEL : VIEW_STRUCTURE;
    const Point p = GetDefaultInsertPosition(other);
    made->MoveTo(p.x, p.y, other);

    // The others are deselected first with the new object as the exception; it is then selected
    // without the exclusive flag, which leaves it the only selected child.
    SelectChildren(false, made);
    made->SetSelected(true, false);
    made->Notify(NC_BRING_TO_FRONT, 0);
    SetModified();
    return made;
}

// ---- copy and paste -----------------------------------------------------------------

bool CContainer::CopySelection() {
    // This check runs before anything is changed, so a refusal leaves the copy source, the store
    // and the children as they were.
    for (CDocOb* child : m_children) {
        if (child->GetSelectedFlag() && IsIoModule(child)) {
            platform::MessageBox(kMsgCantCopyIo, "Korvane", platform::MsgButtons::Ok, platform::MsgIcon::Warning);
            return false;
        }
    }
    // This must come before the selection is gathered. A child without its own flag asks its
    // container, and a selected container would otherwise answer true for every child. As the copy
    // source it answers false, so with one of three children selected just that one is copied.
    SetCopySource(this);
    std::vector<CDocOb*> selected;
    for (CDocOb* child : m_children)
        if (child->IsSelected()) selected.push_back(child);
    // Detached while written, so a copied object answers IsSelected from
    // its own flag: a wire to an object left behind is then not copied.
    for (CDocOb* object : selected) object->SetContainer(nullptr);

    // The count goes first because the reader depends on it to know where the selection ends in a
    // store that may be longer.
    Archive writer;
    writer.WriteInt32(static_cast<int32_t>(selected.size()));
    // This switch is process-wide, so it has to be turned off on both the normal and the throwing
    // path. The same holds for the children's container pointers, which would otherwise stay null.
    CPlug2::SetSelectionCopy(true);
    try {
        for (CDocOb* object : selected) writer.WriteObject(object);
    } catch (...) {
        CPlug2::SetSelectionCopy(false);
        for (CDocOb* child : m_children) child->SetContainer(this);
        throw;
    }
    CPlug2::SetSelectionCopy(false);
    for (CDocOb* child : m_children) child->SetContainer(this);

    std::vector<std::uint8_t> bytes = writer.TakeBytes();
    std::vector<std::uint8_t>& store = ClipboardStore();
    // If the store holds 500 bytes and the new copy 200, the first 200 are overwritten and the
    // remaining 300 are leftovers behind the announced objects.
    if (bytes.size() >= store.size())
        store = std::move(bytes);
    else
        std::copy(bytes.begin(), bytes.end(), store.begin());
    return true;
}

void CContainer::Paste(int x, int y, int kind) {
    // Both targets start at default places, and a given position replaces only the one of its own
    // view. Only the exact pair (-1, -1) means no position, so (-1, 5) counts as one.
    Point structure_target = GetDefaultInsertPosition(VIEW_STRUCTURE);
    Point panel_target = GetDefaultInsertPosition(VIEW_PANEL);
    // The old selection is dropped even when the store turns out to be empty.
    SelectChildren(false, nullptr);
    if (x != -1 || y != -1) (kind == VIEW_STRUCTURE ? structure_target : panel_target) = Point{x, y};

    const std::vector<std::uint8_t>& store = ClipboardStore();
    if (store.empty()) return;
    std::vector<CDocOb*> objects;
    try {
        Archive reader(store, DocumentClasses());
        reader.ReadAsOne([&] {
            const int32_t count = reader.ReadInt32();
            reader.CheckFits(count, 1);
            for (int32_t i = 0; i < count; ++i) {
                Serializable* object = reader.ReadOwnedObject();
                auto* doc_object = dynamic_cast<CDocOb*>(object);
                if (doc_object) {
                    // An object that is not a document object cannot become a child, so it is
                    // handed back to the reader for deletion.
                    objects.push_back(doc_object);
                } else if (object) {
                    reader.DeleteLoadedObject(object);
                }
            }
        });
    } catch (const std::exception& x) {
        platform::MessageBox(std::string("Can't paste: ") + x.what());
        return;
    }
    // The sound stops only after the whole store was read, so a paste that fails does not
    // interrupt it.
    const bool was_running = StopSoundForEdit();
    PasteObjects(objects, structure_target, panel_target);
    RestartSoundAfterEdit(was_running);
}

void CContainer::PasteObjects(const std::vector<CDocOb*>& objects, const Point& structure_target,
                              const Point& panel_target) {
    // Per view, the mean top-left corner of the objects that have a
    // rectangle there lands on the target. Wires have none of their own
    // (they follow their plugs), nor have panel-only objects in the
    // structure view, so they take no part.
    for (const int kind : {VIEW_STRUCTURE, VIEW_PANEL}) {
        const Point target = kind == VIEW_STRUCTURE ? structure_target : panel_target;
        std::vector<CDocOb*> placed;
        int64_t sum_x = 0, sum_y = 0;
        for (CDocOb* object : objects) {
            if (dynamic_cast<CLine2*>(object)) continue;
            const Rect r = object->GetRect(kind);
            if (IsRectEmpty(r)) continue;
            // Only objects with a rectangle in this view count towards the mean and are moved.
            // With left edges at 100 and 200 and a target x of 250, the mean is 150 and dx is 100,
            // so they land at 200 and 300 and keep their distance.
            placed.push_back(object);
            sum_x += r.left;
            sum_y += r.top;
        }
        // Without a placed object the mean would divide by zero.
        if (placed.empty()) continue;
        const int64_t count = static_cast<int64_t>(placed.size());
        const int32_t dx = static_cast<int32_t>(target.x - sum_x / count);
        const int32_t dy = static_cast<int32_t>(target.y - sum_y / count);
        for (CDocOb* object : placed) object->SetRect(kind, OffsetRect(object->GetRect(kind), dx, dy));
    }
    for (CDocOb* object : objects) {
        AddChild(object);
        object->SetSelected(true, false);
        object->Notify(NC_BRING_TO_FRONT, 0);
        auto* module = dynamic_cast<CUG*>(object);
        if (!module) continue;
        // Plugs whose wires were not copied came along unwired: one spare
        // per auto-duplicating pin stays, the last in plug order.
        std::vector<int> kept_pins;
        // This is a copy of the plug list, because RemoveSparePlug changes the module's own list
        // during the walk. Walking backwards makes the last spare of a pin the first one met: with
        // spares at positions 3 and 5 for one pin, 5 is kept and 3 removed.
        const std::vector<CPlug2*> plugs = module->GetPlugs();
        for (std::size_t i = plugs.size(); i-- > 0;) {
            CPlug2* plug = plugs[i];
            if (!plug->IsSpareAutoDuplicate()) continue;
            if (std::find(kept_pins.begin(), kept_pins.end(), plug->GetPinIndex()) == kept_pins.end()) {
                kept_pins.push_back(plug->GetPinIndex());
                continue;
            }
            plug->GetOwner()->RemoveSparePlug(plug);
        }
    }
    // A loop of its own, so that all pasted objects are children and the surplus spares are gone
    // before the first load step runs. Modules and wires refer to each other and would otherwise
    // meet a half-added set.
    for (CDocOb* object : objects) object->OnLoaded();
}

void CContainer::InsertFromFile(int kind, const std::string& path, int x, int y) {
    DocumentContext* document = GetDocument();
    std::string error;
    // Declared before the prefab, so it is destroyed after it: EndPrefabInsert runs once the
    // prefab container is deleted, on each return and also when something throws.
    struct InsertEnd {
        DocumentContext* document;
        ~InsertEnd() {
            if (document) document->EndPrefabInsert();
        }
    } insert_end{document};
    std::unique_ptr<CContainer> prefab(document ? document->ReadPrefab(path, error) : nullptr);
    if (!prefab) {
        if (!document) error = path + ": no document to insert into";
        platform::MessageBox("Can't insert prefab. " + error);
        return;
    }
    // Everything but the prefab root's own IO module, which is its border
    // and not part of what it holds (a copy would refuse it).
    for (CDocOb* child : prefab->GetChildren()) child->SetSelected(!IsIoModule(child), false);
    // The prefab travels through the shared paste store, so whatever the user had copied before is
    // replaced. Paste then makes new objects from the bytes, and the prefab's own children go with
    // it.
    if (prefab->CopySelection()) {
        Paste(x, y, kind);
        SetModified();
    }
    // The prefab is deleted on return, so it must not remain the copy source. A source set by
    // another container is left alone.
    if (GetCopySource() == prefab.get()) SetCopySource(nullptr);
}

// ---- make container -----------------------------------------------------------------

CContainer* CContainer::MakeContainerFromSelection() {
    const bool was_running = StopSoundForEdit();
    auto* inner = dynamic_cast<CContainer*>(CreateFromTypeName("Container"));
    if (!inner) {
        RestartSoundAfterEdit(was_running);
        return nullptr;
    }
    // The new container is linked before the selection is gathered, so it is among the children
    // walked below. It is deselected and also excluded by pointer, or it would be moved into
    // itself.
    AddChild(inner);
    inner->SetSelected(false, false);

    // The container's own IO module stays: it is this container's border.
    std::vector<CUG*> moving;
    // The modules are gathered first and moved afterwards, because RemoveChild changes the list
    // being walked. Wires are not gathered here; where their ends lie decides what happens to
    // them.
    for (CDocOb* child : m_children) {
        auto* module = dynamic_cast<CUG*>(child);
        if (module && module != inner && module->GetSelectedFlag() && !IsIoModule(module)) moving.push_back(module);
    }
    Rect bounds{};
    bool have_bounds = false;
    for (CUG* module : moving) {
        RemoveChild(module);
        inner->AddChild(module);
        const Rect r = module->GetRect(VIEW_STRUCTURE);
        if (!have_bounds) {
            bounds = r;
            have_bounds = true;
        } else {
            // Grows the bounds to the union of the moved modules' structure rectangles. They are
            // used below for placing the new container and for shifting its contents.
            bounds = Rect{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                          std::max(bounds.bottom, r.bottom)};
        }
    }
    auto moved = [&](const CPlug2* plug) {
        return plug && std::find(moving.begin(), moving.end(), plug->GetOwner()) != moving.end();
    };

    // A separate list, since the loop below removes, deletes and creates wires in m_children.
    std::vector<CLine2*> wires;
    for (CDocOb* child : m_children)
        if (auto* wire = dynamic_cast<CLine2*>(child)) wires.push_back(wire);
    for (CLine2* wire : wires) {
        CPlug2* from = wire->GetFrom();
        CPlug2* to = wire->GetTo();
        const bool from_inside = moved(from);
        const bool to_inside = moved(to);
        // A wire with both ends outside stays, one with both ends inside moves along unchanged,
        // and one that crosses the border is replaced by two wires, one on each side.
        if (!from_inside && !to_inside) continue;
        if (from_inside && to_inside) {
            RemoveChild(wire);
            inner->AddChild(wire);
            continue;
        }
        // Both ends are taken before the wire is deleted, as it must not be read afterwards.
        CPlug2* inner_end = from_inside ? from : to;
        CPlug2* outer_end = from_inside ? to : from;
        // The old wire goes first: an input that takes one wire would
        // refuse the new one while the old is still there.
        wire->Delete();
        // The search runs again for each crossing wire, so that each gets a plug pair of its own
        // and not the one the previous wire was connected to.
        CUG* io = inner->GetIoModule();
        CPlug2* spare = nullptr;
        if (io) {
            for (CPlug2* plug : io->GetPlugs()) {
                if (plug->GetDirection() == DR_CONTAINER_IO) {
                    spare = plug;
                    break;
                }
            }
        }
        if (!spare) continue;
        // Each wire keeps its source first.
        if (from_inside)
            inner_end->ConnectTo(spare);
        else
            spare->ConnectTo(inner_end);
        // The partner is the plug on the other side of the border. A signal leaving runs
        // inner_end, spare, partner, outer_end; one entering runs outer_end, partner, spare,
        // inner_end.
        CPlug2* partner = spare->GetPartner();
        if (!partner) continue;
        if (from_inside)
            partner->ConnectTo(outer_end);
        else
            outer_end->ConnectTo(partner);
    }

    const Rect own = inner->GetRect(VIEW_STRUCTURE);
    const int32_t centre_x = static_cast<int32_t>((int64_t{bounds.left} + bounds.right) / 2);
    const int32_t centre_y = static_cast<int32_t>((int64_t{bounds.top} + bounds.bottom) / 2);
    // The new container is centred where the modules were: with bounds from 100 to 300 and a width
    // of 60, its left edge lands at 170.
    inner->MoveTo(centre_x - own.Width() / 2, centre_y - own.Height() / 2, VIEW_STRUCTURE);
    CUG* io = inner->GetIoModule();
    for (CDocOb* child : std::vector<CDocOb*>(inner->GetChildren())) {
        if (child == io || dynamic_cast<CLine2*>(child)) continue;
        // Shifts the contents so that their common top-left corner is at (20, 80) inside the new
        // container. With bounds.left at 100, a module at 150 moves to 70. The IO module keeps its
        // place, and wires follow their plugs.
        child->SetRect(VIEW_STRUCTURE, OffsetRect(child->GetRect(VIEW_STRUCTURE), 20 - bounds.left, 80 - bounds.top));
    }
    SetModified();
    RestartSoundAfterEdit(was_running);
    return inner;
}

// ---- group, ungroup, delete -----------------------------------------------------------

void CContainer::GroupSelected() {
    control_group_ob* group = nullptr;
    // Walks a copy, because RemoveChild takes controls off the real list.
    for (CDocOb* child : std::vector<CDocOb*>(m_children)) {
        auto* control = dynamic_cast<control_ob*>(child);
        if (!control || !control->GetSelectedFlag()) continue;
        // The group is made at the first selected control, so no empty group appears when none is
        // selected. If it cannot be made, no control has been removed yet.
        if (!group) {
            group = dynamic_cast<control_group_ob*>(CreateFromTypeName("Control Group"));
            if (!group) return;
        }
        RemoveChild(control);
        // The flag is cleared so that later operations on the selection act on the group and not
        // on the controls inside it.
        control->SetSelected(false, false);
        group->AddChild(control);
    }
    if (!group) return;
    group->FitToChildren();
    group->SetSelected(true, false);
    AddChild(group);
}

void CContainer::UngroupSelected() {
    for (CDocOb* child : std::vector<CDocOb*>(m_children)) {
        auto* group = dynamic_cast<control_group_ob*>(child);
        if (!group || !group->GetSelectedFlag()) continue;
        // The order matters: the children return to this container first, or they would be lost
        // with the group. RemoveChild only unlinks, so the group is deleted here. Released
        // controls are not visited, as the walk uses the earlier copy.
        group->ReleaseChildren(this);
        RemoveChild(group);
        delete group;
    }
}

void CContainer::DeleteSelected() {
    if (!IsEditable()) return;
    const bool was_running = StopSoundForEdit();
    // The search starts from the head after each deletion, because Delete changes m_children and
    // leaves the iterator invalid. It tests the object's own flag; IsSelected would also answer
    // true for every child of a selected container.
    for (;;) {
        auto it = std::find_if(m_children.begin(), m_children.end(),
                               [](CDocOb* child) { return child->GetSelectedFlag(); });
        if (it == m_children.end()) break;
        const std::size_t before = m_children.size();
        (*it)->Delete();
        if (m_children.size() >= before) break;  // an object that would not leave
    }
    RestartSoundAfterEdit(was_running);
}

}  // namespace kv
