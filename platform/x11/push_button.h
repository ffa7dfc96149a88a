#pragma once
// A drawn push button: a raised face with a centred caption, pressed while
// the left button is held over it, clicked when the button is released
// over it or when Space is pressed and released while it has the focus.
// The default button of a dialog has a dark frame around it.
//
// Threads: the GUI thread.
#include <functional>
#include <string>

#include "platform/x11/platform_window.h"

namespace kv::platform {

class PushButton : public PlatformWindow {
public:
    std::string m_text;  // stored bytes (Windows-1252)
    bool m_default = false;
    std::function<void()> m_on_click;
    // The text's font (not owned; it must outlive its use here); null: the
    // dialog font.
    const Font* m_font = nullptr;

    bool IsPressed() const { return m_pressed; }
    // Clicks the button as the user does (the handler runs).
    void Click();

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    void OnButtonDown(int button, Point point, uint32_t modifiers) override;
    void OnButtonUp(int button, Point point, uint32_t modifiers) override;
    void OnMouseMove(Point point, uint32_t modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;
    bool OnKeyUp(const KeyEvent& key) override;
    void OnFocus(bool gained) override;

private:
    void SetPressed(bool pressed);

    bool m_pressed = false;
    bool m_mouse_down = false;
    bool m_space_down = false;
};

}  // namespace kv::platform
