// Displays on the plug-in's panel after the engine ran: kv_host panel plays
// a WAV made by sox into a patch whose scope, peak meter, volt meter and LED
// all watch the host's input, then draws the editor once the idle has
// drained the refresh queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/canvas/picture.h"
#include "tests/document/support/module_plugs.h"
#include "tests/gui/support/png_compare.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tests/tools/process_runner.h"

namespace kv {
namespace {

class DisplayPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-display-panel-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    test::Bytes DisplayPatch() {
        test::PluginPatch patch("Displays");
        CUG* through = patch.Add("Float Adder", "Input");
        patch.FromHost(through, "In");
        struct Display {
            const char* type;
            const char* input;
            Rect rect;
        };
        for (const Display& d : {Display{"Scope", "Signal A", Rect{10, 10, 210, 110}},
                                 Display{"Peak Meter", "Signal in", Rect{220, 10, 300, 110}},
                                 Display{"Volt Meter", "Signal in", Rect{310, 10, 390, 50}},
                                 Display{"LED Indicator", "Signal in", Rect{310, 60, 390, 100}}}) {
            CUG* display = patch.Add(d.type, d.type);
            EXPECT_NE(test::PlugOf(through, "Out")->ConnectTo(test::PlugOf(display, d.input)), nullptr) << d.type;
            display->SetRect(VIEW_PANEL, d.rect);
        }
        patch.Document().SetPanelSize(400, 130);
        return patch.Write();
    }

    test::PluginFolder folder;
};

TEST_F(DisplayPanel, MetersAndTheScopeShowTheSoundThatPlayed) {
    const std::string plugin = folder.Install("Displays", DisplayPatch());
    // The test skin as the plug-in's skins folder.
    std::filesystem::copy(KV_TEST_SKIN_DIR, folder.Path() + "/skins", std::filesystem::copy_options::recursive);
    const std::string wav = folder.File("sine.wav");
    ASSERT_EQ(test::RunProcess({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "441",
                                "vol", "0.5"})
                  .exit_code,
              0);
    const std::string png = folder.File("displays.png");
    const test::ProcessResult run =
        test::RunProcess({KV_HOST_PATH, "panel", plugin, "--in", wav, "--seconds", "1", "--png", png});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const platform::Picture panel = platform::Picture::ReadPng(png);
    ASSERT_FALSE(panel.IsNull());
    const std::string reference = std::string(KV_SOURCE_DIR) + "/tests/plugin/references/display_panel.png";
    EXPECT_TRUE(test::MatchesReferencePng(panel.Surface(), reference, test::TextLimit(panel.Surface())));
}

}  // namespace
}  // namespace kv
