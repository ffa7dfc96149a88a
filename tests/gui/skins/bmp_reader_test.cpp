// Our BMP reader against files ImageMagick writes in each form the reader
// takes, and against headers no tool writes (made here byte by byte).
#include <gtest/gtest.h>

#include <cstring>

#include "gui/skins/bmp_reader.h"
#include "tests/gui/skins/skin_files.h"

namespace kv {
namespace {

using test::Rgb;

// Reads four bytes, lowest first: 03 00 00 00 gives 3. The top byte is widened to unsigned before
// its shift, because as an int a value of 0x80 or more would move into the sign bit. The caller
// must make sure that at + 3 is inside the vector.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// 40 distinct colours: palettes need more than 16 to stay 8-bit.
Rgb ManyColours() {
    // The remainders keep each channel within a byte. Pixel (1, 0) gets 37, 13 and 71, which is
    // 0x250D47.
    return test::MakeRgb(8, 5, [](int x, int y) {
        return uint32_t((x * 37 + y * 11) % 256) << 16 | uint32_t((x * 13 + y * 53) % 256) << 8 |
               uint32_t((x * 71 + y * 29) % 256);
    });
}
// The count must be 1 to 8, the size of the table. A row is nine pixels wide, so its first row
// already uses all the requested colours, and the picture has exactly count of them.
Rgb FewColours(int count) {
    const uint32_t colours[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF, 0x000000, 0x808000, 0x008080, 0x800080};
    return test::MakeRgb(9, 4, [&](int x, int y) { return colours[(x + 2 * y) % count]; });
}

// A form to have written and what its header must then say: options go to WriteBmp, while
// bit_count and compression are checked in the resulting file before decoding.
struct FormCase {
    const char* name;
    const char* options;
    Rgb (*picture)();
    int bit_count;
    int compression;
    int max_channel_error;  // 16-bit fields lose the low bits
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FormCase's namespace.
// Failures then show the case's name instead of raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class ImageMagickForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ImageMagickForms, DecodeToTheColoursConvertWasGiven) {
    const FormCase& c = GetParam();
    test::TempFolder dir;
    const std::string path = dir.Path() + "f.bmp";
    const Rgb source = c.picture();
    test::WriteBmp(path, source, c.options);
    const std::vector<uint8_t> bytes = test::ReadBytes(path);
    // The two headers take 14 + 40 = 54 bytes. This must stop the test on a short file, since the
    // next checks read offsets 28 to 33 directly.
    ASSERT_GT(bytes.size(), 54u);
    // The file is in the form this case is about.
    EXPECT_EQ(bytes[28] | bytes[29] << 8, c.bit_count);
    // Without these two checks, a converter that chose another form would let the case pass
    // without testing the form it names.
    EXPECT_EQ(Le32At(bytes, 30), static_cast<uint32_t>(c.compression));

    BmpImage image;
    std::string error;
    ASSERT_TRUE(DecodeBmp(bytes, image, error)) << error;
    // Sizes are asserted before the loops, which index both pictures by the source's width and
    // height.
    ASSERT_EQ(image.width, source.width);
    ASSERT_EQ(image.height, source.height);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            // Compares blue, green and red in turn at shifts 0, 8 and 16. The channels are
            // converted to int so that their difference can be negative before abs.
            for (int shift = 0; shift < 24; shift += 8) {
                const int got = static_cast<int>(image.At(x, y) >> shift & 0xFF);
                const int want = static_cast<int>(source.At(x, y) >> shift & 0xFF);
                ASSERT_LE(std::abs(got - want), c.max_channel_error) << "(" << x << ", " << y << ")";
            }
        }
    }
}

// The last argument turns each name into a test name suffix, so names must be unique and made of
// letters and digits. Rle8FewColours expects 8 bits despite its three colours, because compression
// 1 is the 8-bit run-length form.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageMagickForms,
    ::testing::Values(FormCase{"Rgb24", "BMP3:", ManyColours, 24, 0, 0},
                      FormCase{"Palette8", "-type palette -compress none BMP3:", ManyColours, 8, 0, 0},
                      FormCase{"Palette4", "-type palette -compress none BMP3:", [] { return FewColours(8); }, 4, 0, 0},
                      FormCase{"Palette1", "-type palette -compress none BMP3:", [] { return FewColours(2); }, 1, 0, 0},
                      FormCase{"Rle8", "-type palette BMP3:", ManyColours, 8, 1, 0},
                      FormCase{"Rle8FewColours", "-type palette -compress RLE BMP3:", [] { return FewColours(3); }, 8, 1, 0},
                      FormCase{"Rgb32WithAlpha", "-alpha on -define bmp3:alpha=true BMP3:", ManyColours, 32, 0, 0},
                      FormCase{"Bitfields32", "-alpha on BMP:", ManyColours, 32, 3, 0},
                      FormCase{"Bitfields565", "-define bmp:subtype=RGB565 BMP:", ManyColours, 16, 3, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// A file header and a 40-byte information header, then what follows.
std::vector<uint8_t> Header(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                            uint32_t colours_used = 0, uint32_t data_offset = 0) {
    // Fields not set below stay zero, including the data offset until SetOffset fills it in.
    std::vector<uint8_t> b(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, data_offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // The cast keeps the bits of a negative height: -2 is stored as FE FF FF FF, which marks rows
    // stored from the top.
    put32(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    b[29] = static_cast<uint8_t>(bits >> 8);
    put32(30, compression);
    put32(46, colours_used);
    return b;
}

// Entries are stored blue, green, red, zero, so 0x123456 becomes 56 34 12 00. Call this straight
// after Header, as the palette follows the information header.
void Palette(std::vector<uint8_t>& b, std::initializer_list<uint32_t> colours) {
    for (uint32_t c : colours) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
        b.push_back(static_cast<uint8_t>(c >> 16));
        b.push_back(0);
    }
}

// Points the data offset at the current end of the vector: 54 after a bare header, 62 after two
// palette entries. Call it after the palette and before any pixel bytes are added.
void SetOffset(std::vector<uint8_t>& b) {
    const uint32_t at = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[10 + i] = static_cast<uint8_t>(at >> (8 * i));
}

TEST(BmpReader, ReadsRowsStoredFromTheTop) {
    std::vector<uint8_t> b = Header(1, -2, 24, 0);
    SetOffset(b);
    // Each row is one pixel of three bytes, blue first, and a fourth byte that pads the row to a
    // multiple of four.
    for (uint8_t v : {0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0}) b.push_back(v);  // red row, then blue
    BmpImage image;
    std::string error;
    ASSERT_TRUE(DecodeBmp(b, image, error)) << error;
    EXPECT_EQ(image.At(0, 0), 0xFF0000u);
    EXPECT_EQ(image.At(0, 1), 0x0000FFu);
}

TEST(BmpReader, ReadsRle4AndCutsRunsAtTheRowEnd) {
    // 3 x 2, bottom-up: a run of 5 pixels on a row 3 wide, end of line, an
    // absolute run of 3, end of picture.
    std::vector<uint8_t> b = Header(3, 2, 4, 2, 2);
    Palette(b, {0x000000, 0xFFFFFF});
    SetOffset(b);
    // The pair 5, 0x10 alternates its two nibbles as 1 0 1 0 1, and the row keeps the first three.
    // The surplus must not spill into the next row. After 0, 3 come the literal nibbles 0 1 0 and
    // one unused nibble.
    for (uint8_t v : {5, 0x10, 0, 0, 0, 3, 0x01, 0x00, 0, 1}) b.push_back(v);
    BmpImage image;
    std::string error;
    ASSERT_TRUE(DecodeBmp(b, image, error)) << error;
    // Bottom row (file row 0): 1 0 1; top row: 0 1 0.
    EXPECT_EQ(image.At(0, 1), 0xFFFFFFu);
    EXPECT_EQ(image.At(1, 1), 0x000000u);
    EXPECT_EQ(image.At(2, 1), 0xFFFFFFu);
    EXPECT_EQ(image.At(0, 0), 0x000000u);
    EXPECT_EQ(image.At(1, 0), 0xFFFFFFu);
    EXPECT_EQ(image.At(2, 0), 0x000000u);
}

TEST(BmpReader, RefusesWhatItDoesNotRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // The picture needs 100 rows of 300 bytes, and just one row's worth follows.
    std::vector<uint8_t> beyond = Header(100, 100, 24, 0);
    SetOffset(beyond);
    beyond.resize(beyond.size() + 300);
    std::vector<uint8_t> two_bits = Header(4, 4, 2, 0);
    SetOffset(two_bits);
    // Four pixels of 2 bits fit a 4-byte row, so 16 bytes complete the picture and the bit count
    // is the sole reason to refuse it.
    two_bits.resize(two_bits.size() + 16);
    std::vector<uint8_t> jpeg = Header(4, 4, 24, 4);
    // No pixel bytes follow, yet the expected error names the compression, so the form has to be
    // checked before the pixel range.
    SetOffset(jpeg);
    // At three bytes a pixel this would be 3 * 2^40 bytes, far beyond 32-bit arithmetic.
    std::vector<uint8_t> huge = Header(1 << 20, 1 << 20, 24, 0);
    // The header claims 256 colours, or 1024 bytes, but a single 4-byte entry follows.
    std::vector<uint8_t> short_palette = Header(4, 4, 8, 0, 256);
    Palette(short_palette, {0x123456});
    std::vector<uint8_t> offset_out = Header(1, 1, 24, 0, 0, 1 << 30);
    // The 16 bytes after the headers are more than the 4 that one pixel needs, so just the offset
    // is wrong.
    offset_out.resize(70);
    const std::vector<Case> cases = {
        {"not a bitmap", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "not a BMP picture"},
        {"pixels beyond the file", beyond, "the BMP pixels run past the end of the file"},
        {"bit count 2", two_bits, "BMP pictures of 2 bits with compression 0 are not supported"},
        {"embedded JPEG", jpeg, "BMP pictures of 24 bits with compression 4 are not supported"},
        {"huge size", huge, "a BMP picture of 1048576 x 1048576 pixels is not supported"},
        {"palette beyond the file", short_palette, "the BMP palette runs past the end of the file"},
        {"pixel offset beyond the file", offset_out, "the BMP pixels start past the end of the file"},
    };
    for (const Case& c : cases) {
        BmpImage image;
        std::string error;
        EXPECT_FALSE(DecodeBmp(c.bytes, image, error)) << c.what;
        // The exact text is compared, so a file refused for a different reason fails here, and
        // rewording a message in the reader means changing this table.
        EXPECT_EQ(error, c.error) << c.what;
    }
}

}  // namespace
}  // namespace kv
