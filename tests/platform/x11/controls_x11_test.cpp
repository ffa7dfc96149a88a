// The edit box and the scroll bar on a real X server (Xvfb under ctest),
// driven through XTest: a click focuses the box, typed keys, Backspace,
// arrows and Home edit it; arrow, page and thumb presses move the bar.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/x11/edit_box.h"
#include "platform/x11/scroll_bar.h"
#include "platform/x11/window_system.h"
#include "tests/platform/vst2/x11_probe.h"
#include "tests/platform/x11/window_system_x11_fixture.h"

namespace kv::platform {
namespace {

using test::HostWindow;
using test::Input;

class Face : public PlatformWindow {};

class ControlsX11 : public test::WindowSystemX11Test {
protected:
    void SetUp() override {
        WindowSystemX11Test::SetUp();
        if (SetUpStopped()) return;
        ASSERT_TRUE(face.Create(*system, nullptr, {0, 0, 300, 200}));
        PumpFor(100);
    }

    Face face;
};

TEST_F(ControlsX11, EditBoxTypedThroughTheServer) {
    EditBox edit;
    ASSERT_TRUE(edit.Create(*system, &face, {10, 10, 160, 31}));
    edit.SetText("old");
    PumpFor(50);
    Input input(host.display());
    input.Click(edit.NativeId(), 20, 10);
    ASSERT_TRUE(PumpUntil([&] { return edit.HasFocus(); }));
    EXPECT_EQ(edit.SelEnd() - edit.SelStart(), 3u);  // all selected on focus

    input.Type("Gain 12");
    ASSERT_TRUE(PumpUntil([&] { return edit.Text() == "Gain 12"; })) << edit.Text();
    input.Key(XK_BackSpace, true);
    input.Key(XK_BackSpace, false);
    input.Key(XK_Left, true);
    input.Key(XK_Left, false);
    input.Key(XK_Delete, true);
    input.Key(XK_Delete, false);
    input.Key(XK_Home, true);
    input.Key(XK_Home, false);
    input.Type("x");
    input.Key(XK_End, true);
    input.Key(XK_End, false);
    input.Type("9");
    ASSERT_TRUE(PumpUntil([&] { return edit.Text() == "xGain 9"; })) << edit.Text();
    EXPECT_EQ(edit.Caret(), 7u);
    EXPECT_TRUE(edit.Modified());
}

TEST_F(ControlsX11, ScrollBarArrowsPageAndThumbThroughTheServer) {
    ScrollBar bar;
    ASSERT_TRUE(bar.Create(*system, &face, {270, 0, 287, 200}));
    bar.SetRange(0, 99, 10);
    int ends = 0;
    bar.m_on_scroll = [&](int code, int) { ends += code == SB_ENDSCROLL; };
    PumpFor(50);
    Input input(host.display());
    const unsigned long w = bar.NativeId();

    input.Click(w, 8, 190);  // down arrow
    ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
    EXPECT_EQ(bar.GetScrollPos(), 1);
    input.Click(w, 8, 150);  // page below the thumb
    ASSERT_TRUE(PumpUntil([&] { return ends == 2; }));
    EXPECT_EQ(bar.GetScrollPos(), 11);
    input.Click(w, 8, 5);  // up arrow
    ASSERT_TRUE(PumpUntil([&] { return ends == 3; }));
    EXPECT_EQ(bar.GetScrollPos(), 10);
    // The thumb dragged far below the bar: the end of the range.
    const Rect thumb = bar.ThumbRect();
    input.Drag(w, 8, thumb.top + 4, 8, 190 + 100, face.NativeId());
    ASSERT_TRUE(PumpUntil([&] { return ends == 4; }));
    EXPECT_EQ(bar.GetScrollPos(), 90);
    // The server shows the thumb at its new place (a raised face, not the track).
    PumpFor(50);
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = test::CaptureWindow(host.display(), w, width, height);
    ASSERT_EQ(height, 200);
    const Rect now = bar.ThumbRect();
    EXPECT_EQ(now.bottom, 200 - 17);
    EXPECT_EQ(pixels[size_t((now.top + now.Height() / 2) * width + width / 2)], 0xF0F0F0u);
}

}  // namespace
}  // namespace kv::platform
