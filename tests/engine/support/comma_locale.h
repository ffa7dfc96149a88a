#pragma once
// A locale with a decimal comma for the tests that number texts ignore the
// host's locale: the installed one, or one built into `folder_name` under
// the build folder (glibc finds it through LOCPATH). Each test program
// passes a folder of its own, so two programs never build into one folder
// at the same time.
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kv::test {

// Sets LC_NUMERIC to a decimal-comma locale; false when none could be made.
inline bool UseDecimalCommaLocale(const std::string& folder_name) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    const char* build = std::getenv("KV_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(build ? build : "/tmp") / folder_name;
    if (!std::filesystem::exists(dir / "de_DE.UTF-8")) {
        std::filesystem::create_directories(dir);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8")) return false;
    }
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

}  // namespace kv::test
