// "Freq Response Test": the curve table its unit receives at sound start
// and the box that draws it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <memory>

#include "engine/registry/module_info_list.h"
#include "modules/controls/ctl_freq_resp.h"
#include "modules/probes/ufreq_resp.h"
#include "platform/canvas/canvas.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/support/recording_window.h"

namespace kv {
namespace {

using platform::Rgb;

constexpr platform::COLORREF kAxis = Rgb(0, 100, 0);
constexpr platform::COLORREF kCurve = Rgb(0, 255, 0);
constexpr platform::COLORREF kPaper = Rgb(0, 0, 0);

class FreqResp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-freq-resp-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    void SetUp() override {
        ctl.reset(dynamic_cast<Ctl_FreqResp*>(FindBuiltInType("Freq Response Test")->CreateDocObject()));
        ASSERT_NE(ctl, nullptr);
    }
    std::unique_ptr<platform::Canvas> Draw(platform::Size size) {
        test::RecordingWindow window(size);
        auto dc = std::make_unique<platform::Canvas>(size.cx, size.cy);
        dc->FillSolidRect({0, 0, size.cx, size.cy}, kPaper);
        static_cast<hasOwnerDrawn*>(ctl.get())->Draw(window, *dc);
        return dc;
    }
    void Fill(int value) {
        for (int j = 0; j < Ctl_FreqResp::kRows; ++j)
            for (int i = 0; i < Ctl_FreqResp::kColumns; ++i) ctl->CurveTable()[j][i] = value;
    }

    std::unique_ptr<Ctl_FreqResp> ctl;
};

TEST_F(FreqResp, TheUnitHoldsTheTableAfterSoundStart) {
    test::EngineDocument e;
    std::unique_ptr<CContainer> root(static_cast<CContainer*>(CContainer::CreateForModuleType(FindBuiltInType("Container"))));
    test::AddModuleOfType(root.get(), FindBuiltInType("Freq Response Test"), "Response");
    e.SetRoot(std::move(root));
    e.Reload();
    ASSERT_NE(e.Build(), nullptr);
    e.Start();
    auto* module = dynamic_cast<Ctl_FreqResp*>(test::Child(e.root.get(), "Response"));
    ASSERT_NE(module, nullptr);
    auto* probe = dynamic_cast<UFreqResp*>(module->GetUnit());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->CurveTable(), module->CurveTable());
    e.RunTo(1000);
}

// The table starts at zero: every curve lies on y = h, just below the
// box, and only the axes show.
TEST_F(FreqResp, AFreshTableDrawsOnlyTheAxes) {
    auto dc = Draw({100, 100});
    int axis = 0, curve = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            axis += dc->GetPixel(x, y) == kAxis;
            curve += dc->GetPixel(x, y) == kCurve;
        }
    EXPECT_EQ(curve, 0);
    EXPECT_EQ(dc->GetPixel(0, 50), kAxis);
    EXPECT_EQ(dc->GetPixel(50, 0), kAxis);
    EXPECT_EQ(axis, 100 + 100 - 1);
}

// A table of ones: the curves run along the bottom row from x = 0 (the
// last point, x = 99, is the line's end and left out), whatever the width.
TEST_F(FreqResp, OnesDrawOnTheBottomRowOverTheFirstHundredPixels) {
    Fill(1);
    for (const platform::Size size : {platform::Size{100, 100}, platform::Size{240, 60}, platform::Size{60, 80}}) {
        SCOPED_TRACE(size.cx);
        auto dc = Draw(size);
        const int bottom = size.cy - 1;
        for (int x = 0; x < size.cx; ++x) {
            const platform::COLORREF expected = x < 99 ? kCurve : x == size.cx / 2 ? kAxis : kPaper;
            ASSERT_EQ(dc->GetPixel(x, bottom), expected) << x;
        }
        EXPECT_EQ(dc->GetPixel(size.cx / 2 + 1, size.cy / 2), kAxis);
    }
}

// Heights from the table, per curve and column: curve 3 climbs, curve 7
// holds a height far outside any box; the rest stays at zero.
TEST_F(FreqResp, EachCurveFollowsItsColumn) {
    for (int j = 0; j < Ctl_FreqResp::kRows; ++j) {
        ctl->CurveTable()[j][3] = j / 2 + 1;
        ctl->CurveTable()[j][7] = j == 40 ? INT32_MIN : 20;
    }
    auto dc = Draw({100, 100});
    EXPECT_EQ(dc->GetPixel(10, 94), kCurve);
    EXPECT_EQ(dc->GetPixel(80, 59), kCurve);
    EXPECT_EQ(dc->GetPixel(10, 80), kCurve);
    EXPECT_EQ(dc->GetPixel(60, 80), kCurve);
    // From (39, 80) the line leaves the box downwards and comes back up at
    // x = 41: nothing of the curve at x = 40 above its bottom rows.
    EXPECT_NE(dc->GetPixel(40, 80), kCurve);
}

// Ten curves of known shapes in a box wider than the table.
TEST_F(FreqResp, TenCurvesMatchTheirPicture) {
    for (int j = 0; j < Ctl_FreqResp::kRows; ++j)
        for (int i = 0; i < Ctl_FreqResp::kCurves; ++i)
            ctl->CurveTable()[j][i] =
                static_cast<int32_t>(10 + i * 8 + 12.0 * std::sin((j + i * 7) * 0.08) + (i % 3 == 0 ? j / 4 : 0));
    auto dc = Draw({140, 100});
    EXPECT_TRUE(test::MatchesReferencePng(dc->Target().Surface(),
                                          std::string(KV_SOURCE_DIR) + "/tests/modules/controls/reference/freq_resp_curves.png", 0));
}

}  // namespace
}  // namespace kv
