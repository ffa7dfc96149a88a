// The Scope module: its unit's snapshots through the real master (trigger
// on A's rising zero crossing, the timeouts, the skip while a snapshot waits
// to be drawn, the input-state error) and its control's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "modules/displays/ctl_scope.h"
#include "modules/displays/ug_scope.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "tests/modules/displays/displays_fixture.h"
#include "tests/modules/support/canvas_compare.h"

namespace kv {
namespace {

using test::DisplayRig;

class Scope : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_types = test::AttachControlTypes("/tmp/kv-scope-test/");
        s_source = test::AddUnitType("T Scripted Source", MTF_STRUCTURE, &test::ScriptedSource::CreateInstance);
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // The snapshot's first sample time, found from a source whose samples
    // name their own time (t x 1e-6 + offset).
    static double FirstTime(const Ctl_Scope& scope, int trace, double offset) {
        return std::round((scope.GetTraceSample(trace, 0) - offset) * 1e6);
    }

    static test::ControlTypes s_types;
    static Module_Info* s_source;
};

test::ControlTypes Scope::s_types;
Module_Info* Scope::s_source = nullptr;

// A sine of period 400 that rises through zero at 50 + 400 k.
float Sine(uint32_t t) { return static_cast<float>(std::sin(2.0 * std::numbers::pi * (double(t) - 50.0) / 400.0)); }

TEST_F(Scope, SnapshotsStartWhereARisesAboveZero) {
    DisplayRig rig(s_types, s_source, "Scope", {"Signal A", "Signal B"});
    rig.Start();
    auto* scope = static_cast<Ctl_Scope*>(rig.display);
    EXPECT_TRUE(scope->ShowsTraceA());
    EXPECT_TRUE(scope->ShowsTraceB());
    rig.sources[0]->Stream(Sine);
    rig.sources[1]->Stream([](uint32_t t) { return -static_cast<float>(t); });
    rig.d.RunTo(128);
    rig.d.Idle();  // the first, untriggered snapshot is drawn
    rig.d.RunTo(1024);
    // The next one starts at 451: A is at or below 0 from 250 on and first
    // above 0 again at 451 (sin(0) at 450 is no trigger).
    for (int k = 0; k < ug_scope::kSnapshotLength; ++k) {
        EXPECT_EQ(scope->GetTraceSample(0, k), Sine(451 + static_cast<uint32_t>(k))) << k;
        EXPECT_EQ(scope->GetTraceSample(1, k), -static_cast<float>(451 + k)) << k;
    }
    EXPECT_FALSE(scope->HasInputStateError());
}

TEST_F(Scope, APositiveInputTimesOutOfWaitLow) {
    DisplayRig rig(s_types, s_source, "Scope", {"Signal A"});
    rig.Start();
    auto* unit = rig.UnitAs<ug_scope>();
    auto* scope = static_cast<Ctl_Scope*>(rig.display);
    EXPECT_EQ(unit->Timeout(), 14700);
    rig.sources[0]->Stream([](uint32_t t) { return 0.5f + static_cast<float>(t) * 1e-6f; });
    rig.d.RunTo(128);
    rig.d.Idle();
    // 14700 samples after the snapshot ended at 102, counted a span at a
    // time: the span that ends at 14848 runs the count out, the next one
    // triggers at its first sample.
    rig.d.RunTo(14848);
    EXPECT_EQ(FirstTime(*scope, 0, 0.5), 0.0);
    rig.d.RunTo(14848 + 128);
    EXPECT_NEAR(FirstTime(*scope, 0, 0.5), 14848.0, 2.0);
}

TEST_F(Scope, SilenceFreeRunsAboutThreeTimesASecond) {
    DisplayRig rig(s_types, s_source, "Scope", {"Signal A"});
    test::NoticeRecorder redraws;
    static_cast<CDocOb*>(rig.display)->AddNotifiable(&redraws);
    rig.Start();
    rig.sources[0]->Stream([](uint32_t) { return 0.0f; });
    for (uint32_t t = 64; t <= 44100; t += 64) {
        rig.d.RunTo(t);
        rig.d.Idle();
    }
    EXPECT_EQ(redraws.Count(NC_REDRAW), 3);
    static_cast<CDocOb*>(rig.display)->RemoveNotifiable(&redraws);
}

TEST_F(Scope, NoSnapshotIsWrittenWhileTheLastWaitsToBeDrawn) {
    DisplayRig rig(s_types, s_source, "Scope", {"Signal A"});
    rig.Start();
    auto* scope = static_cast<Ctl_Scope*>(rig.display);
    // A square wave that rises every 100 samples; its high samples name
    // their time.
    rig.sources[0]->Stream(
        [](uint32_t t) { return t % 100 < 50 ? 0.5f + static_cast<float>(t) * 1e-6f : -0.5f; });
    rig.d.RunTo(4096);
    // Triggers came every 100 or 200 samples; the first snapshot stays.
    EXPECT_EQ(FirstTime(*scope, 0, 0.5), 0.0);
    rig.d.Idle();
    rig.d.RunTo(4096 + 512);
    // Drawn: the next trigger writes again.
    const double first = FirstTime(*scope, 0, 0.5);
    EXPECT_GT(first, 4000.0);
    EXPECT_EQ(std::fmod(first, 100.0), 0.0);
    EXPECT_EQ(scope->GetTraceSample(0, 50), -0.5f);
}

TEST_F(Scope, AStaticInputThatCrossesZeroIsFlagged) {
    DisplayRig rig(s_types, s_source, "Scope", {"Signal A"});
    rig.Start();
    auto* scope = static_cast<Ctl_Scope*>(rig.display);
    rig.sources[0]->HoldLying(Sine);
    rig.d.RunTo(128);
    rig.d.Idle();
    rig.d.RunTo(1024);
    EXPECT_TRUE(scope->HasInputStateError());
    // A streaming one is not.
    rig.d.Idle();
    rig.sources[0]->Stream(Sine);
    rig.d.RunTo(2048);
    EXPECT_FALSE(scope->HasInputStateError());
}

TEST_F(Scope, OnlyWiredInputsShowATrace) {
    DisplayRig rig(s_types, s_source, "Scope", {"Signal B"});
    rig.Start();
    auto* scope = static_cast<Ctl_Scope*>(rig.display);
    EXPECT_FALSE(scope->ShowsTraceA());
    EXPECT_TRUE(scope->ShowsTraceB());
}

// ---- the picture --------------------------------------------------------------

int CountColour(platform::Canvas& dc, platform::COLORREF colour) {
    int n = 0;
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x) n += dc.GetPixel(x, y) == colour;
    return n;
}

TEST_F(Scope, FullScaleReachesNinetyThreePercentOfTheHalfHeight) {
    for (float value : {1.0f, -1.0f}) {
        Ctl_Scope scope;
        scope.ShowTraces(true, false);
        for (int k = 0; k < Ctl_Scope::kTraceLength; ++k) scope.SetTraceSample(0, k, value);
        test::FakeOwnerDrawnWindow window(100, 100);
        platform::Canvas dc(100, 100);
        dc.FillSolidRect({0, 0, 100, 100}, 0);
        scope.Draw(window, dc);
        const int row = value > 0 ? 3 : 96;
        EXPECT_EQ(dc.GetPixel(20, row), Ctl_Scope::kTraceAColour) << value;
        EXPECT_NE(dc.GetPixel(20, row - 1), Ctl_Scope::kTraceAColour) << value;
        EXPECT_NE(dc.GetPixel(20, row + 1), Ctl_Scope::kTraceAColour) << value;
        // The axes cross in the middle.
        EXPECT_EQ(dc.GetPixel(10, 50), Ctl_Scope::kAxesColour);
        EXPECT_EQ(dc.GetPixel(50, 10), Ctl_Scope::kAxesColour);
        EXPECT_EQ(window.font_categories, std::vector<std::string>{"tty"});
    }
}

TEST_F(Scope, TicksAndLabelsFollowTheHeight) {
    struct Case {
        int height;
        int labels;
        int tick_rows;  // rows with a tick left of the vertical axis
    };
    // 100: a tick every volt; 40: every 4 V (from -10), with labels; 30: no
    // labels.
    for (const Case& c : {Case{100, 5, 21}, Case{40, 5, 6}, Case{30, 0, 6}}) {
        SCOPED_TRACE(c.height);
        Ctl_Scope scope;
        test::FakeOwnerDrawnWindow window(60, c.height);
        platform::Canvas dc(60, c.height);
        dc.FillSolidRect({0, 0, 60, c.height}, 0);
        scope.Draw(window, dc);
        ASSERT_EQ(static_cast<int>(dc.DrawnTexts().size()), c.labels);
        if (c.labels) {
            EXPECT_EQ(dc.DrawnTexts()[0].text, "-10");
            EXPECT_EQ(dc.DrawnTexts()[1].text, "-5");
            EXPECT_EQ(dc.DrawnTexts()[2].text, " 0");
            EXPECT_EQ(dc.DrawnTexts()[4].text, "10");
            EXPECT_EQ(dc.DrawnTexts()[0].position.x, 34);
        }
        int rows = 0;
        for (int y = 0; y < c.height; ++y) rows += dc.GetPixel(28, y) == Ctl_Scope::kAxesColour;
        // Column 28 is 2 left of the axis: every tick reaches it, and the
        // horizontal axis crosses it too.
        EXPECT_EQ(rows, c.tick_rows + (c.height == 100 ? 0 : 1)) << c.height;
    }
}

TEST_F(Scope, LabelsFollowAChangeOfTheSkinsFont) {
    // The scope keeps its label font between repaints; a skin whose "tty"
    // font changes must not leave the old one in use.
    Ctl_Scope scope;
    test::FakeOwnerDrawnWindow window(100, 100);
    struct Face {
        const char* face;
        int size;
    };
    for (const Face& f : {Face{"DejaVu Sans Mono", 10}, Face{"DejaVu Sans Mono", 20}, Face{"DejaVu Sans", 20}}) {
        SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.size));
        window.font.face = f.face;
        window.font.size = f.size;
        platform::Canvas dc(100, 100);
        scope.Draw(window, dc);
        ASSERT_EQ(dc.DrawnTexts().size(), 5u);
        const platform::Font expected(f.face, f.size);
        for (const platform::DrawnText& label : dc.DrawnTexts()) {
            EXPECT_EQ(label.face, f.face);
            EXPECT_EQ(label.pixel_size, f.size);
        }
        // " 0" sits centred on the horizontal axis for its font's height.
        EXPECT_EQ(dc.DrawnTexts()[2].position.y, 50 - expected.Height() / 2);
    }
}

TEST_F(Scope, OnlyShownTracesAreDrawnAndTheErrorIsWritten) {
    Ctl_Scope scope;
    scope.ShowTraces(false, true);
    for (int k = 0; k < Ctl_Scope::kTraceLength; ++k) {
        scope.SetTraceSample(0, k, 0.5f);
        scope.SetTraceSample(1, k, -0.5f);
    }
    scope.SetInputStateError(true);
    test::FakeOwnerDrawnWindow window(100, 100);
    platform::Canvas dc(100, 100);
    dc.FillSolidRect({0, 0, 100, 100}, 0);
    scope.Draw(window, dc);
    EXPECT_EQ(CountColour(dc, Ctl_Scope::kTraceAColour), 0);
    EXPECT_GT(CountColour(dc, Ctl_Scope::kTraceBColour), 90);
    ASSERT_FALSE(dc.DrawnTexts().empty());
    EXPECT_EQ(dc.DrawnTexts().back().text, "IN STATE ERR!");
    EXPECT_EQ(dc.DrawnTexts().back().position, (platform::Point{0, 0}));
}

// The axes, ticks and labels are kept as a picture between repaints: a
// repaint after each change they depend on shows what a scope that never
// drew before shows, in the window's 24-bit format and in the tests' own.
TEST_F(Scope, ARepaintShowsWhatAFirstPaintShowsAfterEachChange) {
    using Change = std::function<void(Ctl_Scope&, test::FakeOwnerDrawnWindow&)>;
    struct Case {
        const char* name;
        Change before;
        Change change;
    };
    const Change none = [](Ctl_Scope&, test::FakeOwnerDrawnWindow&) {};
    const Case cases[] = {
        {"nothing but the traces", none,
         [](Ctl_Scope& s, test::FakeOwnerDrawnWindow&) { s.SetTraceSample(0, 40, -0.9f); }},
        {"the input state error rises", none,
         [](Ctl_Scope& s, test::FakeOwnerDrawnWindow&) { s.SetInputStateError(true); }},
        {"the input state error clears",
         [](Ctl_Scope& s, test::FakeOwnerDrawnWindow&) { s.SetInputStateError(true); },
         [](Ctl_Scope& s, test::FakeOwnerDrawnWindow&) { s.SetInputStateError(false); }},
        {"the window grows", none, [](Ctl_Scope&, test::FakeOwnerDrawnWindow& w) { w.size = {160, 130}; }},
        {"the window drops below the labels' height", none,
         [](Ctl_Scope&, test::FakeOwnerDrawnWindow& w) { w.size = {100, 28}; }},
        {"the skin's font size", none, [](Ctl_Scope&, test::FakeOwnerDrawnWindow& w) { w.font.size = 16; }},
        {"the skin's font colour", none,
         [](Ctl_Scope&, test::FakeOwnerDrawnWindow& w) { w.font.colour = platform::Rgb(250, 40, 40); }},
        {"the window's background", none,
         [](Ctl_Scope&, test::FakeOwnerDrawnWindow& w) { w.background = platform::Rgb(105, 105, 105); }},
    };
    auto make = [](const Change& before) {
        auto scope = std::make_unique<Ctl_Scope>();
        scope->ShowTraces(true, true);
        for (int k = 0; k < Ctl_Scope::kTraceLength; ++k) {
            scope->SetTraceSample(0, k, 0.8f * std::sin(k * 0.2f));
            scope->SetTraceSample(1, k, 0.3f * std::cos(k * 0.1f));
        }
        auto window = std::make_unique<test::FakeOwnerDrawnWindow>(100, 100);
        before(*scope, *window);
        return std::make_pair(std::move(scope), std::move(window));
    };
    auto draw = [](Ctl_Scope& scope, test::FakeOwnerDrawnWindow& window, cairo_format_t format) {
        auto target = std::make_unique<test::FormatCanvas>(window.size.cx, window.size.cy, format, window.background);
        scope.Draw(window, *target->dc);
        return target;
    };
    for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == CAIRO_FORMAT_RGB24 ? ", 24-bit" : ", 32-bit"));
            auto [kept, kept_window] = make(c.before);
            draw(*kept, *kept_window, format);
            c.change(*kept, *kept_window);
            auto repaint = draw(*kept, *kept_window, format);
            auto [fresh, fresh_window] = make(c.before);
            c.change(*fresh, *fresh_window);
            auto first = draw(*fresh, *fresh_window, format);
            EXPECT_TRUE(test::SameDrawing(*repaint->dc, *first->dc));
        }
    }
}

TEST_F(Scope, SamplesThatAreNoNumbersDrawOnTheAxis) {
    Ctl_Scope scope;
    scope.ShowTraces(true, false);
    for (int k = 0; k < Ctl_Scope::kTraceLength; ++k)
        scope.SetTraceSample(0, k, k % 2 ? std::nanf("") : 1e30f);
    test::FakeOwnerDrawnWindow window(100, 100);
    platform::Canvas dc(100, 100);
    scope.Draw(window, dc);
    EXPECT_GT(CountColour(dc, Ctl_Scope::kTraceAColour), 0);
}

}  // namespace
}  // namespace kv
