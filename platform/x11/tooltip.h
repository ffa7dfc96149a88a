#pragma once
// A tooltip for the windows of a panel: the owner relays its mouse moves and
// presses; once the pointer has rested kRestMs on one point, the text
// callback is asked for the text there, and a non-empty text shows in a
// small popup window under the pointer, broken at blanks to the maximum
// width. A move or a press hides it (and a move starts a new rest).
//
// Threads: the GUI thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/x11/platform_window.h"

namespace kv::platform {

class WindowSystem;

class Tooltip {
public:
    static constexpr int kRestMs = 500;
    static constexpr int kDefaultMaxWidth = 128;
    // Inner space between the frame and the text.
    static constexpr int kPadding = 2;
    // Below the pointer's hot spot, clear of the pointer's picture.
    static constexpr int kOffsetY = 20;

    Tooltip();
    ~Tooltip();
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    // The text at a point of the owner window (its client coordinates);
    // empty: no tip there.
    std::function<std::string(PlatformWindow& owner, Point point)> m_need_text;

    // Texts wider than this (pixels) wrap onto further lines.
    void SetMaxWidth(int pixels) { m_max_width = pixels > 0 ? pixels : kDefaultMaxWidth; }
    int MaxWidth() const { return m_max_width; }

    // The owner's mouse events. The owner must outlive the tip or call Hide
    // before it goes.
    void RelayMove(PlatformWindow& owner, Point point);
    void RelayButton();
    void Hide();

    bool IsShown() const;
    const std::string& Text() const { return m_text; }
    // The popup while shown (null otherwise).
    PlatformWindow* Window() const;

private:
    class TipWindow;
    void StopRest();
    void Show();

    WindowSystem* m_system = nullptr;
    PlatformWindow* m_owner = nullptr;
    Point m_point;
    int m_rest_timer = 0;
    int m_max_width = kDefaultMaxWidth;
    std::string m_text;
    std::unique_ptr<TipWindow> m_window;
};

}  // namespace kv::platform
