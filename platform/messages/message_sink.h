#pragma once
// The one way the system shows a message to the user. The default sink
// hands a message raised on the GUI thread to the presenter an open editor
// installed (boxes drawn in windows); anywhere else it prints
// "caption: text" to stderr and answers the default button, so a host's
// threads are never blocked by a box. Messages raised while no presenter is
// installed are also kept (the most recent kMessageBacklog) and shown when
// one is, so a user who opens the editor later still sees them. Tests
// install a recorder, which sees every request.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::platform {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// An extra button a message can offer beside its own ones: pressing it
// runs action (on the GUI thread) and closes the box with the default answer.
struct MessageAction {
    std::string text;
    std::function<void()> action;
};

struct MessageRequest {
    std::string text;
    std::string caption;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    std::vector<MessageAction> actions;
};

// How many messages raised with no presenter installed are kept.
inline constexpr size_t kMessageBacklog = 32;

// Shows messages in windows; installed by an open editor.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // Shows a message raised on the presenter's GUI thread and answers the
    // pressed button.
    virtual MsgAnswer Present(const MessageRequest& request) = 0;
    // Shows a message kept from before the presenter was installed; it was
    // answered with its default button when raised.
    virtual void ShowKept(const MessageRequest& request) = 0;
};

using MessageSinkFn = std::function<MsgAnswer(const MessageRequest&)>;

// Shows a message; returns the pressed button. Any thread.
MsgAnswer MessageBox(const std::string& text, const std::string& caption = "Korvane",
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);
MsgAnswer MessageBox(const MessageRequest& request);

// Installs a presenter for messages raised on gui_thread and gives it the
// kept messages, oldest first. The most recent installed presenter shows
// messages; RemoveMessagePresenter takes one out (the one before it, if
// still installed, shows them again). GUI thread.
void InstallMessagePresenter(MessagePresenter* presenter, std::thread::id gui_thread);
void RemoveMessagePresenter(MessagePresenter* presenter);
// The messages kept so far (tests), and dropping them.
std::vector<MessageRequest> KeptMessages();
void ClearKeptMessages();

// Prints "caption: text" to stderr whatever sink is installed: for a text
// that cannot wait for a box (a message queued beyond its bound). Any
// thread; never waits for a user.
void PrintMessage(const std::string& text, const std::string& caption = "Korvane");

// The answer a box gives when nobody presses anything.
MsgAnswer DefaultAnswer(MsgButtons buttons);

// Replaces the sink; an empty function restores the default. Returns the old one.
MessageSinkFn SetMessageSink(MessageSinkFn sink);

// Test helper: records every message and answers a chosen button.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<MessageRequest> Messages() const;
    std::vector<std::string> Texts() const;
    void Clear();
    // The answer given to every box from now on; default: the box's default button.
    void AnswerWith(MsgAnswer answer);

private:
    mutable std::mutex m_mutex;
    std::vector<MessageRequest> m_messages;
    bool m_has_answer = false;
    MsgAnswer m_answer = MsgAnswer::Ok;
    MessageSinkFn m_previous;
};

}  // namespace kv::platform
