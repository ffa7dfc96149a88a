/*
 * Keeps one caption and repaints the whole client area for it, background first, so a shorter
 * caption leaves no trace of a longer one.
 */
#include "platform/x11/static_text.h"

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"

namespace kv::platform {

void StaticText::SetText(std::string text) {
    m_text = std::move(text);
    Invalidate();
}

void StaticText::OnPaint(Canvas& canvas, const Rect&) {
    Rect r = ClientRect();
    canvas.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    canvas.SelectFont(&DialogFont());
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    // DT_NOPREFIX draws an ampersand as itself.
    canvas.DrawText(m_text, r, m_align | DT_WORDBREAK | DT_NOPREFIX);
}

}  // namespace kv::platform
