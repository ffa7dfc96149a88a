// The main of every test executable: the built-in module families bind
// their classes first, the way the plug-in does when a host loads it; in
// the GUI tests' main (KV_TEST_PANEL_GUI) the panel GUI then installs its
// seams, as the plug-in's effect does. The
// per-user trust file goes to a folder of the process's own, so no test
// reads or changes the real user's trusted patches.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "builtin/builtin_modules.h"
#ifdef KV_TEST_PANEL_GUI
#include "builtin/panel_gui.h"
#endif

int main(int argc, char** argv) {
    std::string config = (std::filesystem::temp_directory_path() / "kv_config_XXXXXX").string();
    const bool made = ::mkdtemp(config.data()) != nullptr;
    if (made) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    kv::RegisterBuiltinModules();
#ifdef KV_TEST_PANEL_GUI
    kv::InstallPanelGui();
#endif
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    if (made) std::filesystem::remove_all(config, error);
    return result;
}
