// The library copy's skin list as the plug-in uses it: applications read
// documents that store skins, and the skins the containers and tab boxes
// get through the installed seams.
#include <gtest/gtest.h>

#include <filesystem>

#include "builtin/panel_gui.h"
#include "document/archive/archive.h"
#include "document/containers/panel_objects.h"
#include "document/file/stored_skin.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "platform/canvas/font.h"
#include "platform/messages/message_sink.h"
#include "tests/document/app/app_fixture.h"
#include "tests/gui/skins/skin_files.h"

namespace kv {
namespace {

// A skin "default" whose one picture "knob" is one pixel of a colour, and
// whose "tabbox" category is the given size.
stored_skin DefaultSkin(uint32_t rgb, int tab_size) {
    // The skin is built in memory and reaches the skin list after a trip through a written
    // document, which Library() makes.
    stored_skin skin;
    skin.m_name = "default";
    auto p = std::make_shared<stored_picture>();
    p->m_name = "knob";
    p->m_width = p->m_height = 1;
    // Marks the word below as pixel form, where the low byte is the transparency; 0 there means
    // opaque, so the colour is kept at full strength.
    p->m_had_pixels = true;
    p->m_pixels = {SkinPixelWord(rgb, 0)};
    skin.m_pictures.push_back(p);
    skin.m_font_categories.push_back({"tabbox", "DejaVu Sans", tab_size, 0});
    return skin;
}

class LibrarySkins : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The attached types and the installed panel GUI
    // are process-wide, so the tests here share them.
    static void SetUpTestSuite() {
        s_types = test::AttachAppTypes("/tmp/kv-skin-test-types/");
        // As the plug-in starts its panel GUI.
        InstallPanelGui();
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // A library path in the test folder whose document stores `skins`.
    std::string Library(const std::string& name, const std::vector<stored_skin>& skins) {
        // Path() ends with '/', so the name can follow directly. No file is written at this path
        // itself; what goes to disk is the data file that DataFilePathFor derives from it.
        const std::string library = m_folder.Path() + name + ".so";
        test::PatchBuilder patch(s_types);
        StoredSkinBlockWriter writer;
        const std::vector<uint8_t> bytes =
            patch.Document().WriteDocumentBytes({}, [&](Archive& ar) { writer.Write(ar, skins); });
        // An EXPECT, since ASSERT macros return without a value and cannot be used in a function
        // that returns a string.
        EXPECT_TRUE(test::WriteBytes(platform::DataFilePathFor(library), bytes));
        return library;
    }

    // Static so that the types are attached once and outlive the single fixture objects, which are
    // made anew for every test.
    static test::AppTypes s_types;
    test::TempFolder m_folder;
    platform::MessageRecorder m_messages;
};

test::AppTypes LibrarySkins::s_types;

// Gives the first stored word, with red in bits 8 to 15, not a 0x00RRGGBB colour; callers compare
// with SkinPixelWord. A missing picture gives 0, which no coloured opaque word equals.
uint32_t KnobColour(SkinInfo* skin) {
    const auto knob = skin->GetImage("knob", 0);
    return knob ? knob->PixelWords()[0] : 0;
}

TEST_F(LibrarySkins, TwoInstancesDrawWithTheDefaultSkinOfTheDocumentReadFirst) {
    const std::string first = Library("First", {DefaultSkin(0xFF0000, 20)});
    // The same skin name with another colour and size, so it shows which document won.
    const std::string second = Library("Second", {DefaultSkin(0x00FF00, 30)});
    CKorvaneAppVST a;
    ASSERT_TRUE(a.InitInstance(first));
    CKorvaneAppVST b;
    ASSERT_TRUE(b.InitInstance(second));
    SkinList& list = SkinList::Library();
    // One skin although two documents stored one: the second "default" finds its name taken and is
    // dropped, so the red knob stays.
    ASSERT_EQ(list.GetSkinCount(), 1);
    EXPECT_EQ(KnobColour(list.FindSkin("default")), SkinPixelWord(0xFF0000, 0));
    // Both plug-in containers hold that skin.
    EXPECT_EQ(a.GetDocument()->GetRootContainer()->GetSkin(), list.FindSkin("default"));
    EXPECT_EQ(b.GetDocument()->GetRootContainer()->GetSkin(), list.FindSkin("default"));
    EXPECT_EQ(GetSkinProvider()->GetSkinName(b.GetDocument()->GetRootContainer()->GetSkin()), "default");
}

TEST_F(LibrarySkins, ATabIsItsTextsWidthInTheTabboxFontAndSix) {
    const std::string library = Library("Tabs", {DefaultSkin(0x0000FF, 23)});
    CKorvaneAppVST app;
    ASSERT_TRUE(app.InitInstance(library));
    CContainer* container = app.GetDocument()->GetRootContainer();
    // Created by type name, which needs the types attached in SetUpTestSuite.
    auto* tabs = static_cast<CTabBox*>(CDocOb::CreateFromTypeName("Tabbed Box"));
    ASSERT_NE(tabs, nullptr);
    container->AddChild(tabs);
    // The tab widths are read after this call, as painting the strip is what measures the texts.
    tabs->PaintTabStrip();
    const platform::Font font("DejaVu Sans", 23);
    ASSERT_EQ(tabs->GetTabs().size(), 2u);
    EXPECT_EQ(tabs->GetTabs()[0].width, font.GetTextExtent("TAB1").cx + 6);
    // The fallback width counts 4 characters for "TAB1". Being different from it shows that the
    // width came from the skin's font and not from the fallback.
    EXPECT_NE(tabs->GetTabs()[0].width, 4 * kFallbackTabCharWidth + 6);
}

// The folder is found from the library's own path: NoSkins.so and skins/ lie side by side in the
// test folder.
TEST_F(LibrarySkins, TheSkinsFolderIsBesideTheLibraryAndAnswersWhileNoDocumentStoresSkins) {
    test::WriteBmp(m_folder.Path() + "skins/default/background.bmp",
                   test::MakeRgb(3, 2, [](int, int) { return 0x0A0B0Cu; }));
    test::WriteSkinText(m_folder.Path() + "skins/default/global.txt", "FONT_CATEGORY plug\nfont-size 9\n");
    const std::string library = Library("NoSkins", {});
    CKorvaneAppVST app;
    ASSERT_TRUE(app.InitInstance(library));
    // No skin has this name and the list is empty, so the skin made from the folder's default
    // answers. It is not counted, hence the 0 below, which also needs the skins of earlier tests
    // to be gone.
    SkinInfo* skin = GetSkinProvider()->FindSkin("whatever");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(GetSkinProvider()->GetSkinCount(), 0);
    EXPECT_EQ(skin->GetFontInfo("plug").m_size, 9);
    const auto background = skin->GetImage("background", 0);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->Width(), 3);
    EXPECT_TRUE(m_messages.Messages().empty());
}

}  // namespace
}  // namespace kv
