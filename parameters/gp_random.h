#pragma once
// The genetic programmer's own random generator: integers 0..32767 from a
// linear congruential sequence. Each programmer owns one, seeded from the
// clock at each set-up; tests seed it so a population repeats. The order in
// which the value arrays draw from it is part of their behaviour.
//
// One thread at a time (the GUI thread of its programmer).
#include <chrono>
#include <cstdint>

namespace kv {

class gp_random {
public:
    static constexpr int32_t kMax = 32767;

    explicit gp_random(uint32_t seed = 1) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    void SeedFromClock() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        Seed(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
    // The next integer, 0..32767.
    int32_t Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int32_t>((m_state >> 16) & 0x7FFFu);
    }
    // The next integer over 32767: 0..1, both ends included.
    double NextUnit() { return static_cast<double>(Next()) / kMax; }

private:
    uint32_t m_state;
};

}  // namespace kv
