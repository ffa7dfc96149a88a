/*
 * Provides a wrapping millisecond counter and a sleep that an atomically swapped function can
 * replace.
 */
#include "platform/clock/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kv::platform {

namespace {
std::atomic<SleepFunction> g_sleep_function{nullptr};
}  // namespace

SleepFunction SetSleepFunction(SleepFunction function) { return g_sleep_function.exchange(function); }

uint32_t MillisecondClock() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so measure intervals by unsigned subtraction: from
    // 0xFFFFFFF0 to 0x10 is 32 ms.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(unsigned ms) {
    if (SleepFunction replaced = g_sleep_function.load(std::memory_order_acquire)) {
        replaced(ms);
        return;
    }
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kv::platform
