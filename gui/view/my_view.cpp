/*
 * Mirrors a container as a list of child visuals and turns mouse input on the empty area into
 * selections or the About window. The container's notifications drive the list: children are
 * built, reopened or deleted as its objects change, and the background is taken again with the
 * skin. Presses split on IsEditable: while editing, press, move and release form one rubber-band
 * drag carried by m_banding; otherwise only the time between presses counts. Children report
 * clicks through SelectChild and then SelectChildDone, which share the interaction state of the
 * view's tree.
 */
#include "gui/view/my_view.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "document/app/korvane_app_base.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_info.h"
#include "gui/view/about_box.h"
#include "gui/view/korvane_view_vst.h"
#include "gui/view/scroll_decorator.h"
#include "gui/visuals/group.h"
#include "gui/visuals/interaction_state.h"

namespace kv {

namespace {
std::function<uint32_t()>& ClockOverride() {
    static std::function<uint32_t()> clock;
    return clock;
}
}  // namespace

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Callers should compare
// two readings by unsigned subtraction, not by order.
uint32_t ViewClockMs() {
    if (ClockOverride()) return ClockOverride()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetViewClock(std::function<uint32_t()> clock) { ClockOverride() = std::move(clock); }

CMyView::CMyView() : m_last_click(ViewClockMs()) { SetFlags(VOF_STRETCH_X | VOF_STRETCH_Y | VOF_OWNED, true); }

// The container is unsubscribed first, so it cannot notify a view that is being taken apart. The
// last loop walks a copy because RemoveChild changes the children while it runs.
CMyView::~CMyView() {
    if (m_container != nullptr) m_container->RemoveNotifiable(this);
    Close();
    DeleteOwnedItems(m_children);
    // Children not owned are the builder's; they only lose their parent.
    for (CVisualOb* child : std::list<CVisualOb*>(m_children)) RemoveChild(child);
}

void CMyView::SetContainer(CContainer* container) {
    if (m_container != nullptr) m_container->RemoveNotifiable(this);
    m_container = container;
    if (m_container != nullptr) m_container->AddNotifiable(this);
}

CVisualOb* CMyView::FindChildOf(CDocOb* object) {
    for (CVisualOb* child : m_children)
        if (object != nullptr && child->GetDocOb() == object) return child;
    return nullptr;
}

// The meaning of data depends on the code: a pointer to a Point for NC_SCROLLED, a CDocOb for the
// child codes. The others do not read it here.
void CMyView::OnNotify(Notifier* source, int code, intptr_t data) {
    CPaintObject::OnNotify(source, code, data);
    switch (code) {
        case NC_VIEW_REDRAW: Invalidate(); break;
        case NC_SCROLLED:
            if (m_container != nullptr && data != 0) {
                const auto* pos = reinterpret_cast<const platform::Point*>(data);
                m_container->SetScrollPosition(GetViewType(), pos->x, pos->y);
            }
            break;
        case NC_CHILD_CHANGED:
            // An open child is closed and opened again, not just redrawn, and then brought to the
            // front. A closed one is left closed.
            if (CVisualOb* child = FindChildOf(reinterpret_cast<CDocOb*>(data)); child != nullptr && child->IsOpen()) {
                child->Close();
                child->Open();
                child->RaiseToFront();
            }
            break;
        case NC_CHILD_REMOVED:
            if (CVisualOb* child = FindChildOf(reinterpret_cast<CDocOb*>(data))) {
                // Unlinked before the delete, so the list keeps no pointer to a dead visual.
                RemoveChild(child);
                delete child;
                Invalidate();
            }
            break;
        case NC_CHILD_ADDED:
            // Only the view's own container may add visuals this way. An object whose CreateFrame
            // gives null for this view kind simply has no visual, and the new one is moved inside
            // only after it is linked and open.
            if (source == static_cast<Notifier*>(m_container) && data != 0) {
                auto* object = reinterpret_cast<CDocOb*>(data);
                if (CVisualOb* visual = object->CreateFrame(GetViewType())) {
                    AddChild(visual, false);
                    visual->Open();
                    KeepChildInside(visual);
                }
            }
            break;
        case NC_SKIN_CHANGED:
            // The background comes first, so the repaint requested at the end already uses the new
            // picture. Children that are closed stay closed.
            LoadBackground();
            for (CVisualOb* child : std::list<CVisualOb*>(m_children)) {
                if (!child->IsOpen()) continue;
                child->Close();
                child->Open();
            }
            Invalidate();
            break;
        case NC_VIEW_ORIGIN_CHANGED:
            if (GetViewType() == VIEW_PANEL) {
                if (auto* frame = dynamic_cast<ScrollDecorator*>(m_parent)) {
                    // With the frame scrolled to (30, 10) the children move by (-30, -10), so one
                    // at (30, 10) lands on (0, 0). The document's panel then takes the frame's
                    // client size.
                    const platform::Point scroll = frame->GetScrollPos();
                    OffsetChildren(-scroll.x, -scroll.y);
                    const platform::Rect client = frame->GetClientRect();
                    DocumentContext* document = m_container != nullptr ? m_container->GetDocument() : nullptr;
                    if (auto* doc = dynamic_cast<CKorvaneDocBase*>(document))
                        doc->SetPanelSize(client.Width(), client.Height());
                }
            }
            break;
        default: break;
    }
}

bool CMyView::IsEditable() { return m_container != nullptr && m_container->IsEditable(); }

int CMyView::GetGridSize() {
    DocumentContext* document = m_container != nullptr ? m_container->GetDocument() : nullptr;
    auto* app = document != nullptr ? dynamic_cast<CKorvaneAppBase*>(document->GetApp()) : nullptr;
    return app != nullptr ? app->GetGridSize() : 1;
}

SkinInfo* CMyView::GetSkin() {
    if (GetViewType() == VIEW_PANEL && m_container != nullptr) return m_container->GetSkin();
    return CPaintObject::GetSkin();
}

it_visual_ob* CMyView::CreateChildIterator() { return new it_visual_ob_list(m_children); }

// A plain press on an unselected child selects it alone at once. A plain press on a selected child
// keeps the whole selection, so that several children can be dragged together, and leaves the
// narrowing to SelectChildDone. Ctrl on a selected child deselects it; Shift, or Ctrl on an
// unselected one, adds it to the rest.
void CMyView::SelectChild(CVisualOb* child) {
    InteractionState* s = GetInteraction();
    if (s != nullptr) s->moved = false;
    if (CDocOb* d = child->GetDocOb()) {
        const bool shift = s != nullptr && s->shift_held;
        const bool ctrl = s != nullptr && s->ctrl_held;
        const bool was_selected = d->IsSelected();
        const bool plain = !shift && !ctrl;
        const bool exclusive = !was_selected && plain;
        if (s != nullptr) s->deferred_select = plain && !exclusive;
        d->SetSelected(!(ctrl && was_selected), exclusive);
    }
    if (IsEditable() && child->TestFlags(VOF_MOVABLE)) child->RaiseToFront();
}

// Finishes a press on an already selected child: without a drag in between, it becomes the only
// selected one. After a move the selection stays as it was.
void CMyView::SelectChildDone(CVisualOb* child) {
    InteractionState* s = GetInteraction();
    CDocOb* d = child->GetDocOb();
    if (d != nullptr && s != nullptr && s->deferred_select && !s->moved) d->SetSelected(d->IsSelected(), true);
}

// The view's own document is asked first and the container's only when there is none. An empty
// result removes the menu item and makes ShowAbout return false.
std::string CMyView::AboutText() {
    DocumentContext* document = GetDocument();
    if (document == nullptr && m_container != nullptr) document = m_container->GetDocument();
    return document != nullptr ? document->GetAboutText() : std::string();
}

std::string CMyView::AboutCaptionText() {
    DocumentContext* document = GetDocument();
    if (document == nullptr && m_container != nullptr) document = m_container->GetDocument();
    ApplicationContext* app = document != nullptr ? document->GetApp() : nullptr;
    return AboutCaption(app != nullptr ? app->GetAboutTitle() : std::string());
}

void CMyView::BuildContextMenu(ContextMenu* menu, int, int) {
    if (!AboutText().empty()) menu->Append(kAboutCommand, "About...");
}

void CMyView::OnCommand(int id, int x, int y) {
    if (id == kAboutCommand) {
        ShowAbout();
        return;
    }
    CPaintObject::OnCommand(id, x, y);
}

// Climbs to the root of the visual tree, since the About window belongs to the root view. Under
// any root other than a CKorvaneViewVST nothing is shown.
bool CMyView::ShowAbout() {
    const std::string text = AboutText();
    if (text.empty()) return false;
    CVisualOb* root = this;
    while (root->GetParent() != nullptr) root = root->GetParent();
    auto* view = dynamic_cast<CKorvaneViewVST*>(root);
    return view != nullptr && view->ShowAboutWindow(AboutCaptionText(), text);
}

void CMyView::Open() {
    LoadBackground();
    CPaintObject::Open();
}

void CMyView::Paint(platform::Canvas& dc) {
    if (!IsOpen()) return;
    PaintBackground(dc);
}

// Outside a panel view, or without a skin, picture stays null, which also drops a background
// loaded earlier.
void CMyView::LoadBackground() {
    std::shared_ptr<CAnimBitmap> picture;
    if (GetViewType() == VIEW_PANEL) {
        if (SkinInfo* skin = GetSkin()) picture = skin->GetImage("background", 0);
    }
    if (picture != m_background) m_background = std::move(picture);
}

void CMyView::PaintBackground(platform::Canvas& dc) {
    if (!m_background || m_background->IsEmpty()) return;
    const CAnimBitmap& picture = *m_background;
    const int w = picture.m_frame_width;
    const int h = picture.m_frame_height;
    if (w <= 0 || h <= 0) return;
    if (picture.m_response != MR_VERTICAL) {
        picture.CopyPart(dc, 0, 0, w, h, 0, 0);
        return;
    }
    const platform::Rect clip = dc.GetClipBox();
    if (clip.IsEmpty()) return;
    // Tiles aligned to the view's origin, from the one holding the clip
    // box's top-left corner (rounded down, also left of or above 0).
    auto aligned = [](int v, int step) {
        // The % operator keeps the sign of v, hence the added step and second modulo. With step
        // 64, v = -10 gives r = 54 and starts at -64; v = 130 gives r = 2 and starts at 128.
        const int64_t r = ((int64_t{v} % step) + step) % step;
        return int64_t{v} - r;
    };
    // The counters are 64 bits wide so that adding a step near the top of the int range cannot
    // overflow.
    for (int64_t x = aligned(clip.left, w); x < clip.right; x += w)
        for (int64_t y = aligned(clip.top, h); y < clip.bottom; y += h)
            picture.CopyPart(dc, static_cast<int>(x), static_cast<int>(y), w, h, 0, 0);
}

void CMyView::DoLButtonDown(unsigned, int x, int y) {
    InteractionState* s = GetInteraction();
    if (s != nullptr) s->resizing = false;
    ClickSelect();
    if (IsEditable()) {
        SetFocus();
        SetCapture();
        // Shift or Ctrl skips the clearing, so a press with either key does not empty the
        // selection at this point.
        if (m_container != nullptr && !(s != nullptr && (s->shift_held || s->ctrl_held)))
            m_container->SelectChildren(false, nullptr);
        // Anchor and end start equal, so a release without a move gives an empty band.
        m_band_anchor = m_band_end = platform::Point{x, y};
        m_banding = true;
        ShowBand();
        return;
    }
    // The time is stored on each press made while not editing, so every press is measured against
    // the one before. Presses at 1000 and 1150 differ by 150 and open the window; 1000 and 1200 do
    // not.
    const uint32_t now = ViewClockMs();
    const uint32_t last = m_last_click;
    m_last_click = now;
    // The wrapping difference: a clock that wrapped since the last press
    // must not read as a double click.
    if (now - last < 200u) ShowAbout();
}

void CMyView::DoMouseMove(unsigned, int x, int y) {
    if (!m_banding) return;
    if (CWndOb* host = GetHostWndOb()) {
        const platform::Point shift = host->AutoScroll(platform::Point{x, y});
        m_band_anchor.x += shift.x;
        m_band_anchor.y += shift.y;
    }
    m_band_end = platform::Point{x, y};
    ShowBand();
}

void CMyView::DoLButtonUp(unsigned, int x, int y) {
    ReleaseMouse();
    if (!m_banding) return;
    // Cleared before ShowBand, which reads the flag to decide between drawing and hiding.
    m_banding = false;
    ShowBand();  // erased
    // The minimum and maximum let the drag run in any direction from the anchor.
    const platform::Rect band{std::min(m_band_anchor.x, x), std::min(m_band_anchor.y, y), std::max(m_band_anchor.x, x),
                              std::max(m_band_anchor.y, y)};
    // A band of 4 pixels or less either way counts as a click and selects nothing: from (10, 10)
    // to (14, 60) the width is 4 and it is dropped, while to (15, 60) it is used.
    if (band.Width() > 4 && band.Height() > 4) SelectInRect(band, GetViewType());
}

void CMyView::ShowBand() {
    CWndOb* host = GetHostWndOb();
    if (host == nullptr) return;
    if (!m_banding || !IsOpen()) {
        host->ShowDragRect(nullptr);
        return;
    }
    // The band in the host's content coordinates.
    platform::Point o{0, 0};
    // Converting the view's origin gives its offset in the host, which is then added to both
    // corners of the band.
    PointToLocal(host, o);
    const platform::Rect band{std::min(m_band_anchor.x, m_band_end.x) + o.x,
                              std::min(m_band_anchor.y, m_band_end.y) + o.y,
                              std::max(m_band_anchor.x, m_band_end.x) + o.x,
                              std::max(m_band_anchor.y, m_band_end.y) + o.y};
    host->ShowDragRect(&band);
}

// Every child is set to true or false, so a band replaces the children's earlier selection even
// when the drag began with Shift or Ctrl. Testing two opposite corners is enough, because both
// shapes are upright rectangles.
void CMyView::SelectInRect(const platform::Rect& rect, int) {
    for (CVisualOb* child : m_children) {
        const platform::Rect r = child->GetRect();
        child->SetSelected(rect.Contains(platform::Point{r.left, r.top}) &&
                           rect.Contains(platform::Point{r.right, r.bottom}));
    }
}

}  // namespace kv
