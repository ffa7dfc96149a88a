#pragma once
// Monotonic millisecond clock and short sleeps (request-ring waits, the
// suspend handshake).
#include <cstdint>

namespace kv::platform {

// Milliseconds from a monotonic clock; wraps like a 32-bit timer.
uint32_t MillisecondClock();

// Sleeps about the given number of milliseconds; 0 yields the processor.
// Goes through the installed sleep function when there is one.
void SleepMs(unsigned ms);

// Tests replace the sleep (to count waits, or to not wait at all); null
// restores the real one. Answers the previous replacement. Any thread; the
// function is called on the sleeping thread.
using SleepFunction = void (*)(unsigned ms);
SleepFunction SetSleepFunction(SleepFunction function);

}  // namespace kv::platform
