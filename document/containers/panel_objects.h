#pragma once
// The panel-only objects that arrange the front panel rather than the
// sound: a "Panel Group" (CPanelBox2) draws a titled frame around controls,
// a "Sub Panel" (CPortal) shows the panel of a sibling container or hosted
// plug-in, and a "Tabbed Box" (CTabBox) shows a strip of tabs and records
// which panel objects sit on which tab. None has plugs or a unit; each
// keeps one rectangle, for the panel view (128) only.
//
// GUI thread (and the thread that reads a document).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/model/doc_ob.h"
#include "document/modules/parameter_cug_xtra2.h"

namespace kv {

class SkinInfo;

// Pixel widths of tab texts in a skin's "tabbox" font. The skin list
// installs one at start-up (GUI thread); null removes it. Without one each
// character counts kFallbackTabCharWidth pixels.
class TabTextMeasure {
public:
    virtual ~TabTextMeasure() = default;
    // The width of the text in the "tabbox" font of the skin (null: the
    // default skin).
    virtual int TextWidth(SkinInfo* skin, const std::string& text) = 0;
};
inline constexpr int kFallbackTabCharWidth = 7;
void SetTabTextMeasure(TabTextMeasure* measure);
TabTextMeasure* GetTabTextMeasure();

// What the three share: the panel rectangle, the parameter list, and the
// notice to the container when they go.
class CPanelObject : public CDocOb {
public:
    static constexpr Rect kDefaultRect{0, 0, 200, 150};

    // The container hears NC_CHILD_REMOVED with the object.
    ~CPanelObject() override;
    // 128: the rectangle; other kinds an empty one.
    Rect GetRect(int kind) const override { return kind == VIEW_PANEL ? m_rect : Rect{}; }
    // 128 and a different rectangle: stored, NC_RECT_CHANGED (0x80);
    // anything else changes nothing.
    void SetRect(int kind, const Rect& rect) override;
    GenericIterator<generic_parameter>* CreateParameterIterator() override;

protected:
    explicit CPanelObject(Module_Info* type) : CDocOb(type) {}
    // The record's start: documents of version 40 or older hold no CDocOb
    // record for a panel group or tab box; their type is then the built-in
    // type of that name.
    void SerializeHead(Archive& ar, bool gated, const char* type_name);
    void NotifyContainerOf(int code);
    void AddOwnParameter(std::unique_ptr<parameter_cug_xtra2> parameter);

    Rect m_rect = kDefaultRect;

private:
    std::vector<std::unique_ptr<parameter_cug_xtra2>> m_owned_parameters;
    std::vector<generic_parameter*> m_parameters;
};

// "Panel Group": a titled frame.
class CPanelBox2 : public CPanelObject {
public:
    static const RuntimeClass s_class;
    explicit CPanelBox2(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // [CDocOb record from version 41], title, rectangle.
    void Serialize(Archive& ar) override;
    std::string GetName() const override { return m_title; }
    // The panel view's group frame (from the panel GUI); none in other views.
    CVisualOb* CreateFrame(int kind) override;
    // The title := text, then NC_NAME_CHANGED.
    void SetName(const std::string& name) override;

private:
    std::string m_title = "Group";
};

// "Sub Panel": shows the panel of a sibling.
class CPortal : public CPanelObject {
public:
    static const RuntimeClass s_class;
    static constexpr const char* kNone = "<none>";
    static constexpr const char* kScrollBarChoices = "Auto,None,Enable";

    explicit CPortal(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // CDocOb record, target name, rectangle, and from version 68 the scroll
    // bars (older documents give 3, which the panel view handles itself).
    void Serialize(Archive& ar) override;
    std::string GetName() const override { return m_target; }
    // The panel's sub-panel visual (from the panel GUI); nothing in other
    // views.
    CVisualOb* CreateFrame(int kind) override { return kind == VIEW_PANEL ? CreatePanelFrame(kind) : nullptr; }
    // Its observers hear NC_OBJECT_DELETED first (its window lets go of the
    // target), then as CDocOb.
    void Delete() override;

    // "<none>", then the name of each sibling that is a container or a
    // hosted plug-in module, in child order, comma-separated.
    std::string GetChoices();
    // The position of the choice equal to the target name; 0 when none.
    int GetChoice();
    // The target := choice n ("<none>" for 0); NC_PORTAL_CHANGED to the
    // observers, NC_CHILD_CHANGED to the container. Nothing for a position
    // outside the choices.
    void SetChoice(int n);
    // The first sibling that is a container or a hosted plug-in module and
    // whose name equals the target name; null when none.
    CDocOb* FindTarget();
    int GetScrollBars() const { return m_scroll_bars; }
    // Stores the mode; NC_PORTAL_CHANGED, then NC_CHILD_CHANGED to the
    // container.
    void SetScrollBars(int mode);
    const std::string& GetTargetName() const { return m_target; }

private:
    std::vector<CDocOb*> Candidates();
    void NotifyChanged();

    std::string m_target;
    int32_t m_scroll_bars = 0;
    std::string m_choice_text;
};

// "Tabbed Box": a strip of tabs; tags say which object sits on which tab.
class CTabBox : public CPanelObject {
public:
    static const RuntimeClass s_class;
    static constexpr const char* kDefaultTabs = "TAB1,TAB2";

    struct tab_info {
        int32_t width = 0;  // pixels
        std::string text;
    };
    struct tagedDocObject {
        CDocOb* object = nullptr;  // not owned
        int32_t tab = 0;
    };

    explicit CTabBox(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // [CDocOb record from version 41], tab list, rectangle, then per tag its
    // object and tab index, ended by a null reference. Reading skips objects
    // that are no document objects (without an index). A copied selection
    // writes only the tags of objects copied with it.
    void Serialize(Archive& ar) override;
    void OnLoadAborted() override;
    void OnLoaded() override;
    // NC_TABS_CHANGED to its observers, every tag deleted, then as CDocOb.
    void Delete() override;

    // Rebuilds the tab records from the tab list (width: the text's width
    // in the skin's "tabbox" font + 6); a tag on a tab past the last moves
    // to the last (-1 when there is none); the container hears
    // NC_CHILD_CHANGED with the tab box.
    void PaintTabStrip();
    // The panel view's tab box window (from the panel GUI), after the tabs
    // are rebuilt; none in other views.
    CVisualOb* CreateFrame(int kind) override;
    const std::string& GetTabList() const { return m_tab_list; }
    // Stores the text and rebuilds the tab records.
    void SetTabList(const std::string& list);
    const std::vector<tab_info>& GetTabs() const { return m_tabs; }

    tagedDocObject* FindTag(const CDocOb* object);
    void AddTag(CDocOb* object, int tab);
    // Deletes the first tag of the object, and tells the observers
    // (NC_CHILD_REMOVED with the object); nothing when none.
    void RemoveTag(const CDocOb* object);
    const std::vector<tagedDocObject>& GetTags() const { return m_tags; }

private:
    void RebuildTabs();

    std::vector<tab_info> m_tabs;
    std::string m_tab_list = kDefaultTabs;
    std::vector<tagedDocObject> m_tags;
};

void RegisterPanelObjectClasses(ClassRegistry& registry);

}  // namespace kv
