// Tooltips without a server, on a clock the test moves: the tip waits for a
// 500 ms rest, asks for the text at the resting point, wraps at 128 px, and
// goes on a move or a press.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/dialog_font.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/platform_window.h"
#include "platform/x11/tooltip.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

class Owner : public PlatformWindow {};

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = WindowSystem::OpenHeadless();
        system->SetClock([this] { return now; });
        ASSERT_TRUE(owner.Create(*system, nullptr, {10, 20, 310, 220}));
        tip.m_need_text = [this](PlatformWindow& w, Point p) {
            asked.push_back(p);
            EXPECT_EQ(&w, &owner);
            return text;
        };
        system->Pump();
    }
    void Advance(int ms) {
        now += std::chrono::milliseconds(ms);
        system->Pump();
    }
    WindowSystem::Clock::time_point now{};
    std::unique_ptr<WindowSystem> system;
    Owner owner;
    Tooltip tip;
    std::string text = "Cutoff : 5.00";
    std::vector<Point> asked;
};

TEST_F(TooltipTest, AppearsAfterARestOfHalfASecondUnderThePointer) {
    tip.RelayMove(owner, {40, 50});
    Advance(499);
    EXPECT_FALSE(tip.IsShown());
    EXPECT_TRUE(asked.empty());
    // A move restarts the rest.
    tip.RelayMove(owner, {41, 50});
    Advance(499);
    EXPECT_FALSE(tip.IsShown());
    Advance(1);
    ASSERT_TRUE(tip.IsShown());
    EXPECT_EQ(asked, (std::vector<Point>{{41, 50}}));
    EXPECT_EQ(tip.Text(), text);
    // A popup of its own, just under the pointer (in host coordinates here).
    PlatformWindow* w = tip.Window();
    EXPECT_TRUE(system->Headless()->IsTopLevel(w->Handle()));
    EXPECT_EQ(w->WindowRect().left, 10 + 41);
    EXPECT_EQ(w->WindowRect().top, 20 + 50 + Tooltip::kOffsetY);
    ASSERT_FALSE(w->PaintCanvas()->DrawnTexts().empty());
    EXPECT_EQ(w->PaintCanvas()->DrawnTexts().back().text, text);
    // It is asked once per rest, not on every tick.
    Advance(2000);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(TooltipTest, MovesAndPressesHideIt) {
    struct Case {
        const char* name;
        bool press;
    };
    for (const Case& c : {Case{"move", false}, Case{"press", true}}) {
        SCOPED_TRACE(c.name);
        tip.RelayMove(owner, {5, 5});
        Advance(500);
        ASSERT_TRUE(tip.IsShown());
        // The same point again (the server repeating it) keeps the tip.
        tip.RelayMove(owner, {5, 5});
        EXPECT_TRUE(tip.IsShown());
        if (c.press)
            tip.RelayButton();
        else
            tip.RelayMove(owner, {90, 5});
        system->Pump();
        EXPECT_FALSE(tip.IsShown());
        EXPECT_EQ(system->Headless()->Windows().size(), 1u);  // only the owner
        tip.Hide();
    }
    // After a press no rest is running: the tip stays away.
    Advance(1000);
    EXPECT_FALSE(tip.IsShown());
}

TEST_F(TooltipTest, NoTextNoTip) {
    text.clear();
    tip.RelayMove(owner, {5, 5});
    Advance(600);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(tip.IsShown());
}

TEST_F(TooltipTest, LongTextsWrapAtOneHundredTwentyEightPixels) {
    text = "The cutoff frequency of the filter, in kilohertz, moved by the envelope";
    ASSERT_GT(DialogFont().GetTextExtent(text).cx, 128);
    tip.RelayMove(owner, {5, 5});
    Advance(500);
    ASSERT_TRUE(tip.IsShown());
    const Canvas& canvas = *tip.Window()->PaintCanvas();
    const auto& drawn = canvas.DrawnTexts();
    ASSERT_GE(drawn.size(), 3u);
    std::string joined;
    for (const DrawnText& line : drawn) {
        EXPECT_LE(DialogFont().GetTextExtentUtf8(line.text).cx, 128) << line.text;
        joined += (joined.empty() ? "" : " ") + line.text;
    }
    EXPECT_EQ(joined, text);
    const Rect r = tip.Window()->WindowRect();
    EXPECT_LE(r.Width(), 128 + 2 * (1 + Tooltip::kPadding));
    EXPECT_EQ(r.Height(), int(drawn.size()) * DialogFont().Height() + 2 * (1 + Tooltip::kPadding));
}

TEST_F(TooltipTest, AnOwnerDestroyedDuringTheRestShowsNothing) {
    tip.RelayMove(owner, {5, 5});
    owner.Destroy();
    Advance(600);
    EXPECT_FALSE(tip.IsShown());
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace kv::platform
