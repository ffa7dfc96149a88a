/*
 * Shows a box of named tabs and keeps the visuals of all tabs in one list, each entry tagged with
 * its tab. m_current_tab and m_reach_all decide what a child iterator made at that moment yields
 * and which tab its insertions get, so some methods change them for the length of a call. Open
 * builds visuals from the box's tags and SelectTab switches between them. AcceptDrop and
 * ReleaseChild carry visuals in and out and update the tags as they go.
 */
#include "gui/panel_objects/tab_box_wnd.h"

#include <memory>
#include <vector>

#include "document/app/korvane_app_base.h"
#include "document/containers/panel_objects.h"
#include "document/model/document_seam.h"
#include "gui/skins/skin_font_scope.h"

namespace kv {

namespace {

std::unique_ptr<it_visual_ob> ChildrenOf(CVisualOb* v) { return std::unique_ptr<it_visual_ob>(v->CreateChildIterator()); }

bool Inside(const platform::Rect& inner, const platform::Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

CTabBoxWnd::CTabBoxWnd(CTabBox* box) : m_box(box) {
    SetFlags(VOF_RESIZABLE | VOF_OWNED | VOF_MOVABLE | VOF_FOCUSABLE, true);
    if (m_box) {
        m_rect = ToCanvasRect(m_box->GetRect(VIEW_PANEL));
        m_box->AddNotifiable(this);
    }
}

CTabBoxWnd::~CTabBoxWnd() {
    CTabBoxWnd::Close();
    // What a closed box still holds: its own visuals are deleted, others
    // only let go.
    m_reach_all = true;
    // The loop ends only because RemoveChild takes the front entry out each time. The owned flag
    // is read after that, so the child must still exist then.
    while (!m_children.empty()) {
        CVisualOb* child = m_children.front().visual;
        RemoveChild(child);
        if (child->TestFlags(VOF_OWNED)) delete child;
    }
    if (m_box) m_box->RemoveNotifiable(this);
}

void CTabBoxWnd::OnNotify(Notifier* source, int code, intptr_t data) {
    if (m_box && source == static_cast<Notifier*>(m_box)) {
        if (code == NC_TABS_CHANGED) {
            m_current_tab = -1;
            m_reach_all = true;
            std::vector<CVisualOb*> children;
            // Copied first, because ReleaseChild takes entries out of m_children while the loop
            // runs.
            for (const tagedVisualObject& entry : m_children) children.push_back(entry.visual);
            for (CVisualOb* child : children) {
                child->SetSelected(false);
                ReleaseChild(child);
            }
            m_reach_all = false;
            Invalidate();
            return;
        }
        if (code == NC_CHILD_REMOVED) {
            // The object left the container: its visual goes with it.
            const auto* object = reinterpret_cast<const CDocOb*>(data);
            for (const tagedVisualObject& entry : m_children) {
                CVisualOb* child = entry.visual;
                // The object is matched by address alone and is not read through this pointer.
                if (child->GetDocOb() != object) continue;
                child->Close();
                RemoveChild(child);
                if (child->TestFlags(VOF_OWNED)) delete child;
                Invalidate();
                // The removal has freed the list node that entry refers to, so the loop must not
                // step on from it.
                return;
            }
            return;
        }
    }
    CPaintObject::OnNotify(source, code, data);
}

int CTabBoxWnd::GetGridSize() {
    DocumentContext* document = m_box ? m_box->GetDocument() : nullptr;
    auto* app = document ? dynamic_cast<CKorvaneAppBase*>(document->GetApp()) : nullptr;
    // Without a box, a document or an app of this class the grid is 1.
    return app ? app->GetGridSize() : 1;
}

it_visual_ob* CTabBoxWnd::CreateChildIterator() {
    // The last argument matters only while no tab is current: an open box then yields its open
    // children, a closed one yields them all. With a tab set, that tab's entries come, open or
    // not.
    return new it_visual_ob_list_tagged(m_children, m_current_tab, !m_reach_all && IsOpen());
}

CDocOb* CTabBoxWnd::GetDocOb() { return m_box; }

void CTabBoxWnd::Close() {
    // Both are set before the base class closes, so that children of every tab are within reach
    // and not just the current one's. The tab stays at -1 afterwards, so a click on tab 0 after
    // reopening is not taken for the current tab by SelectTab.
    m_current_tab = -1;
    m_reach_all = true;
    CPaintObject::Close();
    m_reach_all = false;
}

void CTabBoxWnd::Open() {
    CPaintObject::Open();
    if (!m_box) return;
    m_box->AddNotifiable(this);

    // The view made visuals for every object of the container: those of
    // the objects on the tabs are the box's to show.
    if (m_parent) {
        // Gathered first and removed in a second loop, so the parent's list does not change under
        // the iterator.
        std::vector<CVisualOb*> taken;
        std::unique_ptr<it_visual_ob> it = ChildrenOf(m_parent);
        for (it->First(); !it->IsDone(); it->Next()) {
            CVisualOb* child = it->CurrentItem();
            CDocOb* object = child != this ? child->GetDocOb() : nullptr;
            if (object && m_box->FindTag(object)) taken.push_back(child);
        }
        for (CVisualOb* child : taken) {
            child->Close();
            m_parent->RemoveChild(child);
            if (child->TestFlags(VOF_OWNED)) delete child;
        }
    }

    const int current = m_current_tab;
    const int kind = GetViewType();
    // Walks a copy of the tags, so a change to the box's own list during these calls cannot upset
    // the loop.
    for (const CTabBox::tagedDocObject& tag : std::vector<CTabBox::tagedDocObject>(m_box->GetTags())) {
        CVisualOb* frame = tag.object ? tag.object->CreateFrame(kind) : nullptr;
        if (!frame) continue;
        // The entry takes the current tab: the tag's, while it is added.
        m_current_tab = tag.tab;
        AddOwnedChild(frame, false);
        // Put back at once, or the last tag's tab would end up as the current one.
        m_current_tab = current;
        // With tab 0 current, an object on tab 1 gets its visual too, but it stays closed until
        // SelectTab opens it.
        if (tag.tab == current) frame->Open();
    }
}

void CTabBoxWnd::SetRect(const platform::Rect& rect) {
    CPaintObject::SetRect(rect);
    if (m_box) m_box->SetRect(VIEW_PANEL, Rect{rect.left, rect.top, rect.right, rect.bottom});
}

void CTabBoxWnd::Paint(platform::Canvas& dc) {
    if (m_box) {
        SkinFontScope font(GetSkin(), dc, "tabbox", platform::TA_LEFT | platform::TA_TOP);
        int x = 0;
        const std::vector<CTabBox::tab_info>& tabs = m_box->GetTabs();
        for (size_t i = 0; i < tabs.size(); ++i) {
            // While m_current_tab is -1 no index equals it, and all names take the other colour.
            dc.SetTextColor(static_cast<int>(i) == m_current_tab ? kCurrentTabColour : kOtherTabColour);
            dc.TextOut(x, 1, tabs[i].text);
            x += tabs[i].width;
        }
        font.Restore();
    }
    CPaintObject::Paint(dc);
}

int CTabBoxWnd::TabAt(int x) const {
    if (!m_box) return -1;
    int start = 0;
    const std::vector<CTabBox::tab_info>& tabs = m_box->GetTabs();
    for (size_t i = 0; i < tabs.size(); ++i) {
        // Neighbouring spans share an end, and the first match wins: with widths 50 and 40, x = 50
        // gives tab 0, x = 90 gives tab 1 and x = 91 gives -1.
        if (x >= start && x <= start + tabs[i].width) return static_cast<int>(i);
        start += tabs[i].width;
    }
    return -1;
}

void CTabBoxWnd::DoLButtonDown(unsigned flags, int x, int y) {
    if (y < kStripHeight) {
        // A click in the strip but beyond the last name goes on to the base class like one below
        // the strip.
        if (const int tab = TabAt(x); tab >= 0) {
            SelectTab(tab);
            return;
        }
    }
    CPaintObject::DoLButtonDown(flags, x, y);
}

void CTabBoxWnd::SelectTab(int i) {
    if (i == m_current_tab) return;
    {
        std::unique_ptr<it_visual_ob> it = ChildrenOf(this);
        for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->Close();
    }
    m_current_tab = i;
    {
        // A new iterator is needed here, because each one keeps the filter it was made with and
        // the first still stood for the old tab.
        std::unique_ptr<it_visual_ob> it = ChildrenOf(this);
        for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->Open();
    }
    Invalidate();
}

void CTabBoxWnd::AcceptDrop(CVisualOb* from) {
    // Without a current tab there is none to tag the objects with, so the drop is ignored.
    if (!from || !m_box || m_current_tab < 0) return;
    std::vector<CVisualOb*> taken;
    {
        std::unique_ptr<it_visual_ob> it = ChildrenOf(from);
        for (it->First(); !it->IsDone(); it->Next()) {
            CVisualOb* child = it->CurrentItem();
            // Both rectangles are compared as they stand, so they must count from the same origin.
            // A selected child that sticks out over one edge of the box is left where it is.
            if (child != this && child->IsSelected() && Inside(child->GetRect(), m_rect)) taken.push_back(child);
        }
    }
    // From the source's coordinates into the box's.
    const platform::Point source = from->LocalToScreen(0, 0);
    const platform::Point mine = LocalToScreen(0, 0);
    for (CVisualOb* child : taken) {
        from->RemoveChild(child);
        child->Close();
        AddChild(child, false);
        if (CDocOb* object = child->GetDocOb()) {
            m_box->RemoveTag(object);
            m_box->AddTag(object, m_current_tab);
        }
        // With the source at (10, 10) on the screen and the box at (110, 60), a child at (120, 80)
        // moves by (-100, -50) to (20, 30) and keeps its place on the screen.
        child->SetRect(child->GetRect().Offset(source.x - mine.x, source.y - mine.y));
        child->Open();
    }
    Invalidate();
}

void CTabBoxWnd::DropAt(platform::Point point) {
    // A drop that ends inside the box moves nothing out, and without a parent there is nowhere to
    // put the children.
    if (GetClientRect().Contains(point) || !m_parent) return;
    std::vector<CVisualOb*> leaving;
    {
        std::unique_ptr<it_visual_ob> it = ChildrenOf(this);
        for (it->First(); !it->IsDone(); it->Next())
            if (it->CurrentItem()->IsSelected()) leaving.push_back(it->CurrentItem());
    }
    // The release runs after the iterator is gone, since it takes entries out of the list.
    for (CVisualOb* child : leaving) ReleaseChild(child);
    Invalidate();
}

void CTabBoxWnd::ReleaseChild(CVisualOb* child) {
    child->Close();
    // Out of the list before the tag goes, so the box's notice finds nothing.
    RemoveChild(child);
    if (m_box) {
        if (CDocOb* object = child->GetDocOb()) m_box->RemoveTag(object);
    }
    // The reverse of the shift on the way in: in a box at (100, 50) a child at (20, 30) goes to
    // (120, 80) in the parent.
    child->SetRect(child->GetRect().Offset(m_rect.left, m_rect.top));
    if (!m_parent) {
        // With no parent to take it, an owned visual would be left without an owner, so it is
        // deleted; others are just let go.
        if (child->TestFlags(VOF_OWNED)) delete child;
        return;
    }
    m_parent->AddChild(child, false);
    child->Open();
}

}  // namespace kv
