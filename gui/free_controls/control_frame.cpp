/*
 * Wraps a free control's widget in a frame that can be selected, dragged, resized and nudged. The
 * free control holds the rectangle: GetRect reads it from there, and SetRect lays out the widget
 * and writes the new value back, with m_storing marking the echo. A press picks a handle or a
 * plain move and sets the drag anchor, mouse moves work from both, and the release drops the frame
 * and clears the handle. Outside an editable view the mouse handlers pass straight to the base
 * class.
 */
#include "gui/free_controls/control_frame.h"

#include <algorithm>

#include "document/app/korvane_app_base.h"
#include "document/containers/control_ob.h"
#include "gui/visuals/interaction_state.h"
#include "gui/visuals/wnd_ob.h"
#include "platform/x11/virtual_key.h"

namespace kv {

namespace {

// The hatch of the selection border: rows alternating 0x11 and 0x44.
constexpr uint8_t kHatch[8] = {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44};

}  // namespace

control_frame::control_frame(control_ob* object) : m_object(object) {
    SetFlags(VOF_OWNED | VOF_MOVABLE | VOF_FOCUSABLE | VOF_CHILDREN_WHEN_LOCKED, true);
}

// Virtual calls made from a destructor stop at this class, so an override of Close further down
// would not run here.
control_frame::~control_frame() { Close(); }

CDocOb* control_frame::GetDocOb() { return m_object; }

void control_frame::OnNotify(Notifier* source, int code, intptr_t data) {
    if (m_object != nullptr && source == static_cast<Notifier*>(m_object)) {
        if (code == NC_HIGHLIGHT_CHANGED && TestFlags(VOF_FOCUSABLE)) {
            // GetRect asks the free control again, under the new selection state, and SetRect then
            // recomputes the widget's inset from it.
            SetRect(GetRect());
            return;
        }
        // The rectangle this frame is storing comes back: already taken.
        if (code == NC_RECT_CHANGED && m_storing) return;
    }
    CPaintObject::OnNotify(source, code, data);
}

void control_frame::Open() {
    if (IsOpen() || m_object == nullptr) return;
    m_object->AddNotifiable(this);
    // The test keeps a second widget from being built when one is already there.
    if (m_child == nullptr) m_object->BuildVisual(this);
    OnChildSizeChanged(m_child);
    CPaintObject::Open();
    // An opened widget may know its picture (and so its size) only now.
    OnChildSizeChanged(m_child);
}

// The free control's rectangle wins over m_rect, which is only the copy taken by the last SetRect;
// m_rect answers alone when there is no control.
platform::Rect control_frame::GetRect() const {
    return m_object != nullptr ? ToCanvasRect(m_object->GetRect(VIEW_PANEL)) : m_rect;
}

// The result is relative to the frame's own corner. A selected frame of 100 x 60 gives (8, 8, 92,
// 52), an unselected one (0, 0, 100, 60).
platform::Rect control_frame::ChildRect(const platform::Rect& frame) {
    platform::Rect r{0, 0, frame.Width(), frame.Height()};
    if (IsSelected()) r = r.Inflate(-kBorder, -kBorder);
    return r;
}

void control_frame::SetRect(const platform::Rect& rect) {
    const platform::Rect old = m_rect;
    Invalidate();
    m_rect = rect;
    // Child windows are shifted by the distance the corner moved; a resize that keeps the corner
    // leaves them where they are.
    if (rect.left != old.left || rect.top != old.top) {
        OffsetChildWindows(platform::Point{rect.left - old.left, rect.top - old.top});
    }
    if (m_child != nullptr) m_child->SetRect(ChildRect(rect));
    Invalidate();
    if (m_object != nullptr) {
        // m_rect and the widget are already up to date at this point, which is why OnNotify can
        // drop the NC_RECT_CHANGED that arrives during the store.
        m_storing = true;
        m_object->SetRect(VIEW_PANEL, Rect{rect.left, rect.top, rect.right, rect.bottom});
        m_storing = false;
    }
}

bool control_frame::HitTest(platform::Point point) {
    const platform::Rect client = GetClientRect();
    const bool selected = IsSelected();
    if (IsEditable() && selected) {
        if (!client.Contains(point)) return false;
        // The 8 px band belongs to the frame itself, so the border and its handles can be grabbed.
        // In a selected 100 x 60 frame (4, 30) hits here, while (50, 30) goes on to the widget.
        if (!client.Inflate(-kBorder, -kBorder).Contains(point)) return true;
    }
    const platform::Rect inner = selected ? client.Inflate(-kBorder, -kBorder) : client;
    if (!inner.Contains(point) || m_child == nullptr) return false;
    const platform::Rect r = m_child->GetRect();
    // The widget expects a point relative to its own corner: with the widget at (8, 8), (20, 15)
    // becomes (12, 7).
    return m_child->HitTest(platform::Point{point.x - r.left, point.y - r.top});
}

platform::Size control_frame::GetMinSize() {
    platform::Size size = m_child != nullptr ? m_child->GetMinSize() : platform::Size{kEmptySize, kEmptySize};
    // The border counts on both sides, so a selected frame without a widget measures 20 + 16 = 36
    // each way.
    if (IsSelected()) {
        size.cx += 2 * kBorder;
        size.cy += 2 * kBorder;
    }
    return size;
}

// The argument is ignored, as GetMinSize asks m_child itself. While selected, both the rectangle
// and the minimum size include the border, so the corner can be kept as it is.
void control_frame::OnChildSizeChanged(CVisualOb* /*child*/) {
    const platform::Rect r = GetRect();
    const platform::Size m = GetMinSize();
    SetRect(platform::Rect{r.left, r.top, r.left + m.cx, r.top + m.cy});
}

// Spreads three handles along each side, the last one ending at the frame's edge. For a width of
// 100, columns 0, 1 and 2 start at 0, 46 and 92.
platform::Rect control_frame::HandleRect(int row, int column) const {
    const int x = column * (m_rect.Width() - kBorder) * 2 / 4;
    const int y = row * (m_rect.Height() - kBorder) * 2 / 4;
    return platform::Rect{x, y, x + kBorder, y + kBorder};
}

// The row sits above the low four bits, so the bottom right handle is 2 + 16 * 2 = 34. Handles
// overlap on a small frame (a width of 20 puts them at 0, 6 and 12), and the first match in row
// order wins.
int control_frame::HandleAt(platform::Point point) const {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1) continue;
            if (HandleRect(row, column).Contains(point)) return column + 16 * row;
        }
    }
    return -1;
}

void control_frame::Paint(platform::Canvas& dc) {
    if (!IsEditable() || !IsSelected()) return;
    const int w = m_rect.Width();
    const int h = m_rect.Height();
    dc.XorPattern(platform::Rect{0, 0, w, kBorder}, kHatch);
    dc.XorPattern(platform::Rect{0, h - kBorder, w, h}, kHatch);
    // The side strips lie between the top and bottom ones, because a second XOR over a corner
    // would erase the hatch there. With a height of 16 or less nothing is left between them.
    if (h > 2 * kBorder) {
        dc.XorPattern(platform::Rect{0, kBorder, kBorder, h - kBorder}, kHatch);
        dc.XorPattern(platform::Rect{w - kBorder, kBorder, w, h - kBorder}, kHatch);
    }
    if (m_child == nullptr || !m_child->TestFlags(VOF_RESIZABLE)) return;
    const platform::Brush old = dc.SelectBrush(platform::Brush::Solid(0xFFFFFF));
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1) continue;
            dc.Rectangle(HandleRect(row, column));
        }
    }
    dc.SelectBrush(old);
}

void control_frame::DoLButtonDown(unsigned flags, int x, int y) {
    if (!IsEditable()) {
        CPaintObject::DoLButtonDown(flags, x, y);
        return;
    }
    m_handle = -1;
    SelectAndFocus();
    // If the frame is still not selected after the call above, no drag starts and the mouse is not
    // captured.
    if (!IsSelected()) return;
    InteractionState* s = GetInteraction();
    if (s != nullptr) s->resizing = false;
    if (m_child != nullptr && m_child->TestFlags(VOF_RESIZABLE)) {
        const int handle = HandleAt(platform::Point{x, y});
        // A handle takes precedence over a move, so m_handle stays -1 only when the press missed
        // all eight.
        if (handle >= 0) {
            m_handle = handle;
            SetCapture();
            if (s != nullptr) s->drag_anchor = platform::Point{x, y};
            return;
        }
    }
    if (s != nullptr) s->drag_anchor = platform::Point{x, y};
    SetSelected(true);
    SetCapture();
}

void control_frame::DoMouseMove(unsigned flags, int x, int y) {
    InteractionState* s = GetInteraction();
    if (!IsEditable() || s == nullptr || GetCaptureVisual() != this) {
        CPaintObject::DoMouseMove(flags, x, y);
        return;
    }
    const int dx = x - s->drag_anchor.x;
    const int dy = y - s->drag_anchor.y;
    // Leaving here keeps a mouse event without displacement from marking the document as modified.
    if (dx == 0 && dy == 0) return;
    if (m_handle == -1) {
        if (CWndOb* host = GetHostWndOb()) host->AutoScroll(platform::Point{x, y});
        if (m_parent != nullptr) m_parent->MoveSelection(platform::Point{dx, dy});
    } else {
        platform::Rect r = GetRect();
        const platform::Size m = GetMinSize();
        // Undoes the packing of HandleAt: 34 gives column 2 and row 2. A middle handle has 1 for
        // its column or row, which matches no case below and leaves that axis alone.
        const int column = m_handle & 15;
        const int row = m_handle >> 4;
        // The opposite edge stays put and stops the dragged one at the minimum size. With left 10,
        // right 110 and a minimum width of 60, a dx of 70 stops at 50 instead of 80.
        if (column == 0) r.left = std::min(r.left + dx, r.right - m.cx);
        if (column == 2) {
            r.right = std::max(r.right + dx, r.left + m.cx);
            // Mouse positions are relative to the frame's corner. Dragging the right or bottom
            // edge leaves that corner in place, so the anchor must follow the pointer or the same
            // distance would be added again at the next event. A left or top drag moves the corner
            // itself, and the anchor stays.
            s->drag_anchor.x = x;
        }
        if (row == 0) r.top = std::min(r.top + dy, r.bottom - m.cy);
        if (row == 2) {
            r.bottom = std::max(r.bottom + dy, r.top + m.cy);
            s->drag_anchor.y = y;
        }
        SetRect(r);
    }
    if (DocumentContext* document = GetDocument()) document->SetModifiedFlag(true);
}

void control_frame::DoLButtonUp(unsigned flags, int x, int y) {
    if (!IsEditable()) {
        CPaintObject::DoLButtonUp(flags, x, y);
        return;
    }
    ReleaseMouse();
    InteractionState* s = GetInteraction();
    const bool resizing = s != nullptr && s->resizing;
    if (IsSelected() && TestFlags(VOF_MOVABLE) && !resizing && m_parent != nullptr) {
        // Converts from frame to parent coordinates: a release at (5, 6) in a frame at (100, 50)
        // drops at (105, 56).
        m_parent->DropAt(platform::Point{x + m_rect.left, y + m_rect.top});
    }
    m_handle = -1;
    SelectDoneAndFocus();
}

void control_frame::DoKeyDown(int key, int repeat, unsigned flags) {
    constexpr int kLeft = platform::VK_LEFT;
    constexpr int kDown = platform::VK_DOWN;
    if (IsEditable() && m_parent != nullptr && key >= kLeft && key <= kDown) {
        // Indexed by key - VK_LEFT, so the entries must keep the virtual-key order left, up,
        // right, down. VK_UP gives index 1, hence (0, -1).
        static constexpr platform::Point kNudge[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
        // One pixel exactly: the grid is off for the move.
        DocumentContext* document = GetDocument();
        auto* app = document != nullptr ? dynamic_cast<CKorvaneAppBase*>(document->GetApp()) : nullptr;
        const bool snap = app != nullptr && app->GetSnapToGrid();
        if (app != nullptr) app->SetSnapToGrid(false);
        m_parent->MoveSelection(kNudge[key - kLeft]);
        // Puts back the value read before the move, not simply true, so a grid that was off stays
        // off.
        if (app != nullptr) app->SetSnapToGrid(snap);
    }
    // An arrow key that has nudged the selection still reaches the base class.
    CPaintObject::DoKeyDown(key, repeat, flags);
}

}  // namespace kv
