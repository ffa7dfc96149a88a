#pragma once
// A message box drawn in a top-level window: the text broken at blanks to
// at most kTextWidth pixels, and a row of buttons under it (the request's
// own, then its extra actions). Enter presses the first button, Escape and
// the frame's close button answer the box's way out (Cancel where there is
// one, No in a Yes/No box, OK in an OK box). Pressing an action button runs
// its function and answers the box's first button.
//
// The window destroys itself on the server when answered; the object is
// freed by its owner.
//
// Threads: the GUI thread.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/messages/message_sink.h"
#include "platform/x11/platform_window.h"
#include "platform/x11/push_button.h"

namespace kv::platform {

class MessageBoxWindow : public PlatformWindow {
public:
    static constexpr int kTextWidth = 320;
    static constexpr int kMargin = 12;
    static constexpr int kButtonWidth = 75;
    static constexpr int kButtonHeight = 23;
    static constexpr int kButtonGap = 6;

    // Opens the box with its top-left corner at position on the screen.
    // on_answer runs once, when the box is answered. False when the window
    // cannot be made.
    bool Open(WindowSystem& system, const MessageRequest& request, Point position,
              std::function<void(MsgAnswer)> on_answer = nullptr);

    const MessageRequest& Request() const { return m_request; }
    std::optional<MsgAnswer> Answer() const { return m_answer; }
    // The buttons in order (the request's, then the actions').
    const std::vector<std::unique_ptr<PushButton>>& Buttons() const { return m_buttons; }
    // The answer Escape and closing give.
    static MsgAnswer WayOut(MsgButtons buttons);

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    bool OnKeyDown(const KeyEvent& key) override;
    void OnClose() override;

private:
    void Finish(MsgAnswer answer);

    MessageRequest m_request;
    Rect m_text_rect;
    std::vector<std::unique_ptr<PushButton>> m_buttons;
    std::function<void(MsgAnswer)> m_on_answer;
    std::optional<MsgAnswer> m_answer;
};

}  // namespace kv::platform
