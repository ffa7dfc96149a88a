/*
 * Edits a string of bytes through two offsets, an anchor and a caret; the selection is what lies
 * between them, in either order. Keys, clicks and focus move that pair, and typed or deleted text
 * goes through Replace, which swaps the selected range and sends the change notice. Pixel
 * positions come from measuring the text before an offset, less m_scroll_x, which ScrollToCaret
 * corrects after a move. Multi-line mode skips editing and scrolling and draws the text wrapped.
 */
#include "platform/x11/edit_box.h"

#include <algorithm>
#include <charconv>

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"

namespace kv::platform {

const Font& EditBox::TextFont() const { return m_font != nullptr ? *m_font : DialogFont(); }

void EditBox::SetText(std::string text) {
    m_text = std::move(text);
    m_anchor = m_caret = 0;
    m_scroll_x = 0;
    Invalidate();
}

// Trims blanks, then requires the rest to be one number: " +12 " has b = 1 and e = 3, leaving
// "+12", which gives 12. Empty or blank text gives no value.
std::optional<long> EditBox::Number() const {
    size_t b = m_text.find_first_not_of(' ');
    size_t e = m_text.find_last_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    long value = 0;
    const char* first = m_text.data() + b;
    const char* last = m_text.data() + e + 1;
    // from_chars does not accept a plus sign, so it is stepped over here.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The ptr test rejects trailing characters, as in "12a"; ec reports a missing number or one
    // too large for long.
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

void EditBox::SetSel(size_t start, size_t end) {
    // start may lie after end; the caret then sits at the left of the selection.
    m_anchor = std::min(start, m_text.size());
    m_caret = std::min(end, m_text.size());
    ScrollToCaret();
    Invalidate();
}

// Edge and margin take 3 pixels at each side but only 2 at top and bottom: a 100 x 20 box leaves
// (3, 2) to (97, 18).
Rect EditBox::TextRect() const { return ClientRect().Inflate(-(kBorder + kMargin), -kBorder); }

int EditBox::XOf(size_t index) const {
    return TextFont().GetTextExtent(std::string_view(m_text).substr(0, index)).cx;
}

size_t EditBox::IndexAt(int x) const {
    // The boundary nearest x (in text coordinates).
    size_t best = 0;
    // With boundaries at 0, 8 and 16, x = 11 is 11, 3 and 5 away, so index 1 wins. A tie keeps the
    // left one, and an x before the text gives 0.
    int best_d = std::abs(x);
    for (size_t i = 1; i <= m_text.size(); ++i) {
        const int d = std::abs(XOf(i) - x);
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

void EditBox::ScrollToCaret() {
    if (m_multi_line) return;
    const int width = std::max(1, TextRect().Width());
    const int x = XOf(m_caret);
    // Scrolls just far enough to leave a column for the caret: with width 50 and x = 60 the scroll
    // becomes 11, placing the caret in column 49, the last one.
    if (x - m_scroll_x > width - 1) m_scroll_x = x - width + 1;
    if (x < m_scroll_x) m_scroll_x = x;
    m_scroll_x = std::max(0, m_scroll_x);
}

void EditBox::MoveCaret(size_t to, bool extend) {
    // The clamp lets the Right key pass m_caret + 1 at the end of the text.
    m_caret = std::min(to, m_text.size());
    if (!extend) m_anchor = m_caret;
    ScrollToCaret();
    Invalidate();
}

void EditBox::Replace(const std::string& with) {
    const size_t b = SelStart(), e = SelEnd();
    std::string next = m_text.substr(0, b) + with + m_text.substr(e);
    // An edit that would exceed the limit is refused whole: text, selection and modified flag
    // stay, and no notice goes out.
    if (next.size() > m_limit) return;
    m_text = std::move(next);
    m_anchor = m_caret = b + with.size();
    m_modified = true;
    // The text may have grown shorter than what is scrolled off.
    m_scroll_x = std::min(m_scroll_x, std::max(0, XOf(m_text.size()) - TextRect().Width() + 1));
    ScrollToCaret();
    Invalidate();
    std::function<void()> notify = m_on_change;
    if (notify) notify();
}

bool EditBox::OnKeyDown(const KeyEvent& key) {
    // Runs before the multi-line test, so the filter sees keys in that mode too.
    if (m_key_filter && m_key_filter(key)) return true;
    if (m_multi_line) return false;
    const bool shift = key.Shift();
    switch (key.vk) {
        case VK_LEFT:
            // Without Shift a selection collapses to its edge instead of moving a character: for 2
            // to 5, Left goes to 2 and Right to 5.
            if (!shift && m_anchor != m_caret) MoveCaret(SelStart(), false);
            else MoveCaret(m_caret > 0 ? m_caret - 1 : 0, shift);
            return true;
        case VK_RIGHT:
            if (!shift && m_anchor != m_caret) MoveCaret(SelEnd(), false);
            else MoveCaret(m_caret + 1, shift);
            return true;
        case VK_HOME: MoveCaret(0, shift); return true;
        case VK_END: MoveCaret(m_text.size(), shift); return true;
        case VK_BACK:
            if (m_read_only) return true;
            // With nothing selected, the previous byte is selected first, so Replace handles both
            // cases. At offset 0 the selection stays empty and no change is reported.
            if (m_anchor == m_caret && m_caret > 0) m_anchor = m_caret - 1;
            if (m_anchor != m_caret) Replace("");
            return true;
        case VK_DELETE:
            if (m_read_only) return true;
            if (m_anchor == m_caret && m_caret < m_text.size()) m_anchor = m_caret + 1;
            if (m_anchor != m_caret) Replace("");
            return true;
        default: return false;
    }
}

bool EditBox::OnChar(const KeyEvent& key) {
    if (m_multi_line) return false;
    // Control characters (Backspace, Tab, Enter, Escape) are not text.
    if (key.character < 0x20 || key.character == 0x7F || key.character > 0xFF || key.Ctrl()) return false;
    if (!m_read_only) Replace(std::string(1, char(key.character)));
    return true;
}

void EditBox::OnButtonDown(int button, Point point, uint32_t) {
    if (button != 1) return;
    if (!HasFocus()) {
        SetFocus();  // selects the whole text
        return;
    }
    if (m_multi_line) return;
    // Converts to text coordinates: a click at 20 with the text starting at 3 and scrolled by 11
    // gives 28.
    MoveCaret(IndexAt(point.x - TextRect().left + m_scroll_x), false);
}

void EditBox::OnFocus(bool gained) {
    if (gained) {
        m_anchor = 0;
        m_caret = m_text.size();
        ScrollToCaret();
    }
    Invalidate();
}

void EditBox::OnPaint(Canvas& canvas, const Rect&) {
    Rect r = ClientRect();
    const bool grey = m_read_only && !m_multi_line;
    canvas.FillSolidRect(r, GetSysColor(grey || m_multi_line ? COLOR_BTNFACE : COLOR_WINDOW));
    canvas.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
    canvas.SelectFont(&TextFont());
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const Rect text = TextRect();
    // Keeps text that is scrolled out at either side from being drawn over the edge.
    canvas.IntersectClipRect(text);
    if (m_multi_line) {
        Rect t = text;
        canvas.DrawText(m_text, t, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        return;
    }
    const int y = text.top + (text.Height() - TextFont().Height()) / 2;
    const int x0 = text.left - m_scroll_x;
    const size_t b = SelStart(), e = SelEnd();
    const bool show_sel = HasFocus() && b != e;
    if (!show_sel) {
        canvas.TextOut(x0, y, m_text);
    } else {
        const std::string_view all(m_text);
        canvas.TextOut(x0, y, all.substr(0, b));
        // Both ends are measured from the start of the text, as the caret is, so highlight and
        // caret line up.
        const int sx = x0 + XOf(b), ex = x0 + XOf(e);
        canvas.FillSolidRect({sx, y, ex, y + TextFont().Height()}, GetSysColor(COLOR_HIGHLIGHT));
        canvas.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        canvas.TextOut(sx, y, all.substr(b, e - b));
        canvas.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        canvas.TextOut(ex, y, all.substr(e));
    }
    if (HasFocus() && !m_read_only) {
        // The caret: steady, so pictures of the box repeat.
        const int cx = x0 + XOf(m_caret);
        canvas.FillSolidRect({cx, y, cx + 1, y + TextFont().Height()}, GetSysColor(COLOR_WINDOWTEXT));
    }
}

}  // namespace kv::platform
