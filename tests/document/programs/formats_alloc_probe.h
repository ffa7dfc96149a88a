#pragma once
// Records the largest single heap request (operator new) of the test program
// while a probe runs, so a test can show that a damaged count allocates
// nothing in proportion to the number it claims.
#include <cstddef>

namespace kv::test {

void StartAllocationProbe();
// Ends the probe and answers the largest request made since it started.
std::size_t StopAllocationProbe();

}  // namespace kv::test
