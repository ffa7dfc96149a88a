/*
 * Turns a left mouse press or a press of Space into a click on release. Each kind of press has its
 * own flag, while m_pressed holds only the look they share. Moves and releases outside the button
 * matter too, and reach it through the capture a pressed button gets.
 */
#include "platform/x11/push_button.h"

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"

namespace kv::platform {

void PushButton::Click() {
    // The handler may destroy the button (a dialog closing): copy it first.
    std::function<void()> handler = m_on_click;
    if (handler) handler();
}

void PushButton::OnPaint(Canvas& canvas, const Rect&) {
    Rect r = ClientRect();
    canvas.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    if (m_default) {
        canvas.FrameRect(r, Brush::Solid(GetSysColor(COLOR_WINDOWFRAME)));
        // The frame takes one pixel on each side, so the face shrinks to fit inside it.
        r = r.Inflate(-1, -1);
    }
    canvas.DrawFrameControl(r, DFC_BUTTON, DFCS_BUTTONPUSH | (m_pressed ? DFCS_PUSHED : 0));
    canvas.SelectFont(m_font != nullptr ? m_font : &DialogFont());
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    Rect text = m_pressed ? r.Offset(1, 1) : r;
    canvas.DrawText(m_text, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (HasFocus()) canvas.DrawFocusRect(r.Inflate(-3, -3));
}

void PushButton::SetPressed(bool pressed) {
    // Mouse moves and key repeats call this again and again; only a real change repaints.
    if (pressed == m_pressed) return;
    m_pressed = pressed;
    Invalidate();
}

void PushButton::OnButtonDown(int button, Point, uint32_t) {
    if (button != 1) return;
    SetFocus();
    m_mouse_down = true;
    SetPressed(true);
}

void PushButton::OnMouseMove(Point point, uint32_t) {
    if (m_mouse_down) SetPressed(ClientRect().Contains(point));
}

void PushButton::OnButtonUp(int button, Point point, uint32_t) {
    if (button != 1 || !m_mouse_down) return;
    m_mouse_down = false;
    SetPressed(false);
    // The click comes last, with the press already cleared, because its handler may destroy the
    // button.
    if (ClientRect().Contains(point)) Click();
}

bool PushButton::OnKeyDown(const KeyEvent& key) {
    if (key.vk != VK_SPACE) return false;
    m_space_down = true;
    SetPressed(true);
    return true;
}

bool PushButton::OnKeyUp(const KeyEvent& key) {
    if (key.vk != VK_SPACE || !m_space_down) return false;
    m_space_down = false;
    SetPressed(false);
    Click();
    return true;
}

void PushButton::OnFocus(bool gained) {
    if (!gained) {
        // Forgetting the press means that a Space released after the focus has left does not
        // click. A mouse press goes on and keeps its look.
        m_space_down = false;
        if (!m_mouse_down) SetPressed(false);
    }
    Invalidate();
}

}  // namespace kv::platform
