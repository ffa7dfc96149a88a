#pragma once
// Messages shown in windows while an editor is open. A message with only an
// OK button is a notice: its window opens and the call answers OK at once,
// without waiting (one window per text: the same text again while its
// notice is open adds nothing). A message with a choice is modal: the call
// runs a nested loop (our other windows and the application's idle keep
// running) until a button is pressed or the box is closed. Messages kept
// from before the editor opened come up as notices.
//
// Headless there is no user: a modal box answers its default button at
// once, unless a test drives the nested loop (WindowSystem::SetModalStep).
//
// Threads: the GUI thread (the message sink calls it only there).
#include <memory>
#include <vector>

#include "platform/messages/message_sink.h"
#include "platform/x11/message_box_window.h"

namespace kv::platform {

class WindowSystem;

class WindowMessagePresenter : public MessagePresenter {
public:
    explicit WindowMessagePresenter(WindowSystem& system);
    // Uninstalls itself and closes its windows.
    ~WindowMessagePresenter() override;
    WindowMessagePresenter(const WindowMessagePresenter&) = delete;
    WindowMessagePresenter& operator=(const WindowMessagePresenter&) = delete;

    // Becomes the message sink's presenter for the calling thread (and
    // shows the kept messages).
    void Install();

    MsgAnswer Present(const MessageRequest& request) override;
    void ShowKept(const MessageRequest& request) override;

    // The notice windows open now, oldest first.
    std::vector<MessageBoxWindow*> OpenNotices();
    // The modal box being asked now (null when none).
    MessageBoxWindow* ModalBox() const { return m_modal; }

private:
    void ShowNotice(const MessageRequest& request);
    void Prune();
    Point NextPosition();

    WindowSystem& m_system;
    std::vector<std::unique_ptr<MessageBoxWindow>> m_notices;
    MessageBoxWindow* m_modal = nullptr;
    int m_opened = 0;
    bool m_installed = false;
};

}  // namespace kv::platform
