/*
 * Base behaviour of a tree of visuals: links between parent and child, hit tests, drawing,
 * selection, focus, dragging and menus. Children live in storage of the subclass, so walks over
 * them and edits go through the iterator from CreateChildIterator. Their order runs front to back:
 * hit tests take the first match, while drawing starts at the last. Questions such as the skin or
 * the window climb the parents until an override answers. A mouse press selects and stores an
 * anchor in the shared InteractionState, moves apply the distance from it, and the release drops
 * and finishes the selection.
 */
#include "gui/visuals/visual_ob.h"

#include <algorithm>
#include <memory>

#include "base/enum_list.h"
#include "gui/visuals/interaction_state.h"
#include "gui/visuals/wnd_ob.h"
#include "parameters/generic_parameter.h"

namespace kv {

namespace {
std::unique_ptr<it_visual_ob> Children(CVisualOb* v) { return std::unique_ptr<it_visual_ob>(v->CreateChildIterator()); }

// Integer division truncating toward zero (C++ already truncates).
int SnapDown(int value, int grid) { return grid <= 0 ? value : grid * (value / grid); }
}  // namespace

platform::Rect ToCanvasRect(const Rect& r) { return platform::Rect{r.left, r.top, r.right, r.bottom}; }

CVisualOb::CVisualOb() = default;

CVisualOb::~CVisualOb() {
    // Close and RemoveChild clear m_parent first, so a child deleted by its parent does not come
    // back here to edit the list being walked.
    if (TestFlags(VOF_UNLINK_ON_DELETE) && m_parent != nullptr) m_parent->RemoveChild(this);
    InteractionState::ForgetEverywhere(this);
}

void CVisualOb::OnNotify(Notifier* source, int code, intptr_t data) {
    CDocOb* doc = GetDocOb();
    if (doc == nullptr || source != static_cast<Notifier*>(doc)) return;
    if (code == NC_BRING_TO_FRONT) {
        RaiseToFront();
    } else if (code == NC_RECT_CHANGED && data == GetViewType()) {
        SetRect(ToCanvasRect(doc->GetRect(static_cast<int>(data))));
    }
}

std::string CVisualOb::GetTooltipText() {
    if (TestFlags(VOF_PARENT_TOOLTIP) && m_parent != nullptr) return m_parent->GetTooltipText();
    return {};
}

bool CVisualOb::IsEditable() { return m_parent != nullptr && m_parent->IsEditable(); }
VisualWindow* CVisualOb::GetWindow() { return m_parent != nullptr ? m_parent->GetWindow() : nullptr; }
SkinInfo* CVisualOb::GetSkin() { return m_parent != nullptr ? m_parent->GetSkin() : nullptr; }
InteractionState* CVisualOb::GetInteraction() { return m_parent != nullptr ? m_parent->GetInteraction() : nullptr; }
int CVisualOb::GetViewType() { return m_parent != nullptr ? m_parent->GetViewType() : 0; }

void CVisualOb::OnKeyDown(int key, int repeat, unsigned flags) {
    InteractionState* s = GetInteraction();
    // The sink is compared with this visual because a sink that reaches this default would
    // otherwise forward the key to itself without end.
    if (s != nullptr && s->key_sink != nullptr && s->key_sink != this) s->key_sink->OnKeyDown(key, repeat, flags);
}

void CVisualOb::OnKeyUp(int key, int repeat, unsigned flags) {
    InteractionState* s = GetInteraction();
    if (s != nullptr && s->key_sink != nullptr && s->key_sink != this) s->key_sink->OnKeyUp(key, repeat, flags);
}

void CVisualOb::OnKillFocus() {
    if (InteractionState* s = GetInteraction()) s->focus = nullptr;
}

platform::Point CVisualOb::LocalToScreen(int x, int y) {
    if (m_parent == nullptr) return platform::Point{x, y};
    // The sum is made in 64 bits and then clamped, so coordinates near the int limits do not
    // overflow on the way up.
    return m_parent->LocalToScreen(platform::SaturateToInt(int64_t{x} + m_rect.left),
                                   platform::SaturateToInt(int64_t{y} + m_rect.top));
}

// Works like LocalToScreen, but also reports through space which coordinate system the result
// belongs to. Two results can be compared only when their spaces are equal; a root that uses this
// default reports null.
platform::Point CVisualOb::LocalToSpace(int x, int y, const void*& space) {
    if (m_parent == nullptr) {
        space = nullptr;
        return platform::Point{x, y};
    }
    return m_parent->LocalToSpace(platform::SaturateToInt(int64_t{x} + m_rect.left),
                                  platform::SaturateToInt(int64_t{y} + m_rect.top), space);
}

void CVisualOb::SetCapture() {
    // The parent goes first because each ancestor using this default writes itself as the capture.
    // The visual that started the call writes last and so remains the capture.
    if (m_parent != nullptr) m_parent->SetCapture();
    if (InteractionState* s = GetInteraction()) s->capture = this;
}

// Snaps the horizontal centre and the top edge to the parent's grid, not the left edge. With grid
// 8, centre 20 and top 5, a delta of 5,4 gives 25 and 9, snapped to 24 and 8, so the visual moves
// by 4,3. A delta that snapping swallows returns before moved is set, and the press still counts
// as a click.
void CVisualOb::MoveBy(platform::Point delta) {
    const int grid = m_parent != nullptr ? m_parent->GetGridSize() : 1;
    const int cx = (m_rect.left + m_rect.right) / 2;
    const int new_cx = SnapDown(cx + delta.x, grid);
    const int new_top = SnapDown(m_rect.top + delta.y, grid);
    if (new_cx == cx && new_top == m_rect.top) return;
    if (InteractionState* s = GetInteraction()) s->moved = true;
    MoveByOffset(platform::Point{new_cx - cx, new_top - m_rect.top});
}

// Runs on the parent of the dragged visual, with the point in this visual's coordinates. The
// selection is first pulled back into view, then the frontmost unselected child under the point is
// offered the drop. Selected children are skipped because the dragged ones lie under the mouse
// themselves.
void CVisualOb::DropAt(platform::Point point) {
    KeepSelectionInside();
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* child = it->CurrentItem();
        if (child->IsSelected()) continue;
        const platform::Rect r = child->GetRect();
        if (child->HitTest(platform::Point{point.x - r.left, point.y - r.top})) {
            child->AcceptDrop(this);
            return;
        }
    }
}

CDocOb* CVisualOb::NearestDocOb() {
    for (CVisualOb* v = this; v != nullptr; v = v->m_parent) {
        if (CDocOb* d = v->GetDocOb()) return d;
    }
    return nullptr;
}

// A plain click on an unselected visual asks for an exclusive selection at once. On a selected one
// it is deferred to CompleteSelect, so that several selected visuals can be dragged together. Ctrl
// on a selected visual deselects it; other clicks with Shift or Ctrl select without asking for
// exclusivity.
void CVisualOb::ClickSelect() {
    InteractionState* s = GetInteraction();
    if (s != nullptr) s->moved = false;
    if (CDocOb* doc = NearestDocOb()) {
        const bool shift = s != nullptr && s->shift_held;
        const bool ctrl = s != nullptr && s->ctrl_held;
        const bool was_selected = doc->IsSelected();
        const bool select = !(ctrl && was_selected);
        const bool plain = !shift && !ctrl;
        bool deferred = plain;
        bool exclusive = false;
        if (!was_selected && plain) {
            exclusive = true;
            deferred = false;
        }
        if (s != nullptr) s->deferred_select = deferred;
        doc->SetSelected(select, exclusive);
    }
    SetFocus();
    if (IsEditable() && TestFlags(VOF_MOVABLE)) RaiseToFront();
}

void CVisualOb::SelectChild(CVisualOb* child) {
    if (m_parent != nullptr) m_parent->SelectChild(child);
}

void CVisualOb::SelectChildDone(CVisualOb* child) {
    if (m_parent != nullptr) m_parent->SelectChildDone(child);
}

void CVisualOb::CompleteSelect() {
    InteractionState* s = GetInteraction();
    CDocOb* doc = NearestDocOb();
    if (doc == nullptr || s == nullptr) return;
    // Only a click that moved nothing ends here with an exclusive selection: MoveBy sets moved,
    // which keeps a dragged group selected.
    if (s->deferred_select && !s->moved) doc->SetSelected(doc->IsSelected(), true);
}

void CVisualOb::RedrawChild(CVisualOb* descendant) {
    if (m_parent != nullptr) m_parent->RedrawChild(descendant);
}

void CVisualOb::BringToFront() {
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->BringToFront();
}

void CVisualOb::SetFocus() {
    InteractionState* s = GetInteraction();
    if (s == nullptr) return;
    CVisualOb* previous = s->focus;
    // The old focus visual is told before the new one is stored, because the base OnKillFocus sets
    // focus to null and would wipe the new value.
    if (previous != nullptr && previous != this) previous->OnKillFocus();
    s->focus = this;
}

void CVisualOb::SetSelected(bool selected) {
    if (selected == IsSelected()) return;
    if (CDocOb* doc = GetDocOb()) doc->SetSelected(selected, false);
}

bool CVisualOb::IsSelected() {
    CDocOb* doc = GetDocOb();
    return doc != nullptr && doc->IsSelected();
}

void CVisualOb::BuildContextMenu(ContextMenu* menu, int x, int y) {
    if (TestFlags(VOF_CHILDREN_ONLY | VOF_MENU_TO_PARENT)) {
        if (m_parent != nullptr) m_parent->BuildContextMenu(menu, x, y);
        return;
    }
    if (CDocOb* doc = GetDocOb()) {
        // Replaces the target set by ShowContextMenu when the request was passed up, so the
        // command reaches the visual that filled the menu and not the one that was hit.
        if (InteractionState* s = GetInteraction()) s->menu_target = this;
        doc->AddContextMenuItems(menu, x, y, GetViewType());
    }
}

void CVisualOb::OnCommand(int id, int x, int y) {
    CDocOb* doc = GetDocOb();
    if (doc == nullptr || (id >= kFirstInsertCommand && id <= kLastInsertCommand)) {
        // Insert commands, and commands for a visual without a document object, climb with the
        // point converted: 5,5 in a visual at 100,40 becomes 105,45.
        if (m_parent != nullptr) m_parent->OnCommand(id, x + m_rect.left, y + m_rect.top);
        return;
    }
    doc->OnCommand(GetViewType(), id);
}

void CVisualOb::OffsetChildWindows(platform::Point delta) {
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->OffsetChildWindows(delta);
}

void CVisualOb::Close() {
    if (!IsOpen()) return;
    std::unique_ptr<it_visual_ob> it = Children(this);
    it->First();
    while (!it->IsDone()) {
        CVisualOb* child = it->CurrentItem();
        if (child->TestFlags(VOF_OWNED)) {
            // RemoveCurrent already stands on the next child, so only the other branch calls Next.
            // The parent link is cleared before the delete to keep the child's destructor from
            // calling RemoveChild during this walk.
            it->RemoveCurrent();
            child->m_parent = nullptr;
            delete child;
        } else {
            child->Close();
            it->Next();
        }
    }
    // Cleared after the children are closed: a painted child invalidates its area while closing,
    // and a painted parent passes that on only while it is open itself.
    SetFlags(VOF_OPEN, false);
    if (CDocOb* doc = GetDocOb()) doc->RemoveNotifiable(this);
}

void CVisualOb::Open() {
    // Set before the children open, so that what they invalidate can already pass through this
    // visual. Children that are open already are skipped.
    SetFlags(VOF_OPEN, true);
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) {
        if (!it->CurrentItem()->IsOpen()) it->CurrentItem()->Open();
    }
}

bool CVisualOb::HitTest(platform::Point point) {
    if (!GetClientRect().Contains(point)) return false;
    // In the children-only cases the bare space between children does not count as a hit, so a
    // visual behind it can be found. The second flag has this effect only while the visual is not
    // editable.
    const bool children_only = TestFlags(VOF_CHILDREN_ONLY) || (TestFlags(VOF_CHILDREN_WHEN_LOCKED) && !IsEditable());
    if (!children_only) return true;
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* child = it->CurrentItem();
        const platform::Rect r = child->GetRect();
        if (child->HitTest(platform::Point{point.x - r.left, point.y - r.top})) return true;
    }
    return false;
}

// The child must not be linked elsewhere at this point: its parent pointer is overwritten, but no
// former parent's storage is touched.
void CVisualOb::AddChild(CVisualOb* child, bool at_front) {
    if (child == nullptr) return;
    std::unique_ptr<it_visual_ob> it = Children(this);
    if (at_front) it->AddHead(child);
    else it->AddTail(child);
    child->m_parent = this;
}

void CVisualOb::AddOwnedChild(CVisualOb* child, bool at_front) {
    if (child == nullptr) return;
    // From here on Close of the parent deletes the child. RemoveChild leaves the flag set and
    // deletes nothing, so the child then belongs to the caller.
    child->SetFlags(VOF_OWNED, true);
    AddChild(child, at_front);
}

void CVisualOb::RemoveChild(CVisualOb* child) {
    std::unique_ptr<it_visual_ob> it = Children(this);
    // Find also positions the iterator, which RemoveCurrent relies on. A visual that is not a
    // child here keeps its parent link.
    if (!it->Find(child)) return;
    it->RemoveCurrent();
    child->m_parent = nullptr;
}

bool CVisualOb::IsChild(CVisualOb* child) {
    std::unique_ptr<it_visual_ob> it = Children(this);
    return it->Find(child);
}

// Descends into the first child that is hit and answers the deepest visual. The result is never
// null: without a hit it is this visual, even for a point outside it.
CVisualOb* CVisualOb::FindVisualAt(platform::Point point) {
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* child = it->CurrentItem();
        const platform::Rect r = child->GetRect();
        const platform::Point local{point.x - r.left, point.y - r.top};
        if (child->HitTest(local)) return child->FindVisualAt(local);
    }
    return this;
}

void CVisualOb::PointToLocal(CVisualOb* other, platform::Point& point) {
    // Only the difference counts: in a space both share, no screen position
    // (a round trip to the window server) is needed.
    const void* my_space = nullptr;
    const void* their_space = nullptr;
    platform::Point mine = LocalToSpace(0, 0, my_space);
    platform::Point theirs = other->LocalToSpace(0, 0, their_space);
    if (my_space != their_space) {
        mine = LocalToScreen(0, 0);
        theirs = other->LocalToScreen(0, 0);
    }
    // With this origin at 100,50 and the other's at 130,70, the point 5,5 becomes -25,-15.
    point.x += mine.x - theirs.x;
    point.y += mine.y - theirs.y;
}

CWndOb* CVisualOb::GetHostWndOb() {
    // The search starts at the parent, so a window visual gets the window above it and not itself.
    // ReleaseMouse therefore tests the visual itself first.
    for (CVisualOb* v = m_parent; v != nullptr; v = v->m_parent) {
        if (auto* w = dynamic_cast<CWndOb*>(v)) return w;
    }
    return nullptr;
}

DocumentContext* CVisualOb::GetDocument() {
    for (CVisualOb* v = this; v != nullptr; v = v->m_parent) {
        if (CDocOb* d = v->GetDocOb()) return d->GetDocument();
    }
    return nullptr;
}

platform::Rect CVisualOb::GetRectInHost() {
    CWndOb* host = GetHostWndOb();
    if (host == nullptr || m_parent == nullptr) return m_rect;
    platform::Point offset{0, 0};
    // m_rect is in the parent's coordinates, so it is the parent's origin that gets converted.
    // With left 10, a parent 50 from the host's origin and a scroll position of 20, the result is
    // 40.
    m_parent->PointToLocal(host, offset);
    const platform::Point scroll = host->GetScrollPos();
    return m_rect.Offset(offset.x - scroll.x, offset.y - scroll.y);
}

void CVisualOb::DrawChildren(platform::Canvas& dc) {
    std::unique_ptr<it_visual_ob> it = Children(this);
    // Walks from back to front so that front children paint over the others.
    for (it->Last(); !it->IsDone(); it->Prev()) {
        CVisualOb* child = it->CurrentItem();
        const platform::Rect r = child->GetRect();
        if (!dc.RectVisible(r)) continue;
        const platform::Point previous = dc.OffsetViewportOrg(r.left, r.top);
        // Has to follow the viewport shift, because the client rect is in the child's own
        // coordinates. The visibility test above needs the unshifted origin instead.
        if (!dc.Excluded().empty() && child->IsOpaque()) dc.RemoveExcluded(child->GetClientRect());
        child->Draw(dc);
        dc.SetViewportOrg(previous.x, previous.y);
    }
}

// Keeps layers falling from front to back and puts the child ahead of its equals: with layers 3,
// 2, 1 in the list, a child of layer 2 goes between 3 and 2. It is taken out first so that it is
// not compared with itself. The order stays as it is when the visual is not editable.
void CVisualOb::SortIntoParent(CVisualOb* child) {
    if (!IsEditable()) return;
    std::unique_ptr<it_visual_ob> it = Children(this);
    if (!it->Find(child)) return;
    it->RemoveCurrent();
    const int layer = child->GetLayer();
    for (it->First(); !it->IsDone(); it->Next()) {
        if (it->CurrentItem()->GetLayer() <= layer) {
            it->InsertBefore(child);
            return;
        }
    }
    it->AddTail(child);
}

void CVisualOb::MoveByOffset(platform::Point delta) { SetRect(m_rect.Offset(delta.x, delta.y)); }

void CVisualOb::OffsetChildren(int dx, int dy) {
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->Last(); !it->IsDone(); it->Prev()) {
        CVisualOb* child = it->CurrentItem();
        child->SetRect(child->GetRect().Offset(dx, dy));
    }
}

platform::Point CVisualOb::ChildrenBounds() {
    platform::Rect all{};
    bool any = false;
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) {
        const platform::Rect r = it->CurrentItem()->GetRect();
        // The first rect is taken as it stands, since merging with an all-zero rect would give 0
        // where the children all end at negative coordinates. The result is the far corner, not a
        // size: one child from 40 to 100 gives 100.
        if (!any) all = r;
        else all = platform::Rect{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                                  std::max(all.bottom, r.bottom)};
        any = true;
    }
    return any ? platform::Point{all.right, all.bottom} : platform::Point{0, 0};
}

// ---- interaction ----

void CVisualOb::RaiseToFront() {
    if (CDocOb* doc = GetDocOb()) doc->BringToFront();
    if (m_parent != nullptr) m_parent->SortIntoParent(this);
    BringToFront();
}

void CVisualOb::SelectAndFocus() {
    if (m_parent != nullptr) m_parent->SelectChild(this);
    SetFocus();
}

void CVisualOb::SelectDoneAndFocus() {
    if (m_parent != nullptr) m_parent->SelectChildDone(this);
    SetFocus();
}

// DefMouseMove calls this on the parent, so all selected siblings follow the dragged visual. Each
// one snaps to the grid on its own.
void CVisualOb::MoveSelection(platform::Point delta) {
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) {
        if (it->CurrentItem()->IsSelected()) it->CurrentItem()->MoveBy(delta);
    }
}

void CVisualOb::ResizeBy(platform::Point delta) {
    platform::Rect r = m_rect;
    // An edge pulled past its opposite stops there: left 10, right 30 and a delta of -50 give a
    // width of 0, not a negative one.
    r.right = std::max(r.left, platform::SaturateToInt(int64_t{r.right} + delta.x));
    r.bottom = std::max(r.top, platform::SaturateToInt(int64_t{r.bottom} + delta.y));
    SetRect(r);
}

void CVisualOb::KeepChildInside(CVisualOb* child) {
    const platform::Rect outer = GetClientRect();
    const platform::Rect c = child->GetRect();
    // At least 20 units must stay reachable at the left, right and bottom, and the top may not
    // rise above the client area. In a client area 200 wide, a child with left 190 moves by -10 to
    // 180, and one whose right edge is at 5 moves by 15 to 20.
    const int dx = std::max(outer.left + 20 - c.right, 0) - std::max(c.left + 20 - outer.right, 0);
    const int dy = std::max(outer.top - c.top, 0) - std::max(c.top + 20 - outer.bottom, 0);
    if (dx != 0 || dy != 0) child->SetRect(c.Offset(dx, dy));
}

void CVisualOb::KeepSelectionInside() {
    std::unique_ptr<it_visual_ob> it = Children(this);
    for (it->First(); !it->IsDone(); it->Next()) {
        if (it->CurrentItem()->IsSelected()) KeepChildInside(it->CurrentItem());
    }
}

// Looks among the siblings for the nearest Tab order beyond the current one, and climbs a level
// when there is none. A parent with a negative order stops the climb, and the focus wraps within
// the last level searched. With orders 0, 1, 2 below such a parent, forward from 1 gives 2 and
// from 2 gives 0. Negative siblings are left out, and siblings with the same order are not reached
// from each other.
void CVisualOb::MoveFocus(bool forward) {
    CVisualOb* v = this;
    CVisualOb* wrap = nullptr;
    while (v->m_parent != nullptr) {
        CVisualOb* pick = nullptr;
        wrap = nullptr;
        const int mine = v->m_tab_order;
        std::unique_ptr<it_visual_ob> it = Children(v->m_parent);
        for (it->First(); !it->IsDone(); it->Next()) {
            CVisualOb* s = it->CurrentItem();
            const int t = s->m_tab_order;
            if (t < 0) continue;
            if (forward) {
                if (t > mine && (pick == nullptr || t < pick->m_tab_order)) pick = s;
                if (wrap == nullptr || t < wrap->m_tab_order) wrap = s;
            } else {
                if (t < mine && (pick == nullptr || t > pick->m_tab_order)) pick = s;
                if (wrap == nullptr || t > wrap->m_tab_order) wrap = s;
            }
        }
        if (pick != nullptr) {
            pick->SetFocus();
            return;
        }
        if (v->m_parent->m_tab_order < 0) break;
        v = v->m_parent;
    }
    CWndOb* host = GetHostWndOb();
    if (wrap != nullptr) {
        // A painted visual that already has the focus ignores a plain TakeFocusSelf, so the host
        // is asked for the focus first.
        if (wrap == GetFocusVisual() && host != nullptr) host->SetFocus();
        wrap->SetFocus();
    } else if (host != nullptr) {
        host->SetFocus();
    }
}

void CVisualOb::DefOnChar(int character) {
    InteractionState* s = GetInteraction();
    // Tab goes backward with Shift held; Enter goes forward regardless of Shift.
    if (character == 9) MoveFocus(!(s != nullptr && s->shift_held));
    else if (character == 13) MoveFocus(true);
}

void CVisualOb::DefLButtonDown(unsigned, int x, int y) {
    InteractionState* s = GetInteraction();
    if (s != nullptr) s->resizing = false;
    ClickSelect();
    // Tested after ClickSelect, because a Ctrl click may just have deselected the visual, and then
    // no drag starts.
    if (!IsEditable() || !IsSelected()) return;
    const platform::Rect client = GetClientRect();
    // The grip is the last 10 units of both directions: in a 100 by 50 visual, x from 90 and y
    // from 40. It is tested before moving, so a visual that allows both resizes from its corner.
    if (TestFlags(VOF_RESIZABLE) && client.right - x <= 10 && client.bottom - y <= 10) {
        SetCapture();
        if (s != nullptr) {
            s->drag_anchor = platform::Point{x, y};
            s->resizing = true;
        }
        return;
    }
    if (TestFlags(VOF_MOVABLE)) {
        if (s != nullptr) s->drag_anchor = platform::Point{x, y};
        SetSelected(true);
        SetCapture();
    }
}

void CVisualOb::DefMouseMove(unsigned, int x, int y) {
    InteractionState* s = GetInteraction();
    if (s == nullptr) return;
    const platform::Point delta{x - s->drag_anchor.x, y - s->drag_anchor.y};
    // Mouse messages without movement stop here and do not mark the document as modified.
    if (delta.x == 0 && delta.y == 0) return;
    if (s->resizing) {
        ResizeBy(delta);
        // The top-left corner stays put during a resize, so the anchor must follow the mouse.
        // Going from 100 to 104 to 106 adds 4 and then 2; with a fixed anchor the second step
        // would add 6.
        s->drag_anchor = platform::Point{x, y};
    } else {
        if (CWndOb* host = GetHostWndOb()) host->AutoScroll(platform::Point{x, y});
        // No new anchor is stored here, because it is local to the visual and travels with it. A
        // rest that snapping left over stays in the next delta.
        if (m_parent != nullptr) m_parent->MoveSelection(delta);
    }
    DocumentContext* doc = GetDocOb() != nullptr || m_parent == nullptr ? GetDocument() : m_parent->GetDocument();
    if (doc != nullptr) doc->SetModifiedFlag(true);
}

void CVisualOb::DefLButtonUp(unsigned, int x, int y) {
    ReleaseMouse();
    InteractionState* s = GetInteraction();
    const bool resizing = s != nullptr && s->resizing;
    if (IsEditable() && IsSelected() && TestFlags(VOF_MOVABLE) && !resizing && m_parent != nullptr) {
        // The drop point is converted to the parent's coordinates, which DropAt compares with the
        // children's rects.
        m_parent->DropAt(platform::Point{x + m_rect.left, y + m_rect.top});
    }
    CompleteSelect();
}

void CVisualOb::ReleaseMouse() {
    InteractionState* s = GetInteraction();
    if (s != nullptr) s->capture = nullptr;
    if (CWndOb* host = dynamic_cast<CWndOb*>(this) != nullptr ? dynamic_cast<CWndOb*>(this) : GetHostWndOb()) {
        host->ReleaseWindowCapture();
    }
}

CVisualOb* CVisualOb::GetCaptureVisual() {
    InteractionState* s = GetInteraction();
    return s != nullptr ? s->capture : nullptr;
}

CVisualOb* CVisualOb::GetFocusVisual() {
    InteractionState* s = GetInteraction();
    return s != nullptr ? s->focus : nullptr;
}

}  // namespace kv


namespace kv {

platform::Menu BuildChoiceMenu(generic_parameter& parameter) {
    // Every item of the list: counting up to GetMaximum would drop the last
    // item of a list whose maximum is inclusive (program 127 of 0..127).
    platform::Menu menu;
    it_enum_list it(parameter.GetEnumList());
    int i = 0;
    for (it.First(); !it.IsDone() && i < kMaxChoiceItems; it.Next(), ++i) {
        // The command is the item's position in the list added to the first id, so the third item
        // gets kFirstChoiceCommand + 2. Items beyond kMaxChoiceItems are left out.
        menu.Append(kFirstChoiceCommand + i, it.CurrentItem()->text);
    }
    return menu;
}

// The chosen command is returned, not routed, and menu_target stays set for the caller to use with
// RouteMenuCommand. The answer is 0 when there is no window or the menu is empty.
int CVisualOb::ShowContextMenu(VisualWindow* window, platform::Point screen, platform::Point local) {
    CVisualOb* target = FindVisualAt(local);
    InteractionState* s = GetInteraction();
    if (s != nullptr) s->menu_target = target;
    target->SelectAndFocus();
    platform::Point at = local;
    PointToLocal(target, at);
    platform::Menu menu;
    target->BuildContextMenu(&menu, at.x, at.y);
    if (window == nullptr || menu.Empty()) return 0;
    return window->TrackPopupMenu(menu, screen);
}

int CVisualOb::ShowChoiceMenu(platform::Point screen, generic_parameter& parameter) {
    const platform::Menu menu = BuildChoiceMenu(parameter);
    if (InteractionState* s = GetInteraction()) s->menu_target = this;
    VisualWindow* window = GetWindow();
    if (window == nullptr) return 0;
    return window->TrackPopupMenu(menu, screen);
}

void CVisualOb::TrackMenuBelow(const platform::Menu& menu) {
    VisualWindow* window = GetWindow();
    if (window == nullptr) return;
    InteractionState* s = GetInteraction();
    if (s != nullptr) s->menu_target = this;
    const int command = window->TrackPopupMenu(menu, LocalToScreen(0, m_rect.Height()));
    if (command != 0) {
        RouteMenuCommand(command);
    } else if (s != nullptr && s->menu_target == this) {
        s->menu_target = nullptr;
    }
}

void CVisualOb::RouteMenuCommand(int id) {
    if (m_parent != nullptr) {
        m_parent->RouteMenuCommand(id);
        return;
    }
    InteractionState* s = GetInteraction();
    if (s == nullptr || s->menu_target == nullptr) return;
    CVisualOb* target = s->menu_target;
    // Cleared before the command runs, since the handler may destroy the target or open another
    // menu whose new target must survive.
    s->menu_target = nullptr;
    target->OnCommand(id, 0, 0);
}

CVisualOb* CVisualOb::GetMenuTarget() {
    InteractionState* s = GetInteraction();
    return s != nullptr ? s->menu_target : nullptr;
}

}  // namespace kv
