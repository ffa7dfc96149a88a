/*
 * Routes each message request to one place. MessageBox copies the installed sink and calls it, or
 * falls back to DefaultSink, which chooses between the newest presenter and stderr. The sink, the
 * presenter list and the backlog share g_sink_mutex, which is released before a sink or presenter
 * is called, so those calls may raise messages themselves. Requests raised with no presenter wait
 * in g_kept until InstallMessagePresenter hands them over.
 */
#include "platform/messages/message_sink.h"

#include <cstdio>

namespace kv::platform {
namespace {

struct InstalledPresenter {
    MessagePresenter* presenter;
    std::thread::id gui_thread;
};

std::mutex g_sink_mutex;
MessageSinkFn g_sink;
std::vector<InstalledPresenter> g_presenters;  // the last one shows messages
std::deque<MessageRequest> g_kept;

MsgAnswer PrintToStderr(const MessageRequest& r) {
    std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
    return DefaultAnswer(r.buttons);
}

MsgAnswer DefaultSink(const MessageRequest& r) {
    MessagePresenter* presenter = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_sink_mutex);
        // With no presenter the message is both kept here and printed below. With one installed, a
        // message from another thread is printed but not kept.
        if (g_presenters.empty()) {
            // The oldest entry gives way: with 32 kept, a 33rd drops the first.
            g_kept.push_back(r);
            while (g_kept.size() > kMessageBacklog) g_kept.pop_front();
        } else if (g_presenters.back().gui_thread == std::this_thread::get_id()) {
            // Only the newest presenter's thread counts, so a message raised on an older
            // presenter's different thread goes to stderr.
            presenter = g_presenters.back().presenter;
        }
    }
    // Presented outside the lock: a modal box pumps windows that may raise
    // more messages.
    if (presenter) return presenter->Present(r);
    return PrintToStderr(r);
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
    PrintToStderr(MessageRequest{text, caption, MsgButtons::Ok, MsgIcon::None, {}});
}

MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon) {
    return MessageBox(MessageRequest{text, caption, buttons, icon, {}});
}

MsgAnswer MessageBox(const MessageRequest& r) {
    MessageSinkFn sink;
    {
        std::lock_guard<std::mutex> lock(g_sink_mutex);
        // Calling a copy lets another thread replace g_sink while this message is still being
        // answered.
        sink = g_sink;
    }
    if (sink) return sink(r);
    return DefaultSink(r);
}

void InstallMessagePresenter(MessagePresenter* presenter, std::thread::id gui_thread) {
    if (!presenter) return;
    std::deque<MessageRequest> kept;
    {
        std::lock_guard<std::mutex> lock(g_sink_mutex);
        // Installing a presenter again moves it to the end instead of listing it twice.
        std::erase_if(g_presenters, [&](const InstalledPresenter& p) { return p.presenter == presenter; });
        g_presenters.push_back({presenter, gui_thread});
        // The swap empties the backlog under the lock, so two installs cannot show the same
        // message.
        kept.swap(g_kept);
    }
    for (const MessageRequest& r : kept) presenter->ShowKept(r);
}

void RemoveMessagePresenter(MessagePresenter* presenter) {
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    std::erase_if(g_presenters, [&](const InstalledPresenter& p) { return p.presenter == presenter; });
}

std::vector<MessageRequest> KeptMessages() {
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    return {g_kept.begin(), g_kept.end()};
}

void ClearKeptMessages() {
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    g_kept.clear();
}

MessageSinkFn SetMessageSink(MessageSinkFn sink) {
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    MessageSinkFn old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

MessageRecorder::MessageRecorder() {
    // The sink captures this, so the recorder must stay alive while the sink can be called.
    m_previous = SetMessageSink([this](const MessageRequest& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(r);
        return m_has_answer ? m_answer : DefaultAnswer(r.buttons);
    });
}

// Nested recorders must be destroyed in reverse order of creation, since each puts back the sink
// it found.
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
