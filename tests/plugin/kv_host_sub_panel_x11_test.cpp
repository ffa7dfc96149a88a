// A free control on a child container's panel, shown through a sub panel of
// the plug-in's panel by kv_host edit in a real X server (Xvfb under
// ctest): scrolled into view with the sub panel's bar and held by XTest, it
// moves the Slider it is bound to, and the host's written output follows
// (read with sox).
#include <gtest/gtest.h>

#include <algorithm>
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

// The box of the pixels of one colour (0xRRGGBB) within a screen rectangle
// (right and bottom excluded); empty when none.
test::Box PixelsWithin(Display* d, unsigned long colour, int left, int top, int right, int bottom) {
    test::Box box;
    XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr) return box;
    bool found = false;
    for (int y = 0; y < bottom - top; ++y)
        for (int x = 0; x < right - left; ++x) {
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != colour) continue;
            const int sx = left + x;
            const int sy = top + y;
            if (!found) box = test::Box{sx, sy, sx, sy};
            found = true;
            box.left = std::min(box.left, sx);
            box.top = std::min(box.top, sy);
            box.right = std::max(box.right, sx);
            box.bottom = std::max(box.bottom, sy);
        }
    XDestroyImage(image);
    return box;
}

// The Slider "Level" (0..10 V, at one half) out to the host, on the
// plug-in's panel away from the sub panel; a container "Inner" whose panel
// holds a free "Button" at (10, 200) bound to the Slider's value (its frame
// takes the button's 20 x 15); and a sub panel at (20, 20, 220, 120)
// showing "Inner", which has to scroll down to show the button.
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
        button->SetStoredRect(Rect{10, 200, 30, 215});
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

// The sub panel's frame lies 4 px inside it: the screen's (24, 24) to
// (216, 116), the window at the screen's origin. With the vertical bar (17
// px) the content shows left of x = 199. Presses on the bar's last pixel
// page down to the end; the button, whose face is the only 0xE3E3E3 there,
// then shows inside the frame, its window moved with the content. Held, it
// sends 1 to the Slider (10 V, twice its level); let go, 0 (0 V). The press
// moves a little within the button, as a hand does.
TEST_F(KvHostSubPanel, AFreeButtonScrolledIntoASubPanelAndHeldMovesItsSlider) {
    constexpr unsigned long kButtonFace = 0xE3E3E3;
    const std::string plugin = folder.Install("SubPanel", SubPanelPatch());
    const std::string wav = folder.File("sub_panel.wav");
    test::ProcessResult run;
    std::thread host([&] { run = RunProcess({KV_HOST_PATH, "edit", plugin, "--out", wav, "--seconds", "8"}); });
    const bool shown = WaitForHostWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    test::Box hidden, button;
    if (shown) {
        hidden = PixelsWithin(m_display, kButtonFace, 24, 24, 199, 116);
        for (int press = 0; press < 8; ++press) Click(202, 115);
        button = PixelsWithin(m_display, kButtonFace, 24, 24, 199, 116);
        if (button.right >= button.left) {
            const int x = (button.left + button.right) / 2 - 3;
            const int y = (button.top + button.bottom) / 2;
            Press(x, y, 1, true);
            for (int dx = 1; dx <= 6; ++dx) {
                XTestFakeMotionEvent(m_display, -1, x + dx, y, CurrentTime);
                XSync(m_display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2300));
            Press(x + 6, y, 1, false);
        }
    }
    host.join();
    ASSERT_TRUE(shown);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_LT(hidden.right, hidden.left) << "the button shows before the sub panel scrolled";
    ASSERT_GE(button.right, button.left) << "no button in the scrolled sub panel";
    // Scrolled to the end, 124 px: the 20 x 15 button at the content's
    // (10, 200) shows its face (the right and bottom edge are its shadow).
    EXPECT_EQ(button.left, 34);
    EXPECT_EQ(button.top, 100);
    EXPECT_EQ(button.Width(), 19);
    EXPECT_EQ(button.Height(), 14);
    const double before = SoxRms(wav, 0.4, 0.6);
    const double held = SoxRms(wav, 4.6, 0.5);
    const double after = SoxRms(wav, 7.0, 0.8);
    EXPECT_GT(before, 0.01);
    EXPECT_NEAR(held / before, 2.0, 0.03) << before << " -> " << held;
    EXPECT_LT(after, 0.001);
}

}  // namespace
}  // namespace kv
