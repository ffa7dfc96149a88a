// The platform's library loader: symbols of a real module library, the
// system's reason for a failed load, Windows DLLs named as such, and names
// without a folder never searched for in the system's library folders.
#include <gtest/gtest.h>

#include <string>

#include "platform/dl/library_loader.h"
#include "tests/plugins/host/host_test_support.h"

using kv::platform::LoadedLibrary;
using namespace kv::test;

TEST(LibraryLoader, FindsExportsAndNothingElse) {
    std::string error;
    auto library = LoadedLibrary::Open(KV_ZINTONE_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_NE(library->Symbol("main"), nullptr);
    EXPECT_EQ(library->Symbol("kv_module_main"), nullptr);
    EXPECT_EQ(library->Symbol("no_such_symbol"), nullptr);
    EXPECT_EQ(library->Path(), KV_ZINTONE_PATH);
}

TEST(LibraryLoader, ReportsWhyAFileCannotBeLoaded) {
    TempFolder folder;
    const std::string windows = folder.Write("Old.kvp", WindowsDllBytes());
    const std::string text = folder.Write("Notes.kvp", "just some text");
    const std::string missing = folder.Path() + "Missing.kvp";
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {windows, windows + ": a Windows DLL, not a Linux shared object"},
        {missing, missing + ": cannot open shared object file: No such file or directory"},
        {text, text + ": file too short"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(LoadedLibrary::Open(c.path, &error), nullptr) << c.path;
        EXPECT_EQ(error, c.error);
    }
}

// A bare name would make dlopen search the system's library folders: the
// loader looks in the current folder only.
TEST(LibraryLoader, BareNamesAreNotSearchedForInSystemFolders) {
    std::string error;
    EXPECT_EQ(LoadedLibrary::Open("libc.so.6", &error), nullptr);
    EXPECT_EQ(error, "./libc.so.6: cannot open shared object file: No such file or directory");
}
