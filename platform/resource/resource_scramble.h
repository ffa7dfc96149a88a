#pragma once
// The transformation between a document and the bytes stored as the
// plug-in's patch resource. It only keeps the patch from being read as plain
// text inside the library file; it is no protection.
//
// Byte i of the resource is made from byte i of the document:
//     key(i)      = bits 24..31 of s(i+1), where s(0) = 0x4B563136 and
//                   s(n+1) = s(n) * 1664525 + 1013904223 (mod 2^32)
//     stored(i)   = rotate_left_8(document(i) XOR key(i), 3)
//     document(i) = rotate_right_8(stored(i), 3) XOR key(i)
// The rotation makes the two directions differ, so a step that is skipped or
// applied twice shows up as damaged bytes instead of passing unnoticed.
#include <cstdint>
#include <span>

namespace kv::platform {

// Document bytes to resource bytes, in place. Used by the embedding tool.
void ScrambleResource(std::span<std::uint8_t> bytes);
// Resource bytes back to document bytes, in place. Used when loading.
void UnscrambleResource(std::span<std::uint8_t> bytes);

}  // namespace kv::platform
