/*
 * Implements the panel objects as records with a rectangle, a few parameters and change notices.
 * The constructors bind parameters to setters, and a setter stores the value first and then
 * notifies the object's observers, its container or both, so listeners read the new state. A sub
 * panel remembers its sibling by name and searches for it again on each lookup, while a tab box
 * keeps unowned pointers that have to be dropped through RemoveTag. Tab widths are derived data
 * that the archive does not hold, so they are rebuilt after loading, after a list change and
 * before a frame is made.
 */
#include "document/containers/panel_objects.h"

#include <atomic>
#include <new>

#include "base/enum_list.h"
#include "base/notifier.h"
#include "document/containers/container.h"
#include "document/modules/cug.h"
#include "document/modules/hosted_plugin_module.h"
#include "document/modules/parameter_cug_xtra2.h"
#include "document/modules/plug2.h"

namespace kv {

namespace {

// The atomic covers only the pointer, so whoever installs a measure keeps it alive for as long as
// it can still be fetched.
std::atomic<TabTextMeasure*> g_tab_text_measure{nullptr};

// Documents of this version or older hold no CDocOb record for a panel
// group or a tab box.
constexpr int kLastVersionWithoutHead = 40;
// The first version that stores a sub panel's scroll bars.
constexpr int kFirstVersionWithScrollBars = 68;
// Older sub panels: a mode the list does not offer, handled by the view.
constexpr int32_t kOldScrollBars = 3;
// Padding added to a tab text's width.
constexpr int32_t kTabPadding = 6;

// Taking a CDocOb pointer makes a derived pointer convert before it becomes an integer, so a
// listener can cast the data straight back to CDocOb.
intptr_t PanelObjectData(const CDocOb* object) { return reinterpret_cast<intptr_t>(object); }

bool IsSubPanelTarget(CDocOb* object) {
    return dynamic_cast<CContainer*>(object) || dynamic_cast<HostedPluginModule*>(object);
}

}  // namespace

void SetTabTextMeasure(TabTextMeasure* measure) { g_tab_text_measure.store(measure); }
TabTextMeasure* GetTabTextMeasure() { return g_tab_text_measure.load(); }

const RuntimeClass CPanelBox2::s_class{"CPanelBox2", 1, true, &CreateSerializable<CPanelBox2>, &CDocOb::s_class};
const RuntimeClass CPortal::s_class{"CPortal", 1, true, &CreateSerializable<CPortal>, &CDocOb::s_class};
const RuntimeClass CTabBox::s_class{"CTabBox", 1, true, &CreateSerializable<CTabBox>, &CDocOb::s_class};

// ---- shared part ------------------------------------------------------------------

CPanelObject::~CPanelObject() { NotifyContainerOf(NC_CHILD_REMOVED); }

// From the destructor this runs when the derived part is already gone, so the container can use
// the pointer to identify the object but not to reach its title, target or tags. An object without
// a container notifies nobody.
void CPanelObject::NotifyContainerOf(int code) {
    if (CDocOb* container = GetContainerOb()) container->Notify(code, PanelObjectData(this));
}

void CPanelObject::SetRect(int kind, const Rect& rect) {
    // Setting the same rectangle again ends here, so a listener that answers the notice by setting
    // it once more starts no loop.
    if (kind != VIEW_PANEL || rect == m_rect) return;
    m_rect = rect;
    Notify(NC_RECT_CHANGED, VIEW_PANEL);
}

GenericIterator<generic_parameter>* CPanelObject::CreateParameterIterator() {
    return new it_parameter_list(m_parameters);
}

void CPanelObject::AddOwnParameter(std::unique_ptr<parameter_cug_xtra2> parameter) {
    // The raw pointer is taken before the move, because the unique_ptr is null afterwards. Both
    // lists stay in the order of the calls, which is the order the iterator is given.
    m_parameters.push_back(parameter.get());
    m_owned_parameters.push_back(std::move(parameter));
}

void CPanelObject::SerializeHead(Archive& ar, bool gated, const char* type_name) {
    // Only reading is gated; storing writes the CDocOb record in every case. A gated object from
    // version 40 takes its type by name, one from version 41 reads the record. If the name is not
    // found, the type given at construction stays.
    if (!ar.IsStoring() && gated && ar.GetFileVersion() <= kLastVersionWithoutHead) {
        if (Module_Info* type = FindBuiltInType(type_name)) m_type = type;
        return;
    }
    CDocOb::Serialize(ar);
}

// ---- Panel Group ------------------------------------------------------------------

CPanelBox2::CPanelBox2(Module_Info* type) : CPanelObject(type) {
    AddOwnParameter(parameter_cug_xtra2::ConstructText(
        this, "Title", [this](const std::string& text) { SetName(text); }, [this] { return GetName(); }, false,
        {}));
}

// The nothrow form gives null when the object's own memory cannot be had; allocations inside the
// constructor can still throw.
CDocOb* CPanelBox2::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CPanelBox2(type); }

void CPanelBox2::Serialize(Archive& ar) {
    SerializeHead(ar, true, "Panel Group");
    if (ar.IsStoring()) {
        ar.WriteString(m_title);
        WriteRect(ar, m_rect);
        return;
    }
    m_title = ar.ReadString();
    m_rect = ReadRect(ar);
}

void CPanelBox2::SetName(const std::string& name) {
    m_title = name;
    // The data is the address of the member, not a copy, so it is valid only while the box lives
    // and shows whatever title is current.
    Notify(NC_NAME_CHANGED, reinterpret_cast<intptr_t>(&m_title));
}

// ---- Sub Panel --------------------------------------------------------------------

CPortal::CPortal(Module_Info* type) : CPanelObject(type) {
    AddOwnParameter(parameter_cug_xtra2::ConstructIntList(
        this, "Sub Panel", [this](int n) { SetChoice(n); }, [this] { return GetChoice(); },
        [this] { return GetChoices(); }));
    AddOwnParameter(parameter_cug_xtra2::ConstructInt(
        this, "Scroll Bars", [this](int mode) { SetScrollBars(mode); }, [this] { return m_scroll_bars; },
        kScrollBarChoices));
}

CDocOb* CPortal::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CPortal(type); }

void CPortal::Serialize(Archive& ar) {
    SerializeHead(ar, false, "Sub Panel");
    if (ar.IsStoring()) {
        ar.WriteString(m_target);
        WriteRect(ar, m_rect);
        ar.WriteInt32(m_scroll_bars);
        return;
    }
    m_target = ar.ReadString();
    m_rect = ReadRect(ar);
    // A version 67 record ends after the rectangle; reading a mode from it would consume bytes
    // that belong to whatever follows.
    m_scroll_bars = ar.GetFileVersion() >= kFirstVersionWithScrollBars ? ar.ReadInt32() : kOldScrollBars;
}

void CPortal::Delete() {
    Notify(NC_OBJECT_DELETED, PanelObjectData(this));
    CPanelObject::Delete();
}

std::vector<CDocOb*> CPortal::Candidates() {
    std::vector<CDocOb*> found;
    auto* container = dynamic_cast<CContainer*>(GetContainerOb());
    if (!container) return found;
    for (CDocOb* child : container->GetChildren())
        if (child != this && IsSubPanelTarget(child)) found.push_back(child);
    return found;
}

std::string CPortal::GetChoices() {
    m_choice_text = kNone;
    for (CDocOb* candidate : Candidates()) m_choice_text += "," + candidate->GetName();
    return m_choice_text;
}

int CPortal::GetChoice() {
    int position = 0;
    for (it_enum_list it(GetChoices()); !it.IsDone(); it.Next(), ++position)
        if (it.CurrentItem()->text == m_target) return position;
    return 0;
}

void CPortal::SetChoice(int n) {
    if (n < 0) return;
    int position = 0;
    for (it_enum_list it(GetChoices()); !it.IsDone(); it.Next(), ++position) {
        if (position == n) {
            m_target = it.CurrentItem()->text;
            NotifyChanged();
            return;
        }
    }
}

// Searches on every call instead of caching a pointer, so a removed sibling leaves nothing
// dangling here.
CDocOb* CPortal::FindTarget() {
    for (CDocOb* candidate : Candidates())
        if (candidate->GetName() == m_target) return candidate;
    return nullptr;
}

void CPortal::SetScrollBars(int mode) {
    m_scroll_bars = mode;
    NotifyChanged();
}

void CPortal::NotifyChanged() {
    Notify(NC_PORTAL_CHANGED, 0);
    NotifyContainerOf(NC_CHILD_CHANGED);
}

// ---- Tabbed Box -------------------------------------------------------------------

CTabBox::CTabBox(Module_Info* type) : CPanelObject(type) {
    AddOwnParameter(parameter_cug_xtra2::ConstructText(
        this, "Tab List", [this](const std::string& text) { SetTabList(text); }, [this] { return m_tab_list; },
        false, {}));
    // Gives a new box its records for the default tabs at once, before any list is set or loaded.
    RebuildTabs();
}

CDocOb* CTabBox::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CTabBox(type); }

void CTabBox::Serialize(Archive& ar) {
    SerializeHead(ar, true, "Tabbed Box");
    if (ar.IsStoring()) {
        ar.WriteString(m_tab_list);
        WriteRect(ar, m_rect);
        for (const tagedDocObject& tag : m_tags) {
            // A copied selection carries only the objects copied with it.
            if (CPlug2::IsSelectionCopy() && !tag.object->IsSelected()) continue;
            ar.WriteObject(tag.object);
            ar.WriteInt32(tag.tab);
        }
        // Null marks the end of the tags, so a tag holding a null object would cut the list short
        // when read back.
        ar.WriteObject(nullptr);
        return;
    }
    m_tab_list = ar.ReadString();
    m_rect = ReadRect(ar);
    m_tags.clear();
    for (;;) {
        Serializable* object = ar.ReadObject();
        if (!object) break;
        if (auto* doc_object = dynamic_cast<CDocOb*>(object)) {
            const int32_t tab = ar.ReadInt32();
            // The index is taken as stored; RebuildTabs limits it to the existing tabs once
            // OnLoaded runs.
            m_tags.push_back({doc_object, tab});
        }
    }
}

void CTabBox::OnLoadAborted() {
    // The tags point at objects from the failed load, so they are dropped before the base class
    // handles the abort.
    m_tags.clear();
    CPanelObject::OnLoadAborted();
}

void CTabBox::OnLoaded() {
    CPanelObject::OnLoaded();
    // Until this call the records still describe the list from construction, not the one just
    // read.
    RebuildTabs();
}

void CTabBox::Delete() {
    // Sent while the tags are still in place, so an observer can look through them one last time.
    Notify(NC_TABS_CHANGED, 0);
    m_tags.clear();
    CPanelObject::Delete();
}

// Without a measure, "TAB1" is 4 * 7 + 6 = 34 pixels wide. With two tabs the last index is 1, so a
// tag on tab 3 moves to 1. This sends no notice; PaintTabStrip adds that.
void CTabBox::RebuildTabs() {
    SkinInfo* skin = nullptr;
    if (auto* container = dynamic_cast<CContainer*>(GetContainerOb())) skin = container->GetSkin();
    TabTextMeasure* measure = GetTabTextMeasure();
    m_tabs.clear();
    for (it_enum_list it(m_tab_list); !it.IsDone(); it.Next()) {
        const std::string& text = it.CurrentItem()->text;
        const int width = measure ? measure->TextWidth(skin, text)
                                  : static_cast<int>(text.size()) * kFallbackTabCharWidth;
        m_tabs.push_back({width + kTabPadding, text});
    }
    // The size is cast to a signed type before the subtraction, so an empty strip gives -1 instead
    // of a huge unsigned value.
    const int32_t last = static_cast<int32_t>(m_tabs.size()) - 1;
    for (tagedDocObject& tag : m_tags)
        if (tag.tab > last) tag.tab = last;
}

void CTabBox::PaintTabStrip() {
    RebuildTabs();
    NotifyContainerOf(NC_CHILD_CHANGED);
}

CVisualOb* CTabBox::CreateFrame(int kind) {
    if (kind != VIEW_PANEL) return nullptr;
    // The skin or the measure may have changed since the last rebuild, so the widths are computed
    // afresh for the new window.
    RebuildTabs();
    return CreatePanelFrame(kind);
}

void CTabBox::SetTabList(const std::string& list) {
    m_tab_list = list;
    PaintTabStrip();
}

// The result points into the vector, so it must not be kept across AddTag, RemoveTag or anything
// else that changes the tags.
CTabBox::tagedDocObject* CTabBox::FindTag(const CDocOb* object) {
    for (tagedDocObject& tag : m_tags)
        if (tag.object == object) return &tag;
    return nullptr;
}

// Neither looks for an existing tag of the object nor limits the index; the next rebuild lowers an
// index past the last tab.
void CTabBox::AddTag(CDocOb* object, int tab) { m_tags.push_back({object, tab}); }

void CTabBox::RemoveTag(const CDocOb* object) {
    for (auto it = m_tags.begin(); it != m_tags.end(); ++it) {
        if (it->object == object) {
            // Erased before the notice, so observers see the tags without it. The loop must end
            // here, since erasing invalidates the iterator and an observer may change the tags as
            // well.
            m_tags.erase(it);
            // The box's windows let go of the object's visual.
            Notify(NC_CHILD_REMOVED, reinterpret_cast<intptr_t>(object));
            return;
        }
    }
}

CVisualOb* CPanelBox2::CreateFrame(int kind) { return kind == VIEW_PANEL ? CreatePanelFrame(kind) : nullptr; }

// Only the three concrete classes are added; their shared base has no RuntimeClass of its own and
// cannot be created alone.
void RegisterPanelObjectClasses(ClassRegistry& registry) {
    registry.Add(&CPanelBox2::s_class);
    registry.Add(&CPortal::s_class);
    registry.Add(&CTabBox::s_class);
}

}  // namespace kv
