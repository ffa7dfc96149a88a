/*
 * Keeps an integer position in step with the text of a buddy edit box. Arrow presses, timer
 * repeats and the buddy's filtered Up and Down keys all end in Step, which reads the typed number,
 * moves by one, writes the text back and then calls m_on_change. SetPos and SetRange update the
 * text without that call.
 */
#include "platform/x11/up_down.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/canvas/system_metrics.h"
#include "platform/x11/edit_box.h"

namespace kv::platform {
namespace {

constexpr int kRepeatTimer = 1;

}  // namespace

// The buddy's key filter captures this, so it must be removed before the control goes.
UpDown::~UpDown() { SetBuddy(nullptr); }

void UpDown::SetBuddy(EditBox* buddy) {
    if (m_buddy) m_buddy->m_key_filter = nullptr;
    m_buddy = buddy;
    if (!m_buddy) return;
    m_buddy->m_key_filter = [this](const KeyEvent& key) {
        if (key.vk == VK_UP) Step(+1);
        else if (key.vk == VK_DOWN) Step(-1);
        else return false;
        return true;
    };
    ShowInBuddy();
}

void UpDown::SetRange(int min, int max) {
    m_min = min;
    m_max = max;
    // A reversed range is stored as given; std::clamp needs its bounds in order, hence the min and
    // max.
    m_pos = std::clamp(m_pos, std::min(min, max), std::max(min, max));
    ShowInBuddy();
}

void UpDown::SetPos(int pos) {
    m_pos = std::clamp(pos, std::min(m_min, m_max), std::max(m_min, m_max));
    ShowInBuddy();
}

void UpDown::ShowInBuddy() {
    if (m_buddy) m_buddy->SetText(std::to_string(m_pos));
}

void UpDown::Step(int direction) {
    int pos = m_pos;
    if (m_buddy) {
        // With no number in the buddy, the step starts from m_pos.
        if (auto typed = m_buddy->Number()) pos = int(std::clamp<long>(*typed, INT_MIN, INT_MAX));
    }
    const int lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    // Clamped before the step too: with 0 to 100 and 500 typed, Down gives 99, where a single
    // clamp afterwards would give 100.
    pos = std::clamp(pos, lo, hi);
    // With a range of 10 to 0, Up turns 5 into 4, towards max.
    const int towards_max = m_max >= m_min ? direction : -direction;
    pos = std::clamp(pos + towards_max, lo, hi);
    m_pos = pos;
    ShowInBuddy();
    // Selects the whole number, so further typing replaces it.
    if (m_buddy && m_buddy->HasFocus()) m_buddy->SetSel(0, m_buddy->Text().size());
    std::function<void(int)> notify = m_on_change;
    if (notify) notify(m_pos);
}

void UpDown::OnButtonDown(int button, Point point, uint32_t) {
    if (button != 1) return;
    m_pressed = point.y < ClientRect().Height() / 2 ? +1 : -1;
    Invalidate();
    Step(m_pressed);
    // The handler called by Step may have destroyed the window, so the timer starts only if it
    // still exists.
    if (IsCreated()) SetTimer(kRepeatTimer, kFirstRepeatMs);
}

void UpDown::OnButtonUp(int button, Point, uint32_t) {
    if (button != 1 || m_pressed == 0) return;
    m_pressed = 0;
    KillTimer(kRepeatTimer);
    Invalidate();
}

void UpDown::OnTimer(int id) {
    if (id != kRepeatTimer || m_pressed == 0) return;
    // Switches from the long first delay to the short one. Set before Step, so a handler that ends
    // the press has the last word on the timer.
    SetTimer(kRepeatTimer, kRepeatMs);
    Step(m_pressed);
}

void UpDown::OnPaint(Canvas& canvas, const Rect&) {
    const Rect c = ClientRect();
    const int half = c.Height() / 2;
    canvas.DrawFrameControl({0, 0, c.right, half}, DFC_SCROLL, DFCS_SCROLLUP | (m_pressed > 0 ? DFCS_PUSHED : 0));
    canvas.DrawFrameControl({0, half, c.right, c.bottom}, DFC_SCROLL,
                            DFCS_SCROLLDOWN | (m_pressed < 0 ? DFCS_PUSHED : 0));
}

}  // namespace kv::platform
