#pragma once
// Program and bank file tests: each test gets a scratch folder of its own
// for the files it saves and loads, removed with all it holds afterwards,
// and reads and writes whole files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ScratchFolderTest : public ::testing::Test {
protected:
    // `prefix` starts the folder's name under the system's temp folder.
    explicit ScratchFolderTest(std::string prefix) : m_prefix(std::move(prefix)) {}

    // Derived fixtures call these first in SetUp and last in TearDown.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / (m_prefix + "XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path m_dir;

private:
    std::string m_prefix;
};

}  // namespace kv::test
