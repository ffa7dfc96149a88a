// A module database attached to a scratch folder for a whole test program,
// with the folder of one file type ("mid", "wav") made inside it, and all
// of it removed at the end. Derive it once per program, naming the derived
// class as `Tag` so its folder names are its own:
//   struct MidiFolder : test::FileTypeFolder<MidiFolder> {
//       MidiFolder() : FileTypeFolder("kv-midi-files-", "mid") {}
//   };
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/registry/module_info_list.h"

namespace kv::test {

template <class Tag>
class FileTypeFolder : public ::testing::Environment {
public:
    FileTypeFolder(std::string prefix, std::string extension)
        : m_prefix(std::move(prefix)), m_extension(std::move(extension)) {}

    void SetUp() override {
        const std::string base = "/tmp/" + m_prefix + std::to_string(getpid()) + "/";
        AttachModuleDatabase(base);
        s_folder = GetModuleDatabase()->GetFileTypeByExtension(m_extension).m_folder;
        std::filesystem::create_directories(s_folder);
        s_base = base;
    }
    void TearDown() override {
        ReleaseModuleDatabase();
        std::error_code ignored;
        std::filesystem::remove_all(s_base, ignored);
    }

    // The file type's folder and the scratch folder holding it.
    static inline std::string s_folder;
    static inline std::string s_base;

private:
    std::string m_prefix;
    std::string m_extension;
};

}  // namespace kv::test
