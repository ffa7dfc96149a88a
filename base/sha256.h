#pragma once
// SHA-256 of a byte string (FIPS 180-4), for naming documents in the trust
// file: a patch is trusted by the digest of its bytes, so a changed patch is
// a different patch. Any thread; no state shared between objects.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kv {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    // Adds bytes; any number of calls, of any sizes.
    void Update(std::span<const uint8_t> bytes);
    // The digest of everything added; the object must not be updated after.
    Digest Finish();

    // The digest of one byte string, and the same as 64 lower-case hex digits.
    static Digest Of(std::span<const uint8_t> bytes);
    static std::string HexOf(std::span<const uint8_t> bytes);
    static std::string Hex(const Digest& digest);

private:
    void Block(const uint8_t* block);

    uint32_t m_state[8];
    uint8_t m_buffer[64];
    size_t m_buffered = 0;
    uint64_t m_length = 0;  // bytes added
};

}  // namespace kv
