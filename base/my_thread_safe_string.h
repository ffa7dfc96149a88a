#pragma once
// A short text that two threads share: one writes it, the other reads a
// copy. The text is touched only under the string's own mutex, so a reader
// never sees half a write. The control-plugs module keeps one per text
// entry: the engine writes it on the audio thread, the panel reads it on
// the GUI thread.
//
// Writing from the audio thread takes the lock and may allocate: texts
// change rarely (a text input of the patch), and both sides hold the lock
// only for one copy.
#include <mutex>
#include <string>

namespace kv {

class MyThreadSafeString {
public:
    MyThreadSafeString() = default;
    explicit MyThreadSafeString(std::string text) : m_text(std::move(text)) {}
    virtual ~MyThreadSafeString() = default;
    MyThreadSafeString(const MyThreadSafeString&) = delete;
    MyThreadSafeString& operator=(const MyThreadSafeString&) = delete;

    // A copy made under the lock.
    std::string Get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    void Set(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text = text;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

}  // namespace kv
