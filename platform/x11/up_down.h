#pragma once
// A drawn up-down control: two arrow buttons, one above the other, that
// step an integer position within a range and write it into a buddy edit
// box as decimal text. Each step starts from the number the buddy shows
// (so a typed value counts), clamped to the range. The buddy's Up and
// Down keys step as the arrows do. Held arrows repeat (first after
// kFirstRepeatMs, then every kRepeatMs).
//
// Threads: the GUI thread.
#include <functional>

#include "platform/x11/platform_window.h"

namespace kv::platform {

class EditBox;

class UpDown : public PlatformWindow {
public:
    static constexpr int kFirstRepeatMs = 400;
    static constexpr int kRepeatMs = 50;

    ~UpDown() override;
    // The position changed by the user (after the buddy's text).
    std::function<void(int pos)> m_on_change;

    // The buddy (not owned; it must outlive this control or be replaced);
    // null: none. Its text shows the position from now on.
    void SetBuddy(EditBox* buddy);
    EditBox* Buddy() const { return m_buddy; }
    // Up moves towards max. A range with max < min counts down.
    void SetRange(int min, int max);
    void SetPos(int pos);
    using PlatformWindow::SetPos;
    int Pos() const { return m_pos; }
    // One step up (+1) or down (-1), as a click on an arrow.
    void Step(int direction);

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    void OnButtonDown(int button, Point point, uint32_t modifiers) override;
    void OnButtonUp(int button, Point point, uint32_t modifiers) override;
    void OnTimer(int id) override;

private:
    void ShowInBuddy();

    EditBox* m_buddy = nullptr;
    int m_min = 0, m_max = 100, m_pos = 0;
    int m_pressed = 0;  // +1 top arrow, -1 bottom arrow, 0 none
};

}  // namespace kv::platform
