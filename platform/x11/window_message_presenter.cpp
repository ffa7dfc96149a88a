/*
 * Shows message requests as windows of the window system. Requests with just an OK button become
 * notices, kept in m_notices and answered at once, while the others run a nested modal loop until
 * answered or gone. When a box cannot be opened, the message is printed instead, and a question
 * gets its default answer.
 */
#include "platform/x11/window_message_presenter.h"

#include <algorithm>
#include <thread>

#include "platform/x11/window_system.h"

namespace kv::platform {

WindowMessagePresenter::WindowMessagePresenter(WindowSystem& system) : m_system(system) {}

WindowMessagePresenter::~WindowMessagePresenter() {
    if (m_installed) RemoveMessagePresenter(this);
}

void WindowMessagePresenter::Install() {
    m_installed = true;
    // Registers for the calling thread, so call it on the GUI thread.
    InstallMessagePresenter(this, std::this_thread::get_id());
}

// Closed notices stay owned until the next call here, so pointers from OpenNotices can dangle
// after it.
void WindowMessagePresenter::Prune() {
    std::erase_if(m_notices, [](const std::unique_ptr<MessageBoxWindow>& w) { return !w->IsCreated(); });
}

std::vector<MessageBoxWindow*> WindowMessagePresenter::OpenNotices() {
    Prune();
    std::vector<MessageBoxWindow*> out;
    for (const auto& w : m_notices) out.push_back(w.get());
    return out;
}

Point WindowMessagePresenter::NextPosition() {
    // Each new box a little lower and to the right, so none hides another.
    const Point host = m_system.HostOrigin();
    // Offsets run 0, 24, up to 168, then start over: the ninth box opens at the first one's
    // offset.
    const int step = 24 * (m_opened++ % 8);
    return {host.x + 40 + step, host.y + 40 + step};
}

void WindowMessagePresenter::ShowNotice(const MessageRequest& request) {
    Prune();
    // A text already on show is not opened twice, whatever its caption; once closed, it can appear
    // again.
    for (const auto& w : m_notices)
        if (w->Request().text == request.text) return;
    auto box = std::make_unique<MessageBoxWindow>();
    if (!box->Open(m_system, request, NextPosition())) {
        PrintMessage(request.text, request.caption);
        return;
    }
    m_notices.push_back(std::move(box));
}

void WindowMessagePresenter::ShowKept(const MessageRequest& request) {
    MessageRequest notice = request;
    // With OK alone the request needs no answer, so it can stay open without blocking.
    notice.buttons = MsgButtons::Ok;
    ShowNotice(notice);
}

MsgAnswer WindowMessagePresenter::Present(const MessageRequest& request) {
    if (request.buttons == MsgButtons::Ok) {
        ShowNotice(request);
        return MsgAnswer::Ok;
    }
    MessageBoxWindow box;
    if (!box.Open(m_system, request, NextPosition())) {
        PrintMessage(request.text, request.caption);
        return DefaultAnswer(request.buttons);
    }
    // Boxes can nest: the outer one is put back when this loop ends.
    MessageBoxWindow* outer = m_modal;
    m_modal = &box;
    // Also ends when the window goes without an answer, or the loop would wait for good.
    m_system.RunModal([&box] { return box.Answer().has_value() || !box.IsCreated(); });
    m_modal = outer;
    if (box.Answer()) return *box.Answer();
    // Not answered: headless with nobody to ask, or the host's window went away.
    box.Destroy();
    return DefaultAnswer(request.buttons);
}

}  // namespace kv::platform
