// The window system without a server: damage painted and copied by
// rectangle, expose copying the back buffer again, capture, keys with their
// repeat flag and modifier state, timers, and a parent destroyed first.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/headless_backend.h"
#include "platform/x11/platform_window.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

// A window that paints itself in one colour and records what it is told.
class Probe : public PlatformWindow {
public:
    // Packed as 0xRRGGBB, the same form headless->Pixel() is compared with, so a test can set a
    // colour here and look for that number on the screen.
    uint32_t colour = 0x336699;
    std::vector<Rect> painted;
    std::vector<std::string> log;
    std::vector<KeyEvent> keys;
    // The answer all three key handlers give, which the system hands on as DeliverKey's result.
    // The events are recorded whichever way it is set.
    bool use_keys = true;

    // Records the clip it is handed but fills the canvas's own clip box, so a pixel changing
    // outside the damage would show that the canvas was not clipped to it.
    void OnPaint(Canvas& canvas, const Rect& clip) override {
        painted.push_back(clip);
        canvas.FillSolidRect(canvas.GetClipBox(), Rgb((colour >> 16) & 255, (colour >> 8) & 255, colour & 255));
    }
    void OnButtonDown(int b, Point p, uint32_t m) override { Log("down", b, p, m); }
    void OnButtonUp(int b, Point p, uint32_t m) override { Log("up", b, p, m); }
    void OnMouseMove(Point p, uint32_t m) override { Log("move", 0, p, m); }
    bool OnKeyDown(const KeyEvent& k) override {
        keys.push_back(k);
        return use_keys;
    }
    bool OnKeyUp(const KeyEvent& k) override {
        keys.push_back(k);
        return use_keys;
    }
    bool OnChar(const KeyEvent& k) override {
        log.push_back("char " + std::to_string(k.character));
        return use_keys;
    }
    void OnTimer(int id) override { log.push_back("timer " + std::to_string(id)); }
    void OnDestroyed() override { log.push_back("destroyed"); }

private:
    // One line per mouse event: name, button, x,y and modifiers in decimal. A left press at 5,5
    // with shift reads "down 1 5,5 5", where 5 is shift (4) plus the left button (1).
    void Log(const char* what, int b, Point p, uint32_t m) {
        log.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(p.x) + "," +
                      std::to_string(p.y) + " " + std::to_string(m));
    }
};

// gtest builds a new fixture for each test, so area totals, capture, focus and key state start
// afresh. The Probes are locals of the test body and therefore go before the system, except where
// a test resets the system itself.
class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = WindowSystem::OpenHeadless();
        headless = system->Headless();
        ASSERT_NE(headless, nullptr);
    }
    // Takes the handle from the window at the time of the call, so the window must already be
    // created. The rectangle is left at its default; an expose has to fill it in.
    BackendEvent Event(BackendEvent::Type type, const PlatformWindow& w, Point p = {}, int button = 0,
                       uint32_t modifiers = 0) {
        BackendEvent e;
        e.type = type;
        e.window = w.Handle();
        e.point = p;
        e.button = button;
        e.modifiers = modifiers;
        return e;
    }
    std::unique_ptr<WindowSystem> system;
    // Borrowed from the system, which is why it is fetched again in each SetUp and not used once a
    // test has reset the system.
    HeadlessBackend* headless = nullptr;
};

TEST_F(WindowSystemTest, TwoInvalidatedRectanglesArePaintedAndCopiedAlone) {
    Probe w;
    ASSERT_TRUE(w.Create(*system, nullptr, {0, 0, 300, 200}));
    system->Pump();
    // Both areas are running totals over the system's life. The first paint counts the whole
    // window, 60000; the two rectangles below add 200 and 1600, giving 61800.
    EXPECT_EQ(system->PaintedArea(), 300 * 200);
    EXPECT_EQ(system->CopiedArea(), 300 * 200);
    EXPECT_EQ(headless->Pixel(w.Handle(), 150, 100), 0x336699u);

    w.painted.clear();
    headless->ClearCopies();
    w.colour = 0xFF0000;
    const Rect a{10, 10, 30, 20}, b{200, 150, 240, 190};
    w.Invalidate(&a);
    w.Invalidate(&b);
    system->Pump();
    EXPECT_EQ(w.painted, (std::vector<Rect>{a, b}));
    ASSERT_EQ(headless->Copies().size(), 2u);
    EXPECT_EQ(headless->Copies()[0].rect, a);
    EXPECT_EQ(headless->Copies()[1].rect, b);
    EXPECT_EQ(system->PaintedArea(), 300 * 200 + AreaOf(a) + AreaOf(b));
    EXPECT_EQ(system->CopiedArea(), 300 * 200 + AreaOf(a) + AreaOf(b));
    // Only the damaged pixels changed on the screen.
    EXPECT_EQ(headless->Pixel(w.Handle(), 15, 15), 0xFF0000u);
    // This point lies in neither rectangle, so it keeps the first colour although the window would
    // now paint red.
    EXPECT_EQ(headless->Pixel(w.Handle(), 100, 100), 0x336699u);

    // Nothing damaged: nothing painted or copied.
    system->Pump();
    EXPECT_EQ(system->PaintedArea(), 300 * 200 + AreaOf(a) + AreaOf(b));
}

TEST_F(WindowSystemTest, DamageMergesOverlapsAndClipsToTheWindow) {
    Probe w;
    ASSERT_TRUE(w.Create(*system, nullptr, {0, 0, 100, 100}));
    // Uses up the damage a new window starts with. Left in place, it would cover the whole window
    // and swallow every rectangle below.
    system->Pump();
    struct Case {
        std::vector<Rect> invalid;
        std::vector<Rect> damage;
    };
    // Merging yields the bounding box, not the exact union: in the first case 0,0,10,10 and
    // 5,5,20,20 become 0,0,20,20, corners included. In the last, 5,0,55,5 overlaps both earlier
    // rectangles, so the result also spans the gap between x 10 and 50.
    const Case cases[] = {
        {{{0, 0, 10, 10}, {5, 5, 20, 20}}, {{0, 0, 20, 20}}},
        {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},  // touching edges stay apart
        {{{90, 90, 150, 150}}, {{90, 90, 100, 100}}},
        {{{200, 200, 300, 300}}, {}},
        // A third rectangle joining two merges all three.
        {{{0, 0, 10, 10}, {50, 0, 60, 10}, {5, 0, 55, 5}}, {{0, 0, 60, 10}}},
    };
    for (const Case& c : cases) {
        for (const Rect& r : c.invalid) w.Invalidate(&r);
        EXPECT_EQ(w.Damage(), c.damage);
        // Pumping paints and clears the damage, so the next case starts from none.
        system->Pump();
    }
}

TEST_F(WindowSystemTest, AnExposeCopiesTheBackBufferWithoutPainting) {
    Probe w;
    ASSERT_TRUE(w.Create(*system, nullptr, {0, 0, 50, 40}));
    system->Pump();
    w.painted.clear();
    BackendEvent e = Event(BackendEvent::kExpose, w);
    e.rect = {0, 0, 50, 40};
    headless->Inject(e);
    // Read after the inject but before the pump, because the event only waits in the queue until
    // then. The difference is thus the expose's copy alone.
    const int64_t copied = system->CopiedArea();
    system->Pump();
    EXPECT_TRUE(w.painted.empty());
    EXPECT_EQ(system->CopiedArea(), copied + 50 * 40);
}

TEST_F(WindowSystemTest, APressedWindowGetsMovesAndTheReleaseOutsideIt) {
    Probe parent, left, right;
    ASSERT_TRUE(parent.Create(*system, nullptr, {0, 0, 400, 200}));
    ASSERT_TRUE(left.Create(*system, &parent, {10, 10, 110, 110}));
    ASSERT_TRUE(right.Create(*system, &parent, {200, 10, 300, 110}));
    headless->Inject(Event(BackendEvent::kButtonDown, left, {5, 5}, 1, MK_SHIFT));
    // The pointer moves over the other window and is released there.
    headless->Inject(Event(BackendEvent::kMotion, right, {1, 2}, 0, MK_SHIFT));
    headless->Inject(Event(BackendEvent::kButtonUp, right, {1, 2}, 1));
    headless->Inject(Event(BackendEvent::kMotion, right, {3, 3}));
    system->Pump();
    // Points are translated into the capturing window. The right window starts 190 further along x
    // at the same height, so its 1,2 is 191,2 here. The system adds the held button to the
    // injected shift (4 + 1 = 5); the release carries neither, hence 0.
    EXPECT_EQ(left.log, (std::vector<std::string>{"down 1 5,5 5", "move 0 191,2 5", "up 1 191,2 0"}));
    // After the release the capture is gone: the move reaches the window under the pointer.
    EXPECT_EQ(right.log, (std::vector<std::string>{"move 0 3,3 0"}));
    EXPECT_EQ(system->Capture(), nullptr);
}

TEST_F(WindowSystemTest, ExplicitCaptureOutlivesTheButtonsUntilReleased) {
    Probe a, b;
    ASSERT_TRUE(a.Create(*system, nullptr, {0, 0, 50, 50}));
    ASSERT_TRUE(b.Create(*system, nullptr, {100, 0, 150, 50}));
    a.SetCapture();
    headless->Inject(Event(BackendEvent::kButtonDown, b, {1, 1}, 1));
    headless->Inject(Event(BackendEvent::kButtonUp, b, {1, 1}, 1));
    headless->Inject(Event(BackendEvent::kMotion, b, {2, 2}));
    system->Pump();
    // The press still goes to the window under the pointer despite the capture; only the release
    // and the move that follow are redirected.
    EXPECT_EQ(b.log, (std::vector<std::string>{"down 1 1,1 1"}));
    // The second window begins at x 100, so its 1,1 and 2,2 arrive as 101,1 and 102,2.
    EXPECT_EQ(a.log, (std::vector<std::string>{"up 1 101,1 0", "move 0 102,2 0"}));
    EXPECT_TRUE(a.HasCapture());
    a.ReleaseCapture();
    EXPECT_EQ(system->Capture(), nullptr);
}

TEST_F(WindowSystemTest, KeysGoToTheFocusWindowWithRepeatFlagAndKeyState) {
    Probe w;
    ASSERT_TRUE(w.Create(*system, nullptr, {0, 0, 50, 50}));
    // Without a focus window, a host key is not used.
    EXPECT_FALSE(system->DeliverKey(KeyEvent{'Z', 'z', 0, 0, 1, true}));
    EXPECT_TRUE(system->IsKeyDown('Z'));  // the key state counts it all the same
    // Lets go of the key again so that it is not still held in the checks below.
    EXPECT_FALSE(system->DeliverKey(KeyEvent{'Z', 0, kKeyFlagRelease, 0, 1, false}));
    w.SetFocus();
    EXPECT_EQ(headless->Focus(), w.Handle());
    EXPECT_TRUE(system->DeliverKey(KeyEvent{VK_SHIFT, 0, 0, MK_SHIFT, 1, true}));
    EXPECT_TRUE(system->DeliverKey(KeyEvent{'A', 'A', 0, MK_SHIFT, 1, true}));
    EXPECT_TRUE(system->IsKeyDown('A'));
    EXPECT_TRUE(system->IsKeyDown(VK_SHIFT));
    EXPECT_EQ(system->Modifiers(), uint32_t(MK_SHIFT));
    // The event itself has no repeat flag. The system sets it because the key is already down, as
    // keys[2] shows below.
    EXPECT_TRUE(system->DeliverKey(KeyEvent{'A', 'A', 0, MK_SHIFT, 1, true}));  // held: a repeat
    EXPECT_TRUE(system->DeliverKey(KeyEvent{'A', 0, kKeyFlagRelease, MK_SHIFT, 1, false}));
    EXPECT_TRUE(system->DeliverKey(KeyEvent{VK_SHIFT, 0, kKeyFlagRelease, 0, 1, false}));
    EXPECT_FALSE(system->IsKeyDown('A'));
    EXPECT_EQ(system->Modifiers(), 0u);
    // Shift down, A down, A repeated, A up, shift up. The two Z events came before the focus was
    // set and are not among them.
    ASSERT_EQ(w.keys.size(), 5u);
    EXPECT_EQ(w.keys[1].flags & kKeyFlagRepeat, 0u);
    EXPECT_EQ(w.keys[2].flags & kKeyFlagRepeat, uint32_t(kKeyFlagRepeat));
    // Only events with a character reach OnChar: the press and its repeat, 'A' being 65. Shift and
    // the releases carry 0.
    EXPECT_EQ(w.log, (std::vector<std::string>{"char 65", "char 65"}));
    // A window that does not use keys answers not used.
    w.use_keys = false;
    EXPECT_FALSE(system->DeliverKey(KeyEvent{'B', 'b', 0, 0, 1, true}));
}

TEST_F(WindowSystemTest, ATimerFiresOncePerPeriodAndStopsWhenKilled) {
    WindowSystem::Clock::time_point now{};
    // The clock reads the local by reference, so adding to it moves the system's time and the test
    // never sleeps.
    system->SetClock([&] { return now; });
    Probe w;
    ASSERT_TRUE(w.Create(*system, nullptr, {0, 0, 10, 10}));
    w.SetTimer(7, 50);
    now += std::chrono::milliseconds(49);
    system->Pump();
    EXPECT_TRUE(w.log.empty());
    now += std::chrono::milliseconds(1);
    system->Pump();
    EXPECT_EQ(w.log, (std::vector<std::string>{"timer 7"}));
    // Missed periods are not made up.
    now += std::chrono::milliseconds(500);
    system->Pump();
    system->Pump();
    // Ten periods passed in the 500 ms, yet the first pump fires once and the second, at the same
    // instant, not at all.
    EXPECT_EQ(w.log.size(), 2u);
    w.KillTimer(7);
    now += std::chrono::milliseconds(500);
    system->Pump();
    EXPECT_EQ(w.log.size(), 2u);
}

TEST_F(WindowSystemTest, AParentDestroyedFirstEndsItsChildrenQuietly) {
    Probe parent;
    auto child = std::make_unique<Probe>();
    ASSERT_TRUE(parent.Create(*system, nullptr, {0, 0, 100, 100}));
    ASSERT_TRUE(child->Create(*system, &parent, {10, 10, 50, 50}));
    // Timer and focus are two ways the system still refers to the child; both must be gone once
    // the parent's destruction is handled.
    child->SetTimer(1, 10);
    child->SetFocus();
    headless->Inject(Event(BackendEvent::kDestroyed, parent));
    headless->DestroyWindow(parent.Handle());
    system->Pump();
    EXPECT_EQ(parent.log, (std::vector<std::string>{"destroyed"}));
    EXPECT_FALSE(parent.IsCreated());
    EXPECT_FALSE(child->IsCreated());
    EXPECT_EQ(system->Focus(), nullptr);
    child.reset();  // nothing left to destroy
    // Runs after the child is deleted, so a timer still registered for it would call into a dead
    // object.
    system->Pump();
}

TEST_F(WindowSystemTest, WindowsOutlivingTheSystemAreLeftWithoutAServer) {
    Probe w;
    ASSERT_TRUE(w.Create(*system, nullptr, {0, 0, 10, 10}));
    system.reset();
    EXPECT_FALSE(w.IsCreated());
    // These calls have no expectation: it is enough that they return with no system behind the
    // window. The window's own destructor then runs in the same state.
    w.Invalidate();
    w.SetFocus();
}

}  // namespace
}  // namespace kv::platform
