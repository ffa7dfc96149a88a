// The window system on a real X server (Xvfb under ctest), with input made
// by XTest on the test's own connection: clicks, drags that leave the
// pressed window, keys as Windows virtual keys with Shift state, a held key
// repeating with the repeat flag, a 50 ms timer, and what shows on screen,
// copied through memory shared with the server or through the connection.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/canvas/font.h"
#include "platform/x11/platform_window.h"
#include "platform/x11/window_system.h"
#include "platform/x11/x11_backend.h"
#include "tests/platform/vst2/x11_probe.h"
#include "tests/platform/x11/window_system_x11_fixture.h"

namespace kv::platform {
namespace {

using test::HostWindow;
using test::Input;

class Probe : public PlatformWindow {
public:
    explicit Probe(uint32_t rgb) : colour(rgb) {}
    uint32_t colour;
    std::vector<std::string> log;
    std::vector<KeyEvent> keys;
    int timer_calls = 0;

    void OnPaint(Canvas& canvas, const Rect&) override {
        canvas.FillSolidRect(canvas.GetClipBox(), Rgb((colour >> 16) & 255, (colour >> 8) & 255, colour & 255));
    }
    void OnButtonDown(int b, Point p, uint32_t m) override { Log("down", b, p, m); }
    void OnButtonUp(int b, Point p, uint32_t m) override { Log("up", b, p, m); }
    void OnMouseMove(Point p, uint32_t m) override { Log("move", 0, p, m); }
    bool OnKeyDown(const KeyEvent& k) override {
        keys.push_back(k);
        return true;
    }
    bool OnKeyUp(const KeyEvent& k) override {
        keys.push_back(k);
        return true;
    }
    void OnTimer(int) override { ++timer_calls; }

private:
    void Log(const char* what, int b, Point p, uint32_t m) {
        log.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(p.x) + "," +
                      std::to_string(p.y) + " " + std::to_string(m));
    }
};

class WindowInputX11 : public test::WindowSystemX11Test {
protected:
    void SetUp() override {
        WindowSystemX11Test::SetUp();
        if (SetUpStopped()) return;
        ASSERT_TRUE(parent.Create(*system, nullptr, {0, 0, 300, 200}));
        ASSERT_TRUE(child.Create(*system, &parent, {50, 50, 150, 150}));
        PumpFor(100);
    }

    Probe parent{0x202020};
    Probe child{0x40A0E0};
};

TEST_F(WindowInputX11, TheWindowsShowTheirPictureInTheHostWindow) {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = test::CaptureWindow(host.display(), host.window(), w, h);
    ASSERT_EQ(w, 400);
    EXPECT_EQ(pixels[size_t(10 * w + 10)], 0x202020u);
    EXPECT_EQ(pixels[size_t(60 * w + 60)], 0x40A0E0u);
    EXPECT_EQ(pixels[size_t(250 * w + 350)], test::kHostWindowColour);
}

TEST_F(WindowInputX11, ClickAndADragThatLeavesThePressedWindow) {
    Input input(host.display());
    // The pointer's moves to the place come first; the buttons are what counts here.
    auto buttons = [](const std::vector<std::string>& log) {
        std::vector<std::string> out;
        for (const std::string& s : log)
            if (s.rfind("move", 0) != 0) out.push_back(s);
        return out;
    };
    input.Click(child.NativeId(), 10, 20);
    ASSERT_TRUE(PumpUntil([&] { return buttons(child.log).size() >= 2; }));
    EXPECT_EQ(buttons(child.log), (std::vector<std::string>{"down 1 10,20 1", "up 1 10,20 0"}));

    child.log.clear();
    parent.log.clear();
    // From inside the child to the parent's far corner: the child keeps the mouse.
    input.Drag(child.NativeId(), 5, 5, 280, 10, parent.NativeId());
    ASSERT_TRUE(PumpUntil([&] { return !child.log.empty() && child.log.back().rfind("up", 0) == 0; }));
    EXPECT_EQ(buttons(child.log), (std::vector<std::string>{"down 1 5,5 1", "up 1 230,-40 0"}));
    // The moves outside reached the child, in its own coordinates.
    EXPECT_NE(std::find(child.log.begin(), child.log.end(), "move 0 230,-40 1"), child.log.end());
    EXPECT_TRUE(std::none_of(parent.log.begin(), parent.log.end(),
                             [](const std::string& s) { return s.rfind("up", 0) == 0 || s.rfind("down", 0) == 0; }));
}

TEST_F(WindowInputX11, KeysArriveAsVirtualKeysWithShiftState) {
    child.SetFocus();
    PumpFor(50);
    Input input(host.display());
    input.Type("aB");
    ASSERT_TRUE(PumpUntil([&] { return child.keys.size() >= 6; }));
    std::vector<std::string> seen;
    for (const KeyEvent& k : child.keys)
        seen.push_back(std::string(k.down ? "down " : "up ") + std::to_string(k.vk) + " " +
                       std::to_string(k.character) + " " + std::to_string(k.modifiers));
    EXPECT_EQ(seen, (std::vector<std::string>{"down 65 97 0", "up 65 0 0", "down 16 0 4", "down 66 66 4",
                                              "up 66 0 4", "up 16 0 0"}));
}

TEST_F(WindowInputX11, AHeldKeyRepeatsWithTheRepeatFlag) {
    child.SetFocus();
    PumpFor(50);
    Input input(host.display());
    input.HoldKey(XK_x, 400);
    ASSERT_TRUE(PumpUntil([&] { return !child.keys.empty() && !child.keys.back().down; }));
    const auto downs = std::count_if(child.keys.begin(), child.keys.end(), [](const KeyEvent& k) { return k.down; });
    const auto ups = std::count_if(child.keys.begin(), child.keys.end(), [](const KeyEvent& k) { return !k.down; });
    EXPECT_GE(downs, 5);
    EXPECT_EQ(ups, 1);  // detectable autorepeat: no release between the repeats
    EXPECT_EQ(child.keys.front().flags & kKeyFlagRepeat, 0u);
    for (size_t i = 1; i + 1 < child.keys.size(); ++i)
        EXPECT_EQ(child.keys[i].flags & kKeyFlagRepeat, uint32_t(kKeyFlagRepeat)) << i;
}

TEST_F(WindowInputX11, AFiftyMillisecondTimerFires) {
    child.SetTimer(3, 50);
    PumpFor(320);
    EXPECT_GE(child.timer_calls, 4);
    EXPECT_LE(child.timer_calls, 7);
}

TEST_F(WindowInputX11, AHostThatDestroysItsWindowFirstEndsOursWithoutAnError) {
    host.Destroy();
    ASSERT_TRUE(PumpUntil([&] { return !parent.IsCreated(); }));
    EXPECT_FALSE(child.IsCreated());
}

// A picture copied into a window that is already gone fails on the server
// later, as the copy does not wait for an answer: that late error must not
// end the process nor fail the next request, which is sound.
TEST_F(WindowInputX11, ACopyIntoAVanishedWindowFailsNeitherTheProcessNorTheNextRequest) {
    // Destroyed behind the window system's back, as a host tearing down does.
    XDestroyWindow(host.display(), ::Window(system->Backend().NativeId(child.Handle())));
    XSync(host.display(), False);
    child.Invalidate();
    child.Update();
    Probe late(0x10C040);
    ASSERT_TRUE(late.Create(*system, &parent, {200, 20, 260, 80}));
    PumpFor(100);
    EXPECT_TRUE(parent.IsCreated());
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = test::CaptureWindow(host.display(), host.window(), w, h);
    ASSERT_EQ(w, 400);
    EXPECT_EQ(pixels[size_t(40 * w + 220)], 0x10C040u);
}

// A picture with something of everything: a gradient, a frame, and text.
class Picturing : public PlatformWindow {
public:
    uint32_t tint = 0x000000;
    void OnPaint(Canvas& canvas, const Rect&) override {
        const Rect r = ClientRect();
        for (int x = 0; x < r.right; ++x)
            canvas.FillSolidRect(Rect{x, 0, x + 1, r.bottom}, Rgb(x * 2 & 255, (tint >> 8) & 255, tint & 255));
        canvas.Draw3dRect(Rect{4, 4, r.right - 4, r.bottom - 4}, Rgb(255, 255, 255), Rgb(0, 0, 0));
        canvas.SelectFont(&font);
        canvas.SetBkMode(TRANSPARENT);
        canvas.SetTextColor(Rgb(0, 255, 0));
        canvas.TextOut(8, 8, "C 1 Note On  ( 60, 90)");
    }
    Font font{"DejaVu Sans Mono", 11};
};

// Where the server can read our memory the back buffer is shared with it
// and a copy sends no pixels; elsewhere (or when told) the pixels go
// through the connection. Both show the same picture, and a picture
// painted again at once after a shared copy shows, not the one before it.
TEST_F(WindowInputX11, SharedAndPlainCopiesShowTheSamePixels) {
    auto* x11 = dynamic_cast<X11Backend*>(&system->Backend());
    ASSERT_NE(x11, nullptr);
    parent.Destroy();  // room for two windows side by side
    Picturing shared, plain, small;
    ASSERT_TRUE(shared.Create(*system, nullptr, {0, 0, 190, 130}));
    ASSERT_TRUE(small.Create(*system, nullptr, {0, 140, 190, 160}));
    x11->UseSharedMemory(false);
    ASSERT_TRUE(plain.Create(*system, nullptr, {200, 0, 390, 130}));
    x11->UseSharedMemory(true);
    ASSERT_TRUE(x11->IsShared(shared.PaintCanvas()->Target().Surface()))
        << "the X server (Xvfb) should read our memory through MIT-SHM";
    EXPECT_FALSE(x11->IsShared(plain.PaintCanvas()->Target().Surface()));
    EXPECT_FALSE(x11->IsShared(small.PaintCanvas()->Target().Surface())) << "a small window copies plainly";
    PumpFor(100);
    XSync(x11->GetDisplay(), False);

    auto capture = [&](PlatformWindow& w) {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels =
            test::CaptureWindow(host.display(), ::Window(w.NativeId()), width, height);
        EXPECT_EQ(width, 190);
        EXPECT_EQ(height, 130);
        return pixels;
    };
    const std::vector<uint32_t> shown = capture(shared);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown, capture(plain));
    EXPECT_NE(std::count(shown.begin(), shown.end(), 0x00FF00u), 0) << "the text shows";

    // Painted twice in a row: the second paint waits until the server has
    // read the first copy, and the second copy is what shows.
    for (uint32_t tint : {0x00FF40u, 0x0080FFu}) {
        shared.tint = plain.tint = tint;
        shared.Invalidate();
        shared.Update();
        plain.Invalidate();
        plain.Update();
    }
    XSync(x11->GetDisplay(), False);
    const std::vector<uint32_t> again = capture(shared);
    EXPECT_EQ(again, capture(plain));
    EXPECT_EQ(again[size_t(60 * 190 + 100)] & 0xFFFF, 0x80FFu);
}

}  // namespace
}  // namespace kv::platform
