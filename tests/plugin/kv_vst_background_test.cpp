// The panel's skin background, as kv_host panel draws the plug-in's editor
// into a PNG: a picture "background" in the skins folder beside the plug-in
// (made by ImageMagick's convert), tiled, drawn once, or missing.
#include <gtest/gtest.h>

#include <string>

#include "platform/canvas/picture.h"
#include "platform/canvas/system_metrics.h"
#include "tests/gui/skins/skin_files.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tests/tools/process_runner.h"

namespace kv {
namespace {

// The view's class brush, system colour 9, as 0xRRGGBB.
uint32_t PanelRgb() {
    const uint32_t c = platform::GetSysColor(9);
    // The system colour carries red in its lowest byte and blue in its third, so the two swap
    // places and green stays: 0x112233 becomes 0x332211.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A background of 100 x 80 whose every pixel tells where it lies.
uint32_t BackgroundAt(int x, int y) { return uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | 0x40; }

// Googletest builds a new fixture object for each test, so each has its own `folder`. The skin
// files have to be written before Panel(), which runs kv_host to its end.
class PanelBackground : public ::testing::Test {
protected:
    // Attached once around the whole suite, since each test's Panel() builds a patch.
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-vst-background-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // An empty panel of 250 x 200 drawn by kv_host; its stderr in `err`.
    platform::Picture Panel(const std::string& name, std::string& err) {
        test::PluginPatch patch("Panel");
        patch.Document().SetPanelSize(250, 200);
        const std::string plugin = folder.Install(name, patch.Write());
        const std::string png = folder.File(name + ".png");
        const test::ProcessResult run = test::RunProcess({KV_HOST_PATH, "panel", plugin, "--png", png});
        // EXPECT and not ASSERT, as googletest's ASSERT macros return without a value and this
        // function returns a picture. The tests check the size themselves.
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        err = run.err;
        return platform::Picture::ReadPng(png);
    }
    void WriteBackground(const std::string& description) {
        const std::string dir = folder.Path() + "/skins/default/";
        test::WriteBmp(dir + "background.bmp", test::MakeRgb(100, 80, BackgroundAt));
        // With an empty description no background.txt is written, so the picture is drawn with the
        // default settings.
        if (!description.empty()) test::WriteSkinText(dir + "background.txt", description);
    }
    // How many pixels differ from want(x, y).
    template <class Fn>
    static long Differing(const platform::Picture& p, Fn want) {
        long n = 0;
        // The mask leaves the top byte out of the comparison. A picture with no pixels would give
        // 0, a false match, so the tests assert its width first.
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x) n += (p.GetPixel(x, y) & 0xFFFFFF) != want(x, y);
        return n;
    }

    test::PluginFolder folder;
};

TEST_F(PanelBackground, ATiledBackgroundFillsThePanelInThreeByThreeTiles) {
    WriteBackground("");
    std::string err;
    const platform::Picture panel = Panel("Tiled", err);
    ASSERT_EQ(panel.Width(), 250);
    ASSERT_EQ(panel.Height(), 200);
    // The last column and row of tiles are cut to 50 and 40 pixels. Pixel (230, 170) must equal
    // the picture's (30, 10), which is 0x3C1E40.
    EXPECT_EQ(Differing(panel, [](int x, int y) { return BackgroundAt(x % 100, y % 80); }), 0);
    EXPECT_EQ(err.find("Error Loading Image"), std::string::npos) << err;
}

TEST_F(PanelBackground, AnUntiledBackgroundIsDrawnOnceAtTheTopLeft) {
    WriteBackground("tiled false\n");
    std::string err;
    const platform::Picture panel = Panel("Once", err);
    ASSERT_EQ(panel.Width(), 250);
    const uint32_t brush = PanelRgb();
    // Column 100 and row 80 are the first to show the brush.
    EXPECT_EQ(Differing(panel, [&](int x, int y) { return x < 100 && y < 80 ? BackgroundAt(x, y) : brush; }), 0);
}

TEST_F(PanelBackground, WithoutOneTheClassBrushShowsAndTheMissingFileIsNamedOnce) {
    // This gives the plug-in a default skin that has a file in it but no background.bmp, unlike
    // the next test, which writes no skin files.
    test::WriteSkinText(folder.Path() + "/skins/default/global.txt", "");
    std::string err;
    const platform::Picture panel = Panel("None", err);
    ASSERT_EQ(panel.Width(), 250);
    const uint32_t brush = PanelRgb();
    EXPECT_EQ(Differing(panel, [&](int, int) { return brush; }), 0);
    const std::string text = "Error Loading Image.  Check this file exists: " + folder.Path() + "/skins/default/background.bmp";
    const size_t first = err.find(text);
    EXPECT_NE(first, std::string::npos) << err;
    // Searching on from one past the first match finds a repeat. If there was no match, npos + 1
    // wraps to 0 and the search again finds nothing, so only the check above fails.
    EXPECT_EQ(err.find(text, first + 1), std::string::npos) << err;
}

TEST_F(PanelBackground, WithoutASkinsFolderNothingIsLookedForOrSaid) {
    std::string err;
    const platform::Picture panel = Panel("Bare", err);
    ASSERT_EQ(panel.Width(), 250);
    const uint32_t brush = PanelRgb();
    EXPECT_EQ(Differing(panel, [&](int, int) { return brush; }), 0);
    EXPECT_EQ(err.find("Error Loading Image"), std::string::npos) << err;
}

}  // namespace
}  // namespace kv
