// A free control on a child container's panel, shown through a sub panel of
// the plug-in's panel by kv_host edit in a real X server (Xvfb under
// ctest): held by XTest, it moves the Slider it is bound to, and the host's
// written output follows (read with sox).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "document/containers/control_ob.h"
#include "document/containers/panel_objects.h"
#include "modules/controls/ctl_slider.h"
#include "parameters/control_mapper_base.h"
#include "tests/plugin/kv_host_x11_fixture.h"

namespace kv {
namespace {

using test::RunProcess;
using test::SoxRms;

using KvHostSubPanel = test::KvHostX11Test;

// The Slider "Level" (0..10 V, at one half) out to the host, on the
// plug-in's panel away from the sub panel; a container "Inner" whose panel
// holds a free "Button" at (10, 10) bound to the Slider's value (its frame
// takes the button's 20 x 15);
// and a sub panel at (20, 20, 220, 120) showing "Inner".
test::Bytes SubPanelPatch() {
    AttachModuleDatabase("/tmp/kv-host-sub-panel-test/");
    test::Bytes bytes;
    {
        test::PluginPatch patch("SubPanel");
        CUG* slider = patch.Add("Slider", "Level");
        slider->SetRect(VIEW_PANEL, Rect{260, 150, 320, 230});
        // Wired first: a control takes its name and range from the pin it
        // feeds.
        patch.ToHost(slider, "Signal Out");
        slider->SetName("Level");
        test::PlugOf(slider, "Lo Value")->SetValueText("0");
        test::PlugOf(slider, "Hi Value")->SetValueText("10");
        if (auto* s = dynamic_cast<Ctl_Slider*>(slider)) s->SetNormalised(0.5f);
        auto* inner = static_cast<CContainer*>(CContainer::CreateForModuleType(test::BuiltIn("Container")));
        patch.plugin->AddChild(inner);
        inner->SetName("Inner");
        auto* button = new control_ob(test::BuiltIn("Free Control"));
        inner->AddChild(button);
        button->SetStoredRect(Rect{10, 10, 30, 25});
        button->SetObjectType(1);
        button->AddBinding(0, slider, 0, MAPPER_DIRECT_LINK);  // "Position" <-> the Slider's value
        auto* portal = dynamic_cast<CPortal*>(test::BuiltIn("Sub Panel")->CreateDocObject());
        EXPECT_NE(portal, nullptr);
        if (portal != nullptr) {
            patch.plugin->AddChild(portal);
            portal->SetRect(VIEW_PANEL, Rect{20, 20, 220, 120});
            portal->SetChoice(1);
            EXPECT_EQ(portal->GetTargetName(), "Inner");
        }
        patch.Document().SetPanelSize(400, 300);
        bytes = patch.Write();
    }
    ReleaseModuleDatabase();
    return bytes;
}

// Held, the button sends 1 to the Slider (10 V, twice its level); let go,
// 0 (0 V). The press moves a little within the button, as a hand does.
TEST_F(KvHostSubPanel, AFreeButtonInASubPanelHeldMovesItsSliderAndTheOutput) {
    const std::string plugin = folder.Install("SubPanel", SubPanelPatch());
    const std::string wav = folder.File("sub_panel.wav");
    test::ProcessResult run;
    std::thread host([&] { run = RunProcess({KV_HOST_PATH, "edit", plugin, "--out", wav, "--seconds", "7"}); });
    const bool shown = WaitForHostWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (shown) {
        // The sub panel's frame starts 4 px inside it, at the panel's
        // (24, 24), so the button spans the screen's (34, 34)-(53, 48).
        Press(41, 41, 1, true);
        for (int dx = 1; dx <= 6; ++dx) {
            XTestFakeMotionEvent(m_display, -1, 41 + dx, 41, CurrentTime);
            XSync(m_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        Press(47, 41, 1, false);
    }
    host.join();
    ASSERT_TRUE(shown);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const double before = SoxRms(wav, 0.4, 0.6);
    const double held = SoxRms(wav, 2.9, 0.6);
    const double after = SoxRms(wav, 5.5, 1.0);
    EXPECT_GT(before, 0.01);
    EXPECT_NEAR(held / before, 2.0, 0.03) << before << " -> " << held;
    EXPECT_LT(after, 0.001);
}

}  // namespace
}  // namespace kv
