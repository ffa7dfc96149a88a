#include "platform/messages/message_sink.h"

#include <cstdio>

namespace kv::platform {
namespace {

std::mutex g_sink_mutex;
MessageSinkFn g_sink;

MsgAnswer PrintToStderr(const MessageRequest& r) {
    std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
    return DefaultAnswer(r.buttons);
}

}  // namespace

MsgAnswer DefaultAnswer(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel: return MsgAnswer::Ok;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    }
    return MsgAnswer::Ok;
}

void PrintMessage(const std::string& text, const std::string& caption) {
    PrintToStderr(MessageRequest{text, caption, MsgButtons::Ok, MsgIcon::None});
}

MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon) {
    MessageRequest r{text, caption, buttons, icon};
    MessageSinkFn sink;
    {
        std::lock_guard<std::mutex> lock(g_sink_mutex);
        sink = g_sink;
    }
    if (sink) return sink(r);
    return PrintToStderr(r);
}

MessageSinkFn SetMessageSink(MessageSinkFn sink) {
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    MessageSinkFn old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

MessageRecorder::MessageRecorder() {
    m_previous = SetMessageSink([this](const MessageRequest& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(r);
        return m_has_answer ? m_answer : DefaultAnswer(r.buttons);
    });
}

MessageRecorder::~MessageRecorder() { SetMessageSink(std::move(m_previous)); }

std::vector<MessageRequest> MessageRecorder::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<std::string> MessageRecorder::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& m : m_messages) out.push_back(m.text);
    return out;
}

void MessageRecorder::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

void MessageRecorder::AnswerWith(MsgAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_has_answer = true;
    m_answer = answer;
}

}  // namespace kv::platform
