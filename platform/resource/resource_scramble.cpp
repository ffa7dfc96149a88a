/*
 * Scrambles and unscrambles bytes in place with a fixed key sequence.
 */
#include "platform/resource/resource_scramble.h"

namespace kv::platform {

namespace {

// Each call starts a new sequence, so a resource must be processed whole, not in separate pieces.
class KeyStream {
public:
    std::uint8_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(m_state >> 24);
    }

private:
    std::uint32_t m_state = 0x4B563136u;
};

// 0x81 becomes 0x08 | 0x04 = 0x0C, and RotateRight3 turns 0x0C back into 0x81.
std::uint8_t RotateLeft3(std::uint8_t b) {
    return static_cast<std::uint8_t>(b << 3 | b >> 5);
}

std::uint8_t RotateRight3(std::uint8_t b) {
    return static_cast<std::uint8_t>(b >> 3 | b << 5);
}

}  // namespace

void ScrambleResource(std::span<std::uint8_t> bytes) {
    KeyStream keys;
    for (std::uint8_t& b : bytes) {
        b = RotateLeft3(static_cast<std::uint8_t>(b ^ keys.Next()));
    }
}

void UnscrambleResource(std::span<std::uint8_t> bytes) {
    KeyStream keys;
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(RotateRight3(b) ^ keys.Next());
    }
}

}  // namespace kv::platform
