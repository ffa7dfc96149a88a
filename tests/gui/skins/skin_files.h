#pragma once
// Skin folders for tests: a temporary folder, pictures written as PPM and
// turned into BMP files by ImageMagick's convert, and small text files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/temp_files.h"

namespace kv::test {

// A folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv_skins_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern + "/";
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }  // ends with '/'

private:
    std::string m_path;
};

// Writes a text file, making its folders.
inline void WriteSkinText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// width x height colours 0x00RRGGBB, rows from the top.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A picture whose colour is fn(x, y).
template <class Fn>
Rgb MakeRgb(int width, int height, Fn fn) {
    Rgb p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(fn(x, y) & 0xFFFFFF);
    return p;
}

inline void WritePpm(const std::string& path, const Rgb& p) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << p.width << " " << p.height << " 255\n";
    for (uint32_t c : p.pixels) {
        const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        out.write(rgb, 3);
    }
}

// Runs ImageMagick's convert with the arguments; true when it succeeded.
inline bool Convert(const std::string& args) {
    const std::string command = "convert " + args + " 2>&1";
    return std::system(command.c_str()) == 0;
}

// Writes `p` as the BMP file `path` through convert with the options
// (e.g. "BMP3:" or "-type palette -compress none BMP3:").
inline void WriteBmp(const std::string& path, const Rgb& p, const std::string& options = "BMP3:") {
    const std::string ppm = path + ".ppm";
    WritePpm(ppm, p);
    const size_t colon = options.rfind(':');
    const std::string head = options.substr(0, colon + 1);
    ASSERT_TRUE(Convert("'" + ppm + "' " + head + "'" + path + "'")) << "convert failed for " << path;
    std::filesystem::remove(ppm);
}

}  // namespace kv::test
