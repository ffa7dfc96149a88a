#pragma once
// Program and bank file tests: each test gets a scratch folder of its own
// for the files it saves and loads, removed with all it holds afterwards.
// Whole files are read and written with ReadBytes and WriteBytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "tests/tools/temp_files.h"

namespace kv::test {

class ScratchFolderTest : public ::testing::Test {
protected:
    // `prefix` starts the folder's name under the system's temp folder.
    explicit ScratchFolderTest(std::string prefix) : m_prefix(std::move(prefix)) {}

    // Derived fixtures call these first in SetUp and last in TearDown.
    void SetUp() override {
        m_folder.emplace(m_prefix);
        m_dir = m_folder->Path();
    }
    void TearDown() override { m_folder.reset(); }

    std::filesystem::path m_dir;

private:
    std::string m_prefix;
    std::optional<TempDir> m_folder;
};

}  // namespace kv::test
