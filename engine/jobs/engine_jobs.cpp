/*
 * Hands function-and-argument pairs from a producer to one worker thread through a ring: Post
 * advances m_posted, Run advances m_done, and m_signal wakes the worker.
 */
#include "engine/jobs/engine_jobs.h"

#include "platform/clock/clock.h"

namespace kv {

EngineJobThread::EngineJobThread() : m_jobs(new Job[kSlots]) { m_thread = std::thread([this] { Run(); }); }

EngineJobThread::~EngineJobThread() {
    m_quit.store(true);
    m_signal.fetch_add(1);
    m_signal.notify_all();
    m_thread.join();
}

bool EngineJobThread::Post(job_func function, void* argument) {
    const uint32_t posted = m_posted.load(std::memory_order_relaxed);
    // The unsigned difference survives wrap-around: posted 2 and done 4294967290 give 8 jobs
    // outstanding.
    if (posted - m_done.load() >= kSlots) return false;
    m_jobs[posted % kSlots] = Job{function, argument};
    m_posted.store(posted + 1);
    m_signal.fetch_add(1);
    m_signal.notify_one();
    return true;
}

void EngineJobThread::WaitForPosted() {
    const uint32_t target = m_posted.load();
    while (static_cast<int32_t>(m_done.load() - target) < 0) platform::SleepMs(1);
}

void EngineJobThread::Run() {
    for (;;) {
        // Read before m_posted, so a post that lands after that count was read changes m_signal
        // and the wait below returns at once.
        const uint32_t seen = m_signal.load();
        const uint32_t posted = m_posted.load();
        while (m_done.load() != posted) {
            const uint32_t index = m_done.load();
            const Job job = m_jobs[index % kSlots];
            job.function(job.argument);
            // Stored after the job has run, so its slot is not reused early and WaitForPosted
            // covers its effects.
            m_done.store(index + 1);
        }
        if (m_quit.load()) return;
        m_signal.wait(seen);
    }
}

}  // namespace kv
