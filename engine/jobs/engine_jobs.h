#pragma once
// A thread of the engine that runs short jobs for units away from the
// audio thread: reading a file a unit was asked to switch to, freeing what
// a unit dropped. The audio thread posts a job (a function and its
// argument) into a fixed ring; jobs run in posting order.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace kv {

class EngineJobThread {
public:
    using job_func = void (*)(void* argument);
    static constexpr uint32_t kSlots = 64;

    // Set-up thread: allocates the ring and starts the thread.
    EngineJobThread();
    // Runs what is queued, then joins the thread.
    ~EngineJobThread();
    EngineJobThread(const EngineJobThread&) = delete;
    EngineJobThread& operator=(const EngineJobThread&) = delete;

    // Audio thread (one producer at a time): false when the ring is full.
    // Never allocates or waits.
    bool Post(job_func function, void* argument);
    // The producer: whether the next Post will find a free slot.
    bool HasRoom() const { return m_posted.load(std::memory_order_relaxed) - m_done.load() < kSlots; }
    // Any thread but the job thread: returns once every job posted before
    // the call has run (so what those jobs touch may go).
    void WaitForPosted();

private:
    struct Job {
        job_func function = nullptr;
        void* argument = nullptr;
    };
    void Run();

    std::unique_ptr<Job[]> m_jobs;
    std::atomic<uint32_t> m_posted{0};
    std::atomic<uint32_t> m_done{0};
    std::atomic<uint32_t> m_signal{0};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

}  // namespace kv
