// The spectrum analyser's document side: labels and rows, the grid and
// the axes, the curves against reference pictures, and a played patch
// whose spectrum peaks at its 1 kHz tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/model/document_seam.h"
#include "document/modules/module_gui.h"
#include "modules/displays/ctl_freq_an.h"
#include "modules/displays/ug_freq_anal.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/canvas/picture.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/document/support/module_plugs.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/support/canvas_compare.h"
#include "tests/modules/support/recording_window.h"

namespace kv {
namespace {

using platform::Rgb;

constexpr platform::COLORREF kGrid = Rgb(0, 80, 0);
constexpr platform::COLORREF kCurve = Rgb(0, 255, 0);

std::string Reference(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/modules/displays/reference/" + name + ".png";
}

TEST(FreqAnDisplay, FormatFrequency) {
    const std::pair<double, const char*> cases[] = {
        {1000, "1k"}, {1500, "1.5k"}, {999, "999"}, {20000, "20k"}, {19000, "19k"},
        {2500, "2.5k"}, {100, "100"}, {20, "20"}, {45000, "45k"}};
    for (const auto& [hz, text] : cases) EXPECT_EQ(Ctl_FreqAn::FormatFrequency(hz), text) << hz;
}

// 75 dB over the height, +5 dB at the top, rounded; whatever the unit left
// in the arrays lands inside 0..1000.
TEST(FreqAnDisplay, RowsOfValues) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float db;
        int height;
        int row;
    };
    const Case cases[] = {{0.0f, 50, 3},      {-20.0f, 150, 50},    {-100.0f, 50, 70},  {5.0f, 50, 0},
                          {-1000.0f, 50, 670}, {-70.0f, 1000, 1000}, {1e30f, 50, 0},     {-1e30f, 50, 1000},
                          {inf, 50, 0},        {-inf, 50, 1000},     {std::nanf(""), 50, 1000}};
    for (const Case& c : cases) EXPECT_EQ(Ctl_FreqAn::RowOf(c.db, c.height), c.row) << c.db << " at " << c.height;
}

class FreqAn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-freq-an-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // The analyser in a document whose application runs at `rate`.
    void Make(float rate = 44100.0f) {
        e = std::make_unique<test::EngineDocument>();
        e->app.m_sample_rate = rate;
        e->engine_app.m_sample_rate = rate;
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        test::AddModuleOfType(root.get(), FindBuiltInType("Freq Analyser"), "Analyser");
        e->SetRoot(std::move(root));
        analyser = dynamic_cast<Ctl_FreqAn*>(test::Child(e->root.get(), "Analyser"));
        ASSERT_NE(analyser, nullptr);
    }
    void SetScale(const char* value) { test::PlugOf(analyser, "Frequency Scale")->SetValueText(value); }
    // Drawn on black, as the panel's window background.
    std::unique_ptr<platform::Canvas> Draw(test::RecordingWindow& window) {
        auto dc = std::make_unique<platform::Canvas>(window.size.cx, window.size.cy);
        dc->FillSolidRect({0, 0, window.size.cx, window.size.cy}, 0);
        static_cast<hasOwnerDrawn*>(analyser)->Draw(window, *dc);
        return dc;
    }
    // The texts drawn at the top edge: the frequency labels, highest first.
    static std::vector<platform::DrawnText> FrequencyLabels(const platform::Canvas& dc) {
        std::vector<platform::DrawnText> labels;
        for (const auto& t : dc.DrawnTexts())
            if (t.position.x != 5) labels.push_back(t);
        return labels;
    }
    static int CountColour(platform::Canvas& dc, platform::COLORREF c) {
        int n = 0;
        for (int y = 0; y < dc.Height(); ++y)
            for (int x = 0; x < dc.Width(); ++x) n += dc.GetPixel(x, y) == c;
        return n;
    }

    // Grid-coloured pixels of a row right of the decibel labels.
    static int GridRun(platform::Canvas& dc, int y) {
        int n = 0;
        for (int x = 24; x < dc.Width(); ++x) n += dc.GetPixel(x, y) == kGrid;
        return n;
    }

    static test::ContainerTypes s_types;
    std::unique_ptr<test::EngineDocument> e;
    Ctl_FreqAn* analyser = nullptr;
};

test::ContainerTypes FreqAn::s_types;

TEST_F(FreqAn, ANewModuleIsATtyBoxWithItsCurveBelowTheGrid) {
    Make();
    EXPECT_EQ(static_cast<hasOwnerDrawn*>(analyser)->GetSize(), (platform::Size{128, 50}));
    EXPECT_EQ(test::PlugOf(analyser, "Frequency Scale")->GetValueText(), "1");
    test::RecordingWindow window({128, 50});
    auto dc = Draw(window);
    EXPECT_EQ(window.font_categories, std::vector<std::string>{"tty"});
    // -100 dB lies at row 70 of 50: no curve pixel shows.
    EXPECT_EQ(CountColour(*dc, kCurve), 0);
    EXPECT_GT(CountColour(*dc, kGrid), 4 * (128 - 15) - 60) << "four grid rows";
}

// The panel GUI stand-ins: a frame per request, and the flags set on it.
struct FrameGui : ModuleGui, DocumentGui {
    CVisualOb* CreateModuleFrame(CUG&, int view_kind) override {
        kinds.push_back(view_kind);
        return reinterpret_cast<CVisualOb*>(&frame_storage);
    }
    int GetViewKind(CVisualOb*) override { return VIEW_PANEL; }
    void AddModuleTitle(CVisualOb*, CUG&, const ModuleTitle&) override {}
    CVisualOb* CreatePlugVisual(CPlug2&) override { return nullptr; }
    CVisualOb* CreateWireVisual(CLine2&) override { return nullptr; }
    void AddOwnedChild(CVisualOb*, CVisualOb*) override {}
    void BuildPropertiesView(CVisualOb*, CDocOb*) override {}
    void SetVisualFlags(CVisualOb* visual, uint32_t set, uint32_t clear) override {
        flags.push_back({visual, set, clear});
    }
    struct Flags {
        CVisualOb* visual;
        uint32_t set, clear;
    };
    int frame_storage = 0;
    std::vector<int> kinds;
    std::vector<Flags> flags;
};

TEST_F(FreqAn, ItsPanelFrameIsResizable) {
    Make();
    FrameGui gui;
    SetModuleGui(&gui);
    SetDocumentGui(&gui);
    CVisualOb* frame = analyser->CreateFrame(VIEW_PANEL);
    SetDocumentGui(nullptr);
    SetModuleGui(nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(gui.flags.size(), 1u);
    EXPECT_EQ(gui.flags[0].visual, frame);
    EXPECT_EQ(gui.flags[0].set, 0x20u);
    EXPECT_EQ(gui.flags[0].clear, 0u);
}

// The grid keeps 75 dB over the height whatever the size.
TEST_F(FreqAn, GridRowsAndLabelsFollowTheHeight) {
    Make();
    struct Case {
        platform::Size size;
        int rows[4];
    };
    const Case cases[] = {{{128, 50}, {3, 16, 30, 43}}, {{300, 150}, {10, 50, 90, 130}}, {{200, 75}, {5, 25, 45, 65}}};
    const char* labels[] = {"0", "-20", "-40", "-60"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.cy);
        test::RecordingWindow window(c.size);
        auto dc = Draw(window);
        std::vector<platform::DrawnText> db_labels;
        for (const auto& t : dc->DrawnTexts())
            if (t.position.x == 5) db_labels.push_back(t);
        ASSERT_EQ(db_labels.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(db_labels[static_cast<size_t>(i)].text, labels[i]);
            EXPECT_EQ(db_labels[static_cast<size_t>(i)].position.y, c.rows[i] - 5);
            EXPECT_EQ(db_labels[static_cast<size_t>(i)].colour, window.font.colour);
            // The line runs on its row (past the labels; ticks cross every
            // row), not on the rows beside it.
            const int run = GridRun(*dc, c.rows[i]);
            EXPECT_GT(run - GridRun(*dc, c.rows[i] + 1), (c.size.cx - 24) / 3);
            EXPECT_GT(run - GridRun(*dc, c.rows[i] - 1), (c.size.cx - 24) / 3);
        }
    }
}

// Log axis: labels from 20 kHz down, each dropped where it would come
// within one label width of the label to its right; 20k is centred at
// x = 299 of 300.
TEST_F(FreqAn, LogLabelsDoNotOverlapAndTwentyKiloHertzSitsAtTheRightEdge) {
    Make();
    test::RecordingWindow window({300, 150});
    auto dc = Draw(window);
    const auto labels = FrequencyLabels(*dc);
    ASSERT_GE(labels.size(), 4u);
    EXPECT_LT(labels.size(), 36u) << "some of the 36 ticks lose their labels";
    EXPECT_EQ(labels[0].text, "20k");
    const platform::Font font(window.font.face, window.font.size);
    auto width = [&](const platform::DrawnText& t) { return font.GetTextExtent(t.text).cx; };
    EXPECT_EQ(labels[0].position.x + width(labels[0]) / 2, 299);
    for (size_t i = 1; i < labels.size(); ++i) {
        const int right = labels[i].position.x + width(labels[i]);
        EXPECT_LT(right, labels[i - 1].position.x) << labels[i].text << " runs into " << labels[i - 1].text;
        EXPECT_EQ(labels[i].position.y, 0);
    }
}

// Linear axis: from the highest multiple of 5 kHz at or below half the
// sample rate, at x = w f 2 / sr.
TEST_F(FreqAn, TheLinearAxisStartsAtAMultipleOfFiveKiloHertz) {
    struct Case {
        float rate;
        const char* first;
        int centre;  // of 300
    };
    const Case cases[] = {{44100.0f, "20k", 272}, {48000.0f, "20k", 250}, {22050.0f, "10k", 272}, {96000.0f, "45k", 281}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Make(c.rate);
        SetScale("0");
        test::RecordingWindow window({300, 150});
        auto dc = Draw(window);
        const auto labels = FrequencyLabels(*dc);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels[0].text, c.first);
        const platform::Font font(window.font.face, window.font.size);
        EXPECT_EQ(labels[0].position.x + font.GetTextExtent(labels[0].text).cx / 2, c.centre);
    }
}

// A known spectrum in both arrays, each with a value that is not a number
// and an infinite one: the pictures are exact.
TEST_F(FreqAn, CurvesMatchTheirPictures) {
    Make();
    for (int i = 0; i < Ctl_FreqAn::kBands; ++i)
        analyser->Log()[static_cast<size_t>(i)] = -75.0f + 70.0f * std::exp(-std::pow((i - 330) / 25.0f, 2.0f)) +
                                                  8.0f * std::sin(i * 0.2f);
    for (int i = 0; i < Ctl_FreqAn::kLinearBins; ++i)
        analyser->Linear()[static_cast<size_t>(i)] = -70.0f + 60.0f * std::exp(-std::pow((i - 23) / 4.0f, 2.0f)) +
                                                     5.0f * std::cos(i * 0.3f);
    analyser->Log()[100] = std::nanf("");
    analyser->Log()[200] = std::numeric_limits<float>::infinity();
    analyser->Linear()[300] = std::nanf("");
    analyser->Linear()[400] = std::numeric_limits<float>::infinity();
    for (const char* scale : {"1", "0"}) {
        SetScale(scale);
        test::RecordingWindow window({300, 150});
        auto dc = Draw(window);
        const std::string name = std::string("analyser_") + (scale[0] == '0' ? "linear" : "log");
        EXPECT_TRUE(test::MatchesReferencePng(dc->Target().Surface(), Reference(name), test::TextLimit(dc->Target().Surface())));
        // The infinite value reaches the top row, the NaN the bottom.
        EXPECT_GT(CountColour(*dc, kCurve), 300);
        bool top = false;
        for (int x = 0; x < 300; ++x) top = top || dc->GetPixel(x, 0) == kCurve;
        EXPECT_TRUE(top);
    }
}

// The grid and its labels are kept as a picture between repaints: a
// repaint after each change they depend on shows what an analyser that
// never drew before shows, in the window's 24-bit format and in the tests'
// own.
TEST_F(FreqAn, ARepaintShowsWhatAFirstPaintShowsAfterEachChange) {
    using Change = std::function<void(Ctl_FreqAn&, test::RecordingWindow&)>;
    struct Case {
        const char* name;
        Change before;
        Change change;
    };
    auto scale = [](Ctl_FreqAn& a, const char* value) { test::PlugOf(&a, "Frequency Scale")->SetValueText(value); };
    const Change none = [](Ctl_FreqAn&, test::RecordingWindow&) {};
    const Case cases[] = {
        {"nothing but the curve", none,
         [](Ctl_FreqAn& a, test::RecordingWindow&) {
             a.Log()[300] = -2.0f;
             a.Linear()[30] = -2.0f;
         }},
        {"log to linear", none, [&](Ctl_FreqAn& a, test::RecordingWindow&) { scale(a, "0"); }},
        {"linear to log", [&](Ctl_FreqAn& a, test::RecordingWindow&) { scale(a, "0"); },
         [&](Ctl_FreqAn& a, test::RecordingWindow&) { scale(a, "1"); }},
        {"the sample rate on a linear scale", [&](Ctl_FreqAn& a, test::RecordingWindow&) { scale(a, "0"); },
         [this](Ctl_FreqAn&, test::RecordingWindow&) {
             e->app.m_sample_rate = 96000.0f;
             e->engine_app.m_sample_rate = 96000.0f;
         }},
        {"the window grows", none, [](Ctl_FreqAn&, test::RecordingWindow& w) { w.size = {420, 200}; }},
        {"the skin's font face", none,
         [](Ctl_FreqAn&, test::RecordingWindow& w) { w.font.face = "DejaVu Sans"; }},
        {"the skin's font colour", none,
         [](Ctl_FreqAn&, test::RecordingWindow& w) { w.font.colour = platform::Rgb(200, 200, 0); }},
        {"the window's background", none,
         [](Ctl_FreqAn&, test::RecordingWindow& w) { w.background = platform::Rgb(105, 105, 105); }},
    };
    auto draw = [](Ctl_FreqAn& a, test::RecordingWindow& window, cairo_format_t format) {
        auto target = std::make_unique<test::FormatCanvas>(window.size.cx, window.size.cy, format, window.background);
        static_cast<hasOwnerDrawn&>(a).Draw(window, *target->dc);
        return target;
    };
    for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == CAIRO_FORMAT_RGB24 ? ", 24-bit" : ", 32-bit"));
            Make();
            Ctl_FreqAn* kept = analyser;
            auto* fresh = dynamic_cast<Ctl_FreqAn*>(
                test::AddModuleOfType(e->root.get(), FindBuiltInType("Freq Analyser"), "Fresh"));
            ASSERT_NE(fresh, nullptr);
            for (Ctl_FreqAn* a : {kept, fresh})
                for (int i = 0; i < Ctl_FreqAn::kBands; ++i) {
                    a->Log()[static_cast<size_t>(i)] = -60.0f + 30.0f * std::sin(i * 0.05f);
                    if (i < Ctl_FreqAn::kLinearBins) a->Linear()[static_cast<size_t>(i)] = -50.0f + 20.0f * std::cos(i * 0.1f);
                }
            test::RecordingWindow kept_window({300, 150}), fresh_window({300, 150});
            c.before(*kept, kept_window);
            draw(*kept, kept_window, format);
            c.change(*kept, kept_window);
            auto repaint = draw(*kept, kept_window, format);
            c.before(*fresh, fresh_window);
            c.change(*fresh, fresh_window);
            auto first = draw(*fresh, fresh_window, format);
            EXPECT_TRUE(test::SameDrawing(*repaint->dc, *first->dc));
        }
    }
}

// Sound start gives the unit the module's arrays; a 1 kHz tone played into
// it peaks in the band and the bin of 1 kHz, and the drawn curve's highest
// point stands at that band.
TEST_F(FreqAn, APlayedToneOfOneKiloHertzPeaksAtItsBand) {
    Make(44100.0f);
    CUG* tone = test::AddModuleOfType(e->root.get(), FindBuiltInType("1 KHz Tone"), "Tone");
    test::Wire(test::PlugOf(tone, "Signal Out"), test::PlugOf(analyser, "Signal in"));
    e->Reload();
    analyser = dynamic_cast<Ctl_FreqAn*>(test::Child(e->root.get(), "Analyser"));
    ASSERT_NE(analyser, nullptr);
    ASSERT_NE(e->Build(), nullptr);
    auto* unit = dynamic_cast<ug_freq_anal*>(analyser->GetUnit());
    ASSERT_NE(unit, nullptr);
    e->Start();
    for (uint32_t t = 0; t < 44100; t += 512) {
        e->RunTo(t + 512);
        e->engine_app.GetRefreshQueue().RefreshAll();
    }
    EXPECT_GE(unit->AnalysisCount(), 10u);
    auto loudest = [](auto& values, size_t count) {
        size_t best = 0;
        for (size_t i = 1; i < count; ++i)
            if (values[i].load() > values[best].load()) best = i;
        return best;
    };
    const size_t band = loudest(analyser->Log(), Ctl_FreqAn::kBands);
    // A band reads the bins half a bin above its own frequency (its edges
    // carry + 0.5 bin), so the peak stands within half a bin (21.5 Hz)
    // and a band of 1 kHz.
    EXPECT_NEAR(10.0 * std::exp2(band * 11.0 / 528.0), 1000.0, 21.5 + 15.0) << "band " << band;
    EXPECT_EQ(loudest(analyser->Linear(), Ctl_FreqAn::kLinearBins), 23u) << "1000 x 1024 / 44100 = 23.2";
    EXPECT_GT(analyser->Linear()[23].load(), -10.0f);

    test::RecordingWindow window({528, 150});
    auto dc = Draw(window);
    int peak_x = -1, peak_y = 1000;
    for (int x = 0; x < 528; ++x)
        for (int y = 0; y < 150; ++y)
            if (dc->GetPixel(x, y) == kCurve && y < peak_y) {
                peak_x = x;
                peak_y = y;
            }
    EXPECT_NEAR(peak_x, static_cast<int>(band), 2);
}

}  // namespace
}  // namespace kv
