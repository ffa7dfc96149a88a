#pragma once
// Text bytes as documents store them (Windows-1252, the Western code page)
// become UTF-8 only where they are drawn or measured.
#include <string>
#include <string_view>

namespace kv::platform {

// Each byte becomes its character: 0x00..0x7F stay as they are, 0xA0..0xFF
// are the Latin-1 characters of the same number, 0x80..0x9F the code
// page's punctuation and letters (0x80 is the euro sign). The five bytes the
// code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the
// control characters of the same number, so no byte is lost.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace kv::platform
