#pragma once
// Monotonic millisecond clock and short sleeps (request-ring waits, the
// suspend handshake).
#include <cstdint>

namespace kv::platform {

// Milliseconds from a monotonic clock; wraps like a 32-bit timer.
uint32_t MillisecondClock();

// Sleeps about the given number of milliseconds; 0 yields the processor.
void SleepMs(unsigned ms);

}  // namespace kv::platform
