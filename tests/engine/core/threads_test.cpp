// Tests that cross the audio and GUI threads (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/refresh_queue.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/test_engine.h"

using namespace kv;
using namespace kv::test;

namespace {

// Keeps an audio thread running blocks until stopped.
class AudioThread {
public:
    AudioThread(TestEngine& engine, int frames) : m_engine(engine) {
        m_thread = std::thread([this, frames] {
            while (!m_stop.load()) {
                m_engine.Run(frames);
                m_blocks.fetch_add(1);
                std::this_thread::yield();
            }
        });
    }
    ~AudioThread() { Stop(); }
    void Stop() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
    }
    int Blocks() const { return m_blocks.load(); }

private:
    TestEngine& m_engine;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_blocks{0};
    std::thread m_thread;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class Sink : public TestUnit {
public:
    Sink() { received.reserve(10000); }
    void OnUiNotify(int32_t code, int32_t value) override {
        if (code != 30) return ug_base::OnUiNotify(code, value);
        received.push_back(value);
        count.fetch_add(1);
    }
    std::vector<int32_t> received;  // audio thread
    std::atomic<int> count{0};
};

class Reporter : public TestUnit {
public:
    void Open() override {
        SET_PROCESS(&Reporter::Work);
        ug_base::Open();
    }
    void Work(int, int) {
        QueueGuiUpdate();
        if (++m_spans % 50 == 0 && m_sent < 20) m_master->SendMessageToGui("message " + std::to_string(m_sent++));
        m_spans_done.store(m_spans);
    }
    int m_spans = 0;
    int m_sent = 0;
    std::atomic<int> m_spans_done{0};
};

class CountingRefresh : public Refreshable {
public:
    void Refresh() override { ++count; }
    int count = 0;  // GUI thread
};

class FloatAndText : public TestUnit {
public:
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_float, "Float", DR_IN, DT_FLOAT, "0", "", 0, "");
        pins.emplace_back(&m_text, "Text", DR_IN, DT_TEXT, "", "", 0, "");
    }
    void InputStateChanged(uint32_t, plug_connection*, state_type) override {
        m_seen_float.store(m_float);
        if (m_text == m_expected_text) m_text_arrived.store(true);
    }
    float m_float = 0.0f;
    std::string m_text;
    std::string m_expected_text = "text 400";
    std::atomic<float> m_seen_float{0.0f};
    std::atomic<bool> m_text_arrived{false};
};

}  // namespace

TEST(RequestRing, DeliversEveryRequestInOrderAcrossThreads) {
    TestEngine engine(64);
    auto* sink = engine.Add<Sink>();
    engine.Start();
    constexpr int kRequests = 3000;
    {
        AudioThread audio(engine, 64);
        for (int i = 0; i < kRequests; ++i) {
            // Keep at most 7 requests pending, so the ring's drop rule (50 ms
            // full) cannot fire however slowly a loaded machine runs the
            // audio thread; what is tested is order and no loss across threads.
            while (i - sink->count.load() >= 7) std::this_thread::yield();
            sink->SendUiNotify(30, i);
        }
        ASSERT_TRUE(WaitFor([&] { return sink->count.load() == kRequests; }));
    }
    ASSERT_EQ(sink->received.size(), static_cast<size_t>(kRequests));
    for (int i = 0; i < kRequests; ++i) ASSERT_EQ(sink->received[static_cast<size_t>(i)], i);
}

TEST(RefreshQueue, AudioThreadQueuesUpdatesWhileTheGuiDrains) {
    TestEngine engine(64);
    auto* reporter = engine.Add<Reporter>();
    CountingRefresh doc;
    reporter->SetDocumentModule(nullptr, &doc);
    engine.Start();
    {
        AudioThread audio(engine, 64);
        // The GUI thread idles meanwhile.
        ASSERT_TRUE(WaitFor([&] {
            engine.app.Idle();
            return reporter->m_spans_done.load() >= 2000;
        }));
    }
    engine.app.Idle();
    const int spans = reporter->m_spans;
    EXPECT_GE(doc.count, 1);
    EXPECT_LE(doc.count, spans);
    EXPECT_TRUE(engine.app.m_queue.Empty());
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) expected.push_back("message " + std::to_string(i));
    EXPECT_EQ(engine.app.Shown(), expected);
}

// A document object whose refresh waits (up to a limit) for the audio thread
// to say it has queued a GUI update since the refresh began.
class LatchedRefresh : public Refreshable {
public:
    void Refresh() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_started = true;
        m_timed_out = !m_released_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; });
    }
    bool Started() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_released_cv.notify_all();
    }
    bool TimedOut() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timed_out;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released_cv;
    bool m_started = false;
    bool m_released = false;
    bool m_timed_out = false;
};

// Queues a GUI update every span; once the slow refresh has begun, the next
// span's update, when it has been queued, releases it.
class Updater : public TestUnit {
public:
    void Open() override {
        SET_PROCESS(&Updater::Work);
        ug_base::Open();
    }
    void Work(int, int) {
        const bool refresh_running = m_slow->Started();
        QueueGuiUpdate();
        if (refresh_running) m_slow->Release();
    }
    LatchedRefresh* m_slow = nullptr;
};

TEST(RefreshQueue, TheAudioThreadNeverWaitsOnARefresh) {
    TestEngine engine(64);
    auto* updater = engine.Add<Updater>();
    LatchedRefresh slow;
    CountingRefresh doc;
    updater->m_slow = &slow;
    updater->SetDocumentModule(nullptr, &doc);
    engine.Start();
    engine.app.m_queue.PushOnce(&slow);
    {
        AudioThread audio(engine, 64);
        // A refresh that waits for the audio thread's update: if a push
        // waited for it, the two would wait on each other until the limit.
        engine.app.Idle();
    }
    EXPECT_TRUE(slow.Started());
    EXPECT_FALSE(slow.TimedOut());
    engine.app.Idle();
    EXPECT_GE(doc.count, 1);
    EXPECT_TRUE(engine.app.m_queue.Empty());
}

TEST(ParameterValues, TextsSetOnTheGuiThreadReachTheRunningEngine) {
    TestEngine engine(64);
    auto* unit = engine.Add<FloatAndText>();
    unit->GetPlug(0)->SetValueFromText("0");
    unit->GetPlug(1)->SetValueFromText("");
    engine.Start();
    {
        AudioThread audio(engine, 64);
        for (int i = 1; i <= 400; ++i) {
            unit->GetPlug(0)->SetValueFromText(std::to_string(i));
            unit->GetPlug(1)->SetValueFromText("text " + std::to_string(i));
        }
        ASSERT_TRUE(WaitFor([&] { return unit->m_seen_float.load() == 400.0f && unit->m_text_arrived.load(); }));
    }
    EXPECT_EQ(unit->m_float, 400.0f);
    EXPECT_EQ(unit->m_text, "text 400");
}
