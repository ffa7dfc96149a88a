#pragma once
// Our reader of Windows .bmp files, the pictures of skin folders: BI_RGB at
// 1, 4, 8, 24 and 32 bits per pixel, BI_BITFIELDS at 16 and 32, BI_RLE8 and
// BI_RLE4 (the palette forms image editors write by default), rows stored
// from the bottom (positive height) or from the top (negative height), with
// a 12-byte core header or an information header of 40 bytes or more. The
// pixels come out as colours; an alpha channel a file may carry is not read
// (a skin's transparency comes from its mask file or its transparent pixel).
//
// Every size, offset, palette index and run is checked against the file's
// bytes before it is used: a damaged file fails with a text, it never reads
// outside the bytes given.
//
// Threads: any; no state.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv {

// The largest picture side and pixel count the reader accepts.
inline constexpr int kBmpMaxSide = 16384;
inline constexpr int64_t kBmpMaxPixels = int64_t{1} << 24;
// The largest file the reader loads from disk.
inline constexpr size_t kBmpMaxFileBytes = size_t{1} << 28;

struct BmpImage {
    int width = 0;
    int height = 0;
    // width x height colours 0x00RRGGBB, rows from the top, each row from
    // the left.
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Decodes a whole .bmp file. False with the reason in `error` (our text)
// when the bytes are not a picture of the forms above.
bool DecodeBmp(std::span<const uint8_t> bytes, BmpImage& image, std::string& error);

// How reading a .bmp file from disk ended.
enum class BmpRead {
    Read,
    Missing,  // no regular file at the path
    Bad,      // there, but not a picture we read (error says why)
};

// Reads and decodes the file at path; on Bad, `error` starts with the path.
BmpRead ReadBmpFile(const std::string& path, BmpImage& image, std::string& error);

}  // namespace kv
