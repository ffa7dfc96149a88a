/*
 * Draws a titled frame out of pieces of one skin picture and keeps the document's box in step with
 * the visual. Open fetches the picture and Close drops it; painting and hit-testing both depend on
 * it. FrameRect sets where the frame lies, pushed down to leave room for the title, and Paint
 * fills it with corners, title and repeated line pieces. HitTest works out its own, wider border
 * from the same thickness and character height.
 */
#include "gui/panel_objects/panel_box_wnd.h"

#include <algorithm>
#include <string>

#include "document/containers/panel_objects.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_scope.h"
#include "gui/skins/skin_info.h"

namespace kv {

namespace {

// Draws the part sx, sy, w x h repeatedly along x from x0 to x1 (the last
// copy cut to fit); nothing for a part of no width.
void RepeatAcross(const CAnimBitmap& p, platform::Canvas& dc, int x0, int x1, int y, int w, int h, int sx,
                  int sy) {
    // A step of 0 would never move x on and the loop would not end, hence the early return. From 0
    // to 25 with w = 10 the copies are 10, 10 and 5 wide.
    if (w <= 0 || h <= 0) return;
    for (int x = x0; x < x1; x += w) p.DrawPart(dc, x, y, std::min(w, x1 - x), h, sx, sy);
}

void RepeatDown(const CAnimBitmap& p, platform::Canvas& dc, int x, int y0, int y1, int w, int h, int sx, int sy) {
    if (w <= 0 || h <= 0) return;
    for (int y = y0; y < y1; y += h) p.DrawPart(dc, x, y, w, std::min(h, y1 - y), sx, sy);
}

}  // namespace

CPanelBoxWnd::CPanelBoxWnd(CPanelBox2* box) : m_box(box) {
    SetFlags(VOF_RESIZABLE | VOF_OWNED | VOF_MOVABLE | VOF_FOCUSABLE | VOF_CHILDREN_WHEN_LOCKED, true);
    if (m_box) {
        m_rect = ToCanvasRect(m_box->GetRect(VIEW_PANEL));
        m_box->AddNotifiable(this);
    }
}

CPanelBoxWnd::~CPanelBoxWnd() {
    CPanelBoxWnd::Close();
    m_lines.reset();
    if (m_box) m_box->RemoveNotifiable(this);
}

void CPanelBoxWnd::OnNotify(Notifier* source, int code, intptr_t data) {
    CPaintObject::OnNotify(source, code, data);
    // Paint reads the name from the box afresh, so a repaint is enough to show the new title.
    if (code == NC_NAME_CHANGED) Invalidate();
}

CDocOb* CPanelBoxWnd::GetDocOb() { return m_box; }

void CPanelBoxWnd::Open() {
    SkinInfo* skin = GetSkin();
    m_lines = skin ? skin->GetImage("lines", 0) : nullptr;
    if (!m_lines || m_lines->IsEmpty()) {
        m_lines.reset();
        return;
    }
    if (m_box) m_box->AddNotifiable(this);
    CPaintObject::Open();
}

void CPanelBoxWnd::Close() {
    CPaintObject::Close();
    // Without the picture HitTest answers false and Paint returns at once, until the next Open
    // fetches it again.
    m_lines.reset();
}

void CPanelBoxWnd::SetRect(const platform::Rect& rect) {
    CPaintObject::SetRect(rect);
    if (m_box) m_box->SetRect(VIEW_PANEL, Rect{rect.left, rect.top, rect.right, rect.bottom});
}

int CPanelBoxWnd::TitleCharHeight() {
    SkinInfo* skin = GetSkin();
    const std::shared_ptr<const FontCache> font = skin ? skin->GetFont("panel_group") : nullptr;
    return font ? font->CharHeight() : 0;
}

platform::Rect CPanelBoxWnd::FrameRect(int char_height) const {
    const int thickness = m_lines ? m_lines->Width() - m_lines->m_frame_width : 0;
    // Integer division drops the remainder: with a thickness of 4 and a character height of 14,
    // half is 2 and quarter is 3, so the frame starts at y = 2 + 6 = 8.
    const int half = thickness / 2, quarter = char_height / 4;
    const platform::Rect client{0, 0, m_rect.Width(), m_rect.Height()};
    return {client.left + half, client.top + half + 2 * quarter, client.right - half, client.bottom - half};
}

bool CPanelBoxWnd::HitTest(platform::Point point) {
    if (!IsEditable() || !m_lines) return false;
    if (!GetClientRect().Contains(point)) return false;
    const int thickness = m_lines->Width() - m_lines->m_frame_width;
    const int inset = thickness + 4, quarter = TitleCharHeight() / 4;
    const platform::Rect client = GetClientRect();
    // With a thickness of 4, quarter 3 and a client area of 100 x 80, inset is 8 and inner runs
    // from (8, 14) to (92, 72). A click at (50, 40) falls inside it and is refused, one at (50, 5)
    // on the title is taken.
    const platform::Rect inner{client.left + inset, client.top + inset + 2 * quarter, client.right - inset,
                               client.bottom - inset};
    return !inner.Contains(point);
}

void CPanelBoxWnd::Paint(platform::Canvas& dc) {
    if (!m_lines || !IsOpen()) return;
    const CAnimBitmap& p = *m_lines;
    const int fw = p.m_frame_width, fh = p.m_frame_height;
    const int L = p.m_segment_count;
    const int T = p.Width() - fw;
    const int a = fw / 2, h = fh / 2;
    const std::string title = m_box ? m_box->GetName() : std::string();

    SkinFontScope font(GetSkin(), dc, "panel_group", platform::TA_LEFT | platform::TA_TOP);
    const platform::Rect f = FrameRect(font.Font().CharHeight());
    const int left = f.left, top = f.top, right = f.right, bottom = f.bottom;

    // 1. The corners.
    p.DrawPart(dc, left, top, a, h, 0, 0);
    // The + 1 steps over the middle column of an odd frame size: with fw = 21 the left quarter
    // takes columns 0 to 9 and the right one 11 to 20.
    p.DrawPart(dc, right - a, top, a, h, fw / 2 + 1, 0);
    p.DrawPart(dc, left, bottom - h, a, h, 0, fh / 2 + 1);
    p.DrawPart(dc, right - a, bottom - h, a, h, fw / 2 + 1, fh / 2 + 1);

    // 2. The title between its end caps.
    int x = left + a;
    if (!title.empty()) {
        p.DrawPart(dc, x, top, L, T, fw - L, fh);
        const int title_x = left + a + 2 * L;
        // The text starts at y = 0 while the frame's top lies about half a character height lower,
        // so the line meets the title near its middle.
        dc.TextOut(title_x, 0, title);
        const int title_width = dc.GetTextExtent(title).cx;
        // The cap may not run into the right corner. With left = 2, a = 10, L = 5 and a title 40
        // wide, title_x is 22, the cap starts at 67 and the line goes on at x = 72, just behind
        // it. A long title pushes x past right - a, and then no top line is drawn.
        const int cap_x = std::min(right - a - L, title_x + title_width + L);
        p.DrawPart(dc, cap_x, top, L, T, 0, fh);
        x = title_x + title_width + 2 * L;
    }
    font.Restore();

    // 3, 4. The top and bottom lines.
    const int middle = fw - 2 * L;
    RepeatAcross(p, dc, x, right - a, top, middle, T, L, fh);
    RepeatAcross(p, dc, left + a, right - a, bottom - T, middle, T, L, fh);
    // 5. The sides.
    const int side = fh - 2 * L;
    RepeatDown(p, dc, left, top + h, bottom - h, T, side, fw, L);
    RepeatDown(p, dc, right - T, top + h, bottom - h, T, side, fw, L);

    CPaintObject::Paint(dc);
}

}  // namespace kv
