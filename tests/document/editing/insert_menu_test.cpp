// The insert-module menu: the tree for the built-in types in both views
// against stored listings, and found files placed by their folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "document/app/insert_menu.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "tests/document/modules/module_fixture.h"
#include "tests/tools/temp_files.h"

namespace kv {
namespace {

std::string GoldenPath(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/document/editing/golden/" + name;
}

// Binary mode keeps the bytes as stored, so line ends compare exactly. A file that can't be opened
// gives an empty string, and the comparison then fails with the whole listing shown.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Build(int mask) {
    MenuNode menu;
    BuildInsertMenu(menu, kInsertMenuFirstCommand, mask, *GetModuleDatabase());
    return DescribeMenu(menu);
}

class InsertMenuBuiltIn : public ::testing::Test {
protected:
    // The database is attached once and shared by the tests of this suite, which only read from
    // it.
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-insert-menu-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
};

// KV_UPDATE_GOLDEN=1 rewrites the listings from the code.
TEST_F(InsertMenuBuiltIn, TheTreeOfTheBuiltInTypesMatchesTheStoredListing) {
    // Found files would add items of their own, and the stored listings hold the built-in types
    // only.
    ASSERT_TRUE(GetModuleDatabase()->GetFoundFiles().empty());
    for (const auto& [mask, file] : {std::pair{kInsertMaskStructure, "insert_menu_structure.txt"},
                                     std::pair{kInsertMaskPanel, "insert_menu_panel.txt"}}) {
        SCOPED_TRACE(file);
        const std::string listing = Build(mask);
        // Only the presence of the variable counts, so the value 0 rewrites too. The temporary
        // stream is closed at the end of its statement, so the read below sees the complete file,
        // and in such a run the comparison is made against text just written.
        if (std::getenv("KV_UPDATE_GOLDEN")) {
            std::ofstream(GoldenPath(file), std::ios::binary) << listing;
        }
        EXPECT_EQ(listing, ReadText(GoldenPath(file)));
    }
}

TEST_F(InsertMenuBuiltIn, PrefabIsOfferedInTheStructureViewOnly) {
    EXPECT_NE(Build(kInsertMaskStructure).find("Prefab... = 32784\n"), std::string::npos);
    EXPECT_EQ(Build(kInsertMaskPanel).find("Prefab..."), std::string::npos);
    // Type 50 has an empty label and keeps it.
    const Module_Info* type50 = GetModuleDatabase()->GetType(50);
    ASSERT_NE(type50, nullptr);
    // The check applies only while type 50 is unnamed and visible; otherwise the test ends here
    // without a failure.
    if (type50->GetName().empty() && !(type50->GetFlags() & MTF_HIDDEN)) {
        // A command is the first command plus the type's index, here 32908 + 50 = 32958. With an
        // empty label the line starts directly with the equals part.
        const std::string line = " = " + std::to_string(kInsertMenuFirstCommand + 50) + "\n";
        EXPECT_NE(Build(type50->GetFlags() & kInsertMaskStructure ? kInsertMaskStructure : kInsertMaskPanel).find(line),
                  std::string::npos);
    }
}

// A database of four types only, and found files.
class InsertMenuFiles : public ::testing::Test {
protected:
    // The order matters, since commands follow from the index: Oscillator 0, ADSR 1, Hidden 2,
    // Probe 3, Knob 4.
    void SetUp() override {
        m_database.AddType(MakeType("Oscillator", "Waveform", MTF_STRUCTURE));
        m_database.AddType(MakeType("ADSR", "Waveform", MTF_STRUCTURE | MTF_PANEL));
        m_database.AddType(MakeType("Hidden", "", MTF_STRUCTURE | MTF_HIDDEN));
        m_database.AddType(MakeType("Probe", "Debug", MTF_STRUCTURE));
        m_database.AddType(MakeType("Knob", "controls", MTF_PANEL));
    }
    // The menu tests need only name, group and flags; the other arguments are left at zero, null
    // or empty.
    static std::unique_ptr<Module_Info> MakeType(const std::string& name, const std::string& group, int flags) {
        return std::make_unique<Module_Info>(name, group, 0, 0, nullptr, nullptr, flags, "", 0);
    }
    // Hides the function of the same name above, so these tests list their own small database and
    // not the global one.
    std::string Build(int mask) {
        MenuNode menu;
        BuildInsertMenu(menu, kInsertMenuFirstCommand, mask, m_database);
        return DescribeMenu(menu);
    }
    Module_Info_List m_database;
};

TEST_F(InsertMenuFiles, TypesAreSortedIntoTheirGroupsAfterThePlainItems) {
    // Hidden is left out for its flag and Probe for its "Debug" group, though both are structure
    // types. They still use up their indices, which is why Knob, index 4, has 32908 + 4 = 32912 in
    // the panel listing. ADSR carries both flags and appears in both views.
    EXPECT_EQ(Build(kInsertMaskStructure),
              "Prefab... = 32784\n"
              "Waveform >\n"
              "  ADSR = 32909\n"
              "  Oscillator = 32908\n");
    // Popups sort ignoring case.
    EXPECT_EQ(Build(kInsertMaskPanel),
              "controls >\n"
              "  Knob = 32912\n"
              "Waveform >\n"
              "  ADSR = 32909\n");
}

// Labels are the file names without extension and with underscores shown as spaces. Files take
// their commands in the order registered, from Moog Filter at 32914 to Starter at 32919, wherever
// the sorting puts them.
TEST_F(InsertMenuFiles, FoundFilesArePlacedByTheirFolders) {
    // Registered as the module folder scan registers them.
    m_database.RegisterFile("Filters/Moog", "Moog_Filter.dll", "");
    // A file named like its folder gets no popup: Moog becomes a plain item. The file before it
    // differs from its folder's name and sits in nested popups.
    m_database.RegisterFile("Moog", "Moog.dll", "");
    // Without a folder the extension decides: this .dll goes under "VST Plugins", while
    // Starter.kv1 becomes a plain item.
    m_database.RegisterFile("", "Reverb.dll", "");
    // The one file listed in both views; its folder makes it a panel item as well.
    m_database.RegisterFile("Controls", "Big_Knob.kv1", "");
    m_database.RegisterFile("Leads", "Fat_Lead.kv1", "");
    m_database.RegisterFile("", "Starter.kv1", "");
    // The last type has index 4: the first file's command is 32908 + 6.
    EXPECT_EQ(Build(kInsertMaskStructure),
              "Moog = 32915\n"
              "Prefab... = 32784\n"
              "Starter = 32919\n"
              "Controls >\n"
              "  Big Knob = 32917\n"
              "Filters >\n"
              "  Moog >\n"
              "    Moog Filter = 32914\n"
              "Leads >\n"
              "  Fat Lead = 32918\n"
              "VST Plugins >\n"
              "  Reverb = 32916\n"
              "Waveform >\n"
              "  ADSR = 32909\n"
              "  Oscillator = 32908\n");
    // Only "Controls" files in the panel view; a group differing only in
    // case gets a popup of its own.
    EXPECT_EQ(Build(kInsertMaskPanel),
              "controls >\n"
              "  Knob = 32912\n"
              "Controls >\n"
              "  Big Knob = 32917\n"
              "Waveform >\n"
              "  ADSR = 32909\n");
}

}  // namespace
}  // namespace kv
