/*
 * Decodes a .bmp held in memory in stages: headers, size and format checks, masks or palette, then
 * the pixels, either by following a run-length stream or by walking padded rows. Each stage
 * establishes bounds that the next relies on, so the order of the checks matters. ReadBmpFile
 * loads the bytes, runs the decoder and sorts failures into missing and bad. A failure in the
 * pixel stage leaves the image already sized and perhaps partly drawn, so its contents count only
 * on success.
 */
#include "gui/skins/bmp_reader.h"

#include <bit>
#include <cstring>
#include <filesystem>

#include "platform/files/file_bytes.h"

namespace kv {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;

// Built byte by byte, so the pointer needs no alignment and the host's byte order does not matter.
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One channel of a BI_BITFIELDS pixel, scaled to 8 bits.
struct Channel {
    // Mask 0xF800 gives shift 11 and 5 bits: a field of 31 becomes 31 x 255 / 31 = 255, and 16
    // becomes 131.
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::bit_width(m >> shift);
    }
    uint32_t Of(uint32_t v) const {
        // A zero mask gives 0 and must leave here, since the divisor below would be zero.
        if (bits == 0) return 0;
        const uint32_t x = (v & mask) >> shift;
        // Wide fields keep their top eight bits: 1023 in 10 bits becomes 1023 >> 2 = 255. This
        // also keeps the multiplication below to small values.
        if (bits >= 8) return (x >> (bits - 8)) & 0xFF;
        const uint32_t top = (uint32_t{1} << bits) - 1;
        return x * 255 / top;
    }
};

bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

}  // namespace

bool DecodeBmp(std::span<const uint8_t> bytes, BmpImage& image, std::string& error) {
    const size_t size = bytes.size();
    const uint8_t* b = bytes.data();
    // 14 bytes of file header and the smallest information header of 12 make the two reads below
    // stay inside the bytes.
    if (size < 14 + 12 || b[0] != 'B' || b[1] != 'M') return Fail(error, "not a BMP picture");
    const uint32_t data_offset = Le32(b + 10);
    const uint32_t header_size = Le32(b + 14);
    // From 40 bytes on, the fields read below, the last ending at offset 36, lie inside the
    // header.
    if (header_size != 12 && header_size < 40) return Fail(error, "unknown BMP header of " + std::to_string(header_size) + " bytes");
    // Subtracting from the size, which is at least 26 here, cannot wrap, whereas adding to a
    // header size taken from the file could.
    if (header_size > size - 14) return Fail(error, "the BMP header runs past the end of the file");
    const uint8_t* h = b + 14;

    int64_t width = 0;
    int64_t height = 0;
    uint32_t bit_count = 0;
    uint32_t compression = kBiRgb;
    uint32_t colours_used = 0;
    size_t palette_entry = 4;
    if (header_size == 12) {
        // The core header stores its sides as unsigned 16-bit values, so such a picture is never
        // top-down, and its palette entries have no fourth byte.
        width = Le16(h + 4);
        height = Le16(h + 6);
        bit_count = Le16(h + 10);
        palette_entry = 3;
    } else {
        // The cast restores the sign before widening to 64 bits; that makes negating a height of
        // -2147483648 below harmless.
        width = static_cast<int32_t>(Le32(h + 4));
        height = static_cast<int32_t>(Le32(h + 8));
        bit_count = Le16(h + 14);
        compression = Le32(h + 16);
        colours_used = Le32(h + 32);
    }
    const bool top_down = height < 0;
    if (top_down) height = -height;
    // The later casts to int and the pixel allocation rely on these limits. 16384 x 1024 is
    // exactly the largest count and passes; 16384 x 16384 keeps both side limits but fails on the
    // product.
    if (width <= 0 || height <= 0 || width > kBmpMaxSide || height > kBmpMaxSide || width * height > kBmpMaxPixels)
        return Fail(error, "a BMP picture of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels is not supported");

    const bool rgb_ok = compression == kBiRgb &&
                        (bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 24 || bit_count == 32);
    const bool fields_ok = compression == kBiBitfields && (bit_count == 16 || bit_count == 32);
    const bool rle_ok = (compression == kBiRle8 && bit_count == 8) || (compression == kBiRle4 && bit_count == 4);
    if (!rgb_ok && !fields_ok && !rle_ok)
        return Fail(error, "BMP pictures of " + std::to_string(bit_count) + " bits with compression " +
                               std::to_string(compression) + " are not supported");
    if ((compression == kBiRle8 || compression == kBiRle4) && top_down)
        return Fail(error, "a compressed BMP picture cannot be stored from the top");

    // The palette (or the BI_BITFIELDS masks) follows the header.
    size_t after_header = 14 + size_t{header_size};
    uint32_t masks[3] = {0, 0, 0};
    if (compression == kBiBitfields) {
        // A header of 52 bytes or more contains the masks itself, at offset 40; a shorter one has
        // them in the 12 bytes after it.
        if (header_size >= 52) {
            for (int i = 0; i < 3; ++i) masks[i] = Le32(h + 40 + 4 * i);
        } else {
            if (size - after_header < 12) return Fail(error, "the BMP colour masks run past the end of the file");
            for (int i = 0; i < 3; ++i) masks[i] = Le32(b + after_header + 4 * i);
            after_header += 12;
        }
    }
    std::vector<uint32_t> palette;
    if (bit_count <= 8) {
        const uint32_t most = uint32_t{1} << bit_count;
        // A count of 0 stands for the full palette. At 4 bits both 0 and 300 give 16 entries,
        // while 10 gives 10.
        const uint32_t count = (colours_used == 0 || colours_used > most) ? most : colours_used;
        // Dividing the remaining bytes by the entry size avoids a product that would have to be
        // checked itself.
        if (after_header > size || (size - after_header) / palette_entry < count)
            return Fail(error, "the BMP palette runs past the end of the file");
        palette.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = b + after_header + i * palette_entry;
            // Entries are stored blue, green, red.
            palette[i] = uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
        }
    }
    // With 10 entries at 4 bits a pixel can still say 12; such an index gives black instead of
    // reading past the palette.
    auto colour_of = [&](uint32_t index) { return index < palette.size() ? palette[index] : 0u; };

    if (data_offset >= size) return Fail(error, "the BMP pixels start past the end of the file");
    const uint8_t* data = b + data_offset;
    const size_t data_size = size - data_offset;

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    // A run-length stream may skip pixels by line ends and deltas, and those keep palette entry 0.
    // In the uncompressed forms each pixel is overwritten later.
    image.pixels.assign(static_cast<size_t>(width * height), compression == kBiRgb || compression == kBiBitfields
                                                                  ? 0u
                                                                  : colour_of(0));
    const int w = image.width;
    const int rows = image.height;
    // Row r of the file is picture row RowAt(r).
    auto row_at = [&](int64_t r) { return top_down ? static_cast<int>(r) : rows - 1 - static_cast<int>(r); };

    if (compression == kBiRle8 || compression == kBiRle4) {
        const bool four = compression == kBiRle4;
        size_t i = 0;
        int64_t x = 0;
        int64_t r = 0;  // rows from the bottom
        auto put = [&](uint32_t index) {
            // The only place where the stream writes pixels, so this test covers runs, stored
            // pixels and positions moved outside by a delta.
            if (x < w && r < rows) image.pixels[static_cast<size_t>(row_at(r)) * w + x] = colour_of(index);
            ++x;  // a run past the row's end is cut there
        };
        while (r < rows) {
            if (data_size - i < 2) break;  // an unterminated stream keeps what it drew
            const uint8_t count = data[i];
            const uint8_t value = data[i + 1];
            i += 2;
            if (count > 0) {
                // At 4 bits the two halves alternate, high half first: count 5 with value 0x12
                // draws 1, 2, 1, 2, 1.
                for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 0x0F : value >> 4) : value);
                continue;
            }
            if (value == 0) {  // end of line
                x = 0;
                ++r;
            } else if (value == 1) {  // end of picture
                break;
            } else if (value == 2) {  // delta
                if (data_size - i < 2) break;
                // A delta moves right and up from the current position without drawing; if it
                // passes the top row the loop ends.
                x += data[i];
                r += data[i + 1];
                i += 2;
            } else {  // `value` pixels stored as they are, padded to a word
                // Five pixels at 4 bits take 3 bytes and are padded to 4. The padding must be
                // skipped too, or the next pair would be read one byte early.
                const size_t stored = four ? (size_t{value} + 1) / 2 : value;
                const size_t padded = (stored + 1) & ~size_t{1};
                // The padded length is checked before any byte of the run is read. Unlike a stream
                // that stops between codes, a run cut short fails the whole picture.
                if (data_size - i < padded) return Fail(error, "a BMP pixel run runs past the end of the file");
                for (int k = 0; k < value; ++k) {
                    const uint8_t byte = data[i + (four ? k / 2 : k)];
                    put(four ? ((k & 1) ? byte & 0x0F : byte >> 4) : byte);
                }
                i += padded;
            }
        }
        return true;
    }

    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
    // bytes for 15 used.
    const size_t stride = ((static_cast<size_t>(w) * bit_count + 31) / 32) * 4;
    // This one check covers each row read below, the last one with its padding included.
    if (stride != 0 && data_size / stride < static_cast<size_t>(rows))
        return Fail(error, "the BMP pixels run past the end of the file");
    // Without BI_BITFIELDS the masks are zero and these channels are not used.
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = data + static_cast<size_t>(r) * stride;
        uint32_t* out = image.pixels.data() + static_cast<size_t>(row_at(r)) * w;
        for (int x = 0; x < w; ++x) {
            uint32_t c = 0;
            switch (bit_count) {
                // The leftmost pixel is the highest bit: x 9 is bit 6 of byte 1.
                case 1: c = colour_of((src[x >> 3] >> (7 - (x & 7))) & 1); break;
                case 4: c = colour_of((x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4); break;
                case 8: c = colour_of(src[x]); break;
                case 16: {
                    const uint32_t v = Le16(src + 2 * x);
                    c = red.Of(v) << 16 | green.Of(v) << 8 | blue.Of(v);
                    break;
                }
                case 24: c = uint32_t{src[3 * x + 2]} << 16 | uint32_t{src[3 * x + 1]} << 8 | src[3 * x]; break;
                case 32: {
                    const uint32_t v = Le32(src + 4 * x);
                    // Without masks the top byte is dropped, so that the colour keeps the form
                    // 0x00RRGGBB.
                    c = compression == kBiBitfields ? (red.Of(v) << 16 | green.Of(v) << 8 | blue.Of(v)) : v & 0xFFFFFF;
                    break;
                }
                default: break;
            }
            out[x] = c;
        }
    }
    return true;
}

BmpRead ReadBmpFile(const std::string& path, BmpImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    const platform::FileRead got = platform::ReadFileBytesStatus(path, kBmpMaxFileBytes, "BMP picture", bytes, error);
    if (got == platform::FileRead::Unavailable) return BmpRead::Missing;
    if (got != platform::FileRead::Read) return BmpRead::Bad;
    if (!DecodeBmp(bytes, image, error)) {
        // The decoder does not know the path, so it is put in front here.
        error = path + ": " + error;
        return BmpRead::Bad;
    }
    return BmpRead::Read;
}

}  // namespace kv
