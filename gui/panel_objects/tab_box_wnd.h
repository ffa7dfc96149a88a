#pragma once
// The visual of a "Tabbed Box": a strip of tab names along its top, and the
// panel objects tagged with a tab, of which only the current tab's are
// open. A click in the strip (y < 20) switches tabs. In edit mode objects
// dropped wholly inside the box join the current tab, and objects dragged
// out of it go back to the panel.
//
// While no tab is current (after the box was closed and opened again
// without being rebuilt) it draws and hit-tests only the children that are
// open, which are none until a tab is clicked.
//
// GUI thread only.
#include <cstdint>
#include <list>

#include "gui/panel_objects/it_visual_ob_list_tagged.h"
#include "gui/visuals/paint_object.h"

namespace kv {

class CTabBox;

class CTabBoxWnd : public CPaintObject {
public:
    // The strip's height: clicks above it select tabs.
    static constexpr int kStripHeight = 20;
    static constexpr platform::COLORREF kCurrentTabColour = platform::Rgb(240, 240, 240);
    static constexpr platform::COLORREF kOtherTabColour = platform::Rgb(0, 240, 0);

    explicit CTabBoxWnd(CTabBox* box);
    ~CTabBoxWnd() override;

    // NC_TABS_CHANGED (the box is being deleted): every child goes back to
    // the parent at the same place. NC_CHILD_REMOVED from the container: a
    // child showing the object that leaves is deleted.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    int GetGridSize() override;
    it_visual_ob* CreateChildIterator() override;
    void AcceptDrop(CVisualOb* from) override;
    void DropAt(platform::Point point) override;
    CDocOb* GetDocOb() override;
    void Close() override;
    // Takes its tagged objects' visuals off the parent (deleting them) and
    // makes its own, opening those of the current tab.
    void Open() override;
    // Also the box's panel rectangle.
    void SetRect(const platform::Rect& rect) override;
    void Paint(platform::Canvas& dc) override;
    void DoLButtonDown(unsigned flags, int x, int y) override;

    // Closes the current tab's children, opens those of tab i and repaints;
    // nothing when i is current.
    void SelectTab(int i);
    int GetCurrentTab() const { return m_current_tab; }
    // The tab whose span (both ends included) holds x; -1 when none.
    int TabAt(int x) const;

private:
    // Moves a child out to the parent: closed, removed, untagged, moved by
    // the box's origin, added to the parent and opened.
    void ReleaseChild(CVisualOb* child);
    CDocOb* Container() const;

    CTabBox* m_box;
    int32_t m_current_tab = 0;
    // While true the iterator reaches every child, open or not.
    bool m_reach_all = false;
    CDocOb* m_observed_container = nullptr;
    std::list<tagedVisualObject> m_children;
};

}  // namespace kv
