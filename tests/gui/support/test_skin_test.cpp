// The test skin's pictures are what an outside reader sees: ImageMagick's
// identify reports each BMP's size, a direct-colour (24-bit) image, and the
// colour of the first pixel of each frame. Skipped when identify is not
// installed.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gui/support/test_skin.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// The command's standard output without trailing blanks; "" when it cannot
// run.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) out += buffer.data();
    pclose(pipe);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    return out;
}

bool HaveIdentify() { return std::system("identify -version >/dev/null 2>&1") == 0; }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// ImageMagick's "srgb(r,g,b)" of a COLORREF.
std::string Srgb(uint32_t colour) {
    return "srgb(" + std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," +
           std::to_string((colour >> 16) & 0xFF) + ")";
}

TEST(TestSkin, EveryPictureIsA24BitFilmStripOfItsFramesColours) {
    if (!HaveIdentify()) GTEST_SKIP() << "ImageMagick's identify is not installed";
    for (const fs::path& folder : {fs::path(KV_TEST_SKIN_DIR) / "default", fs::path(KV_TEST_SKIN_DIR)}) {
        for (const TestSkinPicture& p : kTestSkinPictures) {
            const fs::path bmp = folder / (std::string(p.name) + ".bmp");
            SCOPED_TRACE(bmp.string());
            const int height = p.frame_height * p.frames;
            // A version-3 BMP of 8 bits a channel, its pixels direct
            // colours (a palette image reads PseudoClass).
            EXPECT_EQ(Output("identify -format '%m %w %h %z %r' " + Quoted(bmp)),
                      "BMP3 " + std::to_string(p.frame_width) + " " + std::to_string(height) +
                          " 8 DirectClass sRGB");
            // The header's own word: 24 bits per pixel, not a palette.
            std::ifstream in(bmp, std::ios::binary);
            std::array<unsigned char, 30> header{};
            in.read(reinterpret_cast<char*>(header.data()), header.size());
            EXPECT_EQ(header[28] | (header[29] << 8), 24);
            // Frame i in colour i: the pixel just inside each frame's
            // bottom-right corner (clear of a slider's handle).
            for (int frame : {0, p.frames / 2, p.frames - 1}) {
                const int x = p.frame_width - 1;
                const int y = frame * p.frame_height + p.frame_height - 1;
                EXPECT_EQ(Output("identify -format '%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]' " +
                              Quoted(bmp)),
                          Srgb(TestSkinFrameColour(frame)))
                    << "frame " << frame;
            }
        }
    }
}

TEST(TestSkin, DescriptionsAndFontsAreWritten) {
    const fs::path root(KV_TEST_SKIN_DIR);
    std::ifstream knob(root / "default" / "knob_sm.txt");
    std::string text((std::istreambuf_iterator<char>(knob)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("type knob\n"), std::string::npos);
    EXPECT_NE(text.find("frame_size 20 20\n"), std::string::npos);
    std::ifstream global(root / "default" / "global.txt");
    std::string fonts((std::istreambuf_iterator<char>(global)), std::istreambuf_iterator<char>());
    for (const TestSkinFont& font : kTestSkinFonts) {
        EXPECT_NE(fonts.find("FONT_CATEGORY " + std::string(font.category) + "\n"), std::string::npos)
            << font.category;
    }
    EXPECT_NE(fonts.find("font-color #7070FF\n"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
