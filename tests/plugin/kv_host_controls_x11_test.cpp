// The panel's controls through kv_host edit in a real X server (Xvfb under
// ctest): a knob dragged, a list item picked, a file name typed and a free
// panel button held with XTest while the host plays, the change heard in
// the written file (read with sox).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "document/containers/control.h"
#include "document/containers/control_ob.h"
#include "parameters/control_mapper_base.h"
#include "tests/plugin/kv_host_x11_fixture.h"

namespace kv {
namespace {

using test::ProcessResult;
using test::RunProcess;
using test::SoxRms;

using KvHostControls = test::KvHostX11Test;

// The example synth playing one held note: dragging its Volume knob
// straight up, a percent a pixel, from above its centre (a drag along the
// centre's column turns it as a slider, not by angle) takes it from 8 V to
// the top, 10 V, and the linear output VCA's gain with it.
TEST_F(KvHostControls, TheExamplesVolumeKnobDraggedUpRaisesTheLevel) {
    const std::string plugin = folder.File("subtractive_synth.so");
    std::filesystem::copy_file(KV_VST_PLUGIN, plugin);
    std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/examples/subtractive_synth.dat",
                               folder.File("subtractive_synth.dat"));
    const std::string midi = folder.File("held.mid");
    ASSERT_TRUE(test::WriteText(midi + ".csv",
                                "0, 0, Header, 0, 1, 480\n"
                                "1, 0, Start_track\n"
                                "1, 0, Tempo, 500000\n"
                                "1, 0, Note_on_c, 0, 57, 100\n"
                                "1, 5760, Note_off_c, 0, 57, 0\n"
                                "1, 5760, End_track\n"
                                "0, 0, End_of_file\n"));
    ASSERT_EQ(RunProcess({"csvmidi", midi + ".csv", midi}).exit_code, 0);
    const std::string wav = folder.File("volume.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--midi", midi, "--out", wav, "--seconds", "5"});
    });
    const bool shown = WaitForHostWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The Volume knob's frame spans the panel's (300, 20)-(360, 100), its
    // picture centred at (323, 50); the window sits at the screen's origin.
    if (shown) Drag(323, 42, 323, 2);
    host.join();
    ASSERT_TRUE(shown);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const double before = SoxRms(wav, 0.8, 0.4);
    const double after = SoxRms(wav, 3.5, 1.0);
    EXPECT_GT(before, 0.01);
    EXPECT_NEAR(after / before, 10.0 / 8.0, 0.03) << before << " -> " << after;
}

// A list control choosing between the host's two input channels through a
// switch, in two of its appearances: the combo box (a click opens the list,
// a click on the second item picks it) and the Up/Down Select (a click on
// its "arrow_right" steps to the next item). Either way the output follows
// the louder channel from then on.
TEST_F(KvHostControls, AListItemPickedByClicksSwitchesTheOutput) {
    struct Point {
        int x, y;
    };
    struct Case {
        const char* appearance;
        std::vector<Point> clicks;  // screen points, the window at the origin
    };
    const Case cases[] = {
        // The box under the title at the panel's (20, 36); the list opens
        // right below it, an item a line of the dialog font high.
        {"0", {{60, 45}, {60, 77}}},
        // "arrow_left" and "arrow_right" (12 by 12 each) left of the item's
        // text, under the title: the right one's centre.
        {"7", {{40, 41}}},
    };
    // Left at 0.1, right at 0.5.
    const std::string tone = folder.File("tone.wav");
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "48000", "-b", "16", tone, "synth", "6", "sine", "220", "remix", "1v0.1",
                          "1v0.5"})
                  .exit_code,
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appearance);
        const std::string name = std::string("List") + c.appearance;
        AttachModuleDatabase("/tmp/kv-host-controls-test/");
        test::Bytes document;
        {
            test::PluginPatch patch(name);
            CUG* list = patch.Add("List Entry", "Source");
            list->SetRect(VIEW_PANEL, Rect{20, 20, 120, 60});
            test::PlugOf(list, "Appearance")->SetValueText(c.appearance);
            CUG* sw = patch.Add("Switch (Many->1)", "Switch");
            // Each wired spare stays named "Spare Input" until renamed; the
            // switch adds a new spare after it.
            for (const char* input : {"Quiet", "Loud"}) {
                patch.FromHost(sw, "Spare Input");
                test::PlugOf(sw, "Spare Input")->SetName(input);
            }
            test::Wire(test::PlugOf(list, "Choice"), test::PlugOf(sw, "Choice"));
            patch.ToHost(sw, "Output");
            document = patch.Write();
        }
        ReleaseModuleDatabase();
        const std::string plugin = folder.Install(name, document);
        // The test skin as the plug-in's skins folder: the arrows' pictures.
        std::filesystem::copy(KV_TEST_SKIN_DIR, folder.Path() + "/skins",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        const std::string wav = folder.File(name + ".wav");
        test::ProcessResult run;
        std::thread host([&] {
            run = RunProcess({KV_HOST_PATH, "edit", plugin, "--in", tone, "--out", wav, "--seconds", "5"});
        });
        const bool shown = WaitForHostWindow();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (const Point& p : c.clicks)
            if (shown) Click(p.x, p.y);
        host.join();
        ASSERT_TRUE(shown);
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NEAR(SoxRms(wav, 0.5, 0.5), 0.1 / std::sqrt(2.0), 0.005);
        EXPECT_NEAR(SoxRms(wav, 3.5, 1.0), 0.5 / std::sqrt(2.0), 0.005);
    }
}

// A text control wired to a wave player's file name: a sox-made WAV's path
// typed into its box, then Tab, loads that file, and the next rise of the
// gate (host channel 1: high 0-2 s and 4-6 s) plays it.
TEST_F(KvHostControls, AWavPathTypedIntoATextControlPlaysThatFile) {
    AttachModuleDatabase("/tmp/kv-host-controls-test/");
    test::Bytes document;
    {
        test::PluginPatch patch("Text");
        CUG* text = patch.Add("Text Entry", "File");
        text->SetRect(VIEW_PANEL, Rect{20, 20, 220, 60});
        CUG* player = patch.Add("Wave Player", "Player");
        test::Wire(test::PlugOf(text, "Text Out"), test::PlugOf(player, "File Name"));
        // No name to start with: the pin's default names no file, and a
        // failed open says so in a message box that would take the input.
        auto* control = dynamic_cast<CControl*>(text);
        ASSERT_NE(control, nullptr);
        control->SetValueText("");
        patch.FromHost(player, "Gate");
        patch.ToHost(player, "Left Out");
        document = patch.Write();
    }
    ReleaseModuleDatabase();
    const std::string plugin = folder.Install("Text", document);
    const std::string gate = folder.File("gate.wav");
    ASSERT_TRUE(test::SoxMonoInput(gate, {"6", "square", "0.25", "vol", "0.5"}));
    const std::string sample = folder.File("sample.wav");
    ASSERT_TRUE(test::SoxMonoInput(sample, {"3", "sine", "440", "vol", "0.8"}));
    const std::string wav = folder.File("text.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--in", gate, "--out", wav, "--seconds", "6"});
    });
    const bool shown = WaitForHostWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The box sits under the title at the panel's (20, 36), the browse
    // button at its right (the wire to a file name adds it).
    if (shown) {
        Click(60, 45);
        Tap(XK_End);
        for (int i = 0; i < 20; ++i) Tap(XK_BackSpace);
        Type(sample);
        Tap(XK_Tab);
    }
    host.join();
    ASSERT_TRUE(shown);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // Nothing played before; the file at half its level after.
    EXPECT_LT(SoxRms(wav, 0.5, 1.0), 0.001);
    EXPECT_NEAR(SoxRms(wav, 4.2, 1.5), 0.4 / std::sqrt(2.0), 0.01);
}

// A free "Button" whose one linked object is a Slider: its "Position" is
// bound to the Slider's "Value". Held down with XTest it drives the Slider
// from its bottom (0 V) to its top (10 V: full scale at the host's
// output), and let go back to its bottom.
TEST_F(KvHostControls, AFreeButtonBoundToASlidersValueDrivesItsOutput) {
    AttachModuleDatabase("/tmp/kv-host-controls-test/");
    test::Bytes document;
    {
        test::PluginPatch patch("Button");
        CUG* slider = patch.Add("Slider", "Level");
        slider->SetRect(VIEW_PANEL, Rect{200, 20, 260, 140});
        patch.ToHost(slider, "Signal Out");
        auto* button = new control_ob(test::BuiltIn("Free Control"));
        patch.plugin->AddChild(button);
        button->SetStoredRect(Rect{20, 20, 40, 35});  // a caption-less button's size
        button->SetObjectType(1);  // "Button"
        button->AddBinding(0, slider, 0, MAPPER_DIRECT_LINK);  // "Position" <- "Value"
        ASSERT_EQ(button->GetLinkedObject(), slider);
        document = patch.Write();
    }
    ReleaseModuleDatabase();
    const std::string plugin = folder.Install("Button", document);
    const std::string wav = folder.File("button.wav");
    test::ProcessResult run;
    std::thread host([&] { run = RunProcess({KV_HOST_PATH, "edit", plugin, "--out", wav, "--seconds", "6"}); });
    const bool shown = WaitForHostWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (shown) {
        Press(30, 27, 1, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        Press(30, 27, 1, false);
    }
    host.join();
    ASSERT_TRUE(shown);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // Nothing at the start, full scale while held, nothing after.
    EXPECT_LT(SoxRms(wav, 0.2, 0.5), 0.001);
    const ProcessResult held = RunProcess({"sox", wav, "-n", "trim", "1", "4", "stat"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(held.err, m, std::regex("Maximum amplitude: +([0-9.]+)"))) << held.err;
    EXPECT_GT(std::stod(m[1]), 0.99);
    EXPECT_LT(SoxRms(wav, 5.5, 0.4), 0.001);
}

}  // namespace
}  // namespace kv
