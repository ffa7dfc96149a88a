/*
 * Frames one module and keeps its on-screen place and the module's stored rectangle in step. Open
 * observes the module, creates the content group, has the module fill it and then sizes the
 * border; AddChild routes the widgets into that group by way of m_content, which is null while the
 * frame is closed. A later SetRect writes the place back to the module. Moves and highlight
 * changes are passed on to the group's children so that plug labels can follow.
 */
#include "gui/frames/ctl_wnd.h"

#include <algorithm>
#include <memory>

#include "base/notifier.h"
#include "document/app/korvane_app_base.h"
#include "document/containers/control.h"
#include "document/model/document_seam.h"
#include "document/modules/cug.h"
#include "gui/visuals/group.h"
#include "platform/canvas/system_metrics.h"
#include "platform/x11/virtual_key.h"

namespace kv {

Ctl_Wnd::Ctl_Wnd(CUG& module, int view_kind) : m_module(module), m_view_kind(view_kind) {
    SetFlags(VOF_OWNED | VOF_MOVABLE | VOF_FOCUSABLE | VOF_TOOLTIP | VOF_CHILDREN_WHEN_LOCKED, true);
    // Set directly, since SetRect would write the rectangle back into the module.
    m_rect = ToCanvasRect(module.GetRect(view_kind));
}

Ctl_Wnd::~Ctl_Wnd() { Close(); }

CDocOb* Ctl_Wnd::GetDocOb() { return &m_module; }

void Ctl_Wnd::OnNotify(Notifier* source, int code, intptr_t data) {
    if (code == NC_NAME_CHANGED) return;
    if (code == NC_HIGHLIGHT_CHANGED) NotifyPlugLabels(NC_PLUG_HIGHLIGHT, data);
    CBorder::OnNotify(source, code, data);
}

std::string Ctl_Wnd::GetTooltipText() {
    auto* control = dynamic_cast<CControl*>(&m_module);
    if (control == nullptr) return {};
    std::string text = control->GetHint();
    if (!text.empty()) text += " : ";
    return text + control->GetPatchText(-1);
}

void Ctl_Wnd::Open() {
    m_module.AddNotifiable(this);
    auto* content = new CGroup;
    content->SetGaps(0, 0);
    content->SetFlags(VOF_OWNED | VOF_PARENT_TOOLTIP, true);
    // Set before the calls below because AddChild depends on it: the group itself goes to the
    // border, and what BuildVisual adds goes into the group's rows.
    m_content = content;
    SetChild(content);
    m_module.BuildVisual(this);

    const platform::Rect r = ToCanvasRect(m_module.GetRect(m_view_kind));
    // Measured after BuildVisual, since the widgets decide the minimum. A stored 200 x 50 with a
    // minimum of 120 x 80 opens at 200 x 80 when resizable, otherwise at 120 x 80.
    const platform::Size min = GetMinSize();
    int width = min.cx;
    int height = min.cy;
    if (TestFlags(VOF_RESIZABLE)) {
        width = std::max(width, r.Width());
        height = std::max(height, r.Height());
    }
    // Opening shows the stored place; it stores nothing back.
    CBorder::SetRect(platform::Rect{r.left, r.top, r.left + width, r.top + height});
    CBorder::Open();
}

void Ctl_Wnd::Close() {
    CBorder::Close();
    m_content = nullptr;  // deleted with the owned children
}

void Ctl_Wnd::SetRect(const platform::Rect& rect) {
    CBorder::SetRect(rect);
    // Read back instead of using the argument, so the module stores the rectangle the border
    // really has.
    const platform::Rect r = GetRect();
    m_module.SetRect(m_view_kind, Rect{r.left, r.top, r.right, r.bottom});
    NotifyPlugLabels(NC_PLUG_MOVED, 0);
}

void Ctl_Wnd::AddChild(CVisualOb* child, bool at_front) {
    if (child == nullptr) return;
    if (m_content == nullptr || child == m_content) {
        CBorder::AddChild(child, at_front);
        return;
    }
    m_content->AddItem(child, m_content->GetNextRow(), 0);
}

void Ctl_Wnd::DoKeyDown(int key, int repeat, unsigned flags) {
    platform::Point delta{0, 0};
    switch (key) {
        case platform::VK_LEFT: delta = {-1, 0}; break;
        case platform::VK_UP: delta = {0, -1}; break;
        case platform::VK_RIGHT: delta = {1, 0}; break;
        case platform::VK_DOWN: delta = {0, 1}; break;
        default: break;
    }
    if ((delta.x != 0 || delta.y != 0) && m_parent != nullptr) {
        DocumentContext* document = m_module.GetDocument();
        auto* app = document != nullptr ? dynamic_cast<CKorvaneAppBase*>(document->GetApp()) : nullptr;
        // Snapping would swallow or enlarge a one-pixel step, so the user's setting is remembered,
        // switched off for the move and put back.
        const bool snap = app != nullptr && app->GetSnapToGrid();
        if (app != nullptr) app->SetSnapToGrid(false);
        m_parent->MoveSelection(delta);
        if (app != nullptr) app->SetSnapToGrid(snap);
    }
    CBorder::DoKeyDown(key, repeat, flags);
}

void Ctl_Wnd::Paint(platform::Canvas& dc) {
    if (TestFlags(VOF_FILL_BACKGROUND)) dc.FillSolidRect(GetClientRect(), platform::GetSysColor(platform::COLOR_BTNFACE));
    CBorder::Paint(dc);
}

void Ctl_Wnd::NotifyPlugLabels(int code, intptr_t data) {
    if (m_content == nullptr) return;
    std::unique_ptr<it_visual_ob> it(m_content->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) {
        // Each child of the group gets the code, with a null source; those that are not plug
        // labels have to cope with it.
        it->CurrentItem()->OnNotify(nullptr, code, data);
    }
}

}  // namespace kv
