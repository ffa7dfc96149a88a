// Writes the test skin (see test_skin.h) into the folder named on the
// command line: make_test_skin DIR. Run by the build; rewrites every file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gui/support/test_skin.h"

namespace {

namespace fs = std::filesystem;
using kv::test::TestSkinPicture;

// Writes the lowest byte first whatever the byte order of the machine: 54 in four bytes becomes 36
// 00 00 00 in hex. At most four bytes may be asked for, as a shift by 32 is undefined for a
// uint32_t.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit bottom-up BMP: BITMAPFILEHEADER, BITMAPINFOHEADER, rows of
// blue, green, red padded to four bytes. pixels: COLORREFs, top row first.
std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels) {
    // Rounds up to a multiple of four: a width of 1 needs 3 bytes and gets 4, a width of 5 needs
    // 15 and gets 16.
    const uint32_t row_bytes = (static_cast<uint32_t>(width) * 3u + 3u) & ~3u;
    const uint32_t image_bytes = row_bytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    // 54 is the size of both headers, 14 + 40. It also appears below in the file size and as the
    // offset of the pixels.
    out.reserve(54 + image_bytes);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + image_bytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<uint32_t>(width), 4);
    // A positive height marks the rows as bottom-up, so the loop below has to start with the last
    // row.
    PutLe(out, static_cast<uint32_t>(height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);  // BI_RGB
    PutLe(out, image_bytes, 4);
    PutLe(out, 2835, 4);  // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = height - 1; y >= 0; --y) {
        uint32_t written = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            out.push_back(static_cast<uint8_t>(c >> 16));  // blue
            out.push_back(static_cast<uint8_t>(c >> 8));   // green
            out.push_back(static_cast<uint8_t>(c));        // red
            written += 3;
        }
        // Fills the row up to row_bytes; without it each following row would be read shifted. A
        // width of 1 gets one zero byte.
        for (; written < row_bytes; ++written) out.push_back(0);
    }
    return out;
}

// Draws the frames one below another, each in a single colour, so that a test can tell from the
// colour which frame it sees. The result is ordered top row first, as Bmp24 expects.
std::vector<uint32_t> FilmStrip(const TestSkinPicture& p) {
    const int height = p.frame_height * p.frames;
    std::vector<uint32_t> pixels(static_cast<size_t>(p.frame_width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < p.frame_width; ++x) {
            // With frames 20 high, for example, row 45 gives 45 / 20 = 2, the third frame.
            int colour_index = y / p.frame_height;
            // The right and bottom edges are exclusive. y counts from the top of the whole strip,
            // not of the current frame.
            const bool in_handle = p.type == "slider" && x >= p.handle[0] && x < p.handle[2] && y >= p.handle[1] &&
                                   y < p.handle[3];
            if (in_handle) colour_index = 1;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(p.frame_width) + static_cast<size_t>(x)] =
                kv::test::TestSkinFrameColour(colour_index);
        }
    }
    return pixels;
}

// Builds the text file that goes with a bitmap, one setting per line. A picture with an empty type
// gets no type line, and just sliders and bar graphs get lines of their own.
std::string Description(const TestSkinPicture& p) {
    std::string text = "; test skin picture\n";
    if (!p.type.empty()) text += "type " + std::string(p.type) + "\n";
    text += "frame_size " + std::to_string(p.frame_width) + " " + std::to_string(p.frame_height) + "\n";
    text += "mouse_response ";
    text += p.response;
    text += "\n";
    if (p.type == "slider") {
        text += "handle_rect " + std::to_string(p.handle[0]) + " " + std::to_string(p.handle[1]) + " " +
                std::to_string(p.handle[2]) + " " + std::to_string(p.handle[3]) + "\n";
        text += "handle_range " + std::to_string(p.range[0]) + " " + std::to_string(p.range[1]) + "\n";
    }
    // range is used for two things: the handle's range for a slider, and the segment values for a
    // bar graph.
    if (p.type == "bargraph") {
        text += "segment " + std::to_string(p.range[0]) + " " + std::to_string(p.range[1]) + "\n";
        text += "segment_count " + std::to_string(p.segment_count) + "\n";
    }
    return text;
}

std::string GlobalTxt() {
    std::string text = "; fonts of the test skin\n";
    for (const auto& font : kv::test::kTestSkinFonts) {
        char colour[16];
        // Pads to six digits, so 0x1234 becomes #001234. Even eight digits would fit, since with
        // the sign and the final zero they take 10 of the 16 bytes.
        std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(font.colour));
        text += "FONT_CATEGORY " + std::string(font.category) + "\n";
        text += "font-family \"" + std::string(font.face) + "\"\n";
        text += "font-size " + std::to_string(font.size) + "\n";
        text += "font-color " + std::string(colour) + "\n";
    }
    return text;
}

bool WriteFile(const fs::path& path, const void* data, size_t size) {
    // Written beside, then renamed: a build interrupted midway leaves no
    // half picture behind.
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size))) return false;
        out.close();
        // Closing flushes the buffered bytes, so a full disk may show up only here; checking
        // before the rename keeps an incomplete file from replacing a good one.
        if (!out) return false;
    }
    std::error_code error;
    // The overload with an error code reports a failure through the return value instead of
    // throwing.
    fs::rename(temporary, path, error);
    return !error;
}

bool WriteText(const fs::path& path, const std::string& text) { return WriteFile(path, text.data(), text.size()); }

}  // namespace

// Returns 2 for a wrong command line and 1 when a folder or file cannot be written, so the build
// stops at the first failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_skin DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code error;
    // Creates the root folder as well when it is missing; folders that already exist are not an
    // error.
    fs::create_directories(root / "default", error);
    if (error) {
        std::fprintf(stderr, "make_test_skin: cannot make %s: %s\n", (root / "default").c_str(), error.message().c_str());
        return 1;
    }
    // The same pictures go into both folders, while global.txt is written to default alone.
    for (const fs::path& folder : {root / "default", root}) {
        for (const TestSkinPicture& p : kv::test::kTestSkinPictures) {
            // The height passed here must equal the one FilmStrip computes, frame_height x frames,
            // because Bmp24 indexes the pixels by it without a check.
            const std::vector<uint8_t> bmp = Bmp24(p.frame_width, p.frame_height * p.frames, FilmStrip(p));
            const std::string name(p.name);
            if (!WriteFile(folder / (name + ".bmp"), bmp.data(), bmp.size()) ||
                !WriteText(folder / (name + ".txt"), Description(p))) {
                std::fprintf(stderr, "make_test_skin: cannot write %s in %s\n", name.c_str(), folder.c_str());
                return 1;
            }
        }
    }
    if (!WriteText(root / "default" / "global.txt", GlobalTxt())) {
        std::fprintf(stderr, "make_test_skin: cannot write global.txt\n");
        return 1;
    }
    return 0;
}
