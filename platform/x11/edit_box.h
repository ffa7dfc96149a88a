#pragma once
// A drawn edit box. Single-line: typing replaces the selection, Backspace
// and Delete remove the selection or one character, Left/Right move the
// caret (with Shift they extend the selection), Home/End go to the ends;
// gaining the focus selects the whole text; the text scrolls sideways to
// keep the caret in view; 1-pixel margins. Multi-line: read-only, the text
// centred and broken at blanks. Enter, Tab and Escape are left to the
// parents (a dialog's keys).
//
// Threads: the GUI thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/x11/platform_window.h"

namespace kv::platform {

class EditBox : public PlatformWindow {
public:
    static constexpr int kMargin = 1;
    static constexpr int kBorder = 2;  // the sunken edge

    bool m_read_only = false;
    bool m_multi_line = false;  // read-only, centred, broken at blanks
    // The longest text typing makes (bytes).
    size_t m_limit = 30000;
    // The user changed the text.
    std::function<void()> m_on_change;
    // Sees each key down first; true: used (an up-down's arrow keys).
    std::function<bool(const KeyEvent&)> m_key_filter;
    // The text's font (not owned; it must outlive its use here); null: the
    // dialog font.
    const Font* m_font = nullptr;
    const Font& TextFont() const;

    // Sets the text (stored bytes), caret at the start; no change notice.
    void SetText(std::string text);
    const std::string& Text() const { return m_text; }
    // The decimal integer the text holds (blanks around allowed).
    std::optional<long> Number() const;
    void SetSel(size_t start, size_t end);
    size_t SelStart() const { return std::min(m_anchor, m_caret); }
    size_t SelEnd() const { return std::max(m_anchor, m_caret); }
    size_t Caret() const { return m_caret; }
    bool Modified() const { return m_modified; }
    void ClearModified() { m_modified = false; }
    // How far the text is scrolled left (pixels).
    int ScrollX() const { return m_scroll_x; }

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    void OnButtonDown(int button, Point point, uint32_t modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;
    bool OnChar(const KeyEvent& key) override;
    void OnFocus(bool gained) override;

private:
    Rect TextRect() const;
    int XOf(size_t index) const;
    size_t IndexAt(int x) const;
    void MoveCaret(size_t to, bool extend);
    void Replace(const std::string& with);
    void ScrollToCaret();

    std::string m_text;
    size_t m_anchor = 0;
    size_t m_caret = 0;
    int m_scroll_x = 0;
    bool m_modified = false;
};

}  // namespace kv::platform
