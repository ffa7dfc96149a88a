/*
 * Builds a message box sized to its text and buttons, and reports one answer through a callback.
 * Open copies the request, measures, creates the window and its child buttons, and returns without
 * waiting for the user. Buttons, Escape and closing the window all lead to Finish, which stores
 * the answer, destroys the window and then calls back. The order of the buttons matters: the first
 * is the default, which Return clicks when none has the focus.
 */
#include "platform/x11/message_box_window.h"

#include <algorithm>
#include <utility>

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

struct ButtonSpec {
    const char* text;
    MsgAnswer answer;
};

std::vector<ButtonSpec> ButtonsOf(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok: return {{"OK", MsgAnswer::Ok}};
        case MsgButtons::OkCancel: return {{"OK", MsgAnswer::Ok}, {"Cancel", MsgAnswer::Cancel}};
        case MsgButtons::YesNo: return {{"Yes", MsgAnswer::Yes}, {"No", MsgAnswer::No}};
        case MsgButtons::YesNoCancel:
            return {{"Yes", MsgAnswer::Yes}, {"No", MsgAnswer::No}, {"Cancel", MsgAnswer::Cancel}};
    }
    // Reached only by a value outside the enumerators, so that a box still has a button.
    return {{"OK", MsgAnswer::Ok}};
}

}  // namespace

// The answer for leaving without a button: Cancel where it is offered, otherwise No, or Ok where
// that is the only choice.
MsgAnswer MessageBoxWindow::WayOut(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok: return MsgAnswer::Ok;
        case MsgButtons::YesNo: return MsgAnswer::No;
        case MsgButtons::OkCancel:
        case MsgButtons::YesNoCancel: return MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}

bool MessageBoxWindow::Open(WindowSystem& system, const MessageRequest& request, Point position,
                            std::function<void(MsgAnswer)> on_answer) {
    // Kept as a copy because painting and the button handlers read it after Open has returned.
    m_request = request;
    m_on_answer = std::move(on_answer);
    m_answer.reset();
    m_buttons.clear();

    // The text's size in the dialog font, broken to the text width.
    Canvas measure(1, 1);
    measure.SelectFont(&DialogFont());
    Rect text{0, 0, kTextWidth, 0};
    // DT_CALCRECT only measures and sets the rectangle, so a canvas of one pixel is enough.
    measure.DrawText(request.text, text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);

    const std::vector<ButtonSpec> specs = ButtonsOf(request.buttons);
    const int count = int(specs.size() + request.actions.size());
    std::vector<int> widths;
    widths.assign(specs.size(), kButtonWidth);
    for (const MessageAction& a : request.actions)
        widths.push_back(std::max(kButtonWidth, DialogFont().GetTextExtent(a.text).cx + 2 * kMargin));
    // There is one gap fewer than buttons: three of 80 with gaps of 8, say, take 2 * 8 + 240 =
    // 256.
    int row = (count - 1) * kButtonGap;
    for (int w : widths) row += w;

    const int width = std::max(text.Width(), row) + 2 * kMargin;
    // An empty text still gets the height of one line.
    const int height = kMargin + std::max(text.Height(), DialogFont().Height()) + kMargin + kButtonHeight + kMargin;
    // On failure no button has been made, and the callback is not called.
    if (!CreateTopLevel(system, {position.x, position.y, position.x + width, position.y + height},
                        WindowBackend::TopLevel::Dialog, request.caption))
        return false;
    m_text_rect = {kMargin, kMargin, width - kMargin, kMargin + text.Height()};

    int x = (width - row) / 2;
    const int y = height - kMargin - kButtonHeight;
    for (int i = 0; i < count; ++i) {
        auto button = std::make_unique<PushButton>();
        const bool own = i < int(specs.size());
        button->m_text = own ? specs[size_t(i)].text : request.actions[size_t(i) - specs.size()].text;
        button->m_default = i == 0;
        if (own) {
            const MsgAnswer answer = specs[size_t(i)].answer;
            button->m_on_click = [this, answer] { Finish(answer); };
        } else {
            // The index leads into m_request, the box's own copy, so the handler does not depend
            // on the caller's request. The action runs first and Finish follows; an empty action
            // just finishes.
            const size_t action = size_t(i) - specs.size();
            button->m_on_click = [this, action] {
                const std::function<void()> run = m_request.actions[action].action;
                if (run) run();
                Finish(DefaultAnswer(m_request.buttons));
            };
        }
        button->Create(system, this, {x, y, x + widths[size_t(i)], y + kButtonHeight}, 1000 + i);
        x += widths[size_t(i)] + kButtonGap;
        m_buttons.push_back(std::move(button));
    }
    // The box itself takes the focus, so Return reaches OnKeyDown and clicks the first button.
    SetFocus();
    return true;
}

// The first answer wins. m_answer is set before Destroy, so a call that comes back during it
// returns at once. The callback is moved to a local and runs last, after Destroy.
void MessageBoxWindow::Finish(MsgAnswer answer) {
    if (m_answer) return;
    m_answer = answer;
    Destroy();
    std::function<void(MsgAnswer)> done = std::move(m_on_answer);
    if (done) done(answer);
}

void MessageBoxWindow::OnPaint(Canvas& canvas, const Rect&) {
    canvas.FillSolidRect(ClientRect(), GetSysColor(COLOR_BTNFACE));
    canvas.SelectFont(&DialogFont());
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    Rect r = m_text_rect;
    canvas.DrawText(m_request.text, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

bool MessageBoxWindow::OnKeyDown(const KeyEvent& key) {
    if (key.vk == VK_RETURN) {
        // The focused button if it is one of ours, else the first.
        for (const auto& b : m_buttons) {
            if (b->HasFocus()) {
                b->Click();
                return true;
            }
        }
        if (!m_buttons.empty()) m_buttons.front()->Click();
        return true;
    }
    // Escape gives the same answer as closing the window.
    if (key.vk == VK_ESCAPE) {
        Finish(WayOut(m_request.buttons));
        return true;
    }
    return false;
}

void MessageBoxWindow::OnClose() { Finish(WayOut(m_request.buttons)); }

}  // namespace kv::platform
