#pragma once
// The one way the system shows a message to the user. The default sink
// prints "caption: text" to stderr and answers the default button, so a
// host's threads are never blocked by a box; tests install a recorder.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kv::platform {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string text;
    std::string caption;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

using MessageSinkFn = std::function<MsgAnswer(const MessageRequest&)>;

// Shows a message; returns the pressed button. Any thread.
MsgAnswer MessageBox(const std::string& text, const std::string& caption = "Korvane",
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);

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
